// The AI's green race without race control, placement on the waypoints and lap counting.
#include "tests/harness/ai_race.h"

#include <cmath>

#include "ai/ai_db.h"
#include "ai/surface_height.h"
#include "player/plrfile.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace harness {

namespace {
// Builds session plans for computer-car races and, once a session runs, acts on the cars through
// the global DynMan and AIDatabase. A plan only describes the session, while the start, placement
// and stop functions change live slots, so they need a session with its vehicles and waypoints
// loaded. SpreadFieldAtOnePace first runs the grid start for the whole field and then moves cars
// with PlaceCar, which relies on MainWaypointAt for the spot and SetCarSpeed for the motion.
// LapCounter only reads the slots and keeps its own history between frames.
constexpr int kRaceSession = 7;
constexpr int kGreenPhase = 5;
constexpr int kRacingStatus = 5;
constexpr float kStartBlendRate = 0.002f;
constexpr int kRacingLine = 11;
}  // namespace

// Starts from GreenRace and overrides its green phase with 0. The player file settings sit in a
// callback because they must be applied when the session is being set up, not when the plan is
// built.
SessionPlan RaceUnderRaceControl() {
  SessionPlan plan = GreenRace(10);
  plan.sessionPhase = 0;
  plan.raceControl = true;
  plan.beforeInit = [] {
    PlayerFile& p = GetPlayerFile();
    p.SetPlayerless(true);
    p.game.raceLaps[0].Set(20);
    p.raceConditions.reconnaissance[0].Set(0);
    p.raceConditions.gridWalkthrough[0].Set(0);
    p.raceConditions.formationLap[0].Set(0);
    p.raceConditions.flagRules[0].Set(2);
  };
  return plan;
}

SessionPlan GreenRace(int cars) {
  SessionPlan plan{std::vector<int>(static_cast<size_t>(cars), kModeSimplified)};
  plan.sessionType = kRaceSession;
  plan.sessionPhase = kGreenPhase;
  // Ten of the demo's race cars, each with its own definition and driver.
  const char* const kDefinitions[] = {"CAR03", "CAR08", "CAR11", "CAR17", "CAR24", "CAR31", "CAR42", "CAR48", "CAR55", "CAR88"};
  // Beyond ten cars the definitions list stays at ten entries, shorter than the list of modes.
  for (int i = 0; i < cars && i < 10; ++i) plan.definitions.push_back(kDefinitions[i]);
  return plan;
}

void StartRaceWithoutRaceControl() {
  DynMan& dyn = GetDynMan();
  AIDatabase& db = GetAIDatabase();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    VehicleSlot& slot = *dyn.GetSlot(i);
    const TrackSpot spot = db.GetGridSpot(slot.GetStatus().GetStartPlace());
    slot.GetVehicle().Teleport(spot.position, spot.orientation);
    slot.SetAIMode(Driver::kModeRacing);
    // A computer car from the start: no hand-over from the player.
    slot.control.previousControlMode = slot.GetVehicle().GetControlMode();
    slot.GetStatus().phaseWord = kRacingStatus;
    slot.track.forceRefresh = true;
    slot.UpdateTrackPosition();
    // The start line, reached by a blend from where the car stands (line 13 is the start
    // line moved to the car's lateral).
    slot.SetStartLine();
    const int line = slot.lines.lineState;
    // The offset is the car's distance from its start line, so it needs the lateral that
    // UpdateTrackPosition has just refreshed. With the car at 3 and the line at 1 it is 2.
    slot.lines.storedLine = line;
    slot.lines.storedOffset = slot.track.lateral - slot.GetLineLateral(line);
    slot.SetCurrentLine(13);
    slot.ChangeLine(line, kStartBlendRate, true);
  }
}

HarnessOptions AIStepFrames(uint32_t seed) {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;
  o.seed = seed;
  return o;
}

void SpreadFieldAtOnePace(int cars, bool firstLeads, float share) {
  StartRaceWithoutRaceControl();
  DynMan& dyn = GetDynMan();
  const VehicleSlot* first = dyn.GetSlotById(0);
  const float lap = GetAIDatabase().GetLapLength();
  for (int id = 0; id < cars && first != nullptr; ++id) {
    VehicleSlot* slot = dyn.GetSlotById(id);
    const Waypoint* w = nullptr;
    // With four cars and slot 0 leading, ids 0 to 3 give 3 to 0; on a 2000 m lap with a full share
    // they stand at 1600, 1100, 600 and 100 m.
    const int fromBack = firstLeads ? cars - 1 - id : id;
    if (slot != nullptr) w = MainWaypointAt(100.0f + share * lap * static_cast<float>(fromBack) / static_cast<float>(cars));
    if (w == nullptr) continue;
    slot->referenceFactor[0] = first->referenceFactor[0];
    slot->referenceFactor[1] = first->referenceFactor[1];
    slot->paceExcess = first->paceExcess;
    PlaceCar(*slot, *w, 0.0f, 30.0f);
  }
}

void PlaceCar(VehicleSlot& slot, const Waypoint& w, float lateral, float speed) {
  Vec3f point = w.racingPoint + w.perp * lateral;
  point.y += 1.0f;
  const HatPoly* hint = nullptr;
  ai_surface::OnSurface(&point, &hint);
  const Vec3f up = Length(w.normal) > 0.0f ? Normalized(w.normal) : Vec3f(0, 1, 0);
  // Taking out the part along up lays the heading in the surface, which keeps the three columns
  // perpendicular.
  const Vec3f d = w.direction - up * Dot(w.direction, up);
  Mat3f orientation;
  if (Length(d) > 0.0f) {
    // Column 2 points out of the tail. A direction of (0, 0, -1) with up (0, 1, 0) gives back (0,
    // 0, 1) and a first column of (1, 0, 0).
    const Vec3f back = -Normalized(d);
    orientation.SetColumn(0, Cross(up, back));
    orientation.SetColumn(1, up);
    orientation.SetColumn(2, back);
  }
  Vehicle& car = slot.GetVehicle();
  car.Teleport(point, orientation);
  // Must follow the teleport, since the velocity is taken from the car's new orientation.
  SetCarSpeed(slot, speed);
  // Back on the racing line's own line, without a blend from where the car stood.
  slot.SetCurrentLine(kRacingLine);
  slot.track.lookAhead[0] = nullptr;
  slot.track.forceRefresh = true;
  slot.UpdateTrackPosition();
}

const Waypoint* MainWaypointAt(float distance) {
  AIDatabase& db = GetAIDatabase();
  const Waypoint* best = nullptr;
  for (int i = 0; i < db.GetWaypointCount(); ++i) {
    const Waypoint* w = db.GetWaypoint(i);
    if (w->branchId != 0) continue;
    // The difference is taken without wrapping at the line, and on a tie the earlier waypoint
    // stays.
    if (best == nullptr || std::fabs(w->pathDistance - distance) < std::fabs(best->pathDistance - distance)) best = w;
  }
  return best;
}

void SetCarSpeed(VehicleSlot& slot, float speed) {
  Vehicle& car = slot.GetVehicle();
  car.SetMotion(car.GetPosition(), car.GetOrientation(), -car.GetOrientation().Column(2) * speed);
}

void StopCarWhereItStands(VehicleSlot& slot) {
  slot.SetScriptedControl(true);
  Vehicle& car = slot.GetVehicle();
  car.SetControls(0.0f, 1.0f, 0.0f);
  car.SetMotion(car.GetPosition(), car.GetOrientation(), Vec3f(0.0f, 0.0f, 0.0f));
}

// A last distance of -1 means no sample yet, so a car's first update never counts a lap.
LapCounter::LapCounter() : laps_(11, 0), last_(11, -1.0f) {}

void LapCounter::Update() {
  DynMan& dyn = GetDynMan();
  const float lap = GetAIDatabase().GetLapLength();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    const VehicleSlot& slot = *dyn.GetSlot(i);
    const size_t id = static_cast<size_t>(slot.GetSlotId());
    if (id >= laps_.size()) continue;
    const float d = slot.track.lapDistance;
    // On a 2000 m lap, going from 1990 to 10 is a drop of 1980 and counts, while rolling back 5 m
    // does not.
    if (last_[id] >= 0.0f && last_[id] - d > 0.5f * lap) ++laps_[id];
    last_[id] = d;
  }
}

}  // namespace harness
