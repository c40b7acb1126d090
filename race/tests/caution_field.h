// The scripted field of the harness's caution races: every car driven by the harness's
// scripted driver in the lane it started in, at its caution pace while it counts caution laps
// and the green is not yet back, never closer than 25 m to a car in its lane ahead; the pace
// car, once deployed, put on the track at its lap distance and driven round ahead of them.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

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

// Orientation of a car heading along the track at s (cars look down their -z axis).
inline Mat3f HeadingAt(const track::TrackDescription& track, double s) {
  const Vec3d h = track.Heading(s), left = track.Left(s), up = track.SurfaceNormal(s);
  const Vec3f back(float(-h.x), float(-h.y), float(-h.z)), right(float(-left.x), float(-left.y), float(-left.z)),
      upf(float(up.x), float(up.y), float(up.z));
  return Mat3f::FromRows(right, upf, back).Transposed();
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
      if (!running(id) || pacingNow < 0.0) continue;
      Vehicle& car = slot.GetVehicle();
      double s, t;
      Project(car, &s, &t);
      if (slot.GetStatus().IsCountingCaution() && steward.GetCautionPhase() != 7) pacingNow = kCautionPace;
      auto keepBehind = [&](Vehicle& other) {
        double os, ot;
        Project(other, &os, &ot);
        double gap = os - s;
        if (gap < 0.0) gap += track_.Length();
        if (gap > 0.0 && gap < 25.0 && std::fabs(ot - t) < 4.5) pacingNow = std::min(pacingNow, gap < 12.0 ? 0.0 : 0.35);
      };
      for (int other = 0; other < cars; ++other) {
        if (other != id && running(other)) keepBehind(GetDynMan().GetSlotById(other)->GetVehicle());
      }
      if (paceOnTrack_) keepBehind(paceCar);
      drivers_[static_cast<size_t>(id)]->SetPace(pacingNow);
      drivers_[static_cast<size_t>(id)]->Drive(car, frameStep);
    }
  }

  bool PaceCarOnTrack() const { return paceOnTrack_; }

 private:
  const track::TrackDescription& track_;
  std::vector<std::unique_ptr<harness::ScriptedDriver>> drivers_;
  harness::ScriptedDriver paceDriver_;
  bool paceOnTrack_ = false;
};

}  // namespace caution_field
