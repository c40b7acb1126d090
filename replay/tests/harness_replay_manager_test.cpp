// The replay manager in a harness race: the race-control race of ten computer cars behind the
// pace car, recorded by the game's own lifecycle with the harness's recording option on, and
// the same race without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "net/netcomm.h"
#include "race/tests/race_control_plan.h"
#include "replay/replay.h"
#include "replay/replay_tape.h"
#include "shell/config.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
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
  const std::string name = folder + "Demo Oval.Vcr";
  EXPECT_EQ(GetReplay().GetReplayName(), GetConfig().GetReplayDir() + std::string("Demo Oval.Vcr"));
  h.EndSession();
  ASSERT_TRUE(Exists(name));
  // The demo profile records hot laps too, but no lap was completed.
  EXPECT_FALSE(Exists(folder + "Demo Oval Hot Lap.Vcr"));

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
  h.EndSession();
  ReplayTape again;
  ASSERT_TRUE(again.OpenForPlayback(name.c_str(), nullptr));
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
  h.RunSeconds(0.5);
  h.EndSession();
  EXPECT_FALSE(Exists(folder + "Demo Oval.Vcr"));
  EXPECT_FALSE(Exists(folder + ReplayTape::kTemporaryName));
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

}  // namespace harness_replay_playback_test
