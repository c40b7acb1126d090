// PitStop: the pit state machine, the pit-lane entry and exit rules, the stall approach,
// the service (fuel, tyres, jacks, repair, penalty time) and the player's pit prompt.
#include "race/pit_stop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_db.h"
#include "ai/driver.h"
#include "ai/track_info.h"
#include "dynamics/hdvehicle.h"
#include "audio/commentary.h"
#include "audio/sound.h"
#include "dynamics/tire_manager.h"
#include "engine/util/ascii.h"
#include "engine/util/safe_snprintf.h"
#include "player/plrfile.h"
#include "presentation/onscreen.h"
#include "race/caution_lineup.h"
#include "race/event_queue.h"
#include "race/event_record.h"
#include "race/pit_crew.h"
#include "race/pit_timing.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "shell/call_log.h"
#include "shell/dictionary.h"
#include "shell/game.h"
#include "shell/hwinput.h"
#include "shell/message_log.h"
#include "shell/random.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_setup.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr float kMetresPerSecondToMph = 2.236936292054402f;
constexpr float kMetresPerSecondToKph = 3.6f;
// The stall approach (m, and squared m/s).
constexpr float kApproachRange = 25.0f;
constexpr float kPitTargetRange = 50.0f;
constexpr float kNotThereYet = 1.5f;
constexpr float kOverrun = -5.0f;
constexpr float kLateralTolerance = 1.5f;
constexpr float kHeadingTolerance = 0.85f;
constexpr float kStoppedOverrunning = 4.0f;  // below 2 m/s when the car is past the spot
constexpr float kStopped = 0.04f;            // below 0.2 m/s
// A car on pit road whose path is back on the main path leaves pit road only once it drives
// forward at 1 m/s or more.
constexpr float kLeavingForward = 1.0f;
// The pit prompt: within this share of a lap before the pit entry.
constexpr float kPromptRange = 0.3f;
// A track with a short pit lane holds every stop this long while the player's pits lie on
// the right.
constexpr float kShortPitLaneHold = 12.0f;
// A repair stop without crew set length still lasts this long; the pit view lets go this
// long before the service end.
constexpr float kPitViewLead = 2.0f;

constexpr const char* kPromptText = "Pit This Lap? (Y/N)";

void ShowMessage(const char* key, int level) {
  char text[Dictionary::kSharedSize];
  GetDictionary().Translate(key, text, sizeof text);
  GetMessageLog().AddMessage(text, level);
}

bool ContainsNoCase(const char* text, const char* word) {
  if (text == nullptr || word == nullptr) return false;
  const size_t n = std::strlen(word);
  for (const char* p = text; *p != '\0'; ++p) {
    if (AsciiEqualNoCase(std::string(p, std::min(n, std::strlen(p))).c_str(), word)) return true;
  }
  return false;
}

float SquaredSpeed(const Vehicle& car) {
  const Vec3f& v = car.GetVelocity();
  return v.x * v.x + v.y * v.y + v.z * v.z;
}

// The pending stop-and-go of a race status: its entry, -1 none.
int PendingStopAndGo(const VehicleStatus& status) {
  if (status.pendingStops == 0) return -1;
  return status.GetPenalty(0).kind == VehicleStatus::kStopAndGo ? 0 : -1;
}

bool OnNetworkClient() { return race::IsNetworkGame() && !race::IsAuthoritative(); }

}  // namespace

// ===== Record =====
bool PitStop::IsPlayerCar() const { return owner_ != nullptr && owner_->IsDrivenByPlayer(); }

int PitStop::SlotId() const { return owner_ != nullptr ? owner_->GetSlotId() : -1; }

void PitStop::Reset() {
  for (int i = 0; i < PitMenu::kItems; ++i) {
    menu_[i] = PitMenuItem{};
    menu_[i].wrap = i == PitMenu::kServePenalty || i == PitMenu::kCompound || i == PitMenu::kGrilleTape ? 1 : 0;
  }
  crewSet_ = -1;
  compoundIndex_ = -1;
  setUpBefore_ = false;
  plannedStops_ = 0;
  stopInterval_ = 0.0;
  onPitRoad_ = false;
  state_ = kOnTrack;
  stateTime_ = 0.0f;
  serviceRunning_ = false;
  serviceStart_ = serviceEnd_ = 0.0f;
  lastStopDuration_ = 0.0f;
  pitView_ = false;
  fuelAtStart_ = fuelStartTime_ = fuelTarget_ = 0.0f;
  tyreChange_ = 0;
  fuelFlowing_ = jacksWorking_ = repairDone_ = false;
  jackStart_ = jackEnd_ = 0.0f;
  jackLift_[0] = jackLift_[1] = 0.0f;
  for (float& p : fittedPressure_) p = 0.0f;
  crewFactor_ = 1.0f;
  exitTime_ = 0.0f;
  cautionAtEntry_ = 0;
  prompt_ = kNoPrompt;
  pittedThisVisit_ = false;
  branchSeen_ = false;
  speeding_ = 0.0f;
  spedIn_ = spedOut_ = stoppedInStall_ = false;
  lastUpdate_ = -1.0f;
}

void PitStop::ApplySetup(const VehicleSetup& setup) {
  ++setups_;
  const bool player = IsPlayerCar();
  PlayerFile& profile = GetPlayerFile();
  char path[PitMenu::kPathSize] = {};
  bool keepChoices = false;
  if (player && profile.game.storePitModifications.Get()) {
    char profilePath[PitMenu::kPathSize];
    if (profile.GetFilePath(profilePath, sizeof profilePath) >= 0 &&
        PitMenu::GetChoicesPath(profilePath, path, sizeof path))
      keepChoices = true;
  }
  if (keepChoices && setUpBefore_) menu_.SaveChoices(path);

  // The menu from the setup.
  const auto fromSetting = [](PitMenuItem& item, const VehicleSetupValue& v) {
    item.base = v.minimum;
    item.step = v.step;
    item.choices = v.count > 0 ? v.count : 1;
    item.current = item.setupChoice = std::clamp(v.index, 0, item.choices - 1);
    item.enabled = v.count > 1 ? 1 : 0;
    item.wrap = 0;
  };
  menu_[PitMenu::kServePenalty] = {0.0, 1.0, 1, 0, 0, 1, 1};
  menu_[PitMenu::kFuel] = {0.0, 1.0 / PitMenu::kFuelChoices, PitMenu::kFuelChoices, PitMenu::kFullFuelChoice,
                           PitMenu::kFullFuelChoice, 1, 0};
  menu_[PitMenu::kTires] = {0.0, 1.0, PitMenu::kTireChoices, PitMenu::kBothTires, PitMenu::kBothTires, 1, 0};
  menu_[PitMenu::kDamage] = {0.0, 1.0, 1, 0, 0, 1, 0};
  int compounds = 1;
  if (GetTrackInfo().GetTrackType() == TrackInfo::kRoadCourse) {
    if (const TireBrand* brand = GetTireManager().FindBrand(setup.tireBrand)) compounds = std::max(1, brand->GetCompoundCount());
  }
  const int compound = std::clamp(setup.general[VehicleSetup::kTireCompound].index, 0, compounds - 1);
  menu_[PitMenu::kCompound] = {0.0, 1.0, compounds, compound, compound, 1, 1};
  compoundIndex_ = compound;
  for (int w = 0; w < VehicleSetup::kWheels; ++w)
    fromSetting(menu_[PitMenu::kLeftFrontPressure + w], setup.Wheel(w, VehicleSetup::kPressure));
  fromSetting(menu_[PitMenu::kWedge], setup.general[VehicleSetup::kWedge]);
  fromSetting(menu_[PitMenu::kTrackBar], setup.general[VehicleSetup::kLeftTrackBar]);
  fromSetting(menu_[PitMenu::kGrilleTape], setup.general[VehicleSetup::kRadiator]);

  // The planned stops: each after the laps the fuel before it lasts, or laps 100, 200, 300
  // without a fuel estimate.
  stopInterval_ = setup.fuelUseEstimate;
  plannedStops_ = std::clamp(static_cast<int>(setup.general[VehicleSetup::kNumPitstops].Value() + 0.5), 0, kMaxPlannedStops);
  double lap = 0.0;
  double fuel = setup.general[VehicleSetup::kFuel].Value();
  for (int i = 0; i < plannedStops_; ++i) {
    const double stopFuel = setup.general[VehicleSetup::kPitstop1 + i].Value();
    plannedValues_[i] = static_cast<int>(stopFuel);
    if (stopInterval_ > 0.0) {
      lap += fuel * stopInterval_;
      plannedLaps_[i] = static_cast<int>(std::min(lap, 1e9));
    } else {
      plannedLaps_[i] = 100 * (i + 1);
    }
    fuel = stopFuel;
  }

  if (player) {
    ChooseCrewSet();
    GetPitCrew().Reset();
  }
  if (keepChoices && setUpBefore_) menu_.LoadChoices(path);
  setUpBefore_ = true;
}
// ===== End of record =====

// ===== State =====
void PitStop::SetState(int state) {
  if (state == state_) return;
  state_ = state;
  stateTime_ = race::Now();
  const int slot = SlotId();
  if (slot < 0 || (slot >= EventRecord::kPaceCarIndex && OnNetworkClient())) return;
  EventRecord& r = GetSecondRaceEventQueue().Append();
  r.SetHeader(EventRecord::kClassPit, 1, 1, slot, stateTime_, 3);
  r.ClearPayload(0, 1);
  r.SetU8(0, static_cast<uint8_t>(state));
}

void PitStop::ApplyEvent(int state) { ApplyEvent(state, race::Now()); }

void PitStop::ApplyEvent(int state, float time) {
  LogCall("PitStop::ApplyEvent", SlotId());
  const int before = state_;
  state_ = state;
  stateTime_ = time;
  if (owner_ == nullptr || state == before) return;
  const int mode = owner_->GetVehicle().GetControlMode();
  if (mode == kModeNetworked || mode == kModeReplay) {
    if (state == kOnTrack) LeavePitLane();
    if (state == kOnPitRoad) EnterPitLane();
  }
}

void PitStop::Request() {
  if (state_ == kOnTrack || state_ == kLeaving) SetState(kRequested);
}

void PitStop::Cancel() {
  if (state_ == kRequested) SetState(kOnTrack);
}

// Every machine puts the cars at their start places itself, so a placement posts no event.
void PitStop::PlaceOnPitRoad() {
  if (state_ != kLeaving) stateTime_ = race::Now();
  state_ = kLeaving;
  onPitRoad_ = true;
}

void PitStop::Clear() {
  if (state_ != kOnTrack) stateTime_ = race::Now();
  state_ = kOnTrack;
  onPitRoad_ = false;
}
// ===== End of state =====

// ===== Menu =====
// An on/off item: two choices with "on" (1) selected, kept when it already has two; or one.
void PitStop::SetTwoChoices(int item, bool on) {
  PitMenuItem& it = menu_[item];
  if (on && it.choices == 2) return;
  it.choices = on ? 2 : 1;
  it.current = on ? 1 : 0;
}

void PitStop::SetPenalty(bool on) {
  if (!on && owner_ != nullptr) LogCall("PitStop::ClearPenalty", SlotId());
  SetTwoChoices(PitMenu::kServePenalty, on);
}

void PitStop::SetRepair(bool on) { SetTwoChoices(PitMenu::kDamage, on); }

int PitStop::GetChoiceCount(int item) const {
  if (item < 0 || item >= PitMenu::kItems) return 0;
  if (item == PitMenu::kServePenalty && onPitRoad_ && cautionAtEntry_ != 0) return 0;
  return menu_[item].choices;
}

void PitStop::NextChoice(int item) {
  if (GetChoiceCount(item) > 0) menu_[item].Step(1);
  if (item == PitMenu::kFuel || item == PitMenu::kTires) ChooseCrewSet();
}

void PitStop::PreviousChoice(int item) {
  if (GetChoiceCount(item) > 0) menu_[item].Step(-1);
  if (item == PitMenu::kFuel || item == PitMenu::kTires) ChooseCrewSet();
}

void PitStop::SetFuelChoice(double litres) {
  menu_[PitMenu::kFuel].SetChoice(PitMenu::FuelChoiceFor(litres));
  ChooseCrewSet();
}

void PitStop::SetTyreChoice(int choice) {
  menu_[PitMenu::kTires].SetChoice(choice);
  ChooseCrewSet();
}

int PitStop::GetNextPlannedStop() const {
  const int lap = owner_ != nullptr ? owner_->GetStatus().laps : 0;
  const int laps = race::RaceLaps();
  for (int i = 0; i < plannedStops_; ++i) {
    if (plannedLaps_[i] > lap && plannedLaps_[i] < laps) return plannedLaps_[i];
  }
  return -1;
}
// ===== End of menu =====

// ===== Pit road =====
void PitStop::ChooseCrewSet() {
  if (owner_ == nullptr) return;
  const Vehicle& car = owner_->GetVehicle();
  const int set = pit_timing::ChooseCrewSet(menu_[PitMenu::kTires].current, PitMenu::GetFuelLitres(menu_[PitMenu::kFuel].current),
                                            car.GetFuel(), car.GetTankCapacity());
  if (set == crewSet_) return;
  crewSet_ = set;
  if (IsPlayerCar()) GetPitCrew().SelectSet(set);
}

void PitStop::EnterPitLane() {
  const int slot = SlotId();
  LogCall("PitStop::EnterPitLane", slot);
  ++pitLaneCrossings_;
  if (onPitRoad_ || owner_ == nullptr) return;
  Steward& steward = GetSteward();
  Vehicle& car = owner_->GetVehicle();
  VehicleStatus& status = owner_->GetStatus();
  cautionAtEntry_ = steward.GetCautionPhase();
  if (IsPlayerCar()) {
    LogCall("VehicleStatus::NotePitEntry", slot);
    car.SetAutoControl(true, Vehicle::kAutoControlPitLane);
    car.SetAutoControl(false, Vehicle::kAutoControlRaceControl);
    ChooseCrewSet();
    const float limit = *steward.GetPitRoadSpeedLimit();
    char format[Dictionary::kSharedSize], text[Dictionary::kSharedSize];
    const bool metric = GetPlayerFile().game.speedUnits.Get();
    const char* key = metric ? "Pit Lane Speed Limit: %d KPH" : "Pit Lane Speed Limit: %d MPH";
    const int shown = static_cast<int>(limit * (metric ? kMetresPerSecondToKph : kMetresPerSecondToMph) + 0.5f);
    GetDictionary().Translate(key, format, sizeof format);
    // Only a translation that keeps the one number placeholder is used as a format.
    const char* p = std::strstr(format, "%d");
    if (p == nullptr || std::strchr(p + 2, '%') != nullptr || std::strchr(format, '%') != p) SafeSnprintf(format, sizeof format - 1, "%s", key);
    SafeSnprintf(text, sizeof text - 1, format, shown);
    GetMessageLog().AddMessage(text, 3);
    if (PendingStopAndGo(status) >= 0 && cautionAtEntry_ != 0) ShowMessage("Cannot serve stop/go under a yellow flag!", 3);
    if (GetGame().GetSession() == race::kRace && GetGame().GetSessionPhase() < race::kPhaseCheckered)
      GetPitCrew().PlaceAtStall(car.GetPosition(), owner_->pitSpot.position);
  }
  prompt_ = kNoPrompt;
  car.SetPitLaneFlag(1);
  onPitRoad_ = true;
  pittedThisVisit_ = false;
  branchSeen_ = false;
  speeding_ = 0.0f;
  spedIn_ = spedOut_ = stoppedInStall_ = false;
  SetState(kOnPitRoad);
  GetCommentary().OnPitSpeedLimit(slot);
  GetCautionLineup().RemoveCar(slot);
  LogCall("VehicleStatus::RecordPitEntry", slot);
  // Entering while the pit-road light shows red. The pace car goes in and out of pit road to
  // lead the field whatever the light shows, and a disabled car coasting to the inside edge
  // may roll onto pit road's lead-in: neither is judged for its entry.
  if (steward.GetPitLight(1).GetState() == Steward::kPitClosed && race::FlagRules() == 2 && race::IsAuthoritative() &&
      IsJudgedOnPitRoad()) {
    if (GetGame().GetSession() == race::kRace) status.Penalize("Entering Pits Under Red", VehicleStatus::kStopAndGo, 0);
    else status.Fine("Entering Pits Under Red", 1000.0f);
  }
}

void PitStop::LeavePitLane() {
  const int slot = SlotId();
  LogCall("PitStop::LeavePitLane", slot);
  ++pitLaneCrossings_;
  if (!onPitRoad_ || owner_ == nullptr) return;
  JudgePitRoadSpeed();
  const int before = state_;
  SetState(kOnTrack);
  // A computer car that leaves pit road without reaching its stall (it ran past it) drops its
  // route to the pit lane with the request: its own checks then ask for the stop again. Kept,
  // the route would hold it on the pit lane lap after lap with no stop asked for.
  if (before == kOnPitRoad && !IsPlayerCar() && owner_->GetVehicle().GetControlMode() == kModeSimplified &&
      race::IsAuthoritative())
    owner_->ClearPitState();
  onPitRoad_ = false;
  exitTime_ = race::Now();
  Vehicle& car = owner_->GetVehicle();
  car.SetPitLaneFlag(0);
  serviceRunning_ = false;
  pitView_ = false;
  LogCall("Commentary::OnPitExit", slot);
  const int caution = GetSteward().GetCautionPhase();
  VehicleStatus& status = owner_->GetStatus();
  // A race car joins the line-up again at the pit exit; the pace car, pulling out of its
  // garage spot on pit road to lead the field, is never one of it (a car lined up behind it
  // would follow it as a car of lap 0 and be judged to have lapped the field).
  const bool raceCar = slot != EventRecord::kPaceCarIndex;
  if (raceCar && ((caution >= 2 && caution <= 6) || caution == 8) && status.finishState == VehicleStatus::kRunning) {
    bool aheadOfPace = false;
    if (VehicleSlot* pace = GetDynMan().GetSlotById(EventRecord::kPaceCarIndex)) {
      const float lap = GetAIDatabase().GetLapLength();
      const float mine = status.laps * lap + status.GetLapDistance();
      const float theirs = pace->GetStatus().laps * lap + pace->GetStatus().GetLapDistance();
      aheadOfPace = mine > theirs;
    }
    status.SetLapsBehindPace(aheadOfPace && pittedThisVisit_ ? -1 : 0);
    GetCautionLineup().AddCar(slot, race::Now());
  }
  if (IsPlayerCar()) {
    car.SetAutoControl(true, Vehicle::kAutoControlRaceControl);
    car.SetAutoControl(false, Vehicle::kAutoControlPitLane);
    crewSet_ = -1;
    GetPitCrew().Reset();
    prompt_ = kNoPrompt;
  }
}

void PitStop::ReportWrongEntrance() {
  LogCall("PitStop::ReportWrongEntrance", SlotId());
  if (!IsPlayerCar() || GetGame().GetSessionPhase() < race::kPhaseGreen || state_ == kRequested) return;
  ShowMessage("Incorrect Pit Lane Entrance, Pitstop Will Not Occur", 3);
}

void PitStop::SkipStop() {
  if (!IsPlayerCar() || GetPlayerFile().game.messageCenterDetail.Get() <= 0) return;
  ShowMessage("Pitstop Skipped: Poor Pit Lane Entrance", 3);
  SetState(kLeaving);
}

bool PitStop::CheckStallApproach() {
  if (owner_ == nullptr) return false;
  Vehicle& car = owner_->GetVehicle();
  const TrackSpot& spot = owner_->pitSpot;
  Vec3f d = car.GetPosition() - spot.position;
  d.y = 0.0f;
  // The car's body z axis points backwards (a car drives along -z): a positive a means the
  // spot still lies ahead.
  const Vec3f axis = car.GetOrientation().Column(2);
  const float a = d.x * axis.x + d.y * axis.y + d.z * axis.z;
  const float distance = std::sqrt(d.x * d.x + d.z * d.z);
  if (distance > kApproachRange) {
    if (owner_->plan.stallDistance < kPitTargetRange && a < 0.0f) SkipStop();
    return false;
  }
  if (a > kNotThereYet) return false;
  if (a < kOverrun) {
    LogCall("Driver::MissedPitStall", SlotId());
    SkipStop();
    return false;
  }
  const float l = std::sqrt(std::max(0.0f, distance * distance - a * a));
  const Vec3f spotAxis = spot.orientation.Column(2);
  const float heading = axis.x * spotAxis.x + axis.y * spotAxis.y + axis.z * spotAxis.z;
  if (l <= kLateralTolerance && heading >= kHeadingTolerance) {
    const float v2 = SquaredSpeed(car);
    if (v2 > (a < 0.0f ? kStoppedOverrunning : kStopped)) return false;
    serviceRunning_ = false;
    stoppedInStall_ = true;
    SetState(kInStall);
    // The crew's air guns for the car being watched: its crew set's pit sound.
    if (GetDynMan().GetViewedSlot() == owner_) {
      LogCall("PitStop::PlayPitSound", SlotId());
      const std::string& sound = GetPitCrew().GetSound(crewSet_);
      if (!sound.empty()) GetSound().PlaySoundFile(sound.c_str(), 1.0f);
    }
    return true;
  }
  if (a < 0.0f) SkipStop();
  return false;
}

bool PitStop::IsJudgedOnPitRoad() const {
  const int slot = SlotId();
  return slot != EventRecord::kPaceCarIndex && !GetSteward().IsDisabledCar(slot);
}

void PitStop::CheckPitRoadSpeed(float interval) {
  if (!onPitRoad_ || owner_ == nullptr || GetGame().GetSessionPhase() < race::kPhaseGreen || !(interval > 0.0f)) return;
  const float limit = *GetSteward().GetPitRoadSpeedLimit();
  const float speed = std::sqrt(SquaredSpeed(owner_->GetVehicle()));
  if (!(speed > limit)) return;
  speeding_ += speed * interval;
  if (speeding_ > kSpeedingMark) {
    if (stoppedInStall_) spedOut_ = true;
    else spedIn_ = true;
  }
}

void PitStop::JudgePitRoadSpeed() {
  if (GetGame().GetSession() != race::kRace || !race::IsAuthoritative()) return;
  // The pace car is no competitor: its own driver keeps it to the formation speed, and its
  // status takes no penalty (a penalty would be posted for it and shown to the field). A
  // disabled car rolls through on what speed it has left, without brakes or engine to hold it
  // to the limit.
  if (!IsJudgedOnPitRoad()) return;
  VehicleStatus& status = owner_->GetStatus();
  const bool passThrough = status.pendingStops != 0 && status.GetPenalty(0).kind == VehicleStatus::kPassThrough;
  if (!spedIn_ && !spedOut_) {
    // A clean drive-through serves a pending pass-through.
    if (passThrough && !stoppedInStall_) status.MarkPenaltyServed(0);
    return;
  }
  if (speeding_ > kSpeedingDisqualify) {
    status.Disqualify("Excessive Speeding In Pitlane");
    return;
  }
  const int caution = GetSteward().GetCautionPhase();
  if ((caution >= 2 && caution <= 5) || caution == 8)
    status.Penalize("Speeding In Pitlane", VehicleStatus::kEndOfLine, 0);
  else if ((spedIn_ && spedOut_) || (speeding_ >= kSpeedingNoStop && !stoppedInStall_))
    status.Penalize("Sped Into And Out Of Pit Lane", VehicleStatus::kStopAndGo, 0);
  else if (passThrough)
    status.Penalize("Sped Into Pit Lane While Serving A Pass Through Penalty", VehicleStatus::kStopAndGo, 0);
  else
    status.Penalize(spedIn_ ? "Sped Into Pit Lane" : "Sped Out Of Pit Lane", VehicleStatus::kPassThrough, 0);
}

void PitStop::ShowPitPrompt() {
  if (IsPlayerCar() && prompt_ == kPromptShown) GetMessageLog().AddMessage(kPromptText, 0);
  else GetMessageLog().RemoveMessage(kPromptText);
}

void PitStop::UpdatePrompt() {
  if (!IsPlayerCar()) return;
  Vehicle& car = owner_->GetVehicle();
  if (car.GetAutoControlReasons() == 0) return;
  VehicleStatus& status = owner_->GetStatus();
  const int caution = GetSteward().GetCautionPhase();
  bool leadLap = true;
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    if (VehicleSlot* s = dyn.GetSlot(i); s != nullptr && s->GetStatus().laps > status.laps) leadLap = false;
  }
  if (!((caution >= 4 && caution <= 7) || (caution == 3 && leadLap))) return;
  AIDatabase& db = GetAIDatabase();
  const float lap = db.GetLapLength();
  if (lap <= 0.0f || !db.HasPlayerPitEntryDistance()) return;
  // How far before the pit entry the car is, in 0 .. lap.
  float before = db.GetPlayerPitEntryDistance() - status.GetLapDistance();
  if (before < 0.0f) before += lap;
  if (prompt_ == kNoPrompt) {
    if (before <= kPromptRange * lap) prompt_ = kPromptShown;
    return;
  }
  if (prompt_ != kPromptShown) return;
  if (status.finishState != VehicleStatus::kRunning || before > kPromptRange * lap) {
    prompt_ = kPromptDeclined;
    return;
  }
  const KeyboardDevice& keys = GetHWInput().GetKeyboard();
  for (int i = 0; i < keys.GetEventCount(); ++i) {
    const int key = keys.GetEvent(i);
    if (key == kKeyYes) {
      prompt_ = kPromptAccepted;
      LogCall("Driver::RequestPitStop", SlotId());
      Request();
      GetMessageLog().RemoveMessage(kPromptText);
      ShowMessage("Pitstop Requested", 0);
      GetOnScreen().ShowInfoPage(OnScreen::kPitstopPage, true);
      return;
    }
    if (key == kKeyNo) {
      prompt_ = kPromptDeclined;
      GetMessageLog().RemoveMessage(kPromptText);
      ShowMessage("Pitstop Declined", 0);
      return;
    }
  }
}
// ===== End of pit road =====

// ===== Service =====
void PitStop::Update(float now) {
  if (owner_ == nullptr) return;
  if (lastUpdate_ >= 0.0f && now > lastUpdate_) CheckPitRoadSpeed(now - lastUpdate_);
  lastUpdate_ = now;
  switch (state_) {
    case kOnTrack:
      if (IsPlayerCar() && GetPlayerFile().drivingAids.autopit.Get()) {
        const int next = GetNextPlannedStop();
        if (next >= 0 && owner_->GetStatus().laps + 1 == next) Request();
      }
      break;
    case kRequested:
      if (now - stateTime_ > kRequestExpiry) SetState(kOnTrack);
      break;
    case kOnPitRoad:
      CheckStallApproach();
      break;
    case kInStall:
      if (!serviceRunning_) StartService(now);
      else RunService(now);
      break;
    default:
      break;
  }
  if (state_ != kInStall) pitView_ = false;
  // Leaving the pit-lane path on pit road ends the visit, once the car drives on along the
  // main path. Reversing in its recovery near the pit entrance, where the two paths lie side
  // by side, a car's path can drop back onto the main path for a moment: ended there, the
  // visit took its route and its request, and the car drove forward over the pit-in line
  // again on pit road with no stall to go to.
  if (onPitRoad_) {
    const Vehicle& car = owner_->GetVehicle();
    const int branch = owner_->track.currentBranch;
    const float forward = Dot(car.GetVelocity(), car.GetOrientation() * Vec3f(0.0f, 0.0f, -1.0f));
    if (branch != 0) branchSeen_ = true;
    else if (branchSeen_ && car.GetControlMode() <= kModeSimplified && forward >= kLeavingForward) LeavePitLane();
  }
  UpdatePrompt();
}

void PitStop::StartService(float now) {
  Vehicle& car = owner_->GetVehicle();
  const int slot = SlotId();
  if (SquaredSpeed(car) > kStopped) return;
  LogCall("Vehicle::Hold", slot);
  const bool player = IsPlayerCar();
  const bool noPlayer = !GetDynMan().HasPlayerVehicle();
  if ((car.GetControlMode() == kModeSimplified && !player) || noPlayer) LogCall("Driver::BeginStallRoutine", slot);
  else LogCall("PitPage::Close", slot);
  if (player) GetOnScreen().ShowInfoPage(OnScreen::kPitstopPage, false);
  // A computer car's driver chooses the crew's work (fuel, compound and tyres) when it parked
  // the car in its stall itself; a script or test keeps its own menu.
  if (car.GetControlMode() == kModeSimplified && !player && owner_->plan.outOfSession) owner_->ChoosePitService();
  Random& random = GetSimulationRandom();
  VehicleStatus& status = owner_->GetStatus();

  // Penalties and extras.
  float extra = 0.0f;
  if ((cautionAtEntry_ == 1 || cautionAtEntry_ == 2 || cautionAtEntry_ == 8) && race::IsAuthoritative() &&
      IsJudgedOnPitRoad())
    status.Penalize("Pitted On Closed Pitlane", VehicleStatus::kEndOfLine, 10);
  if (menu_[PitMenu::kServePenalty].choices == 2 && menu_[PitMenu::kServePenalty].current == 1 && cautionAtEntry_ == 0) {
    const int entry = PendingStopAndGo(status);
    if (entry >= 0) extra += static_cast<float>(status.MarkPenaltyServed(entry));
  }
  if (!player) extra += 2.0f * random.DrawBell();
  if (!GetAIDatabase().IsPlayerPitOnLeft() && ContainsNoCase(GetPlayerFile().GetCurrentTrackName(), "Quenford")) {
    extra += kShortPitLaneHold;
    ShowMessage("Holding For 12 Seconds To Compensate For Short Pit Lane", 3);
  }

  // Fuel.
  serviceStart_ = now;
  fuelAtStart_ = car.GetFuel();
  const float add = static_cast<float>(PitMenu::GetFuelLitres(menu_[PitMenu::kFuel].current));
  fuelTarget_ = std::clamp(fuelAtStart_ + add, 0.0f, car.GetTankCapacity());
  fuelFlowing_ = false;
  if (fuelTarget_ > fuelAtStart_) {
    fuelFlowing_ = true;
    // A low draw starts the fuel at once: flowing from before the service start, the first
    // step of the service would pour in the litres of the time before the car stopped.
    fuelStartTime_ = now + std::max(0.0f, 1.0f + 2.0f * random.DrawBell());
  } else if (GetGame().GetSession() != race::kRace) {
    car.SetFuel(fuelTarget_);
  }

  // Tyres: the chosen side's wheels get new tyres of the chosen compound at the pressures of
  // the menu's pressure items.
  tyreChange_ = menu_[PitMenu::kTires].current;
  static constexpr int kLeft[] = {0, 2}, kRight[] = {1, 3};
  if (tyreChange_ == PitMenu::kLeftTires || tyreChange_ == PitMenu::kBothTires)
    for (int w : kLeft) FitNewTire(w);
  if (tyreChange_ == PitMenu::kRightTires || tyreChange_ == PitMenu::kBothTires)
    for (int w : kRight) FitNewTire(w);
  jacksWorking_ = tyreChange_ != PitMenu::kNoTires;
  jackStart_ = now;
  jackEnd_ = now + kLongestService;

  // Repair, on every machine through a pit event.
  float minimum = 0.0f;
  repairDone_ = false;
  if (menu_[PitMenu::kDamage].choices == 2 && menu_[PitMenu::kDamage].current == 1) {
    EventRecord& r = GetSecondRaceEventQueue().Append();
    r.SetHeader(EventRecord::kClassPit, 0, 4, slot, now, 3);
    r.ClearPayload(0, 4);
    r.SetF32(0, now);
    repairDone_ = true;
    minimum = kRepairMinimum;
  }

  // Every car's set by the table, its length from the target plus one drawn extra.
  if (!player) crewSet_ = pit_timing::ChooseCrewSet(tyreChange_, add, fuelAtStart_, car.GetTankCapacity());
  float crewLength = 0.0f;
  if (player) {
    PitCrew& crew = GetPitCrew();
    crew.Start(crewSet_, now);
    crewLength = crew.GetLength(crewSet_);
    crewFactor_ = crew.GetSpeedFactor(crewSet_);
  } else {
    const float target = PitCrew::GetTarget(crewSet_);
    const float drawn = target > 0.0f ? static_cast<float>(pit_timing::GetExtraTime(target, random.DrawBell())) : 0.0f;
    crewLength = target + drawn;
    crewFactor_ = static_cast<float>(pit_timing::GetSpeedFactor(target, target, drawn));
  }
  // A computer car's drawn extra may be negative; a repair still holds the car its minimum.
  const float extended = std::max(crewLength, minimum) + extra;
  const float length = std::clamp(std::max(extended, minimum), 0.0f, kLongestService);
  serviceEnd_ = now + length;
  serviceRunning_ = true;
  pitView_ = player && !GetPlayerFile().game.lockedPitCam.Get();
  LogCall("PitStop::StartService", slot);
}

void PitStop::FitNewTire(int wheel) {
  Vehicle& car = owner_->GetVehicle();
  const double pressure = menu_[PitMenu::kLeftFrontPressure + wheel].Value();
  fittedPressure_[wheel] = static_cast<float>(pressure);
  car.SetTire(wheel, menu_[PitMenu::kCompound].current);
  // The full model fits the wheel again at the new set pressure; its compound is the car's.
  HDVehicle& model = GetHDVehicle();
  if (car.GetControlMode() == kModeFullModel && model.IsBuilt()) {
    model.SetWheelValue(wheel, HDVehicle::kWheelSetPressure, pressure);
    model.InitTire(wheel);
  }
}

void PitStop::RunService(float now) {
  Vehicle& car = owner_->GetVehicle();
  if (fuelFlowing_ && now >= fuelStartTime_) {
    const float fuel = std::min(fuelTarget_, fuelAtStart_ + kFuelRate * (now - fuelStartTime_));
    car.SetFuel(fuel);
    if (fuel >= fuelTarget_) fuelFlowing_ = false;
  }
  if (jacksWorking_ && now < jackEnd_) {
    const double crewTime = crewFactor_ * (now - jackStart_);
    const bool pitsLeft = GetAIDatabase().IsPlayerPitOnLeft();
    for (int side = 0; side < 2; ++side) {
      jackLift_[side] = static_cast<float>(pit_timing::GetJackLift(tyreChange_, pitsLeft, side, crewTime));
      car.GetWheelRecord(side).lift = jackLift_[side];
      car.GetWheelRecord(side + 2).lift = jackLift_[side];
    }
  }
  if (pitView_ && now >= serviceEnd_ - kPitViewLead) pitView_ = false;
  if (now >= serviceEnd_) EndService(now);
}

void PitStop::EndService(float now) {
  Vehicle& car = owner_->GetVehicle();
  const int slot = SlotId();
  if (fuelTarget_ > car.GetFuel() || GetGame().GetSession() != race::kRace) car.SetFuel(fuelTarget_);
  serviceRunning_ = false;
  fuelFlowing_ = false;
  SetState(kLeaving);
  GetCommentary().OnPitStopEvent(slot);
  lastStopDuration_ = now - serviceStart_;
  pittedThisVisit_ = true;
  if (IsPlayerCar()) {
    car.SetAutoControl(false, Vehicle::kAutoControlPitLane);
    GetPitCrew().Stop();
  } else if (car.GetControlMode() == kModeSimplified) {
    if (owner_->plan.outOfSession) owner_->CompletePitStop();
    LogCall("Driver::HandleRaceEvent(15)", slot);
    owner_->HandleRaceEvent(Driver::kEventHeldByCrew, 0);
  }
  for (int w = 0; w < Vehicle::kWheels; ++w) car.GetWheelRecord(w).lift = 0.0f;
  jackLift_[0] = jackLift_[1] = 0.0f;
  jacksWorking_ = false;
  pitView_ = false;
  LogCall("Vehicle::Release", slot);
  LogCall("VehicleStatus::NotePitted", slot);
}
// ===== End of service =====
