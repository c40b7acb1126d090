// Cinematic scripts through a recording context: event timing, iterations, probability,
// camera names, targets, the transition limit, end states and Finish.
#include "presentation/camera_cinematic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs cinematic scripts against a fake game that records what the player asks for. Each test
// loads script text, selects and starts a script, then calls Update once per frame, moving the
// clock first so that a logged time is that of the frame being updated. The results are judged by
// the order of the log lines and by the player's state. The context also answers queries about
// cameras, cars and the frame time from plain fields, which a test can change to provoke a
// failure.
class RecordingCinematicContext : public CinematicContext {
 public:
  bool HasCameraManager() override { return hasManager; }
  void SetScriptedCameras(bool scripted) override { log.push_back(scripted ? "scripted" : "player"); }
  bool HasCamera(const std::string& name) override { return name == "TV1" || name == "TV2" || name == "Cockpit"; }
  bool SelectCamera(const std::string& name) override {
    if (!HasCamera(name)) return false;
    current = name;
    // std::to_string prints six decimals, hence expected lines such as "select TV1 at 1.000000". A
    // name that is not known returns above and leaves no line.
    log.push_back("select " + name + " at " + std::to_string(clock));
    return true;
  }
  std::string CurrentCamera() override { return current; }
  bool SelectPreferredOnboardCamera() override {
    // Changes the camera without logging, so a switch made this way shows only through
    // CurrentCamera.
    current = "Cockpit";
    return true;
  }
  int CarCount() override { return 4; }
  // The offset keeps places apart from slots: place 2 gives car 12, which cannot be mistaken for
  // the player's slot 3.
  int CarAtPlace(int place) override { return place + 10; }
  int PlayerSlot() override { return 3; }
  int ViewedSlot() override { return viewed; }
  void ViewCar(int slot) override {
    viewed = slot;
    log.push_back("view " + std::to_string(slot));
  }
  void PlayTrackIntro() override { log.push_back("intro"); }
  void StopSpeech() override { log.push_back("stop speech"); }
  float FrameTime() override { return frame; }
  // The tests leave this at 0, so a draw gives the same result on every run.
  int Random15() override { return random; }

  bool hasManager = true;
  std::string current = "TV2";
  int viewed = 0;
  float frame = 0.1f;
  float clock = 0.0f;
  int random = 0;
  std::vector<std::string> log;
};

class Cinematic : public ::testing::Test {
 protected:
  void SetUp() override { player_.SetContext(&context_); }
  // Loads one script "S" of the given events and starts it.
  void Run(const std::string& events) {
    // A failed ASSERT returns from Run only, not from the test that called it.
    ASSERT_TRUE(player_.LoadScriptText("S\n{\n" + events + "}\n"));
    ASSERT_TRUE(player_.SelectScript("S"));
    ASSERT_TRUE(player_.Start());
  }
  // Frames until the player stops running or `seconds` pass.
  void Frames(float seconds) {
    while (context_.clock < seconds && player_.IsRunning()) {
      context_.clock += context_.frame;
      player_.Update();
    }
  }
  // Each line of the body must end with a newline, as the closing brace follows it directly.
  static std::string Event(const std::string& body) { return " CinematicEvent\n {\n" + body + " }\n"; }

  RecordingCinematicContext context_;
  CinematicPlayer player_;
};

TEST_F(Cinematic, TimesWaitAndIterations) {
  struct Case {
    const char* name;
    std::string events;
    std::vector<std::string> selects;
  };
  // By default an event's time counts from the end of the one before: 1.0 and 1.0 give selects at
  // 1 and 2. With Wait=no the next event counts alongside it, so both fall at 1. Iterations repeat
  // the delay, giving 2, 4 and 6. Unknown types and cameras that cannot be selected are passed
  // over, and the script still ends normally.
  const Case cases[] = {
      {"one second apart", Event("  Type=CAMERA_SELECT\n  Camera=TV1\n  Time=1.0\n") +
                               Event("  Type=CAMERA_SELECT\n  Camera=TV2\n  Time=1.0\n"),
       {"select TV1 at 1.000000", "select TV2 at 2.000000"}},
      {"no wait", Event("  Type=CAMERA_SELECT\n  Camera=TV1\n  Time=1.0\n  Wait=no\n") +
                      Event("  Type=CAMERA_SELECT\n  Camera=TV2\n  Time=1.0\n"),
       {"select TV1 at 1.000000", "select TV2 at 1.000000"}},
      {"three iterations", Event("  Type=CAMERA_SELECT\n  Camera=TV1\n  Time=+2\n  Iterations=3\n"),
       {"select TV1 at 2.000000", "select TV1 at 4.000000", "select TV1 at 6.000000"}},
      {"probability 0", Event("  Type=CAMERA_SELECT\n  Camera=TV1\n  Probability=0\n  Iterations=3\n"), {}},
      {"unknown type and no camera", Event("  Type=DANCE\n") + Event("  Type=CAMERA_SELECT\n  Camera=<none>\n") +
                                         Event("  Type=CAMERA_SELECT\n  Camera=<any trackside>\n") +
                                         Event("  Type=CAMERA_SELECT\n  Camera=Nowhere\n"),
       {}},
  };
  for (const Case& c : cases) {
    // A fresh context and player per case start the clock at 0 with an empty log.
    RecordingCinematicContext context;
    // A quarter second is exact in binary, so four frames add up to exactly 1.0 and the logged
    // times can be compared as text.
    context.frame = 0.25f;
    CinematicPlayer player;
    player.SetContext(&context);
    ASSERT_TRUE(player.LoadScriptText("S\n{\n" + c.events + "}\n"));
    ASSERT_TRUE(player.SelectScript("S"));
    ASSERT_TRUE(player.Start());
    // The 20 second limit keeps a script that never ends from hanging the test; the state check
    // below then reports it.
    while (context.clock < 20.0f && player.IsRunning()) {
      context.clock += context.frame;
      player.Update();
    }
    std::vector<std::string> selects;
    for (const std::string& line : context.log) {
      // A match at position 0 keeps only lines that begin with "select".
      if (line.rfind("select", 0) == 0) selects.push_back(line);
    }
    EXPECT_EQ(selects, c.selects) << c.name;
    EXPECT_EQ(player.GetState(), CinematicPlayer::kEnded) << c.name;
  }
}

TEST_F(Cinematic, CamerasTargetsAndCommentary) {
  // Position=2 is looked up as a place and views car 12, while the player's name views slot 3.
  // Setting the last camera adds no log line, and SCRIPT_END keeps the final select of TV1 from
  // running.
  Run(Event("  Type=CAMERA_ACQUIRE_CONTROL\n") + Event("  Type=CAMERA_SELECT\n  Camera=<player>\n") +
      Event("  Type=CAMERA_TARGET_SELECT\n  Position=2\n") + Event("  Type=CAMERA_TARGET_SELECT\n  Driver=<PLAYER>\n") +
      Event("  Type=COMMENTARY_START\n  Commentary=TRACK_INFO\n") + Event("  Type=COMMENTARY_STOP\n") +
      Event("  Type=CAMERA_SET_LAST\n  Camera=TV1\n") + Event("  Type=CAMERA_RELEASE_CONTROL\n") +
      Event("  Type=SCRIPT_END\n") + Event("  Type=CAMERA_SELECT\n  Camera=TV1\n"));
  Frames(1.0f);
  EXPECT_EQ(player_.GetState(), CinematicPlayer::kEnded);
  // Finding "<player>" selects the onboard camera and the one before again; the event then
  // selects the onboard camera by name.
  const std::vector<std::string> expected = {"scripted", "select TV2 at 0.100000", "select Cockpit at 0.100000",
                                             "view 12", "view 3", "intro", "stop speech", "player"};
  EXPECT_EQ(context_.log, expected);
  EXPECT_FALSE(player_.IsRunning());
  // Finish puts the original camera back (the last camera set, then the original) once.
  context_.log.clear();
  EXPECT_TRUE(player_.Finish());
  EXPECT_EQ(context_.current, "TV2");
  EXPECT_FALSE(player_.Finish());
}

TEST_F(Cinematic, AtMostTenTransitionsAFrameAndFailures) {
  std::string many;
  // Eight events of three transitions make 24, so at ten a frame a single Update cannot finish
  // them.
  for (int i = 0; i < 8; ++i) many += Event("  Type=FLY_OVER\n  Wait=no\n");
  Run(many);
  player_.Update();
  // Each event takes ready, waiting and done: three or four events in the first frame.
  EXPECT_EQ(player_.GetState(), CinematicPlayer::kRunning);
  Frames(5.0f);
  EXPECT_EQ(player_.GetState(), CinematicPlayer::kEnded);

  // Without a camera manager, acquiring control fails the whole script instead of being passed
  // over.
  context_.hasManager = false;
  Run(Event("  Type=CAMERA_ACQUIRE_CONTROL\n"));
  player_.Update();
  EXPECT_EQ(player_.GetState(), CinematicPlayer::kFailed);
  // A script with no events loads, but selecting it is refused, as is an unknown name; Start then
  // has nothing to run and returns false.
  ASSERT_TRUE(player_.LoadScriptText("S\n{\n}\n"));
  EXPECT_FALSE(player_.SelectScript("S"));
  EXPECT_EQ(player_.GetState(), CinematicPlayer::kFailed);
  EXPECT_FALSE(player_.SelectScript("Missing"));
  EXPECT_FALSE(player_.Start());
}

}  // namespace
