// The replay manager in a harness race: the race-control race of ten computer cars behind the
// pace car, recorded by the game's own lifecycle with the harness's recording option on, and
// the same race without it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dynamics/hdvehicle.h"
#include "engine/timer/tests/fake_tick_clock.h"
#include "engine/util/tests/temp_folder.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "presentation/part_set.h"
#include "presentation/vehgfx.h"
#include "race/packed_state.h"
#include "race/tests/race_control_plan.h"
#include "race/vehicle_status.h"
#include "replay/recorded_car.h"
#include "replay/replay.h"
#include "replay/replay_tape.h"
#include "replay/tests/malformed_replays.h"
#include "shell/config.h"
#include "shell/vidman.h"
#include "tests/harness/full_car_oval_driver.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace harness_replay_manager_test {

using harness::HarnessOptions;
using harness::RaceHarness;

constexpr double kSeconds = 3.0;
// A race-class record no part of the game handles, with its marker in the payload.
constexpr int kMarkerType = 60;
constexpr uint32_t kMarker = 0x5EC0DEu;

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// The folder the game writes its replays to, as a disk path.
std::string ReplayFolder() {
  std::string folder = GetConfig().GetReplayDir();
  for (char& c : folder) {
    if (c == '\\') c = '/';
  }
  return folder;
}

TEST(HarnessReplayManager, ARaceIsRecordedBySessionAndSavedUnderTheTracksName) {
  HarnessOptions o;
  o.recordReplays = true;
  o.seed = 3;
  RaceHarness h(o);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(race_control_plan::TenCarRace(5)));
  ASSERT_EQ(GetReplay().GetState(), Replay::kStateRecording);
  const std::string folder = ReplayFolder();
  EXPECT_TRUE(Exists(folder + ReplayTape::kTemporaryName));
  // A record handed to the network receiver arrives in the next frame's incoming queue.
  float handedAt = -1.0f;
  h.RunSeconds(kSeconds, [&](RaceHarness& game) {
    if (game.GetFrame() == 60) {
      handedAt = static_cast<float>(GetVidMan().GetGameTime() + game.GetFrameStep());
      EventRecord r;
      r.SetHeader(EventRecord::kClassRace, kMarkerType, 4, 0, handedAt, 0);
      r.SetU32(0, kMarker);
      GetNetComm().HandReceivedRecords({r});
    }
    return RaceHarness::kGoOn;
  });
  // The replay is named by the track, the session and the time it began.
  const std::string name = GetReplay().GetReplayName();
  EXPECT_EQ(name.rfind(GetConfig().GetReplayDir() + std::string("Demo Oval Race "), 0), 0u) << name;
  h.EndSession();
  ASSERT_TRUE(Exists(name));
  // The demo profile records hot laps too, but no lap was completed.
  EXPECT_FALSE(Exists(name.substr(0, name.size() - 4) + " Hot Lap.Vcr"));

  ReplayTape tape;
  ASSERT_TRUE(tape.OpenForPlayback(name.c_str(), nullptr));
  // Ten race cars and the pace car, each named with its vehicle and its paint.
  const std::vector<std::string> cars = race_control_plan::DemoRaceCars();
  for (int slot = 0; slot < vcr::kSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    ASSERT_EQ(tape.GetEntryCount(slot), 1);
    const vcr::VehicleEntry* e = tape.GetEntry(slot, 0);
    if (slot < 10) {
      EXPECT_EQ(e->vehiclePrefix.rfind(cars[static_cast<size_t>(slot)], 0), 0u) << e->vehiclePrefix;
    }
    EXPECT_FALSE(e->vehiclePrefix.empty());
    EXPECT_FALSE(e->graphicsEntry.empty());
    EXPECT_FALSE(e->driverName.empty());
  }
  // The frames cover the session, each car sampled at the fidelity's spacing at least.
  EXPECT_LT(tape.GetStartTime(), 0.1f);
  EXPECT_GT(tape.GetEndTime(), kSeconds - 0.1);
  std::vector<int> samples(vcr::kSlotCount, 0);
  int markers = 0;
  float markerTime = -1.0f;
  for (int i = 0; i < static_cast<int>(tape.GetFrames().size()); ++i) {
    std::vector<EventRecord> records;
    ASSERT_TRUE(tape.ReadFrame(i, &records));
    for (const EventRecord& r : records) {
      if (r.GetClass() == EventRecord::kClassState && r.GetType() == 0) ++samples[static_cast<size_t>(r.GetSubIndex())];
      if (r.GetClass() == EventRecord::kClassRace && r.GetType() == kMarkerType && r.GetU32(0) == kMarker) {
        ++markers;
        markerTime = r.GetArgumentFloat();
      }
    }
  }
  for (int s = 0; s < vcr::kSlotCount; ++s) EXPECT_GT(samples[static_cast<size_t>(s)], 1) << s;
  EXPECT_EQ(markers, 1);
  EXPECT_FLOAT_EQ(markerTime, handedAt);
  tape.Close();

  // A restarted session saves only what followed the restart.
  ASSERT_TRUE(h.BeginSession(race_control_plan::TenCarRace(5)));
  h.RunSeconds(1.0);
  h.RestartSession();
  h.RunSeconds(1.0);
  const std::string restarted = GetReplay().GetReplayName();
  h.EndSession();
  ReplayTape again;
  ASSERT_TRUE(again.OpenForPlayback(restarted.c_str(), nullptr));
  EXPECT_GT(again.GetLength(), 0.8f);
  EXPECT_LT(again.GetLength(), 1.2f);
  again.Close();

  h.Finish();
  EXPECT_FALSE(Exists(folder + ReplayTape::kTemporaryName));
}

TEST(HarnessReplayManager, TheHarnessRecordsNothingUnlessAsked) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(race_control_plan::TenCarRace(5)));
  EXPECT_EQ(GetReplay().GetState(), Replay::kStateOff);
  const std::string folder = ReplayFolder();
  // The folder holds what it held before the session (the installation's own replay).
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(folder)) names.push_back(file.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = files();
  h.RunSeconds(0.5);
  h.EndSession();
  EXPECT_EQ(files(), before);
  EXPECT_FALSE(Exists(folder + ReplayTape::kTemporaryName));
}


// The whole race of the demo field with the player's car on the full model, driven round by
// the scripted oval driver, recording the replay and the hot lap (about 3 s of CPU a race).
struct ThreeLaps {
  bool ran = false;
  int laps = 0;
  float bestLap = -1.0f, bestLapStart = -1.0f;
  std::string replay, hotLap;
};

ThreeLaps RaceThreeLaps(uint32_t seed) {
  ThreeLaps out;
  HarnessOptions o;
  o.recordReplays = true;
  o.seed = seed;
  RaceHarness h(o);
  if (!h.Start()) return out;
  harness::SessionPlan plan = race_control_plan::TenCarRace(3);
  plan.modes[0] = kModeFullModel;
  const auto before = plan.beforeInit;
  plan.beforeInit = [before] {
    before();
    GetPlayerFile().game.recordReplays.Set(true);
    GetPlayerFile().game.recordHotlaps.Set(true);
    GetPlayerFile().game.crashRecovery.Set(0);
  };
  if (!h.BeginSession(plan)) return out;
  const track::TrackDescription track;
  const harness::OvalSpeedPlan speeds(track, 6.0, 1.0);
  harness::OvalDriver driver(track, speeds);
  HDVehicle& car = GetHDVehicle();
  VehicleStatus& status = GetDynMan().GetSlotById(0)->GetStatus();
  race_control_plan::RunUntil(
      h, 420.0, [&] { return status.laps >= 3; },
      [&](RaceHarness& game) {
        driver.Drive(car, game.GetFrameStep());
        return RaceHarness::kGoOn;
      });
  car.ClearScriptedInputs();
  out.laps = status.laps;
  out.bestLap = status.bestLap;
  out.bestLapStart = status.GetBestLapStart();
  const std::string name = GetReplay().GetReplayName();
  h.EndSession();
  out.replay = name;
  out.hotLap = name.substr(0, name.size() - 4) + " Hot Lap.Vcr";
  std::ifstream a(out.replay, std::ios::binary), b(out.hotLap, std::ios::binary);
  out.replay.assign(std::istreambuf_iterator<char>(a), {});
  out.hotLap.assign(std::istreambuf_iterator<char>(b), {});
  out.ran = true;
  h.Finish();
  return out;
}

// Plain build only: two whole three-lap races to compare their files; the shorter replay
// races of this file record and save the same way under the sanitizers.
TEST(HarnessReplayManager, AThreeLapRaceSavesTheReplayAndTheHotLapAlikeEachRun) {
  const ThreeLaps first = RaceThreeLaps(11);
  ASSERT_TRUE(first.ran);
  ASSERT_GE(first.laps, 3);
  ASSERT_GT(first.bestLap, 0.0f);
  ASSERT_FALSE(first.replay.empty());
  ASSERT_FALSE(first.hotLap.empty());
  // The hot lap spans the best lap, start and length within one frame.
  char path[] = "/tmp/vortrek_hot_lap_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(path, std::ios::binary) << first.hotLap;
  ReplayTape hot;
  ASSERT_TRUE(hot.OpenForPlayback(path, nullptr));
  EXPECT_NEAR(hot.GetStartTime(), first.bestLapStart, 1.0f / 60.0f + 0.26f);
  EXPECT_NEAR(hot.GetDuration(), first.bestLap, 1.0f / 60.0f);
  EXPECT_GT(hot.GetFrames().size(), 10u);
  hot.Close();
  std::remove(path);
  // The same script with the same seed saves the same bytes.
  const ThreeLaps second = RaceThreeLaps(11);
  ASSERT_TRUE(second.ran);
  EXPECT_TRUE(first.replay == second.replay) << "the replays differ";
  EXPECT_TRUE(first.hotLap == second.hotLap) << "the hot laps differ";
}

}  // namespace harness_replay_manager_test

namespace harness_replay_playback_test {

using harness_replay_manager_test::Exists;
using harness_replay_manager_test::ReplayFolder;

using harness::HarnessOptions;
using harness::RaceHarness;

struct Pose {
  int slot;
  Vec3f position;
};

// A recorded race played back as a session of its own, as auto-launch starts one: the name
// set, mode 2. The cars follow the poses logged while recording.
TEST(HarnessReplayPlayback, ARecordedRaceIsPlayedBackAsASession) {
  HarnessOptions o;
  o.recordReplays = true;
  o.seed = 5;
  RaceHarness h(o);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(race_control_plan::TenCarRace(5)));
  std::map<float, std::vector<Pose>> logged;
  h.RunSeconds(3.0, [&](RaceHarness& game) {
    std::vector<Pose>& poses = logged[static_cast<float>(GetVidMan().GetGameTime())];
    for (const harness::CarSnapshot& c : game.TakeSnapshot().cars) poses.push_back({c.slotId, c.position});
    return RaceHarness::kGoOn;
  });
  const std::string name = GetReplay().GetReplayName();
  h.EndSession();

  GetReplay().SetReplayName(name.c_str());
  GetReplay().SetState(Replay::kStatePlayingBack);
  ASSERT_TRUE(h.BeginSession(race_control_plan::TenCarRace(5)));
  ASSERT_EQ(GetReplay().GetState(), Replay::kStatePlayingBack);
  const ReplayTape& tape = GetReplay().GetTape();
  ASSERT_TRUE(tape.IsOpenForPlayback());
  for (int s = 0; s < 10; ++s) EXPECT_EQ(GetDynMan().GetSlotById(s)->GetVehicle().GetControlMode(), kModeReplay) << s;
  GetReplay().SetPlaybackCommand(6);
  int compared = 0;
  float worst = 0.0f;
  h.RunFrames(120, [&](RaceHarness& game) {
    const auto at = logged.find(tape.GetTime());
    if (at == logged.end()) return RaceHarness::kGoOn;
    for (const harness::CarSnapshot& c : game.TakeSnapshot().cars) {
      for (const Pose& p : at->second) {
        if (p.slot != c.slotId || c.slotId >= 10) continue;
        worst = std::max(worst, Length(c.position - p.position));
        ++compared;
      }
    }
    return RaceHarness::kGoOn;
  });
  EXPECT_GT(compared, 100);
  EXPECT_LT(worst, 0.1f);

  // Scans backwards and seeks: each car lies on its logged path between the two logged poses
  // around the cursor.
  auto onPath = [&](RaceHarness& game) {
    const float t = tape.GetTime();
    // Before the cars' first samples the replay holds no pose of them (they settle on the
    // grid in the first frames).
    if (t < tape.GetStartTime() + 0.1f) return;
    auto after = logged.lower_bound(t);
    if (after == logged.end() || after == logged.begin()) return;
    auto before = std::prev(after);
    for (const harness::CarSnapshot& c : game.TakeSnapshot().cars) {
      if (c.slotId >= 10) continue;
      Vec3f a, b;
      bool found = false;
      for (const Pose& p : before->second) {
        if (p.slot == c.slotId) a = p.position, found = true;
      }
      for (const Pose& p : after->second) {
        if (p.slot == c.slotId) b = p.position;
      }
      if (!found) continue;
      const Vec3f ab = b - a;
      const float len2 = Dot(ab, ab);
      const float f = len2 > 0.0f ? std::clamp(Dot(c.position - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
      worst = std::max(worst, Length(c.position - (a + ab * f)));
      ++compared;
    }
  };
  worst = 0.0f;
  compared = 0;
  for (int command : {2, 3, 4, 7, 8}) {
    GetReplay().SetPlaybackCommand(command);
    h.RunFrames(20, [&](RaceHarness& game) {
      onPath(game);
      return RaceHarness::kGoOn;
    });
  }
  for (float fraction : {0.25f, 0.75f}) {
    GetReplay().SetPlaybackCommand(5);
    h.RunFrames(1, [&](RaceHarness&) {
      GetReplay().SeekToFraction(fraction);
      return RaceHarness::kGoOn;
    });
    h.RunFrames(1, [&](RaceHarness& game) {
      EXPECT_NEAR(tape.GetFractionPlayed(), fraction, 1e-3f);
      onPath(game);
      return RaceHarness::kGoOn;
    });
  }
  EXPECT_GT(compared, 500);
  EXPECT_LT(worst, 0.1f);
  h.EndSession();
  EXPECT_FALSE(Exists(ReplayFolder() + ReplayTape::kTemporaryName));

  // The demo replay plays in a session of its own, started as auto-launch starts one.
  GetReplay().SetReplayName((std::string(GetConfig().GetReplayDir()) + "Demo Oval Exhibition.Vcr").c_str());
  GetReplay().SetState(Replay::kStatePlayingBack);
  ASSERT_TRUE(h.BeginSession(race_control_plan::TenCarRace(5)));
  EXPECT_EQ(GetReplay().GetState(), Replay::kStatePlayingBack);
  EXPECT_TRUE(tape.IsOpenForPlayback());
  GetReplay().SetPlaybackCommand(6);
  const float start = tape.GetTime();
  h.RunFrames(30);
  // Played at 1x (the session's first frame has no frame time).
  EXPECT_NEAR(tape.GetTime() - start, 29 * h.GetFrameStep(), 1e-3);
  h.EndSession();
}


// A car of a scripted recording: parked on its own spot, with the vehicle, driver and
// appearance the test gives it.
class ParkedCar : public RecordedCar {
 public:
  int slot = 0;
  std::string vehicle, driver, graphics;
  const PartSet* appearance = nullptr;
  int GetSlotId() const override { return slot; }
  bool IsPlayer() const override { return slot == 0; }
  void CaptureSample(float time, EventRecord& out) const override {
    namespace L = VehicleStateLayout;
    out.SetHeader(EventRecord::kClassState, 0, L::kFullSize, slot, time, 0);
    out.ClearPayload(0, EventRecord::kPayloadCapacity);
    out.SetF32(L::kPosition, 10.0f * static_cast<float>(slot));
  }
  std::string GetDriverName() const override { return driver; }
  std::string GetVehicleFile() const override { return vehicle; }
  bool GetGraphicsEntry(std::string* name) const override {
    *name = graphics;
    return !graphics.empty();
  }
  const PartSet* GetAppearance() const override { return appearance; }
};

class ParkedField : public RecordedCars {
 public:
  std::vector<ParkedCar> cars;
  std::vector<bool> present;
  int Gather(const RecordedCar* out[kMaxCars]) override {
    int n = 0;
    for (size_t i = 0; i < cars.size(); ++i) {
      if (present[i]) out[n++] = &cars[i];
    }
    return n;
  }
};

// Every malformed replay of the reader's table handed to a session as the front end hands a
// replay over (its name and mode 2): the session refuses it (mode 0, no tape open, no
// playback copy left) and runs as the ordinary race it was planned as.
TEST(HarnessReplayPlayback, AMalformedReplayLeavesAnOrdinarySession) {
  TempFolder folder;
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  harness::SessionPlan plan{{kModeSimplified, kModeSimplified}};
  plan.sessionPhase = 5;
  int sessions = 0;
  for (const malformed_replays::Case& c : malformed_replays::Cases()) {
    if (c.trace == nullptr) continue;
    SCOPED_TRACE(c.what);
    const std::string path = folder / "case.Vcr";
    {
      const std::vector<uint8_t> bytes = c.bytes();
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    }
    GetReplay().SetReplayName(path.c_str());
    GetReplay().SetState(Replay::kStatePlayingBack);
    ASSERT_TRUE(h.BeginSession(plan));
    ++sessions;
    EXPECT_EQ(GetReplay().GetState(), Replay::kStateOff);
    EXPECT_FALSE(GetReplay().GetTape().IsOpenForPlayback());
    EXPECT_FALSE(Exists(ReplayFolder() + ReplayTape::kTemporaryName));
    EXPECT_TRUE(GetReplay().IsTimeMovingForward());
    const double before = GetVidMan().GetGameTime();
    h.RunFrames(5);
    EXPECT_GT(GetVidMan().GetGameTime(), before);
    for (int s = 0; s < 2; ++s) EXPECT_EQ(GetDynMan().GetSlotById(s)->GetVehicle().GetControlMode(), kModeSimplified) << s;
    EXPECT_EQ(GetDynMan().GetVehicleCount(), 2);
    h.EndSession();
  }
  EXPECT_GT(sessions, 15);
}

int Mode(int slot) { return GetDynMan().GetSlotById(slot)->GetVehicle().GetControlMode(); }
std::string Vehicle(int slot) { return GetDynMan().GetSlotById(slot)->GetVehicleFile(); }
std::string Driver(int slot) { return GetDynMan().GetSlotById(slot)->GetDriverName(); }

// A recording of eight cars in which slot 4's car is replaced by another at 10 s, slot 5's
// leaves at 12 s and slot 6 holds a vehicle this installation lacks: each slot is loaded and
// released at its entries' times whichever way the cursor gets there, the car count follows,
// and the appearance block recorded comes back unchanged.
TEST(HarnessReplayPlayback, CarsAreLoadedAndReleasedAtTheirEntriesTimes) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(race_control_plan::TenCarRace(5)));
  const VehicleList& list = GetVehicleList();
  ASSERT_GE(list.GetCount(), 9);
  PartSet looks;
  looks.model = "Stock";
  looks.style = "Stripes";
  looks.layerColours = {0xFF102030u, 0xFFA0B0C0u};
  looks.wordValues = {7, 42};
  looks.decals = {"Decal One", "Decal Two"};
  ParkedField field;
  for (int s = 0; s < 8; ++s) {
    ParkedCar c;
    c.slot = s;
    c.vehicle = list.GetDefinition(s)->fileName;
    c.driver = "Driver " + std::to_string(s);
    field.cars.push_back(c);
    field.present.push_back(true);
  }
  field.cars[3].appearance = &looks;
  field.cars[6].vehicle = "NOSUCHCAR.veh";
  const std::string first = field.cars[4].vehicle, second = list.GetDefinition(8)->fileName;
  std::string name;
  {
    Replay recorder;
    FakeTickClock clock;
    recorder.SetRecordedCars(&field);
    recorder.GetTape().SetSampleSource(&field);
    GetPlayerFile().game.recordReplays.Set(true);
    GetPlayerFile().game.recordHotlaps.Set(false);
    recorder.Setup();
    recorder.Init();
    recorder.Restart();
    ASSERT_EQ(recorder.GetState(), Replay::kStateRecording);
    recorder.GetTape().SetSamplingClock(clock);
    for (int i = 1; i <= 400; ++i) {
      const double t = i * 0.05;
      if (i == 200) {
        field.cars[4].vehicle = second;
        field.cars[4].driver = "Relief Driver";
      }
      if (i == 240) field.present[5] = false;
      clock.Advance(0.05);
      recorder.RecordFrame(0.05, t);
    }
    recorder.Post();
    name = recorder.GetReplayName();
  }
  h.EndSession();

  GetReplay().SetReplayName(name.c_str());
  GetReplay().SetState(Replay::kStatePlayingBack);
  ASSERT_TRUE(h.BeginSession(race_control_plan::TenCarRace(5)));
  ASSERT_TRUE(GetReplay().GetTape().IsOpenForPlayback());
  ASSERT_EQ(GetReplay().GetTape().GetEntryCount(4), 2);
  const VehicleGraphics& gfx3 = GetDynMan().GetSlotById(3)->GetVehicle().GetGraphics();
  ASSERT_TRUE(gfx3.HasPartSet());
  EXPECT_EQ(gfx3.GetPartSet().model, looks.model);
  EXPECT_EQ(gfx3.GetPartSet().style, looks.style);
  EXPECT_EQ(gfx3.GetPartSet().layerColours, looks.layerColours);
  EXPECT_EQ(gfx3.GetPartSet().wordValues, looks.wordValues);
  EXPECT_EQ(gfx3.GetPartSet().decals, looks.decals);

  struct Expect {
    std::string vehicle4, driver4;
    bool five;
    int count;
  };
  const Expect early{first, "Driver 4", true, 7};
  const Expect middle{second, "Relief Driver", true, 7};
  const Expect late{second, "Relief Driver", false, 6};
  auto check = [&](const Expect& e, const char* how) {
    SCOPED_TRACE(::testing::Message() << how << " at " << GetReplay().GetTape().GetTime());
    EXPECT_EQ(Mode(4), kModeReplay);
    EXPECT_NE(Vehicle(4).find(e.vehicle4.substr(0, e.vehicle4.find('.'))), std::string::npos) << Vehicle(4);
    EXPECT_EQ(Driver(4), e.driver4);
    EXPECT_EQ(Mode(5), e.five ? kModeReplay : kModeUnused);
    // The vehicle the installation lacks leaves its slot empty throughout.
    EXPECT_EQ(Mode(6), kModeUnused);
    EXPECT_EQ(Mode(7), kModeReplay);
    EXPECT_EQ(GetDynMan().GetVehicleCount(), e.count);
  };
  Replay& replay = GetReplay();
  replay.ApplyAtCursor();
  check(early, "loaded");
  const struct Move {
    float to;
    const Expect* expect;
    const char* how;
  } seeks[] = {{15.0f, &late, "seek past both"}, {5.0f, &early, "seek back before both"},
               {11.0f, &middle, "seek between"}, {9.5f, &early, "seek back before the change"}};
  for (const Move& m : seeks) {
    replay.SeekTo(m.to);
    replay.ApplyAtCursor();
    check(*m.expect, m.how);
  }
  // Played through at 1x and back with the reverse scan, frame by frame.
  replay.SetPlaybackCommand(6);
  while (replay.GetTape().GetTime() < 12.5f) {
    replay.StepPlayback(1.0 / 60.0);
    const float t = replay.GetTape().GetTime();
    if (t > 10.05f && t < 11.95f) check(middle, "playing");
    if (t > 12.05f) check(late, "playing");
  }
  replay.SetPlaybackCommand(3);
  while (replay.GetTape().GetTime() > 9.0f) {
    replay.StepPlayback(1.0 / 60.0);
    const float t = replay.GetTape().GetTime();
    if (t > 10.05f && t < 11.95f) check(middle, "scanning back");
    if (t < 9.95f) check(early, "scanning back");
  }
  h.EndSession();
  GetPlayerFile().game.recordReplays.Reset();
  GetPlayerFile().game.recordHotlaps.Reset();
}

}  // namespace harness_replay_playback_test
