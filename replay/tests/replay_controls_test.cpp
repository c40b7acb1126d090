// The recorded player controls: the control table's recording and playback steps, the
// control-event file (written byte for byte, read back, outside input), and the replay's use
// of them: a recorded session's keys saved beside its replay and played back at the cursor,
// and the instant-replay keys of the playback hook.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/packed_state.h"
#include "replay/replay.h"
#include "replay/replay_controls.h"
#include "replay/tests/recording_fixture.h"
#include "shell/config.h"
#include "shell/game.h"
#include "platform/input/input_layer.h"
#include "shell/hwinput.h"
#include "tests/unit_support/test_files.h"
#include "vehicles/vehicle_state.h"

namespace replay_controls_test {

using Event = ReplayControls::Event;

using Folder = TempFolder;

// ----- Recording -----

TEST(ReplayControlsTest, RecordingTurnsHeldKeysIntoPressAndReleasePairs) {
  // One frame: its time and the keys held then.
  struct Frame {
    float time;
    std::vector<int> down;
  };
  const struct Case {
    const char* what;
    std::vector<Frame> frames;
    std::vector<std::pair<int, std::vector<Event>>> events;  // every key with events
    std::vector<std::pair<int, float>> pending;              // presses still open at the end
  } cases[] = {
      {"press and release", {{1.0f, {30}}, {1.5f, {}}}, {{30, {{1.0f, true}, {1.5f, false}}}}, {}},
      {"held over many frames",
       {{1.0f, {30}}, {1.1f, {30}}, {1.2f, {30}}, {1.3f, {30}}, {1.4f, {}}, {1.5f, {}}},
       {{30, {{1.0f, true}, {1.4f, false}}}},
       {}},
      {"still held at the end", {{1.0f, {}}, {1.5f, {30}}, {2.0f, {30}}}, {}, {{30, 1.5f}}},
      {"the time goes back with a press pending, the key released",
       {{2.0f, {31}}, {1.0f, {}}, {1.5f, {}}},
       {},
       {}},
      {"the time goes back with the key still held: a new press from there",
       {{2.0f, {31}}, {1.0f, {31}}, {1.5f, {}}},
       {{31, {{1.0f, true}, {1.5f, false}}}},
       {}},
      {"Escape and the up, left and right arrows are never recorded",
       {{1.0f, {1, 200, 203, 205, 208}}, {2.0f, {}}},
       {{208, {{1.0f, true}, {2.0f, false}}}},
       {}},
      {"two keys interleaved",
       {{1.0f, {30}}, {1.2f, {30, 48}}, {1.4f, {48}}, {1.6f, {}}},
       {{30, {{1.0f, true}, {1.4f, false}}}, {48, {{1.2f, true}, {1.6f, false}}}},
       {}},
      {"two presses of one key", {{1.0f, {30}}, {1.1f, {}}, {1.2f, {30}}, {1.3f, {}}},
       {{30, {{1.0f, true}, {1.1f, false}, {1.2f, true}, {1.3f, false}}}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplayControls table;
    for (const Frame& f : c.frames) {
      // Starts zeroed for each frame, so a key missing from the frame's list counts as up.
      uint8_t down[ReplayControls::kCodes] = {};
      for (int code : f.down) down[code] = 1;
      // A press waits as pending and joins the list only together with its release. In the first
      // case the call at 1.0 leaves a pending press, and the call at 1.5 adds both events, the
      // first still carrying 1.0.
      table.Record(f.time, down);
    }
    // Collects the keys that should have events, so that the sweep over all codes below can demand
    // an empty list from the others. This is what catches a recorded Escape or arrow key.
    std::set<int> withEvents;
    for (const auto& [code, expected] : c.events) {
      withEvents.insert(code);
      const std::vector<Event>& got = table.GetEvents(code);
      ASSERT_EQ(got.size(), expected.size()) << "key " << code;
      for (size_t i = 0; i < got.size(); ++i) {
        // Compared exactly, because an event carries the very time given to Record and nothing is
        // computed from it.
        EXPECT_EQ(got[i].time, expected[i].time) << "key " << code << " event " << i;
        EXPECT_EQ(got[i].down, expected[i].down) << "key " << code << " event " << i;
      }
    }
    std::set<int> open;
    for (const auto& [code, time] : c.pending) {
      open.insert(code);
      EXPECT_EQ(table.GetPendingPress(code), time) << "key " << code;
    }
    for (int code = 0; code < ReplayControls::kCodes; ++code) {
      if (!withEvents.count(code)) {
        EXPECT_TRUE(table.GetEvents(code).empty()) << "key " << code;
      }
      // -1 stands for no pending press, so it cannot be told from a press at that time; the frames
      // here use positive times.
      if (!open.count(code)) {
        EXPECT_EQ(table.GetPendingPress(code), -1.0f) << "key " << code;
      }
    }
    // Pending presses do not count as events: the case with a key still held at the end expects
    // false here.
    EXPECT_EQ(table.HasEvents(), !c.events.empty());
  }
}

// ----- Playing back -----

TEST(ReplayControlsTest, ReplayingGivesEachKeyItsRecordedStateAtTheTime) {
  ReplayControls table;
  // Key 30: held over [1, 2), and again over [2, 3) (a release and a press in one frame),
  // tapped over [5.05, 5.1) and [5.5, 5.55); key 48: over [1.5, 1.75).
  for (const auto& [code, time, down] : std::vector<std::tuple<int, float, bool>>{
           {30, 1.0f, true}, {30, 2.0f, false}, {30, 2.0f, true}, {30, 3.0f, false}, {30, 5.05f, true},
           {30, 5.1f, false}, {30, 5.5f, true}, {30, 5.55f, false}, {48, 1.5f, true}, {48, 1.75f, false}}) {
    // The expected states below rest on every event being in the table, so a refused one ends the
    // test.
    ASSERT_TRUE(table.AddEvent(code, time, down));
  }
  const struct Case {
    float time;
    uint8_t key30;
    uint8_t key48;
  } cases[] = {
      {0.5f, 0, 0},     {1.0f, 0x81, 0},    {1.5f, 0x81, 0x81}, {1.7f, 0x81, 0x81}, {1.75f, 0x81, 0},
      {2.0f, 0x81, 0},  {2.9f, 0x81, 0},    {3.0f, 0, 0},       {4.0f, 0, 0},
      // Backwards: the outputs follow the earlier time.
      {1.6f, 0x81, 0x81}, {0.99f, 0, 0},    {1.5f, 0x81, 0x81},
      // A tap shorter than a step still shows for the step it fell in; not across a seek.
      {4.99f, 0, 0},    {5.2f, 0x81, 0},    {5.3f, 0, 0},       {5.7f, 0, 0},       {6.2f, 0, 0},
  };
  // The cases share one table and their order matters, since each result also depends on the time
  // before it. From 4.99 to 5.2 the tap at 5.05 is passed over and still shows. From 5.3 to 5.7
  // the tap at 5.5 is passed over too, but a jump of 0.4 counts as a seek, so the key stays up.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "t " << c.time);
    table.Replay(c.time);
    // Left uninitialised on purpose of the check below: CopyOutputs has to fill every code, not
    // just the keys that are down.
    uint8_t keys[ReplayControls::kCodes];
    table.CopyOutputs(keys);
    EXPECT_EQ(keys[30], c.key30);
    EXPECT_EQ(keys[48], c.key48);
    for (int code = 0; code < ReplayControls::kCodes; ++code) {
      if (code != 30 && code != 48) {
        EXPECT_EQ(keys[code], 0) << "key " << code;
      }
    }
    // The last time follows the cursor backwards as well; it is not the highest time reached.
    EXPECT_EQ(table.GetLastTime(), c.time);
  }
}

TEST(ReplayControlsTest, AModeChangeClearsThePendingPressesOnce) {
  ReplayControls table;
  uint8_t down[ReplayControls::kCodes] = {};
  down[30] = 1;
  EXPECT_TRUE(table.ChangeMode(ReplayControls::kRecording, 1.0f));
  table.Record(1.0f, down);
  EXPECT_EQ(table.GetPendingPress(30), 1.0f);
  // Asking for the mode already in force returns false and changes nothing: the press stays
  // pending and the last time stays 1.0, not 5.0. A caller can therefore ask on every frame
  // without losing a held key.
  EXPECT_FALSE(table.ChangeMode(ReplayControls::kRecording, 5.0f));
  EXPECT_EQ(table.GetPendingPress(30), 1.0f);
  EXPECT_EQ(table.GetLastTime(), 1.0f);
  // A real change drops the open press and takes the given time as the last time, so a press begun
  // while recording cannot be closed in another mode.
  EXPECT_TRUE(table.ChangeMode(ReplayControls::kReplaying, 7.0f));
  EXPECT_EQ(table.GetPendingPress(30), -1.0f);
  EXPECT_EQ(table.GetMode(), ReplayControls::kReplaying);
  EXPECT_EQ(table.GetLastTime(), 7.0f);
  table.Reset();
  EXPECT_EQ(table.GetMode(), ReplayControls::kIdle);
}

TEST(ReplayControlsTest, AKeysListStopsGrowingAtItsLimitWithoutHalfPresses) {
  ReplayControls table;
  uint8_t down[ReplayControls::kCodes] = {};
  // Three presses more than fit. Events join the list in pairs, so it can reach the limit exactly,
  // with a release last, only while kMaxEventsPerCode is even.
  const size_t presses = ReplayControls::kMaxEventsPerCode / 2 + 3;
  for (size_t i = 0; i < presses; ++i) {
    down[30] = 1;
    table.Record(static_cast<float>(i), down);
    down[30] = 0;
    table.Record(static_cast<float>(i) + 0.5f, down);
  }
  const std::vector<Event>& events = table.GetEvents(30);
  EXPECT_EQ(events.size(), ReplayControls::kMaxEventsPerCode);
  EXPECT_FALSE(events.back().down);
}

// ----- The control-event file -----

std::string Golden(const char* name) { return test_files::ReadText(std::string(VORTREK_SOURCE_DIR) + "/replay/tests/golden/" + name); }

// Two named keys with a release and a press at one time, and a key without a name.
constexpr float kStart = 100.0f;
// All times lie after kStart. The release of key 30 and the press of key 199 share 101.25, so the
// file has to hold two keys under one time.
ReplayControls SmallTable() {
  ReplayControls table;
  table.AddEvent(30, 100.5f, true);    // "A"
  table.AddEvent(30, 101.25f, false);
  table.AddEvent(199, 101.25f, true);  // "HOME"
  table.AddEvent(199, 102.0f, false);
  table.AddEvent(100, 100.75f, true);  // no name
  table.AddEvent(100, 101.0f, false);
  return table;
}

void ExpectEvents(const ReplayControls& table, int code, const std::vector<Event>& expected) {
  const std::vector<Event>& got = table.GetEvents(code);
  // A failed ASSERT leaves only this helper, not the test that called it; it keeps the loop from
  // reading past the shorter list.
  ASSERT_EQ(got.size(), expected.size()) << "key " << code;
  for (size_t i = 0; i < got.size(); ++i) {
    // The file holds times with four decimals, so a time read back may be off by half of the last
    // one, 0.00005.
    EXPECT_NEAR(got[i].time, expected[i].time, 0.00005) << "key " << code << " event " << i;
    EXPECT_EQ(got[i].down, expected[i].down) << "key " << code << " event " << i;
  }
}

TEST(ControlEventFileTest, TheFileIsWrittenAsTheGoldenTextAndReadsBack) {
  Folder folder;
  const std::string path = folder / "Demo Oval.rhf";
  // Times go out relative to the start: 100.5 is written as 0.5, and reading with a start of 10
  // gives 10.5.
  ASSERT_TRUE(WriteControlEventFile(SmallTable(), path.c_str(), kStart));
  EXPECT_EQ(test_files::ReadText(path), Golden("controls_small.rhf"));

  // Read against another start: every time moves with it.
  ReplayControls table;
  ASSERT_TRUE(ReadControlEventFile(table, path.c_str(), 10.0f));
  ExpectEvents(table, 30, {{10.5f, true}, {11.25f, false}});
  ExpectEvents(table, 199, {{11.25f, true}, {12.0f, false}});
  // The file identifies keys by name, so a key without one is lost between writing and reading.
  EXPECT_TRUE(table.GetEvents(100).empty());
  EXPECT_EQ(table.GetFileName(), path);

  // A gzip copy reads alike.
  const std::string gz = folder / "copy.rhf";
  gzFile out = gzopen(gz.c_str(), "wb9");
  ASSERT_NE(out, nullptr);
  const std::string text = test_files::ReadText(path);
  gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
  // Closing writes out what zlib still buffers; reading the copy before this would find it
  // incomplete.
  gzclose(out);
  ReplayControls zipped;
  ASSERT_TRUE(ReadControlEventFile(zipped, gz.c_str(), 10.0f));
  ExpectEvents(zipped, 30, {{10.5f, true}, {11.25f, false}});
  ExpectEvents(zipped, 199, {{11.25f, true}, {12.0f, false}});
}

TEST(ControlEventFileTest, TheReaderTakesOnlyWhatItCanTrust) {
  // 309 characters before the line end. A reader that cut the line and used its first piece would
  // see a press of A, which the case rules out by expecting events for key 31 alone.
  const std::string longLine = "  A=Down" + std::string(300, ' ') + "X\n";
  const struct Case {
    const char* what;
    std::string text;
    std::vector<std::pair<int, std::vector<Event>>> events;
  } cases[] = {
      {"only \"Down\" is down", "ET=1.0\n  A=Down\n  S=down\n  D=DOWN\n  F=Up\n  G=sideways\n",
       {{30, {{1.0f, true}}}, {31, {{1.0f, false}}}, {32, {{1.0f, false}}}, {33, {{1.0f, false}}}, {34, {{1.0f, false}}}}},
      {"a name no key carries is skipped", "ET=1.0\n  NO SUCH KEY=Down\n  -EMPTY-=Down\n  =Down\n  A=Down\n",
       {{30, {{1.0f, true}}}}},
      {"a shared name is the first key's; \"=\" is a key", "ET=2\n  F1=Down\n  CTRL=Down\n  ==Down\n",
       {{59, {{2.0f, true}}}, {29, {{2.0f, true}}}, {13, {{2.0f, true}}}}},
      {"before any time line the events lie at the start", "  A=Down\nET=1\n  A=Up\n",
       {{30, {{0.0f, true}, {1.0f, false}}}}},
      {"a time that is not a finite number is ignored",
       "ET=1\n  A=Down\nET=nan\n  A=Up\nET=inf\n  A=Down\nET=1e39\n  A=Up\nET=junk\n  A=Down\n",
       {{30, {{1.0f, true}, {1.0f, false}, {1.0f, true}, {1.0f, false}, {1.0f, true}}}}},
      {"a line too long for the reader is skipped whole", "ET=1\n" + longLine + "  S=Down\n",
       {{31, {{1.0f, true}}}}},
      {"events out of order are put in time order, ties kept in file order",
       "ET=3\n  A=Up\nET=1\n  A=Down\nET=2\n  A=Up\n  A=Down\n",
       {{30, {{1.0f, true}, {2.0f, false}, {2.0f, true}, {3.0f, false}}}}},
      {"Windows line ends", "ET=  1.5000\r\n  A=Down\r\n", {{30, {{1.5f, true}}}}},
  };
  Folder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder / "case.rhf";
    test_files::Write(path, c.text);
    ReplayControls table;
    // Each text is accepted as a whole; unusable lines are skipped one by one. Where ET is nan,
    // inf, 1e39 (beyond a float) or junk, the time stays at 1, so all five events of A lie at 1.0
    // in file order. With a start of 0 the file's times come back unchanged.
    ASSERT_TRUE(ReadControlEventFile(table, path.c_str(), 0.0f));
    std::set<int> keys;
    for (const auto& [code, expected] : c.events) {
      keys.insert(code);
      ExpectEvents(table, code, expected);
    }
    // Also shows that skipped names fall on no other key.
    for (int code = 0; code < ReplayControls::kCodes; ++code) {
      if (!keys.count(code)) {
        EXPECT_TRUE(table.GetEvents(code).empty()) << "key " << code;
      }
    }
  }
  ReplayControls none;
  EXPECT_FALSE(ReadControlEventFile(none, (folder / "missing.rhf").c_str(), 0.0f));
  EXPECT_FALSE(none.HasEvents());
}

TEST(ControlEventFileTest, AFileCannotGrowAKeyPastItsLimit) {
  Folder folder;
  const std::string path = folder / "many.rhf";
  {
    std::ofstream out(path);
    out << "ET=1\n";
    // The <= writes one press more than the limit. These are presses without releases, which the
    // reader accepts although recording would never list them.
    for (size_t i = 0; i <= ReplayControls::kMaxEventsPerCode; ++i) out << "A=Down\n";
    // Comes after the overflow, to show that a full key loses only its own events and the reading
    // goes on.
    out << "S=Down\n";
  }
  ReplayControls table;
  ASSERT_TRUE(ReadControlEventFile(table, path.c_str(), 0.0f));
  EXPECT_EQ(table.GetEvents(30).size(), ReplayControls::kMaxEventsPerCode);
  EXPECT_EQ(table.GetEvents(31).size(), 1u);
}

TEST(ControlEventFileTest, TheNameReplacesTheFileNamesExtension) {
  const struct Case {
    const char* replay;
    const char* rhf;
  } cases[] = {
      {"Replays/Demo Oval.Vcr", "Replays/Demo Oval.rhf"},
      {"Replays/Demo.Oval.Vcr", "Replays/Demo.Oval.rhf"},
      {"Replays.old/Demo Oval", "Replays.old/Demo Oval.rhf"},
      {"Replays\\x.y\\Oval", "Replays\\x.y\\Oval.rhf"},
  };
  // Only a dot after the last separator, / or \, starts an extension, and only the last such dot
  // counts: "Demo.Oval.Vcr" keeps "Demo.Oval", while the dot in "Replays.old" is left alone and
  // .rhf is appended.
  for (const Case& c : cases) EXPECT_EQ(ControlEventFileName(c.replay), c.rhf) << c.replay;
}

// ----- The replay -----

constexpr double kStep = 0.05;
constexpr int kFrames = 100;  // 5 s
// Not zero, so that relative and absolute times differ: Home's press at frame 10 must be saved as
// 0.5, not 10.5.
constexpr double kFirstTime = 10.0;
// Frame i runs at 10 + i x 0.05 s. Held: Home over frames 10-19, A over 30-59 (with Escape and
// the up arrow, never recorded, over 30-39), PgUp over 50-51, B from 90 to the end.
struct Hold {
  int code;
  int from;
  int to;  // the first frame it is up again (kFrames: held to the end)
};
constexpr Hold kHolds[] = {{199, 10, 20}, {30, 30, 60}, {1, 30, 40}, {200, 30, 40}, {201, 50, 52}, {48, 90, kFrames}};

double FrameTime(int frame) { return kFirstTime + frame * kStep; }

class ReplayControlsSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldPhase_ = GetGame().GetPhase();
    GetGame().SetPhase(kPhaseFrame);
    auto& g = GetPlayerFile().game;
    oldReplays_ = g.recordReplays.Get();
    oldSuper_ = g.superPlayerReplay.Get();
    g.recordReplays.Set(true);
    oldFlag_ = GetHWInput().HasReplayControl();
    Record();
  }
  void TearDown() override {
    if (replay_) replay_->CloseReplay();
    replay_.reset();
    GetSecondRaceEventQueue().Clear();
    auto& g = GetPlayerFile().game;
    g.recordReplays.Set(oldReplays_);
    g.superPlayerReplay.Set(oldSuper_);
    GetHWInput().SetReplayControl(oldFlag_);
    GetGame().SetPhase(oldPhase_);
  }

  void Record() {
    replay_fixture::OneCar car(replay_fixture::OneCar::kStraight);
    replay_fixture::Recorder session(car);
    Replay& recorder = session.replay;
    int frame = 0;
    recorder.SetKeyStateSource([&frame](uint8_t down[256]) {
      for (const Hold& h : kHolds) {
        if (frame >= h.from && frame < h.to) down[h.code] = 1;
      }
    });
    GetSecondRaceEventQueue().Clear();
    for (frame = 0; frame < kFrames; ++frame) {
      session.clock.Advance(kStep);
      recorder.RecordFrame(kStep, FrameTime(frame));
    }
    EXPECT_EQ(recorder.GetControlMode(), ReplayControls::kRecording);
    recorder.Post();
    EXPECT_FALSE(recorder.GetControls().HasEvents());
    path_ = recorder.GetReplayName();
  }

  void Open() {
    replay_ = std::make_unique<Replay>();
    replay_->SetReplayName(path_.c_str());
    ASSERT_TRUE(replay_->OpenReplayForPlayback(path_.c_str()));
    replay_->SetState(Replay::kStatePlayingBack);
    replay_->Restart();
  }

  replay_fixture::ReplayFolder folder_;
  std::string path_;
  int oldPhase_ = 0;
  bool oldReplays_ = false, oldSuper_ = false, oldFlag_ = false;
  std::unique_ptr<Replay> replay_;
};

TEST_F(ReplayControlsSessionTest, ARecordedSessionsKeysAreSavedBesideItsReplay) {
  const std::string rhf = ControlEventFileName(path_);
  const std::string text = test_files::ReadText(rhf);
  // Relative to the recording's start (frame 0); A, still held at the end, is not written.
  EXPECT_EQ(text,
            "\n\nET=  0.5000\n  HOME=Down\n"
            "\n\nET=  1.0000\n  HOME=Up\n"
            "\n\nET=  1.5000\n  A=Down\n"
            "\n\nET=  2.5000\n  PAGE UP=Down\n"
            "\n\nET=  2.6000\n  PAGE UP=Up\n"
            "\n\nET=  3.0000\n  A=Up\n");
}

TEST_F(ReplayControlsSessionTest, PlaybackHandsTheRecordedKeysToTheKeyboardAtTheCursor) {
  GetHWInput().SetReplayControl(false);
  Open();
  EXPECT_EQ(replay_->GetControlMode(), ReplayControls::kIdle);
  EXPECT_FALSE(replay_->IsPlayingBackInput());
  ASSERT_TRUE(replay_->GetControls().HasEvents());

  const struct Case {
    int frame;
    std::vector<int> down;
  } cases[] = {
      {0, {}}, {9, {}}, {10, {199}}, {19, {199}}, {20, {}}, {35, {30}}, {50, {30, 201}}, {52, {30}},
      {59, {30}}, {60, {}}, {95, {}},
      // Backwards.
      {51, {30, 201}}, {15, {199}}, {5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "frame " << c.frame);
    replay_->SeekTo(FrameTime(c.frame));
    replay_->UpdateControls();
    EXPECT_TRUE(replay_->IsPlayingBackInput());
    EXPECT_TRUE(GetHWInput().HasReplayControl());
    uint8_t keys[256];
    replay_->GetRecordedKeys(keys);
    const std::set<int> down(c.down.begin(), c.down.end());
    for (int code = 0; code < 256; ++code) EXPECT_EQ(keys[code], down.count(code) ? 0x81 : 0) << "key " << code;
  }
  // Once the session ends the keyboard is live again, though the mode stays playback.
  replay_->Post();
  EXPECT_EQ(replay_->GetState(), Replay::kStatePlayingBack);
  EXPECT_FALSE(replay_->IsPlayingBackInput());
}

TEST_F(ReplayControlsSessionTest, TheInstantReplayKeysSteerThePlaybackWithSuperPlayerReplay) {
  Open();
  const double dt = 0.1;
  const float from = 12.0f;
  float rate = -1.0f;
  int paused = 0, resumed = 0;
  int reading = -1;
  replay_->SetPlaybackSound({[&rate](float r) { rate = r; }, [&paused] { ++paused; }, [&resumed] { ++resumed; }});
  replay_->SetReplayControlSource([&reading] { return reading; });
  const struct Case {
    bool super;
    int reading;  // -1: HWInput's flag is clear
    int commandBefore;
    double move;
    int commandAfter;
    float rate;
    int paused;
    int resumed;
  } cases[] = {
      {true, 0, 5, -dt, 4, 1.0f, 0, 1},
      {true, 1, 6, 0.0, 5, -1.0f, 1, 0},
      {true, 2, 5, dt, 6, 1.0f, 0, 1},
      {true, 3, 5, dt / 12.0, 6, 0.5f, 0, 1},
      {true, 4, 5, dt * 3.34, 7, 1.67f, 0, 1},
      // Without the option or the flag the command state moves the cursor.
      {false, 4, 5, 0.0, 5, 1.0f, 0, 0},
      {false, 0, 6, dt, 6, 1.0f, 0, 0},
      {true, -1, 5, 0.0, 5, 1.0f, 0, 0},
      {true, -1, 8, dt * 3.3333333, 8, 1.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "reading " << c.reading << (c.super ? " with" : " without") << " the option");
    GetPlayerFile().game.superPlayerReplay.Set(c.super);
    replay_->SeekTo(from);
    replay_->GetTape().SetCommand(c.commandBefore);
    reading = c.reading;
    rate = -1.0f;
    paused = resumed = 0;
    replay_->StepPlayback(dt);
    EXPECT_NEAR(replay_->GetTape().GetTime(), from + c.move, 1e-4);
    EXPECT_EQ(replay_->GetPlaybackCommand(), c.commandAfter);
    EXPECT_FLOAT_EQ(rate, c.rate);
    EXPECT_EQ(paused, c.paused);
    EXPECT_EQ(resumed, c.resumed);
    if (c.reading == 1 && c.super) {
      EXPECT_EQ(replay_->GetElapsedTime(), 0.0);
    }
  }
}

// HWInput's reading: the live keys while the flag is set, nothing without it.
TEST(InstantReplayKeysTest, TheReadingFollowsTheLiveKeysOnlyWhileTheFlagIsSet) {
  ASSERT_TRUE(input::Open());
  input::ResetKeyboard();
  HWInput hw;
  KeyboardDevice& keyboard = hw.GetKeyboard();
  ASSERT_EQ(keyboard.Create(KeyboardDevice::kModeImmediate), 0);
  KeyboardFrameContext frame;
  // Recorded keys never steer: the recording holds every instant-replay key down.
  uint8_t recorded[kNumScanCodes] = {};
  for (const auto& key : HWInput::kReplayKeys) recorded[key[0]] = ReplayControls::kOutputDown;
  frame.playingBack = true;
  frame.recordedKeys = recorded;
  const struct Case {
    bool flag;
    std::vector<int> held;
    int reading;
  } cases[] = {
      {false, {}, -1},       {false, {32}, -1},     {true, {}, HWInput::kReplayNormal},
      {true, {32}, HWInput::kReplayBack},  {true, {31}, HWInput::kReplayStop},
      {true, {34}, HWInput::kReplaySlow},  {true, {35}, HWInput::kReplayFast},
      {true, {35, 31}, HWInput::kReplayStop},  // the first of back, stop, slow, fast held
      {true, {30}, HWInput::kReplayNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flag " << c.flag << ", " << c.held.size() << " keys held");
    for (int code : c.held) ASSERT_TRUE(input::PushKeyEvent(code, true));
    keyboard.Update(0.1, frame);
    hw.SetReplayControl(c.flag);
    EXPECT_EQ(hw.GetReplayControl(), c.reading);
    for (int code : c.held) ASSERT_TRUE(input::PushKeyEvent(code, false));
    keyboard.Update(0.1, frame);
  }
  input::DiscardPendingEvents();
  input::ResetKeyboard();
}

}  // namespace replay_controls_test
