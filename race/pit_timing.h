// Pit-stop timing: the crew set of a stop, the target length of each set, the random extra
// of a stop, the crew's speed factor and the jack windows. Plain functions, shared by the
// pit stop and the animated crew.
#pragma once

namespace pit_timing {

constexpr int kCrewSets = 14;
constexpr int kNoCrewSet = -1;
// The crew-set folders under "PITS\" ("_H" appended for the mirrored crew).
const char* GetCrewSetName(int set);

// The set for a stop: the tyre choice (0 none, 1 left, 2 right, 3 both; another value
// counts as both) and the fuel fraction (the fuel to add over the tank capacity, at most the
// empty part of the tank).
int ChooseCrewSet(int tireChoice, double fuelToAdd, double fuelNow, double capacity);

// The target length (s) of a set on a superspeedway or another track, with the player's
// pits on the left or the right; 0 outside 0-13.
double GetTargetLength(int set, bool superspeedway, bool pitsLeft);
// The random extra of one stop: target x 0.2 x min(1, max(0, 0.5 x bell + 0.35)), `bell` a
// bell-shaped value (mean 0, spread about 1). Always within 0 .. 0.2 x target.
double GetExtraTime(double target, double bell);
// The crew's playback speed for a script of `scriptTime` seconds that must fill
// target + extra: scriptTime / (target + extra), 1 when target + extra is not positive.
double GetSpeedFactor(double scriptTime, double target, double extra);
// A stop's length from the script time and the speed factor: time / factor, the script time
// itself when the factor is not positive.
double GetLength(double scriptTime, double factor);

// The jack window of one side (0 left, 1 right) for a tyre change, in seconds after the jack
// start; false when that side is not lifted.
bool GetJackWindow(int tireChoice, bool pitsLeft, int side, double* from, double* to);
// The lift of one side at `t` seconds after the jack start: rising 0.36 per second from the
// window's start to 0.18, held, and 0 from the window's end.
constexpr double kJackRate = 0.36;
constexpr double kJackHeight = 0.18;
double GetJackLift(int tireChoice, bool pitsLeft, int side, double t);

}  // namespace pit_timing
