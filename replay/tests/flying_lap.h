// The telemetry harness tests' drive: the player's full-model car taken out of its stall onto
// the demo oval 120 m before the line at 45 m/s, driven by the oval driver, timing a lap from
// past the second sector line, so that the line a moment later completes a lap.
#pragma once

#include <functional>

#include "dynamics/hdvehicle.h"
#include "player/plrfile.h"
#include "race/pit_stop.h"
#include "race/race_control.h"
#include "race/vehicle_status.h"
#include "tests/harness/full_car_oval_driver.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace telemetry_test {

// A practice session of the player's car alone under the green flag: its laps count from its
// first crossing of the line.
inline harness::SessionPlan PracticeAlone(std::function<void()> beforeInit = {}) {
  harness::SessionPlan plan{{kModeFullModel}};
  plan.sessionType = 1;
  plan.sessionPhase = race::kPhaseGreen;
  plan.beforeInit = [beforeInit] {
    GetPlayerFile().game.crashRecovery.Set(0);
    if (beforeInit) beforeInit();
  };
  return plan;
}

class FlyingLap {
 public:
  FlyingLap() : speeds_(track_, 8.0, 0.95), driver_(track_, speeds_) {}

  // Places the car and runs three frames so the lines have seen the jump from the stall; then
  // the car times a lap from past the second sector line.
  void Start(harness::RaceHarness& h) {
    HDVehicle& car = GetHDVehicle();
    const double s0 = track_.Length() - 120.0;
    Mat3d pose;
    pose.SetColumn(0, track_.BankedLeft(s0));
    pose.SetColumn(1, track_.SurfaceNormal(s0));
    pose.SetColumn(2, track_.Heading(s0) * -1.0);
    VehicleSlot& slot = Slot();
    slot.GetVehicle().GetPitStop().SetOnTrack();
    car.StopMotion();
    car.Teleport(track_.SurfacePoint(s0, 0.0) + track_.SurfaceNormal(s0) * (car.GetCentreOfGravity().y + 0.01), pose);
    car.SetVelocity(track_.Heading(s0) * 45.0);
    car.StartEngine(true);
    h.RunFrames(3, Drive());
    VehicleStatus& status = slot.GetStatus();
    status.ApplyCountdown(race::Now());
    status.SetLineState(2);
  }
  // The per-frame callback that drives the car.
  harness::FrameCallback Drive() {
    return [this](harness::RaceHarness& game) {
      HDVehicle& car = GetHDVehicle();
      car.SetAid(HDVehicle::kShiftMode, 3);
      car.SetAid(HDVehicle::kAutoClutch, 1);
      driver_.Drive(car, game.GetFrameStep());
      return harness::RaceHarness::kGoOn;
    };
  }
  static VehicleSlot& Slot() { return *GetDynMan().GetSlotById(0); }
  const track::TrackDescription& Track() const { return track_; }

 private:
  track::TrackDescription track_;
  harness::OvalSpeedPlan speeds_;
  harness::OvalDriver driver_;
};

}  // namespace telemetry_test
