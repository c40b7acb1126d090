// Pit-stop timing tables and formulas.
#include "race/pit_timing.h"

#include <algorithm>

namespace pit_timing {

namespace {

// Turns a stop's tyre and fuel choices into crew timing, using fixed tables and no stored state.
// The set number from ChooseCrewSet indexes both tables, so their rows must stay in the same
// order. The target length plus the random extra gives the time a crew script must fill, and the
// speed factor fits the script to it. The jack functions depend on the tyre choice and pit side
// alone, not on the set.
constexpr const char* kSetNames[kCrewSets] = {"GAS_0C",  "GAS_0.5C", "GAS_1C",   "GAS_1.5C", "GAS_2C",
                                              "LEFT_0C", "LEFT_1C",  "LEFT_2C",  "RIGHT_0C", "RIGHT_1C",
                                              "RIGHT_2C", "BOTH_0C", "BOTH_1C",  "BOTH_2C"};

// Target lengths: {superspeedway pits left, superspeedway pits right, other left, other right}.
constexpr double kTargets[kCrewSets][4] = {
    {0, 0, 0, 0},           {3, 3, 3, 3},           {6, 6, 7, 7},           {8, 8, 10.5, 10.5},
    {10.5, 10.5, 14, 14},   {9, 9.5, 9, 9.5},       {9, 9.5, 9, 9.5},       {10, 10.5, 13.5, 14},
    {9.5, 9, 9.5, 9},       {9.5, 9, 9.5, 9},       {10.5, 10, 14, 13.5},   {14.1, 14.1, 14.1, 14.1},
    {14.1, 14.1, 14.1, 14.1}, {14.1, 14.1, 14.1, 14.1}};

}  // namespace

const char* GetCrewSetName(int set) { return set >= 0 && set < kCrewSets ? kSetNames[set] : ""; }

int ChooseCrewSet(int tireChoice, double fuelToAdd, double fuelNow, double capacity) {
  double fraction = 0.0;
  if (capacity > 0.0) {
    // Caps the fuel at the empty part of the tank: capacity 80, 60 aboard and 40 asked gives 0.25
    // rather than 0.5, so set 2 without tyres. An overfull tank counts as no room.
    const double room = std::max(0.0, (capacity - fuelNow) / capacity);
    fraction = std::min(std::max(0.0, fuelToAdd / capacity), room);
  }
  if (tireChoice == 0) {
    if (fraction < 0.01) return 0;
    if (fraction < 0.25) return 1;
    if (fraction < 0.5) return 2;
    if (fraction < 0.75) return 3;
    return 4;
  }
  const int step = fraction < 0.01 ? 0 : (fraction < 0.5 ? 1 : 2);
  if (tireChoice == 1) return 5 + step;
  if (tireChoice == 2) return 8 + step;
  if (tireChoice == 3) return 11 + step;
  // Any other tyre choice takes the last set whatever the fuel.
  return 13;
}

double GetTargetLength(int set, bool superspeedway, bool pitsLeft) {
  if (set < 0 || set >= kCrewSets) return 0.0;
  // Set 7 on another track with pits right reads column 2 + 1, 14 s.
  return kTargets[set][(superspeedway ? 0 : 2) + (pitsLeft ? 0 : 1)];
}

double GetExtraTime(double target, double bell) {
  // The share reaches 0 at a bell of -0.7 and 1 at 1.3; a bell of 0 on a 14 s target adds 0.98 s.
  const double share = std::min(1.0, std::max(0.0, 0.5 * bell + 0.35));
  return target > 0.0 ? target * 0.2 * share : 0.0;
}

double GetSpeedFactor(double scriptTime, double target, double extra) {
  const double total = target + extra;
  // A 21 s script filling 14 s plays at 1.5; GetLength divides back to 14 s.
  return total > 0.0 ? scriptTime / total : 1.0;
}

double GetLength(double scriptTime, double factor) { return factor > 0.0 ? scriptTime / factor : scriptTime; }

bool GetJackWindow(int tireChoice, bool pitsLeft, int side, double* from, double* to) {
  // The side nearer the wall is done second on a four-tyre stop; on a one-side stop the
  // side away from the pit wall takes longer to reach.
  double a = 0.0, b = 0.0;
  const bool left = side == 0;
  switch (tireChoice) {
    case 1:
      if (!left) return false;
      a = pitsLeft ? 7.7 : 5.46;
      b = pitsLeft ? 14.26 : 12.166;
      break;
    case 2:
      if (left) return false;
      a = pitsLeft ? 5.46 : 7.7;
      b = pitsLeft ? 12.166 : 14.26;
      break;
    case 3: {
      // The two windows never overlap, so one side is down before the other rises.
      const bool first = pitsLeft ? !left : left;
      a = first ? 5.3 : 16.7;
      b = first ? 11.2 : 21.7;
      break;
    }
    default:
      return false;
  }
  if (from != nullptr) *from = a;
  if (to != nullptr) *to = b;
  return true;
}

double GetJackLift(int tireChoice, bool pitsLeft, int side, double t) {
  double from = 0.0, to = 0.0;
  // The end is exclusive: the lift drops to 0 at once there, with no lowering ramp.
  if (!GetJackWindow(tireChoice, pitsLeft, side, &from, &to) || t < from || t >= to) return 0.0;
  // Full height comes 0.5 s into the window.
  return std::min(kJackHeight, (t - from) * kJackRate);
}

}  // namespace pit_timing
