// The classification of a session's field as the results list shows it: practice and
// qualifying by best lap, a race by laps completed and then by the order in which the cars
// completed their last lap (retired cars behind the cars that ran on, disqualified cars
// last), each car's gap to the leader given in the same terms.
#pragma once

#include <string>
#include <vector>

class VehicleStatus;

struct ResultLine {
  int id = -1;             // the car's slot identity
  int finishState = 0;     // VehicleStatus's finish states; a disqualified car is classed last
  int laps = 0;            // laps credited (a lap taken for a penalty is not)
  float bestLap = -1.0f;   // seconds; none when 0 or less
  int startPlace = 0;      // 1-based; orders cars the times cannot tell apart (0: after the rest)
  // Session time the car last completed a lap (-1 unknown): the end of its last credited
  // lap where `lapEnds` does not reach it.
  float lastLapEnd = -1.0f;
  // Session time each lap was completed, lap 1 first; the gap to the leader compares the
  // moment both completed the same lap.
  std::vector<float> lapEnds;
};

struct ClassifiedLine {
  int id = -1;
  std::string gap;  // "" for the leader and for a car nothing can be measured for
};

// The record of one car as the classification reads it.
ResultLine ResultLineOf(const VehicleStatus& status, int id);

// The field classified; `race` selects the race's terms over the best lap's.
std::vector<ClassifiedLine> ClassifySession(const std::vector<ResultLine>& field, bool race);

// Whole minutes and the seconds left of a time, the seconds carried into a minute when
// "%06.3f" would round them up to 60.000.
void SplitMinutes(double seconds, int* minutes, double* rest);
// "+m:ss.sss" of a gap in seconds.
std::string GapTimeText(double seconds);
// "+1 Lap", "+n Laps".
std::string LapsDownText(int laps);
