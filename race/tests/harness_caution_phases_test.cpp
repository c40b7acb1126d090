// The caution driver's phases and lengths in harness races: three cars from the skip's
// green, a caution asked for before the field's first lap is done, the field held standing
// and the pace car's laps counted by telling race control of its line crossings, so each
// row reaches the restart phase in a few seconds. A row is a session of its own: the parts
// knocked off the cars before the caution, the track kind and the laps run decide the
// caution's kind, its length and the phases it passes through.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "player/plrfile.h"
#include "presentation/vehgfx.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/caution_field.h"
#include "race/tests/race_control_plan.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "shell/vidman.h"
#include "tests/harness/pit_race_plan.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"

namespace {

using harness::RaceHarness;
using race_control_plan::Slot;
using race_control_plan::Status;

constexpr int kCars = harness::kPitRaceCars;
constexpr int kRaceLaps = 20;

struct Row {
  const char* name;
  int parts;         // parts knocked off before the caution
  bool roadCourse;
  int lapsRun;       // every car's laps when the caution comes (one more once it counts)
  const char* kind;  // "Full Caution" or "Quickie Caution"
  int length;
  std::vector<int> phases;  // event 22's phases, one per change, to the restart phase
  bool prepareShown;        // "Yellow Flag: Prepare to Re-start"
};

const Row kRows[] = {
    {"three parts off", 3, false, 0, "Full Caution", 5, {1, 2, 3, 4, 6}, true},
    {"two parts off", 2, false, 0, "Quickie Caution", 4, {1, 2, 4, 6}, true},
    {"three parts off on a road course", 3, true, 0, "Quickie Caution", 2, {1, 2, 4, 6}, true},
    {"the field a lap from the end", 0, false, kRaceLaps - 2, "Quickie Caution", 4, {1, 2, 4, 6}, false},
};

harness::HarnessOptions Frames() {
  harness::HarnessOptions o = harness::PitRaceFrames();
  o.frameStep = 1.0 / 20.0;
  return o;
}

// Every message line shown since the session began (lines expire and give way to others).
std::set<std::string> g_seen;
void NoteMessages() {
  for (const MessageLine* line : GetMessageLog().LiveLinesOldestFirst()) g_seen.insert(line->text);
}
bool Shown(const char* text) { return g_seen.count(text) > 0; }

// Holds a car standing where it is.
void Hold(Vehicle& car) {
  car.SetControls(0.0f, 1.0f, 0.0f);
  car.SetMotion(car.GetPosition(), car.GetOrientation(), Vec3f(0.0f, 0.0f, 0.0f));
}

TEST(HarnessCautionPhases, PartsOffTrackKindAndLapsLeftDecideTheCaution) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  const track::TrackDescription track;
  Steward& steward = GetSteward();
  PaceCar& pace = GetPaceCar();
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    harness::SessionPlan plan = harness::PitRacePlan(kRaceLaps);
    ASSERT_TRUE(h.BeginSession(plan));
    g_seen.clear();
    steward.SetRoadCourse(row.roadCourse);
    harness::SkipToGreen(h, 1);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    caution_field::CautionField field(track, kCars);
    // The field's first crossing of the line after the green starts its first lap.
    const double end = GetVidMan().GetGameTime() + 20.0;
    const auto crossed = [] {
      for (int id = 0; id < kCars; ++id) {
        if (Status(id).HasNotCrossed()) return false;
      }
      return true;
    };
    while (!crossed() && GetVidMan().GetGameTime() < end) {
      h.RunFrames(1, [&](RaceHarness& g) {
        field.Drive(g.GetFrameStep(), {});
        return RaceHarness::kGoOn;
      });
    }
    ASSERT_TRUE(crossed());
    int knockedOff = 0;
    for (int part = 0; part < row.parts; ++part) {
      Slot(0).GetVehicle().GetGraphics().SetPartDetached(part, true);
      knockedOff += Slot(0).GetVehicle().GetGraphics().IsPartDetached(part) ? 1 : 0;
    }
    ASSERT_EQ(knockedOff, row.parts);
    for (int id = 0; id < kCars; ++id) Status(id).laps = row.lapsRun;

    // The caution, then each car's line crossings under it (sectors 1 and 2, the finish):
    // each starts counting caution laps and joins the line-up.
    std::vector<int> phases;
    std::map<int, int> paceLapsAt;  // phase -> the pace car's laps when it began
    const auto note = [&] {
      for (const EventRecord& r : GetReplay().GetLastRecordedEvents()) {
        if (r.GetClass() != EventRecord::kClassRace || r.GetType() != 22) continue;
        phases.push_back(r.GetU8(0));
        paceLapsAt.emplace(r.GetU8(0), pace.GetLapCount());
      }
    };
    const auto frame = [&](const std::function<void()>& script) {
      h.RunFrames(1, [&](RaceHarness&) {
        note();
        NoteMessages();
        for (int id = 0; id < kCars; ++id) Hold(Slot(id).GetVehicle());
        if (script) script();
        return RaceHarness::kGoOn;
      });
    };
    frame([&] { steward.RequestCaution(nullptr); });
    ASSERT_EQ(steward.GetCautionPhase(), Steward::kCautionDetected);
    for (int line : {1, 2, 0}) {
      frame([&] {
        for (int id = 0; id < kCars; ++id) steward.OnTimingCrossing(Slot(id), line, race::Now());
      });
    }
    for (int id = 0; id < kCars; ++id) EXPECT_TRUE(Status(id).IsCountingCaution()) << id;
    // The pace car, out at once, is put on the track where the pits may open and driven
    // round a lap at a time by its line crossings.
    ASSERT_TRUE(pace.IsDeployed());
    const float pitsOpenAt = GetTrackInfo().GetPitLaneStart() - 100.0f + 10.0f;
    VehicleSlot& paceSlot = *GetDynMan().GetSlotById(DynMan::kPaceCarSlot);
    frame([&] {
      const double s = track.Wrap(pitsOpenAt);
      const Vec3d at = track.SurfacePoint(s, 0.0);
      paceSlot.GetVehicle().Teleport(Vec3f(float(at.x), float(at.y) + 0.3f, float(at.z)), caution_field::HeadingAt(track, s));
      Hold(paceSlot.GetVehicle());
    });
    for (int lap = 0; lap < 6 && steward.GetCautionPhase() != Steward::kCautionRestart; ++lap) {
      for (int line : {1, 2, 0}) {
        frame([&] {
          Hold(paceSlot.GetVehicle());
          steward.OnTimingCrossing(paceSlot, line, race::Now());
        });
      }
      for (int settle = 0; settle < 3; ++settle) frame([&] { Hold(paceSlot.GetVehicle()); });
    }
    frame({});
    note();
    NoteMessages();
    EXPECT_EQ(steward.GetCautionPhase(), Steward::kCautionRestart);
    EXPECT_EQ(phases, row.phases);
    EXPECT_TRUE(Shown(row.kind)) << row.kind;
    EXPECT_EQ(steward.GetCautionLength(), row.length);
    // The pits open to all a pace lap after they open to the lead lap; the restart is
    // prepared once the pace car has run the caution's length less one lap.
    if (paceLapsAt.count(3)) {
      EXPECT_EQ(paceLapsAt[4], paceLapsAt[3] + 1);
    }
    EXPECT_EQ(paceLapsAt[6], row.length - 1);
    EXPECT_EQ(Shown("Yellow Flag: Prepare to Re-start"), row.prepareShown);
    steward.SetRoadCourse(false);
    h.EndSession();
  }
  h.Finish();
}

}  // namespace
