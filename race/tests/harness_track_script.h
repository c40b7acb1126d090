// Scripted placement for race-control scenarios in the headless harness: a session of the
// player's full-model car (slot 0) and two computer cars, cars put anywhere on the demo
// oval's parametric track with a velocity, and every message line shown along the way.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "dynamics/hdvehicle.h"
#include "player/plrfile.h"
#include "race/vehicle_status.h"
#include "shell/message_log.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace track_script {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

constexpr int kRace = 7;
constexpr int kQualifying = 5;
constexpr int kPractice = 1;
constexpr double kFrame = 1.0 / 40.0;  // one contact pass per frame

// The back straight, away from the pit road and the start line.
constexpr double kBackStraight = 620.0;

inline HarnessOptions PassFrames() {
  HarnessOptions o;
  o.frameStep = kFrame;
  return o;
}

inline const track::TrackDescription& Track() {
  static const track::TrackDescription track;
  return track;
}

inline Vec3f ToF(const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); }

inline VehicleSlot& Slot(int id) { return *GetDynMan().GetSlotById(id); }
inline VehicleStatus& Status(int id) { return Slot(id).GetStatus(); }

// Every message line shown since the session began (lines expire and give way to others).
inline std::set<std::string>& Seen() {
  static std::set<std::string> seen;
  return seen;
}

inline void NoteMessages() {
  for (const MessageLine* line : GetMessageLog().LiveLinesOldestFirst()) Seen().insert(line->text);
}

inline bool Shown(const char* text) { return Seen().count(text) > 0; }

// Frames with the scripted callback, noting the messages shown after each.
inline void Drive(RaceHarness& h, int frames, const std::function<void()>& script = {}) {
  h.RunFrames(frames, [&](RaceHarness&) {
    NoteMessages();
    if (script) script();
    return RaceHarness::kGoOn;
  });
  NoteMessages();
}

// A session of the player's full-model car (slot 0) and two computer cars, green from the
// first frame, with the flag rules set for it.
inline void Begin(RaceHarness& h, int session, int flagRules, float sensitivity = 1.0f) {
  SessionPlan plan{{kModeFullModel, kModeSimplified, kModeSimplified}};
  plan.sessionType = session;
  plan.sessionPhase = 5;
  ASSERT_TRUE(h.BeginSession(plan)) << h.ReadSessionTrace();
  PlayerFile& p = GetPlayerFile();
  p.raceConditions.flagRules[0].Set(flagRules);
  p.raceConditions.unsportsmanlikeSensitivitity[0].Set(sensitivity);
  GetMessageLog().Clear();
  Seen().clear();
}

inline void End(RaceHarness& h) {
  GetPlayerFile().raceConditions.flagRules[0].Reset();
  GetPlayerFile().raceConditions.unsportsmanlikeSensitivitity[0].Reset();
  h.EndSession();
}

// Puts the car's front end at distance s and lateral offset t (positive towards the
// infield) of the parametric track, heading along it (against it when `reversed`) and
// moving with `velocity`; on the flat ground when t lies inside the racing surface.
inline void Put(int id, double s, double t, const Vec3f& velocity, bool reversed = false) {
  const track::TrackDescription& track = Track();
  const bool inside = t >= track.HalfWidth(s);
  const Vec3f point = ToF(inside ? track.GroundPoint(s, t) : track.SurfacePoint(s, t));
  const Vec3f up = inside ? Vec3f(0, 1, 0) : ToF(track.SurfaceNormal(s));
  const Vec3f back = ToF(track.Heading(s)) * (reversed ? 1.0f : -1.0f);
  Mat3f orientation;
  orientation.SetColumn(0, Normalized(Cross(up, back)));
  orientation.SetColumn(1, up);
  orientation.SetColumn(2, Normalized(Cross(Cross(up, back), up)));
  Vehicle& car = Slot(id).GetVehicle();
  car.Teleport(point, orientation);
  if (car.GetControlMode() == kModeFullModel) {
    GetHDVehicle().SetVelocity(Vec3d(velocity.x, velocity.y, velocity.z));
  }
  car.SetMotion(car.GetPosition(), car.GetOrientation(), velocity);
  // A teleport forgets the car's nearest waypoint; the car's next step would find it again,
  // but race control's checks in this frame read it first.
  car.GetNearestWaypoint();
  Slot(id).track.forceRefresh = true;
  Slot(id).UpdateTrackPosition();
}

inline Vec3f Along(double s, float speed) { return ToF(Track().Heading(s)) * speed; }

// Keeps the cars a scenario does not drive standing apart at the end of the back straight
// (the computer cars would otherwise race on and run into the scene).
inline constexpr double kParking = 900.0;
inline void ParkExcept(int a, int b = -1) {
  for (int id = 0; id < 3; ++id) {
    if (id != a && id != b) Put(id, kParking, 6.0 - 6.0 * id, Vec3f());
  }
}

// What the car got so far: "" nothing, "stop-and-go <value>", "disqualified".
inline std::string Outcome(int id) {
  const VehicleStatus& s = Status(id);
  if (s.finishState == VehicleStatus::kDisqualified) return "disqualified";
  if (s.pendingStops > 0 && s.GetPenalty(0).kind == VehicleStatus::kStopAndGo) {
    return "stop-and-go " + std::to_string(s.GetPenalty(0).value);
  }
  return "";
}

}  // namespace track_script
