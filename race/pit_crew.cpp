// PitCrew, least form: selection, running state and the stop's length from the target
// table with one random extra per selection.
#include "race/pit_crew.h"

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "race/pit_timing.h"
#include "race/race_control.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "shell/random.h"

PitCrew& GetPitCrew() {
  static PitCrew crew;
  return crew;
}

float PitCrew::GetTarget(int set) {
  const bool superspeedway = GetTrackInfo().GetTrackType() == TrackInfo::kSuperspeedway;
  return static_cast<float>(pit_timing::GetTargetLength(set, superspeedway, GetAIDatabase().IsPlayerPitOnLeft()));
}

void PitCrew::SelectSet(int set) {
  if (GetGame().GetSession() != race::kRace) {
    Reset();
    return;
  }
  if ((flags_ & kSelected) != 0 && set == currentSet_) return;
  LogCall("PitCrew::SelectSet", set);
  currentSet_ = set;
  flags_ = set >= 0 ? kSelected : 0;
  extraTime_ = 0.0f;
}

void PitCrew::Reset() {
  flags_ = 0;
  currentSet_ = -1;
  showMode_ = 0;
}

void PitCrew::Show(int mode) {
  if (GetGame().GetSession() != race::kRace) return;
  showMode_ = mode;
}

void PitCrew::Start(int set, float time) {
  LogCall("PitCrew::Start", set);
  SelectSet(set);
  if (currentSet_ < 0) return;
  startTime_ = time;
  flags_ |= kRunning;
  Show(1);
}

void PitCrew::Stop() {
  if ((flags_ & kRunning) != 0) LogCall("PitCrew::Stop", currentSet_);
  flags_ &= ~kRunning;
}

void PitCrew::Update(float /*time*/) {}

void PitCrew::Release() { Reset(); }

void PitCrew::PlaceAtStall(const Vec3f& /*carPosition*/, const Vec3f& /*stallSpot*/) { LogCall("PitCrew::PlaceAtStall"); }

float PitCrew::GetSpeedFactor(int set) {
  const float target = GetTarget(set);
  if (extraTime_ == 0.0f && target > 0.0f)
    extraTime_ = static_cast<float>(pit_timing::GetExtraTime(target, GetSimulationRandom().DrawBell()));
  // The least crew's script time is the target itself.
  return static_cast<float>(pit_timing::GetSpeedFactor(target, target, extraTime_));
}

float PitCrew::GetLength(int set) {
  if (set < 0 || set >= pit_timing::kCrewSets) return 0.0f;
  const float factor = GetSpeedFactor(set);
  return static_cast<float>(pit_timing::GetLength(GetTarget(set), factor));
}
