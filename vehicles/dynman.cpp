// DynMan: the slots and lists, the lifecycle and the physics clock.
#include "vehicles/dynman.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_db.h"
#include "ai/running_order.h"
#include "dynamics/hdvehicle.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/field_selector.h"
#include "race/pace_car.h"
#include "race/pitman.h"
#include "race/steward.h"
#include "replay/data_logger.h"
#include "replay/replay.h"
#include "shell/call_log.h"
#include "shell/force_feedback.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/setup_manager.h"

namespace {

// Game modes and sessions the lifecycle tells apart.
constexpr int kGrandPrixMode = 3;
constexpr int kChampionshipMode = 4;
constexpr int kCareerMode = 8;
constexpr int kRaceSession = 7;
constexpr int kFirstPractice = 1;
constexpr int kLastPractice = 4;
// "Run Sessions" value under which a grand prix takes no places from the grid.
constexpr int kRunSessionsOwnPlaces = 2;
// Intervals of the slower services (seconds).
constexpr double kWearInterval = 1.0;
constexpr double kEighthSecond = 0.125;
constexpr double kRuleCheckInterval = 0.1;

// The eleven slots, built in index order on first use and destroyed in reverse at exit.
VehicleSlot* Slots() {
  static VehicleSlot slots[DynMan::kSlots];
  return slots;
}

double VidManGameTime() { return GetVidMan().GetGameTime(); }

}  // namespace

DynMan::DynMan() {
  VehicleSlot* slots = Slots();
  slots_ = slots;
  for (int i = 0; i < kListSize; ++i) list_[i] = &slots[i];
}

double DynMan::GetGameClock() const { return clock_ != nullptr ? clock_() : VidManGameTime(); }

// --- Lists and queries ------------------------------------------------------------------

VehicleSlot* DynMan::GetSlot(int index) {
  if (index < 0 || index >= count_) return nullptr;
  return list_[index];
}

void DynMan::SetVehicleCount(int count) { count_ = std::clamp(count, 0, kListSize); }

VehicleSlot* DynMan::GetPlayerSlot() { return HasPlayerVehicle() ? playerSlot_ : nullptr; }

int DynMan::ListPosition(const VehicleSlot* slot) const {
  for (int i = 0; i < kListSize; ++i) {
    if (list_[i] == slot) return i;
  }
  return -1;
}

VehicleSlot* DynMan::SetViewedVehicleByIndex(int index) {
  if (index < 0 || index >= kListSize) {
    TRACE(1, "Viewed vehicle index %d is not in the vehicle list", index);
    return viewedSlot_;
  }
  viewedIndex_ = index;
  viewedSlot_ = list_[index];
  return viewedSlot_;
}

VehicleSlot* DynMan::PointAtSlot(int slotId, const char* role, VehicleSlot** slotRef, int32_t* index) {
  VehicleSlot* slot = GetSlotById(slotId);
  if (slot == nullptr) {
    TRACE(1, "%s vehicle slot %d does not exist", role, slotId);
    return *slotRef;
  }
  *slotRef = slot;
  const int position = ListPosition(slot);
  if (position >= 0) *index = position;
  return slot;
}

VehicleSlot* DynMan::SetViewedVehicleBySlot(int slotId) {
  return PointAtSlot(slotId, "Viewed", &viewedSlot_, &viewedIndex_);
}

VehicleSlot* DynMan::SetPlayerVehicleBySlot(int slotId) {
  return PointAtSlot(slotId, "Player", &playerSlot_, &playerIndex_);
}

int DynMan::BuildVehicleList() {
  VehicleSlot* slots = Slots();
  int used = 0;
  for (int i = 0; i < kListSize; ++i) {
    if (slots[i].GetVehicle().GetControlMode() != kModeUnused) list_[used++] = &slots[i];
  }
  int next = used;
  for (int i = 0; i < kListSize; ++i) {
    if (slots[i].GetVehicle().GetControlMode() == kModeUnused) list_[next++] = &slots[i];
  }
  viewedIndex_ = 0;
  playerIndex_ = 0;
  const int viewed = ListPosition(viewedSlot_);
  if (viewed >= 0 && viewed < used) viewedIndex_ = viewed;
  const int player = ListPosition(playerSlot_);
  if (player >= 0 && player < used) playerIndex_ = player;
  return used;
}

void DynMan::ResetSlots() {
  fieldFixed_ = false;
  // No car of an emptied field is the player's: a slot kept from the last field would exempt
  // its next computer car from failures and hand the player's stall to it. Init names the
  // player's slot again for each session.
  playerSlot_ = nullptr;
  playerIndex_ = 0;
  VehicleSlot* slots = Slots();
  for (int i = 0; i < kSlots; ++i) {
    slots[i].SetSlotId(i);
    slots[i].GetVehicle().SetControlMode(kModeUnused, 0);
  }
}

bool DynMan::HasPlayer() const {
  return !GetPlayerFile().IsPlayerless() && !GetNetComm().IsDedicatedServer();
}

bool DynMan::HasPlayerVehicle() const {
  return HasPlayer() && playerSlot_ != nullptr && playerSlot_->GetVehicle().GetControlMode() != kModeUnused;
}

int32_t DynMan::TicksAt(double seconds) {
  constexpr double kTolerance = 1e-9;
  const double ticks = seconds * kTicksPerSecond;
  return static_cast<int32_t>(std::floor(ticks + std::max(1.0, std::fabs(ticks)) * kTolerance));
}

int DynMan::SetPhysicsTime(double seconds) {
  tick_ = TicksAt(seconds);
  return tick_;
}

void DynMan::ResetClock() {
  tick_ = 0;
  counter_ = 0;
  fieldTime_ = 0.0;
}

// --- Lifecycle ----------------------------------------------------------------------------

void DynMan::Enter() {
  TRACE(2, "Entered DynMan::Enter()");
  ResetSlots();
  LogCall("DynMan::BuildDraftTable");
  BuildDraftTable();
}

void DynMan::Setup() { TRACE(2, "Entered DynMan::Setup()"); }

void DynMan::Exit() { TRACE(2, "Entered DynMan::Exit()"); }

void DynMan::Init() {
  TRACE(2, "Entered DynMan::Init()");
  LogCall("DynObjectManager::Build");
  GetDynObjectManager().Build();
  ownField_ = 0;

  PlayerFile& profile = GetPlayerFile();
  const int gameMode = profile.game.settingsType.Get();
  VehicleSlot* slots = Slots();
  bool playerFound = false;
  for (int i = 0; i < kListSize; ++i) {
    if (gameMode != kChampionshipMode && gameMode != kCareerMode) slots[i].GetStatus().SetStartPlace(i + 1);
    if (slots[i].GetVehicle().GetControlMode() == kModeFullModel) {
      SetViewedVehicleBySlot(i);
      SetPlayerVehicleBySlot(i);
      playerFound = true;
      break;
    }
  }
  if (!playerFound && !GetReplay().IsPlayingBack()) {
    SetViewedVehicleBySlot(0);
    SetPlayerVehicleBySlot(0);
  }

  FieldSelector selector;
  LogCall("FieldSelector::SetupPaceCar", kPaceCarSlot);
  selector.SetupPaceCar();
  if (!fieldFixed_) {
    LogCall("FieldSelector::FillField");
    selector.FillField(profile.GetVehicleFilter(gameMode));
    if (gameMode == kGrandPrixMode && profile.raceConditions.runSessions[0].Get() != kRunSessionsOwnPlaces) {
      LogCall("AssignPlacesFromGrid");
      AssignPlacesFromGrid();
    } else {
      LogCall("FieldSelector::AssignPlaces");
      selector.AssignPlaces();
    }
  } else if (gameMode == kChampionshipMode) {
    const int session = GetGame().GetSession();
    if (session >= kFirstPractice && session <= kLastPractice) {
      LogCall("AssignPlacesFromGrid");
      AssignPlacesFromGrid();
    }
    LogCall("FieldSelector::ApplyRacePaintSchemes");
    selector.ApplyRacePaintSchemes();
  }

  BuildVehicleList();
  for (int i = 0; i < paceCarCount_; ++i) {
    paceCars_[i] = &slots[kPaceCarSlot + i];
    LogCall("VehicleSlot::Init", paceCars_[i]->GetSlotId());
    paceCars_[i]->Init(1);
    paceCars_[i]->SetPitSpotIndex(AIDatabase::kPitSpots - 1);
    paceCars_[i]->SetPaceCarFlag(1);
  }
  for (int i = 0; i < count_; ++i) {
    LogCall("VehicleSlot::Init", list_[i]->GetSlotId());
    list_[i]->Init(1);
  }

  SetupManager& setups = GetSetupManager();
  LogCall("SetupManager::PrepareFolders");
  setups.PrepareFolders();
  if (playerIndex_ >= 0 && playerIndex_ < kListSize &&
      list_[playerIndex_]->GetVehicle().GetControlMode() == kModeFullModel) {
    LogCall("SetupManager::ChooseForPlayer", list_[playerIndex_]->GetSlotId());
    setups.ChooseForPlayer(playerIndex_);
  }
  if (telemetryState_ == kTelemetryRequested) telemetryState_ = kTelemetryDue;
}

void DynMan::Restart() {
  TRACE(2, "Entered DynMan::Restart()");
  ResetClock();
  LogCall("RunningOrder::Reset");
  GetRunningOrder().Reset();
  if (!GetNetComm().IsNetworkGame()) {
    LogCall("PitMan::AssignPitStalls");
    GetPitMan().AssignPitStalls(0);
  }
  LogCall("SetupManager::ChooseForCars");
  GetSetupManager().ChooseForCars();
  for (int i = 0; i < paceCarCount_; ++i) {
    if (paceCars_[i] == nullptr) continue;
    LogCall("VehicleSlot::Restart", paceCars_[i]->GetSlotId());
    paceCars_[i]->Restart(1);
  }
  LogCall("PaceCar::SetDeployed");
  ::GetPaceCar().SetDeployed(GetGame().GetSession() == kRaceSession);
  for (int i = 0; i < count_; ++i) {
    LogCall("VehicleSlot::Restart", list_[i]->GetSlotId());
    list_[i]->Restart(1);
  }
  LogCall("DynObjectManager::Restart");
  GetDynObjectManager().Restart();
  SetViewedVehicleByIndex(playerIndex_);
  if (telemetryState_ == kTelemetryDue) {
    GenerateTelemetryFiles();
    telemetryState_ = kTelemetryRequested;
  }
}

void DynMan::Post() {
  TRACE(2, "Entered DynMan::Post()");
  for (int i = 0; i < paceCarCount_; ++i) {
    if (paceCars_[i] == nullptr) continue;
    LogCall("VehicleSlot::Post", paceCars_[i]->GetSlotId());
    paceCars_[i]->Post();
  }
  for (int i = 0; i < count_; ++i) {
    LogCall("VehicleSlot::Post", list_[i]->GetSlotId());
    list_[i]->Post();
  }
  count_ = 0;
  LogCall("HDVehicle::Reset");
  GetHDVehicle().Reset();
  ResetSlots();
  LogCall("DynObjectManager::Release");
  GetDynObjectManager().Release();
}

// --- The physics clock ------------------------------------------------------------------

void DynMan::Update() {
  const double clock = GetGameClock();
  if (!GetReplay().IsPlayingBack()) {
    HandleDrivingAidKeys();
    // floor, not rounding: a tick runs only once its whole length has passed.
    const int32_t target = TicksAt(clock);
    if (target - tick_ > kMaxTicksPerFrame) tick_ = target - kMaxTicksPerFrame;
    double t = tick_ * kTickLength;
    CallLog& log = GetCallLog();
    bool fieldStepped = false;
    while (tick_ < target) {
      t += kTickLength;
      log.SetCounter(counter_);
      if (counter_ % kFieldTickInterval != 0) {
        StepPlayerOnly(t);
      } else {
        // A frame longer than a field step: the events of this frame's earlier field tick
        // are handled before the next, as the frame's end would have handled them.
        if (fieldStepped) {
          LogCall("EventQueue::DispatchPending");
          GetSecondRaceEventQueue().DispatchPending();
        }
        StepWholeField(t);
        fieldStepped = true;
      }
      counter_ = (counter_ + 1) % kTicksPerSecond;
      ++tick_;
    }
    log.SetCounter(-1);
  }
  ForceFeedback& ffb = GetForceFeedback();
  if (ffb.IsRunning()) {
    LogCall("ForceFeedback::Update");
    ffb.Update();
  }
  LogCall("DynObjectManager::UpdateFrame");
  GetDynObjectManager().UpdateFrame(static_cast<float>(clock));
}

void DynMan::StepPlayerOnly(double t) {
  if (!HasPlayerVehicle()) return;
  Vehicle& car = playerSlot_->GetVehicle();
  if (car.GetControlMode() != kModeFullModel) return;
  // "Half Rate" steps the car on even counters only (every field tick is even).
  if (GetPlayerFile().drivingAids.halfRate.Get() != 0 && (counter_ & 1) != 0) return;
  if (!playerSlot_->IsPhysicsActive()) return;
  LogCall("Vehicle::Step", playerSlot_->GetSlotId());
  car.Step(t);
}

template <typename Fn>
void DynMan::ForPaceCarsThenCars(const char* call, Fn fn) {
  for (int i = 0; i < paceCarCount_; ++i) {
    if (paceCars_[i] == nullptr) continue;
    LogCall(call, paceCars_[i]->GetSlotId());
    fn(*paceCars_[i]);
  }
  // The count is read again after each car: a step may change the list.
  for (int i = 0; i < count_; ++i) {
    LogCall(call, list_[i]->GetSlotId());
    fn(*list_[i]);
  }
}

void DynMan::StepRaceControl() {
  LogCall("AIDatabase::Update");
  GetAIDatabase().Update();
  LogCall("Steward::Step");
  GetSteward().Step();
}

void DynMan::StepWholeField(double t) {
  // The field's step covers eight ticks (the light cars' passes run a whole field step): the
  // race's clock is the time the step reaches.
  fieldTime_ = static_cast<double>(tick_ + kFieldTickInterval) * kTickLength;
  StepRaceControl();
  ForPaceCarsThenCars("Driver::UpdateTrackPosition", [](VehicleSlot& slot) { slot.UpdateTrackPosition(); });
  LogCall("RunningOrder::Sort");
  GetRunningOrder().Sort();
  LogCall("NearbyCarRecord::SetNeedsUpdate");
  NearbyCarRecord* nearby = GetNearbyCarRecords();
  for (int i = 0; i < NearbyCarRecord::kRecords; ++i) nearby[i].SetNeedsUpdate();
  ForPaceCarsThenCars("Driver::Update", [](VehicleSlot& slot) { slot.Update(); });
  LogCall("DynObjectManager::Update");
  GetDynObjectManager().Update(t);
  ForPaceCarsThenCars("Vehicle::UpdateContacts", [](VehicleSlot& slot) { slot.GetVehicle().UpdateContacts(); });
  ForPaceCarsThenCars("Vehicle::UpdateEffects", [](VehicleSlot& slot) { slot.GetVehicle().UpdateEffects(); });
  if (counter_ % kTicksPerSecond == 0) {
    for (int i = 0; i < count_; ++i) {
      Vehicle& car = list_[i]->GetVehicle();
      if (car.GetControlMode() != kModeSimplified) continue;
      LogCall("Vehicle::UpdateWear", list_[i]->GetSlotId());
      car.UpdateWear(kWearInterval);
    }
  }
  if (counter_ % kEighthSecondInterval == 0) {
    LogCall("DynMan::UpdateDraft");
    UpdateDraft();
    for (int i = 0; i < count_; ++i) {
      LogCall("Vehicle::UpdateRecovery", list_[i]->GetSlotId());
      list_[i]->GetVehicle().UpdateRecovery(kEighthSecond);
    }
    for (int i = 0; i < count_; ++i) {
      Vehicle& car = list_[i]->GetVehicle();
      if (car.GetControlMode() != kModeSimplified) continue;
      LogCall("Vehicle::UpdateBrakeTemperatures", list_[i]->GetSlotId());
      car.UpdateBrakeTemperatures(kEighthSecond);
    }
  }
  // The rule checks of the car a player drives; the player's slot in the computer's hands is
  // judged with the computer cars by race control's step. Judged here as well, it was judged
  // twice a step: its blue-flag time ran at twice the others' pace, and it collected the
  // field's "Ignored Blue Flags" penalties.
  if (HasPlayerVehicle() && playerSlot_->IsDrivenByPlayer()) {
    const int mode = playerSlot_->GetVehicle().GetControlMode();
    if (mode == kModeFullModel || mode == kModeSimplified) {
      LogCall("VehicleStatus::RunRuleChecks", playerSlot_->GetSlotId());
      playerSlot_->GetStatus().RunRuleChecks(kRuleCheckInterval, mode);
    }
  }
  DataLogger& logger = GetDataLogger();
  if (logger.IsOpen() && counter_ % std::max(1, logger.GetSampleInterval()) == 0) {
    LogCall("DataLogger::WriteSample");
    logger.WriteSample();
    if (counter_ == 0) {
      LogCall("DataLogger::WriteAidStatus");
      logger.WriteAidStatus();
    }
  }
}

// The draft field is in draft_field.cpp; the aid keys are among the player's services
// (dynman_services.cpp).

// ===== Car values felt through force feedback =====
void DynMan::GetFeltCarValues(FeltCarValues* out) const {
  *out = FeltCarValues();
  if (viewedSlot_ != nullptr) {
    const Vehicle& viewed = viewedSlot_->GetVehicle();
    out->brake = viewed.GetBrake();
    out->engineSpeed = viewed.GetEngineSpeed();
    out->steering = viewed.GetSteering();
  }
  if (playerSlot_ != nullptr) {
    const Vehicle& player = playerSlot_->GetVehicle();
    out->playerComputerControl = static_cast<int32_t>(player.GetAutoControlReasons());
    out->playerInPitLane = player.GetPitLaneFlag();
    out->viewedIsPlayer = viewedSlot_ == playerSlot_;
    // The chassis orientation of the full model, once it is built for the player's car.
    const HDVehicle& model = GetHDVehicle();
    if (model.GetBuiltFor() == playerSlot_ && model.GetChassis() != nullptr) {
      out->hasOrientation = true;
      const Mat3d& m = model.GetChassis()->orientation;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out->orientation[r][c] = m(r, c);
      // The front tyres' grip fraction (their slide ratio: 1 while gripping) and the steering
      // rack's force.
      for (int w = 0; w < 2; ++w) {
        out->playerGrip[w] = model.GetWheel(w).slideRatio;
        out->playerGroundContact[w] = model.GetWheel(w).tyreLoad > 0.0 ? 1 : 0;
      }
      out->playerSteeringTorque = model.GetRackForce();
    }
  }
}
// ===== End of felt car values =====
