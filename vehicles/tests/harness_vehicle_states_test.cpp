// Ten light cars driven round the demo oval post their full states each frame for 15 s; in a
// second session the same records drive the same cars, once as networked cars (through the
// network state buffers) and once as replayed cars (through the replay's states): every car
// holds the recorded pose of the sample it took, and its drawn pose stays within half a metre
// of the pose recorded for the present frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "net/netcomm.h"
#include "race/event_record.h"
#include "race/packed_state.h"
#include "replay/replay.h"
#include "tests/harness/race_harness.h"
#include "tests/harness/scripted_driver.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::ScriptedDriver;
using harness::SessionPlan;

constexpr int kCars = 10;

SessionPlan TenCars(int mode) {
  SessionPlan plan{std::vector<int>(kCars, mode)};
  plan.sessionType = 7;
  plan.sessionPhase = 3;
  plan.definitions = {"CAR03", "CAR08", "CAR11", "CAR17", "CAR24", "CAR31", "CAR42", "CAR48", "CAR55", "CAR88"};
  return plan;
}

Vec3f PositionOf(const EventRecord& r) {
  namespace L = VehicleStateLayout;
  return Vec3f(r.GetF32(L::kPosition), r.GetF32(L::kPosition + 4), r.GetF32(L::kPosition + 8));
}

TEST(HarnessStates, TenCarsRecordedDriveNetworkedAndReplayedCars) {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;
  RaceHarness h(o);
  ASSERT_TRUE(h.Start());
  DynMan& dyn = GetDynMan();
  const track::TrackDescription track;

  // The recording: each frame's full state of every car, by slot (15 s keep the test short
  // under the sanitizers).
  constexpr int kFrames = 40 * 15;
  std::vector<std::vector<EventRecord>> tape(kFrames, std::vector<EventRecord>(kCars));
  std::vector<std::vector<bool>> taken(kFrames, std::vector<bool>(kCars, false));
  ASSERT_TRUE(h.BeginSession(TenCars(kModeSimplified)));
  std::vector<ScriptedDriver> drivers;
  for (int i = 0; i < kCars; ++i) {
    dyn.GetSlotById(i)->SetScriptedControl(true);
    const Vec3f p = dyn.GetSlotById(i)->GetVehicle().GetPosition();
    double s, t;
    track.Project(Vec3d(p.x, p.y, p.z), &s, &t);
    drivers.emplace_back(track, t > 0 ? 3.0 : -3.0);
  }
  int frame = 0;
  h.RunFrames(kFrames + 1, [&](RaceHarness& game) {
    if (frame > 0) {
      for (const EventRecord& r : GetReplay().GetLastRecordedEvents()) {
        if (r.GetClass() != EventRecord::kClassState || r.GetType() != 0 || r.GetSubIndex() >= kCars) continue;
        tape[size_t(frame - 1)][size_t(r.GetSubIndex())] = r;
        taken[size_t(frame - 1)][size_t(r.GetSubIndex())] = true;
      }
    }
    for (int i = 0; i < kCars; ++i) drivers[size_t(i)].Drive(dyn.GetSlotById(i)->GetVehicle(), game.GetFrameStep());
    ++frame;
    return RaceHarness::kGoOn;
  });
  h.EndSession();
  int missing = 0;
  float travelled = 0.0f;
  for (int f = 0; f < kFrames; ++f) {
    for (int i = 0; i < kCars; ++i) missing += taken[size_t(f)][size_t(i)] ? 0 : 1;
  }
  ASSERT_EQ(missing, 0);
  travelled = Length(PositionOf(tape[kFrames - 1][0]) - PositionOf(tape[0][0]));
  EXPECT_GT(travelled, 10.0f);

  for (int mode : {kModeNetworked, kModeReplay}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(h.BeginSession(TenCars(mode)));
    if (mode == kModeReplay) GetReplay().SetState(Replay::kStatePlayingBack);
    float worstAtSample = 0.0f, worstBetween = 0.0f;
    int checked = 0;
    frame = 0;
    h.RunFrames(kFrames, [&](RaceHarness&) {
      // What the last frame applied. A replayed car takes its frame's record. A networked
      // car is stepped to the time the field step reaches, which is the time the frame that
      // posted its newest state stamped it with: it stands at that state, up to what the
      // frame-to-frame smoothing and the wire's precision leave.
      if (frame > 0) {
        for (int i = 0; i < kCars; ++i) {
          const Vehicle& car = dyn.GetSlotById(i)->GetVehicle();
          const Vec3f recorded = PositionOf(tape[size_t(frame - 1)][size_t(i)]);
          worstAtSample = std::max(worstAtSample, Length(car.GetPosition() - recorded));
          worstBetween = std::max(worstBetween, Length(car.GetGraphics().GetPosition() - recorded));
          ++checked;
        }
      }
      // This frame's records.
      for (int i = 0; i < kCars; ++i) {
        const EventRecord& r = tape[size_t(frame)][size_t(i)];
        if (mode == kModeNetworked) {
          GetNetComm().RecordRemoteState(i, r, r.GetArgumentFloat());
        } else {
          GetReplay().SetVehicleState(i, &r);
        }
      }
      ++frame;
      return RaceHarness::kGoOn;
    });
    EXPECT_GT(checked, kCars * (kFrames - 3));
    EXPECT_LT(worstAtSample, mode == kModeNetworked ? 0.05f : 1e-3f);
    EXPECT_LT(worstBetween, 0.5f);
    GetReplay().SetState(Replay::kStateOff);
    for (int i = 0; i < kCars; ++i) GetReplay().SetVehicleState(i, nullptr);
    h.EndSession();
  }
}

}  // namespace
