// Steward, least form: every call the lifecycle makes, with no work yet.
#include "race/steward.h"

#include "ai/ai_db.h"
#include "audio/commentary.h"
#include "player/plrfile.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr int kChampionshipMode = 4;
constexpr int kQualifySession = 5;
constexpr int kRaceSession = 7;
constexpr int kWalkthroughPhase = 2;
constexpr int kCountdownPhase = 4;
constexpr int kGreenPhase = 5;
}  // namespace

Steward& GetSteward() {
  static Steward manager;
  return manager;
}

void Steward::Setup() {}
void Steward::Init() {}
void Steward::Restart() {}
void Steward::Update() {}
// The session's championship result goes into the player's history, except in a
// championship, whose front end records the race itself.
void Steward::Post() {
  PlayerFile& profile = GetPlayerFile();
  if (profile.game.settingsType.Get() != kChampionshipMode) profile.GetCareerHistory().RecordRaceResult();
}

// ===== Session changes =====
void Steward::ResetForPhase() {}
// ===== End of session changes =====

// ===== Start places =====
bool Steward::GetStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const {
  const Game& game = GetGame();
  const int session = game.GetSession(), phase = game.GetSessionPhase();
  if (session == kQualifySession && !slot.IsPlayer()) {
    const TrackSpot spot = GetAIDatabase().GetGridSpot(1);
    *position = spot.position;
    *orientation = spot.orientation;
    return false;
  }
  if (session == kRaceSession && phase >= kWalkthroughPhase && phase <= kCountdownPhase) {
    GetGridStartPosition(slot, position, orientation);
    return false;
  }
  GetGarageStartPosition(slot, position, orientation);
  return true;
}

void Steward::GetGridStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const {
  const TrackSpot spot = GetAIDatabase().GetGridSpot(slot.GetStatus().GetStartPlace());
  *position = spot.position;
  *orientation = spot.orientation;
}

void Steward::GetGarageStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const {
  VehicleSlot& car = const_cast<VehicleSlot&>(slot);
  if (car.GetPitSpotIndex() < 0) car.AssignGarageIndex();  // a car without a pit index gets one first
  const TrackSpot spot = GetAIDatabase().GetGarageSpot(car.GetPitSpotIndex());
  *position = spot.position;
  *orientation = spot.orientation;
}
// ===== End of start places =====

// ===== Race events (least form) =====
void Steward::SetRunningOrderEntry(int place, int slot) {
  if (place >= 0 && place < 10) runningOrder_[place] = slot;
}

int Steward::GetRunningOrderEntry(int place) const { return place >= 0 && place < 10 ? runningOrder_[place] : -1; }

// The countdown: the start time, the session's end after the profile's race time in
// minutes, the countdown phase, and every car's race status told the start time.
void Steward::ApplyStart(uint32_t lightsWord, float startTime) {
  LogCall("Steward::ApplyStart");
  lightsWord_ = lightsWord;
  startTime_ = startTime;
  const PlayerFile& profile = GetPlayerFile();
  const int mode = profile.game.settingsType.Get();
  const double minutes = mode >= 0 && mode < PlayerFileKeys::kGameModes ? profile.game.raceTime[mode].Get() : 0;
  endTime_ = static_cast<float>(startTime + minutes * 60.0);
  GetGame().SetSessionPhase(kCountdownPhase);
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    if (VehicleSlot* slot = dyn.GetListEntry(i)) slot->GetStatus().TakeStartTime(startTime);
  }
}

void Steward::ApplyPhaseChange(int phase, float endTime, float now) {
  LogCall("Steward::ApplyPhaseChange");
  phaseTime_ = now;
  endTime_ = endTime;
  GetGame().SetSessionPhase(phase);
}

void Steward::SetCautionPhase(int phase, int detail) {
  LogCall("Steward::SetCautionPhase");
  cautionPhase_ = phase;
  cautionDetail_ = detail;
}

void Steward::SetSectionCount(int count) {
  sectionCount_ = count < 0 ? 0 : (count > kMaxSections ? kMaxSections : count);
  ClearSectionStates();
}

void Steward::ClearSectionStates() {
  for (uint8_t& s : sectionStates_) s = 0;
}

void Steward::SetSectionState(int index, int state) {
  if (index < 0 || index >= sectionCount_) return;
  LogCall("Steward::SetSectionState");
  sectionStates_[index] = static_cast<uint8_t>(state & 63);
}

int Steward::GetSectionState(int index) const {
  return index >= 0 && index < sectionCount_ ? sectionStates_[index] : 0;
}

void Steward::SetPitExitWarning(bool on) {
  LogCall(on ? "Steward::SetPitExitWarning(1)" : "Steward::SetPitExitWarning(0)");
  pitExitWarning_ = on;
}

// The green flag a client receives from the host: the green phase from the event time, the
// player's race status told it, the message log's hold line replaced by "Green Flag", and the
// commentary told.
void Steward::ApplyGreenFlag(float time) {
  LogCall("Steward::ApplyGreenFlag");
  GetGame().SetSessionPhase(kGreenPhase);
  greenTime_ = time;
  if (VehicleSlot* player = GetDynMan().GetPlayerSlot()) player->GetStatus().TakeGreenTime(time);
  MessageLog& log = GetMessageLog();
  log.RemoveMessage("Withholding Green Flag Until Track Order", true);
  log.AddMessage("Green Flag", 3);
  GetCommentary().OnRaceEvent(0, 0);
}

void Steward::HandleGridOrderLeave(int slot, float /*time*/) { LogCall("Steward::HandleGridOrderLeave", slot); }
// ===== End of race events =====
