// The replay manager: which sessions record, the recording steps of each frame with the
// length limit, the pause and the disk guard, and the saves at the session's end (the
// replay, the hot lap).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/timer/tests/fake_tick_clock.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "race/packed_state.h"
#include "replay/recorded_car.h"
#include "replay/replay.h"
#include "replay/replay_tape.h"
#include "shell/auto_launch.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "vehicles/vehicle_state.h"

namespace replay_manager_test {

namespace L = VehicleStateLayout;

using StepClock = FakeTickClock;

// A car running along x at 20 m/s, weaving (so that thinning keeps its samples).
class Car : public RecordedCar {
 public:
  int slot = 0;
  bool player = false;
  int GetSlotId() const override { return slot; }
  bool IsPlayer() const override { return player; }
  // The position advances at the same 20 m/s that the packed velocity states, so the samples agree
  // along x. The weave is left out of the velocity.
  void CaptureSample(float time, EventRecord& out) const override {
    out.SetHeader(EventRecord::kClassState, 0, L::kFullSize, slot, time, 0);
    // Clears the whole payload first, so every state field not set below reads as zero instead of
    // whatever the record held before.
    out.ClearPayload(0, EventRecord::kPayloadCapacity);
    out.SetF32(L::kPosition, 20.0f * time);
    // Slots lie 3 units apart in the third coordinate and each car swings 2 units to either side.
    // Slot 1 starts at 3 and moves between 1 and 5.
    out.SetF32(L::kPosition + 8, 3.0f * static_cast<float>(slot) + 2.0f * std::sin(4.0f * time));
    uint32_t m[3] = {0, 0, 0};
    PackedState::PackVelocity(Vec3f(20, 0, 0), m);
    for (int i = 0; i < 3; ++i) out.SetU32(L::kMotion + 4 * i, m[i]);
  }
  std::string GetDriverName() const override { return "Driver " + std::to_string(slot); }
  std::string GetVehicleFile() const override { return "Vehicles\\CAR" + std::to_string(slot) + ".veh"; }
  // Every car reports the same graphics entry; only the driver and vehicle file names differ by
  // slot.
  bool GetGraphicsEntry(std::string* name) const override {
    *name = "CAR.tga";
    return true;
  }
  const PartSet* GetAppearance() const override { return nullptr; }
};

class Cars : public RecordedCars {
 public:
  std::vector<Car> cars;
  // Hands out pointers into the vector, so cars must not be resized while a caller still uses
  // them. There is no bound check here: cars may hold at most kMaxCars entries. The fixture uses
  // two, sized before the manager exists.
  int Gather(const RecordedCar* out[kMaxCars]) override {
    int n = 0;
    for (const Car& c : cars) out[n++] = &c;
    return n;
  }
};

// What Read takes out of a saved replay. If the file does not open, read stays false and the rest
// keeps its defaults, so a test has to check read before the other values.
struct Saved {
  bool read = false;
  float start = 0.0f, end = 0.0f, duration = 0.0f;
  int bookmarks = 0;
  std::vector<float> frameTimes;
  std::vector<EventRecord> records;
};

// A manager of its own over a scratch replay folder, with two fake cars, a stepped sampling
// clock and a scripted best lap; every global it changes is given back.
class ReplayManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vortrek_replay_manager_XXXXXX";
    // mkdtemp fills in the X characters in place, which is why the pattern is a writable array and
    // not a string literal.
    folder_ = mkdtemp(pattern);
    oldReplayDir_ = GetConfig().GetReplayDir();
    // The trailing slash is part of the setting: the disk guard test expects the free space query
    // to be given exactly this string.
    GetConfig().SetReplayDir((folder_ + "/").c_str());
    Game& game = GetGame();
    oldPhase_ = game.GetPhase();
    oldSession_ = game.GetSession();
    game.SetPhase(kPhaseFrame);
    auto& g = GetPlayerFile().game;
    // Positional initialisation: the values must stay in the order in which Old declares its
    // members, or TearDown restores them into the wrong settings.
    old_ = {g.recordReplays.Get() != 0, g.recordHotlaps.Get() != 0, g.maxReplayLength.Get(), g.replayFidelity.Get(),
            g.superPlayerReplay.Get() != 0, g.settingsType.Get()};
    g.recordReplays.Set(true);
    g.recordHotlaps.Set(false);
    // The limit is in minutes (the length limit test sets 1 and its recording ends at 60 s), so
    // 360 is far beyond any run here.
    g.maxReplayLength.Set(360);
    g.replayFidelity.Set(1);
    g.superPlayerReplay.Set(false);
    g.settingsType.Set(0);
    cars_.cars.resize(2);
    cars_.cars[0].slot = 0;
    cars_.cars[0].player = true;
    cars_.cars[1].slot = 1;
    replay_ = std::make_unique<Replay>();
    // The manager and its tape are given the address of cars_. It is declared ahead of replay_ and
    // TearDown destroys the manager first, so the pointer stays valid for the manager's whole
    // life.
    replay_->SetRecordedCars(&cars_);
    replay_->GetTape().SetSampleSource(&cars_);
    // Reads the fixture's members at each call, so a test can change the lap in the middle of a
    // session. It reports success even for the default -1 values; it is the lap time that tells
    // the manager there is no lap.
    replay_->SetBestLapSource([this](float* lap, float* start) {
      *lap = lapTime_;
      *start = lapStart_;
      return true;
    });
  }
  // The manager is destroyed first, while its folder, settings and cars still exist. The network
  // role, the auto launch and the pause are reset here because single tests change them, and a
  // failed assertion may leave a test before it could do so itself.
  void TearDown() override {
    replay_.reset();
    auto& g = GetPlayerFile().game;
    g.recordReplays.Set(old_.replays);
    g.recordHotlaps.Set(old_.hotlaps);
    g.maxReplayLength.Set(old_.length);
    g.replayFidelity.Set(old_.fidelity);
    g.superPlayerReplay.Set(old_.super);
    g.settingsType.Set(old_.settings);
    GetNetComm().SetRoleForTest(false, false, false);
    GetAutoLaunch().SetActive(false);
    GetAutoLaunch().SetMode(kAutoLaunchOff);
    GetGame().SetPaused(0);
    GetGame().SetSession(oldSession_);
    GetGame().SetPhase(oldPhase_);
    GetMessageLog().Clear();
    GetConfig().SetReplayDir(oldReplayDir_.c_str());
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }

  // Setup, Init and Restart as the Game runs them; the tape samples on the stepped clock.
  void BeginSession() {
    replay_->Setup();
    replay_->Init();
    replay_->Restart();
    replay_->GetTape().SetSamplingClock(clock_);
  }
  // Recording steps of `step` seconds of frame and game time from `from` to `to`.
  void Run(double from, double to, double step = 0.05) {
    // Adding up 0.05 does not land exactly on the end, and without the 1e-9 margin rounding could
    // add one step too many. Run(0.0, 2.0) makes 40 steps, the last one recorded at about 2.0 s.
    for (double t = from; t < to - 1e-9; t += step) {
      // The sampling clock moves before the step is recorded, so that the tape samples at the end
      // of the frame, matching the time t + step passed below.
      clock_.Advance(step);
      replay_->RecordFrame(step, t + step);
    }
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  static bool Exists(const std::string& path) { return std::ifstream(path).good(); }
  // Opens the file with a tape of its own, so the checks see what was written to disk and not the
  // state of the manager under test.
  static Saved Read(const std::string& path) {
    Saved s;
    ReplayTape tape;
    if (!tape.OpenForPlayback(path.c_str(), nullptr)) return s;
    s.read = true;
    s.start = tape.GetStartTime();
    s.end = tape.GetEndTime();
    s.duration = tape.GetDuration();
    s.bookmarks = tape.GetBookmarkCount();
    for (int i = 0; i < static_cast<int>(tape.GetFrames().size()); ++i) {
      s.frameTimes.push_back(tape.GetFrames()[static_cast<size_t>(i)].time);
      std::vector<EventRecord> records;
      // A frame that cannot be read still has its time listed but adds no records.
      if (tape.ReadFrame(i, &records)) s.records.insert(s.records.end(), records.begin(), records.end());
    }
    return s;
  }
  // The replay a session on a track without a name records into.
  // The replay and the hot lap of the last session begun.
  std::string ReplayPath() const { return replay_->GetReplayName(); }
  // Swaps the four characters of the extension for the hot lap's ending: "Oval Race.Vcr" gives
  // "Oval Race Hot Lap.Vcr". For a name shorter than four characters the unsigned subtraction
  // wraps and substr clamps it to the whole name, so the call is harmless even with an empty name.
  std::string HotLapPath() const {
    const std::string name = ReplayPath();
    return name.substr(0, name.size() - 4) + " Hot Lap.Vcr";
  }

  // The player settings as they were before the test, in the order SetUp fills them.
  struct Old {
    bool replays, hotlaps;
    int length, fidelity;
    bool super;
    int settings;
  } old_{};
  std::string folder_;
  std::string oldReplayDir_;
  int oldPhase_ = 0, oldSession_ = 0;
  StepClock clock_;
  Cars cars_;
  float lapTime_ = -1.0f, lapStart_ = -1.0f;
  std::unique_ptr<Replay> replay_;
};

TEST_F(ReplayManagerTest, TheModeFollowsTheOptionsTheDemoTheGameModeAndTheNetworkRole) {
  // Each row gives the inputs and the state expected after Init and again after Restart. The two
  // differ for network practice: Init turns recording on, and Restart turns it off again unless
  // every session is to be recorded.
  const struct Case {
    const char* what;
    bool replays, hotlaps;
    bool localDemo;
    int settingsType;
    int before;
    bool network;
    bool super;
    int session;
    int afterInit;
    int afterRestart;
  } cases[] = {
      {"both options off", false, false, false, 0, 0, false, false, 7, 0, 0},
      {"replays on", true, false, false, 0, 0, false, false, 7, 1, 1},
      {"hot laps on", false, true, false, 0, 0, false, false, 1, 1, 1},
      {"auto-launched local demo", true, true, true, 0, 0, false, false, 7, 0, 0},
      {"game mode 6", true, true, false, 6, 0, false, false, 7, 0, 0},
      {"a replay to play that does not load", true, true, false, 0, 2, false, false, 7, 0, 0},
      {"network practice", true, false, false, 0, 0, true, false, 1, 1, 0},
      {"network race", true, false, false, 0, 0, true, false, 7, 1, 1},
      {"network practice, every session", true, false, false, 0, 0, true, true, 1, 1, 1},
      {"network race, options off", false, false, false, 0, 0, true, true, 7, 0, 0},
  };
  // Every row sets all of the inputs, so nothing carries over from the row before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& g = GetPlayerFile().game;
    g.recordReplays.Set(c.replays);
    g.recordHotlaps.Set(c.hotlaps);
    g.settingsType.Set(c.settingsType);
    g.superPlayerReplay.Set(c.super);
    GetAutoLaunch().SetMode(kAutoLaunchQuickRace);
    // The mode is a quick race in every row; only the active flag decides whether the session
    // counts as a local demo.
    GetAutoLaunch().SetActive(c.localDemo);
    GetNetComm().SetRoleForTest(c.network, false, false);
    GetGame().SetSession(c.session);
    replay_->Setup();
    EXPECT_EQ(replay_->GetState(), Replay::kStateOff);
    // Set between Setup and Init because Setup puts the state back to off. Init then finds the
    // state of the row, such as 2 for a replay waiting to be played.
    replay_->SetState(c.before);
    replay_->Init();
    EXPECT_EQ(replay_->GetState(), c.afterInit);
    replay_->Restart();
    EXPECT_EQ(replay_->GetState(), c.afterRestart);
    // The tape has to agree with the manager: it has a recording open exactly when Restart leaves
    // the state at 1.
    EXPECT_EQ(replay_->GetTape().GetFileState(),
              c.afterRestart == 1 ? ReplayTape::kFileRecording : ReplayTape::kFileNone);
    replay_->Post();
    // The next session's Setup starts from off whatever this one did.
    replay_->Setup();
    EXPECT_EQ(replay_->GetState(), Replay::kStateOff);
    EXPECT_EQ(replay_->GetPlaybackCommand(), Replay::kCommandStop);
  }
}

// The name ends at the first comma, and slashes, backslashes and colons become underscores, so a
// track name cannot lead out of the replay folder.
TEST(ReplayName, ComesFromTheTrackNameCutAndKeptInTheFolder) {
  const struct {
    std::string track, name;
  } cases[] = {
      {"Demo Oval", "Demo Oval"},
      {"Speedway, Night", "Speedway"},
      {"Tracks/Oval\\Back:Stretch", "Tracks_Oval_Back_Stretch"},
      {std::string(130, 'a'), std::string(127, 'a')},
      // Cut at 127 characters before the first ",": a comma beyond them does not count.
      {std::string(127, 'b') + ",x", std::string(127, 'b')},
      {std::string(100, 'c') + "," + std::string(40, 'd'), std::string(100, 'c')},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Replay::ReplayBaseName(c.track.c_str()), c.name) << c.track;
}

TEST(ReplayName, EachSessionIsNamedByTrackSessionAndTheTimeItBegan) {
  std::tm began{};
  // std::tm counts years from 1900 and months from 0, so month 11 is December and the expected
  // names read 2026-12.
  began.tm_year = 2026 - 1900;
  began.tm_mon = 11;
  began.tm_mday = 7;
  began.tm_hour = 9;
  began.tm_min = 5;
  began.tm_sec = 3;
  const struct {
    const char* track;
    const char* session;
    std::string name;
  } cases[] = {
      {"Demo Oval", "Qualify", "Demo Oval Qualify 2026-12-07 09.05.03"},
      {"Demo Oval", "Race", "Demo Oval Race 2026-12-07 09.05.03"},
      {"Speedway, Night", "Practice 1", "Speedway Practice 1 2026-12-07 09.05.03"},
      {"Oval", "Warm/up:1", "Oval Warm_up_1 2026-12-07 09.05.03"},
      {"", "Race", "Race 2026-12-07 09.05.03"},
      {"Oval", "", "Oval 2026-12-07 09.05.03"},
      {nullptr, nullptr, "2026-12-07 09.05.03"},
  };
  for (const auto& c : cases) {
    // A null track is replaced for the failure message, since streaming a null character pointer
    // is undefined. A null or empty part also takes its separating space with it, so no name
    // begins with a space or has two in a row.
    EXPECT_EQ(Replay::SessionReplayName(c.track, c.session, began), c.name) << (c.track ? c.track : "(null)");
  }
}

TEST_F(ReplayManagerTest, EverySessionKeepsItsOwnReplay) {
  std::vector<std::string> names;
  for (int session = 0; session < 3; ++session) {
    BeginSession();
    Run(0.0, 2.0);
    replay_->Post();
    names.push_back(ReplayPath());
    ASSERT_TRUE(replay_->ValidateFile(names.back().c_str())) << names.back();
  }
  // Begun within one second, the later sessions are numbered rather than written over.
  std::sort(names.begin(), names.end());
  // std::unique only finds equal neighbours, hence the sort before it. It returns the end when all
  // the names differ.
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  // Checked again after the last session: the check in the loop only shows that each file was good
  // right after its own save, not that the later sessions left it alone.
  for (const std::string& name : names) EXPECT_TRUE(replay_->ValidateFile(name.c_str())) << name;
}

TEST_F(ReplayManagerTest, ARecordingOpensInTheReplayFolderWithTheProfilesFidelity) {
  GetPlayerFile().game.replayFidelity.Set(3);
  BeginSession();
  EXPECT_EQ(replay_->GetState(), Replay::kStateRecording);
  // rfind with position 0 can only match at the start, so this tests that the name begins with the
  // replay folder.
  EXPECT_EQ(replay_->GetReplayName().rfind(folder_ + "/", 0), 0u) << replay_->GetReplayName();
  EXPECT_EQ(replay_->GetTape().GetFidelity(), 3);
  // While the session runs, the recording lives in a temporary file in the replay folder. Post
  // saves it under the session's name, and the temporary file is gone afterwards.
  EXPECT_TRUE(Exists(Path(ReplayTape::kTemporaryName)));
  Run(0.0, 3.0);
  replay_->Post();
  EXPECT_TRUE(replay_->ValidateFile(ReplayPath().c_str()));
  EXPECT_FALSE(Exists(Path(ReplayTape::kTemporaryName)));

  // A replay folder that cannot be made: the session runs unrecorded.
  std::ofstream(Path("file")) << "x";
  // The path leads through a regular file, so creating the folder fails whatever rights the test
  // runs with.
  GetConfig().SetReplayDir((Path("file") + "/VCR/").c_str());
  BeginSession();
  EXPECT_EQ(replay_->GetState(), Replay::kStateOff);
  Run(0.0, 1.0);
  replay_->Post();
  GetConfig().SetReplayDir((folder_ + "/").c_str());
}

TEST_F(ReplayManagerTest, ValidateFileChecksMagicAndVersion) {
  // Saved plain, so that the header's bytes can be changed in place.
  replay_->GetTape().SetCompressionLevel(0);
  BeginSession();
  Run(0.0, 2.0);
  replay_->Post();
  std::ifstream in(ReplayPath(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string good = s.str();
  // Makes sure that the bytes changed below exist.
  ASSERT_GT(good.size(), 8u);
  EXPECT_TRUE(replay_->ValidateFile(ReplayPath().c_str()));
  std::string badVersion = good;
  // Flipping a bit gives a different version whatever the current one is, where a fixed value
  // could happen to match it.
  badVersion[4] ^= 1;
  std::string badMagic = good;
  badMagic[0] = 'X';
  const struct {
    const char* name;
    std::string bytes;
  } bad[] = {{"version.Vcr", badVersion}, {"magic.Vcr", badMagic}, {"short.Vcr", good.substr(0, 6)}, {"empty.Vcr", ""}};
  for (const auto& b : bad) {
    std::ofstream(Path(b.name), std::ios::binary) << b.bytes;
    EXPECT_FALSE(replay_->ValidateFile(Path(b.name).c_str())) << b.name;
  }
  EXPECT_FALSE(replay_->ValidateFile(Path("missing.Vcr").c_str()));
  EXPECT_FALSE(replay_->ValidateFile(nullptr));
}

TEST_F(ReplayManagerTest, TheDiskGuardStopsOnAKnownLowDiskOnly) {
  const uint64_t mib = uint64_t{1} << 20;
  const struct Case {
    const char* what;
    bool known;
    uint64_t bytes;
    bool stops;
  } cases[] = {
      {"exactly 512 MiB", true, 512 * mib, false},
      {"511.9 MB", true, static_cast<uint64_t>(511.9 * static_cast<double>(mib)), true},
      {"nothing free", true, 0, true},
      {"plenty", true, uint64_t{1} << 53, false},
      {"the query fails", false, 0, false},
  };
  const std::string message = "Disk space low, replay recording stopped.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int queries = 0;
    // The query captures locals of this pass, so each pass has to install its own before it begins
    // a session. The failing query also reports 0 bytes, which would stop the recording if its
    // return value were ignored.
    replay_->SetFreeSpaceQuery([&](const char* folder, uint64_t* bytes) {
      ++queries;
      EXPECT_EQ(std::string(folder), folder_ + "/");
      *bytes = c.bytes;
      return c.known;
    });
    GetMessageLog().Clear();
    BeginSession();
    // Not before 60 s of frame time.
    Run(0.0, 59.5, 0.5);
    EXPECT_EQ(queries, 0);
    EXPECT_FALSE(replay_->GetTape().IsDiskLow());
    // One more step of 0.5 s brings the frame time to 60 s and triggers the first query.
    Run(59.5, 60.0, 0.5);
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(replay_->GetTape().IsDiskLow(), c.stops);
    EXPECT_EQ(GetMessageLog().FindLine(message.c_str()) != nullptr, c.stops);
    // Once stopped, the guard asks no more and says nothing more.
    GetMessageLog().Clear();
    Run(60.0, 125.0, 0.5);
    // A recording that goes on is asked about again at 120 s, which makes two queries by 125 s.
    EXPECT_EQ(queries, c.stops ? 1 : 2);
    EXPECT_EQ(GetMessageLog().FindLine(message.c_str()), nullptr);
    replay_->Post();
    // What was recorded before the stop is saved.
    const Saved saved = Read(ReplayPath());
    ASSERT_TRUE(saved.read);
    // The tolerance is one step of 0.5 s.
    EXPECT_NEAR(saved.end, c.stops ? 60.0f : 125.0f, 0.5f);
    EXPECT_LT(saved.start, 1.0f);
    // The next recording starts with the flag clear.
    BeginSession();
    EXPECT_FALSE(replay_->GetTape().IsDiskLow());
    replay_->Post();
  }
}

TEST_F(ReplayManagerTest, TheLengthLimitAndThePauseStopTheRecordingAndTheSessionGoesOn) {
  GetPlayerFile().game.maxReplayLength.Set(1);
  BeginSession();
  Run(0.0, 90.0, 0.1);
  // The limit ends the recording of frames, not the state: the manager still counts as recording
  // 30 s after the limit, and Post saves what it has.
  EXPECT_EQ(replay_->GetState(), Replay::kStateRecording);
  replay_->Post();
  Saved saved = Read(ReplayPath());
  ASSERT_TRUE(saved.read);
  EXPECT_LT(saved.start, 0.3f);
  EXPECT_NEAR(saved.end, 60.0f, 0.2f);

  // The paused game records nothing, nor does a paused recording; both resume.
  GetPlayerFile().game.maxReplayLength.Set(360);
  BeginSession();
  Run(0.0, 5.0);
  GetGame().SetPaused(1);
  // The steps still pass while the game is paused, so game time and the sampling clock move on
  // through the gap.
  Run(5.0, 10.0);
  GetGame().SetPaused(0);
  Run(10.0, 15.0);
  replay_->SetRecordingPaused(true);
  Run(15.0, 20.0);
  replay_->SetRecordingPaused(false);
  Run(20.0, 25.0);
  replay_->Post();
  saved = Read(ReplayPath());
  ASSERT_TRUE(saved.read);
  int inGaps = 0, afterPause = 0, afterResume = 0;
  for (float t : saved.frameTimes) {
    // The windows begin and end 0.1 s inside the pauses, so that frames recorded right at the
    // edges do not count.
    if ((t > 5.1f && t < 9.9f) || (t > 15.1f && t < 19.9f)) ++inGaps;
    if (t > 10.0f && t < 11.0f) ++afterPause;
    if (t > 20.0f && t < 21.0f) ++afterResume;
  }
  EXPECT_EQ(inGaps, 0);
  EXPECT_GT(afterPause, 0);
  EXPECT_GT(afterResume, 0);
  // The gaps stay in the time line. If the two pauses of 5 s were closed up, the recording would
  // end at about 15 s.
  EXPECT_NEAR(saved.end, 25.0f, 0.2f);
}

TEST_F(ReplayManagerTest, TheHotLapHoldsTheBestLapAndOnlyIt) {
  const struct Case {
    const char* what;
    bool replays, hotlaps;
    float lap, start;
    bool hotLapFile, replayFile;
  } cases[] = {
      {"a lap in the middle", true, true, 10.0f, 12.0f, true, true},
      {"a lap ending in the last second", true, true, 8.0f, 31.6f, true, true},
      {"hot laps alone", false, true, 10.0f, 12.0f, true, false},
      {"no completed lap", true, true, -1.0f, -1.0f, false, true},
      {"a lap of no time", true, true, 0.0f, 5.0f, false, true},
      {"hot laps off", true, false, 10.0f, 12.0f, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Until BeginSession picks a new name, both paths still name the files of the previous case.
    // Removing them keeps those files from satisfying this case's checks.
    std::remove(ReplayPath().c_str());
    std::remove(HotLapPath().c_str());
    auto& g = GetPlayerFile().game;
    g.recordReplays.Set(c.replays);
    g.recordHotlaps.Set(c.hotlaps);
    lapTime_ = c.lap;
    lapStart_ = c.start;
    BeginSession();
    ASSERT_EQ(replay_->GetState(), Replay::kStateRecording);
    // The best lap as the last recording step read it counts, whatever the car says after.
    Run(0.0, 40.0);
    // Changed after the last step and before the save. If Post asked for the lap again, the hot
    // lap would last 3 s and the duration check below would fail.
    lapTime_ = 3.0f;
    replay_->Post();
    EXPECT_EQ(Exists(ReplayPath()), c.replayFile);
    EXPECT_EQ(Exists(HotLapPath()), c.hotLapFile);
    EXPECT_FALSE(Exists(Path(ReplayTape::kTemporaryName)));
    if (!c.hotLapFile) continue;
    const Saved hot = Read(HotLapPath());
    ASSERT_TRUE(hot.read);
    ASSERT_FALSE(hot.frameTimes.empty());
    // Its frames from the lap's start to its end (the thinned samples lie up to 0.25 s
    // apart), and nothing outside it.
    EXPECT_NEAR(hot.duration, c.lap, 1e-4f);
    EXPECT_GE(hot.frameTimes.front(), c.start);
    EXPECT_LE(hot.frameTimes.front(), c.start + 0.3f);
    EXPECT_LE(hot.frameTimes.back(), c.start + c.lap);
    // The run ends at 40 s, so the lap from 31.6 to 39.6 s tests that samples from the very end of
    // the recording reach the hot lap.
    EXPECT_GE(hot.frameTimes.back(), c.start + c.lap - 0.3f);
    int samples[2] = {};
    for (const EventRecord& r : hot.records) {
      // The sub-index is the car's slot, as CaptureSample sets it. The test against 2 also keeps
      // the index inside the array.
      if (r.GetClass() == EventRecord::kClassState && r.GetType() == 0 && r.GetSubIndex() < 2) ++samples[r.GetSubIndex()];
    }
    // Fidelity 1 samples each car every 1/8 s; thinning may drop some of a car in line.
    EXPECT_GT(samples[0], 2);
    EXPECT_GT(samples[1], 2);
  }
}

TEST_F(ReplayManagerTest, ExitDeletesALeftoverRecordingFile) {
  // No session is begun here, so the file stands for one left behind by an earlier run, and Exit
  // has to remove it without a recording of its own.
  std::ofstream(Path(ReplayTape::kTemporaryName)) << "left over";
  replay_->Exit();
  EXPECT_FALSE(Exists(Path(ReplayTape::kTemporaryName)));
  replay_->Exit();  // nothing to delete
}

}  // namespace replay_manager_test
