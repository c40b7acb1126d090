// The scripted field of the harness's caution races: every car driven by the harness's
// scripted driver in the lane it started in, at its caution pace while it counts caution laps
// and the green is not yet back, never closer than 25 m to a car in its lane ahead and slowing
// in time for a slower one; the pace car, once deployed, put on the track at its lap distance
// and driven round ahead of them.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "race/caution_lineup.h"
#include "race/pace_car.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "tests/harness/scripted_driver.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace caution_field {

constexpr double kCautionPace = 0.5;
constexpr double kPaceCarPace = 0.55;
// A car counts as in a lane while its centre lies within this distance of the lane's centre
// line (the lanes are 6 m apart, a car about 2 m wide).
constexpr double kInLane = 3.5;
// Behind a slower car in its lane a car slows at no more than this rate (m/s^2) to the other
// car's speed 12 m behind it, seen from up to 500 m away: a car braked hard from racing speed
// spins.
constexpr double kFollowBraking = 4.0;
constexpr double kFollowStopGap = 12.0;
constexpr double kFollowLookAhead = 500.0;
// Under caution a car keeps at least this far behind the car it follows in the line-up
// (m), dropping back at this pace (above the order check's too-slow speed) while it is not.
constexpr double kLineupGap = 5.0;
constexpr double kDropBackPace = 0.35;
// A car out of the race is parked this far inside the racing surface's inside edge, on the
// apron (m).
constexpr double kParkedInset = 4.0;
// A car stopped on the inside edge stands this far in from the edge, out of both lanes.
constexpr double kStoppedInset = 1.0;

// Orientation of a car heading along the track at s (cars look down their -z axis).
inline Mat3f HeadingAt(const track::TrackDescription& track, double s) {
  const Vec3d h = track.Heading(s), left = track.Left(s), up = track.SurfaceNormal(s);
  const Vec3f back(float(-h.x), float(-h.y), float(-h.z)), right(float(-left.x), float(-left.y), float(-left.z)),
      upf(float(up.x), float(up.y), float(up.z));
  return Mat3f::FromRows(right, upf, back).Transposed();
}

// Stops `car` on the inside edge of the track beside where it is, out of the lanes, so the
// field passes it without braking: no throttle and the brakes on, so it stands there (the
// script leaves the controls as they are for a car it no longer drives).
inline void StopOnInsideEdge(const track::TrackDescription& track, Vehicle& car) {
  const Vec3f p = car.GetPosition();
  double s, t;
  track.Project(Vec3d(p.x, p.y, p.z), &s, &t);
  const Vec3d at = track.SurfacePoint(s, track.HalfWidth(s) - kStoppedInset);
  car.Teleport(Vec3f(float(at.x), float(at.y) + 0.3f, float(at.z)), HeadingAt(track, s));
  car.SetControls(0.0f, 1.0f, 0.0f);
  car.SetMotion(car.GetPosition(), car.GetOrientation(), Vec3f(0.0f, 0.0f, 0.0f));
}

class CautionField {
 public:
  // At the green: each of the first `cars` slots held by the script in the lane it stands in.
  CautionField(const track::TrackDescription& track, int cars) : track_(track), paceDriver_(track, 0.0, kPaceCarPace) {
    for (int id = 0; id < cars; ++id) {
      VehicleSlot& slot = *GetDynMan().GetSlotById(id);
      slot.SetScriptedControl(true);
      double s, t;
      Project(slot.GetVehicle(), &s, &t);
      drivers_.push_back(std::make_unique<harness::ScriptedDriver>(track, t > 0 ? 3.0 : -3.0));
    }
    GetDynMan().GetSlotById(DynMan::kPaceCarSlot)->SetScriptedControl(true);
  }

  void Project(Vehicle& car, double* s, double* t) const {
    const Vec3f p = car.GetPosition();
    track_.Project(Vec3d(p.x, p.y, p.z), s, t);
  }

  // One frame. `pacing` gives a car's pace outside the caution (1 the full plan), or a
  // negative value for a car the script leaves alone.
  void Drive(double frameStep, const std::function<double(int)>& pacing) {
    Steward& steward = GetSteward();
    PaceCar& pace = GetPaceCar();
    Vehicle& paceCar = GetDynMan().GetSlotById(DynMan::kPaceCarSlot)->GetVehicle();
    if (pace.IsDeployed() && !paceOnTrack_) {
      paceOnTrack_ = true;
      const double s = pace.GetLapDistance();
      const Vec3d at = track_.SurfacePoint(s, 0.0);
      paceCar.Teleport(Vec3f(float(at.x), float(at.y) + 0.3f, float(at.z)), HeadingAt(track_, s));
      paceCar.SetMotion(paceCar.GetPosition(), paceCar.GetOrientation(),
                        HeadingAt(track_, s).Column(2) * -steward.GetFormationSpeed());
    }
    if (!pace.IsDeployed()) paceOnTrack_ = false;
    if (paceOnTrack_) paceDriver_.Drive(paceCar, frameStep);
    const int cars = static_cast<int>(drivers_.size());
    const auto running = [](int id) {
      return GetDynMan().GetSlotById(id)->GetStatus().finishState == VehicleStatus::kRunning;
    };
    for (int id = 0; id < cars; ++id) {
      VehicleSlot& slot = *GetDynMan().GetSlotById(id);
      double pacingNow = pacing ? pacing(id) : 1.0;
      if (!running(id)) {
        Park(slot.GetVehicle(), id);
        continue;
      }
      if (pacingNow < 0.0) continue;
      Vehicle& car = slot.GetVehicle();
      double s, t;
      Project(car, &s, &t);
      const bool underCaution = slot.GetStatus().IsCountingCaution() && steward.GetCautionPhase() != 7;
      if (underCaution) pacingNow = kCautionPace;
      harness::ScriptedDriver& driver = *drivers_[static_cast<size_t>(id)];
      driver.SetPace(1.0);
      const double planned = driver.PlannedSpeed(s);
      auto keepBehind = [&](Vehicle& other) {
        double os, ot;
        Project(other, &os, &ot);
        if (std::fabs(ot - driver.Lane()) >= kInLane) return;
        double gap = os - s;
        if (gap < 0.0) gap += track_.Length();
        if (gap <= 0.0 || gap >= kFollowLookAhead) return;
        if (gap < 25.0) pacingNow = std::min(pacingNow, gap < kFollowStopGap ? 0.0 : 0.35);
        const Vec3f ov = other.GetVelocity();
        const Vec3d h = track_.Heading(os);
        const double along = std::max(0.0, ov.x * h.x + ov.y * h.y + ov.z * h.z);
        const double cap = along + std::sqrt(2.0 * kFollowBraking * std::max(0.0, gap - kFollowStopGap));
        if (planned > 0.0) pacingNow = std::min(pacingNow, cap / planned);
      };
      for (int other = 0; other < cars; ++other) {
        if (other != id && running(other)) keepBehind(GetDynMan().GetSlotById(other)->GetVehicle());
      }
      if (paceOnTrack_) keepBehind(paceCar);
      // Under caution, until the restart's two lines form, the lanes run side by side but the
      // line-up is one order: a car not yet a few metres behind the car it follows in it (in
      // either lane) drops back to let it by, so no car runs ahead of its place.
      const bool singleFile = underCaution && steward.GetCautionPhase() < Steward::kCautionRestart;
      const int ahead = singleFile ? GetCautionLineup().GetCarAhead(id) : CautionLineup::kNoCar;
      if (ahead >= 0 && ahead < cars && running(ahead)) {
        double os, ot;
        Project(GetDynMan().GetSlotById(ahead)->GetVehicle(), &os, &ot);
        const double gap = std::remainder(os - s, track_.Length());
        if (gap < kLineupGap) pacingNow = std::min(pacingNow, kDropBackPace);
      }
      driver.SetPace(pacingNow);
      driver.Drive(car, frameStep);
    }
  }

  bool PaceCarOnTrack() const { return paceOnTrack_; }

  // A car out of the race (retired, disqualified, finished) is taken off the track once,
  // braked on the infield apron beside where it is: left with its last controls it drove on
  // blind, and stopped in a lane it held up every car behind it.
  void Park(Vehicle& car, int id) {
    if (parked_.size() <= static_cast<size_t>(id)) parked_.resize(static_cast<size_t>(id) + 1, false);
    if (parked_[static_cast<size_t>(id)]) return;
    parked_[static_cast<size_t>(id)] = true;
    double s, t;
    Project(car, &s, &t);
    const Vec3d at = track_.GroundPoint(s, track_.HalfWidth(s) + kParkedInset);
    car.Teleport(Vec3f(float(at.x), float(at.y) + 0.3f, float(at.z)), HeadingAt(track_, s));
    car.SetControls(0.0f, 1.0f, 0.0f);
    car.SetMotion(car.GetPosition(), car.GetOrientation(), Vec3f(0.0f, 0.0f, 0.0f));
  }

 private:
  const track::TrackDescription& track_;
  std::vector<std::unique_ptr<harness::ScriptedDriver>> drivers_;
  harness::ScriptedDriver paceDriver_;
  bool paceOnTrack_ = false;
  std::vector<bool> parked_;
};

}  // namespace caution_field
