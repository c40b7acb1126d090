// The computer drivers' milestone figures, shared by the milestone races with and without race
// control: what a race watches of each car at every AI step while it races (the track left,
// the lanes and recovery lines taken, the contacts and the hardest hit), the lap times with
// their band, and the checks of each car at the end (its fuel estimate against its burn, its
// damage, that it still runs). A contact is a step on which the car's hit strength (of a car
// contact, or of a wall it scrapes) rises from 0: the drivers' own contact time is not kept
// while the contact pass only logs its call to the driver.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "vehicles/vehicle_slot.h"

namespace milestone {

class Figures {
 public:
  explicit Figures(int cars) : hit_(static_cast<size_t>(cars), false) {}
  // Car k (of the cars given at the start) at one AI step of its race.
  void Watch(int k, const VehicleSlot& s) {
    offTrack += s.GetVehicle().IsFarOffTrack();
    if (s.lines.lineState == 7 || s.lines.lineState == 8) lanes.insert(s.lines.lineState);
    if (s.lines.lineState <= 4) recovery.insert(s.lines.lineState);
    const float hit = s.GetVehicle().GetHitStrength();
    if (hit > 0.0f && !hit_[static_cast<size_t>(k)]) ++contacts;
    hit_[static_cast<size_t>(k)] = hit > 0.0f;
    hardest = std::max(hardest, hit);
  }
  // A lap of a car: within the band from the reference lap (the full-pace plan) to 1.4 times
  // it (the drivers run at about 0.83 of the full pace, and the pack slows the early laps).
  void ExpectLapInBand(double lap, double reference, int number) {
    EXPECT_GE(lap, reference) << "lap " << number;
    EXPECT_LE(lap, 1.4 * reference) << "lap " << number;
    sum_ += lap;
    ++laps_;
    fastest_ = std::min(fastest_, lap);
    slowest_ = std::max(slowest_, lap);
  }
  // The recorded figures, not pass marks.
  void Print(double reference) const {
    std::printf("[ figures ] contacts %d (car contacts and wall scrapes; hardest hit strength %.2f of 1); recovery lines:",
                contacts, static_cast<double>(hardest));
    for (int line : recovery) std::printf(" %d", line);
    std::printf("; laps %.2f-%.2f s, mean %.2f s against the reference lap %.2f s\n", fastest_, slowest_,
                sum_ / std::max(laps_, 1), reference);
  }
  // No car left the track or took a recovery line, and both lanes were used.
  void ExpectClean() const {
    EXPECT_EQ(offTrack, 0);
    EXPECT_TRUE(recovery.empty());
    EXPECT_EQ(lanes.size(), 2u) << "both lanes are used";
  }

  std::set<int> lanes, recovery;
  int offTrack = 0, contacts = 0;
  float hardest = 0.0f;

 private:
  std::vector<bool> hit_;  // the car's hit strength above 0 at its last step
  double sum_ = 0.0, fastest_ = 1e9, slowest_ = 0.0;
  int laps_ = 0;
};

// A car at the end of its race: its own estimate of the laps a litre lasts (what its
// fuel-laps figure reads) matches what it burnt a lap from its first to its last lap end
// within a quarter; it is not broken and still runs.
inline void ExpectCarWhole(const VehicleSlot& s, const std::vector<float>& fuelAtLapEnds) {
  ASSERT_GE(fuelAtLapEnds.size(), 2u);
  const float perLap = (fuelAtLapEnds.front() - fuelAtLapEnds.back()) / static_cast<float>(fuelAtLapEnds.size() - 1);
  ASSERT_GT(perLap, 0.0f);
  EXPECT_NEAR(s.GetVehicle().GetLapsPerFuelUnit() * perLap, 1.0f, 0.25f) << perLap << " L a lap";
  EXPECT_LT(s.GetVehicle().GetDamageState(), 2);
  EXPECT_NE(s.GetAIMode(), Driver::kModeRetired);
}

}  // namespace milestone
