// Races the AI drives in the headless harness before race control takes part: the field
// put on its grid spots in a green race, scripted placement and speed of a car on the
// waypoints, and laps counted from each car's lap distance (docs/race-harness.md).
#pragma once

#include <vector>

#include "tests/harness/race_harness.h"

class VehicleSlot;
class Waypoint;

namespace harness {

// A race in its green phase (session type 7, phase 5) for `cars` computer cars, each with
// a demo race car's definition of its own.
SessionPlan GreenRace(int cars = 10);
// Ten computer cars, the player's slot one of them, in a 20-lap race under race control with
// every start option off and incident cautions on.
SessionPlan RaceUnderRaceControl();
// Harness options with one AI step per frame (frames of 1/40 s) and the given seed.
HarnessOptions AIStepFrames(uint32_t seed);
// After BeginSession: every car in use on the grid spot of its starting place
// (AIDatabase::GetGridSpot), in AI mode 5 with the racing status 5, its track position
// refreshed, blending slowly from where it stands to its start line (a lane by the parity
// of its start place).
void StartRaceWithoutRaceControl();
// Puts the car's reference point on the surface under the waypoint's racing-line point
// moved `lateral` along perp, heading along the path, moving at `speed` along its heading;
// the car's line becomes the racing line's (11), without a blend. Only the body moves: the
// engine and wheels keep what they had, so a car taken from its grid spot has its engine
// stopped and its wheels standing, and the light model holds its brakes on until the
// starter has turned; `Vehicle::SetForwardSpeed` afterwards makes it a running car.
void PlaceCar(VehicleSlot& slot, const Waypoint& w, float lateral, float speed);
// After the skip to the green: the race started without race control for slots 0 .. cars - 1,
// each driving at slot 0's pace, placed on the racing line at 30 m/s a share of a lap apart
// from 100 m past the line, so that no car closes on another. Slot 0 is the car furthest
// round when `firstLeads`, else the nearest the line. The field covers `share` of the lap
// (the whole lap by default: each car a lap / cars behind the one ahead).
void SpreadFieldAtOnePace(int cars, bool firstLeads, float share = 1.0f);
// The main-path waypoint nearest a lap distance (null without waypoints).
const Waypoint* MainWaypointAt(float distance);
// The car's speed along its heading becomes `speed` (its pose stays).
void SetCarSpeed(VehicleSlot& slot, float speed);
// The car stops where it stands: its driver's controls taken by the script, off, the brakes
// on and its motion zeroed.
void StopCarWhereItStands(VehicleSlot& slot);

// Laps of every car in use, counted when its lap distance falls by more than half a lap
// (the line crossed forwards); call once per frame.
class LapCounter {
 public:
  LapCounter();
  void Update();
  int GetLaps(int slotId) const { return laps_[static_cast<size_t>(slotId)]; }

 private:
  std::vector<int> laps_;
  std::vector<float> last_;
};

}  // namespace harness
