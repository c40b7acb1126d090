// VehicleStatus: the race record of one car, its line crossings, penalties and rule checks.
#include "race/vehicle_status.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_db.h"
#include "audio/commentary.h"
#include "frontend/toolkit/options.h"
#include "presentation/vehgfx.h"
#include "race/caution_lineup.h"
#include "race/pace_car.h"
#include "race/pit_stop.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "replay/data_logger.h"
#include "shell/call_log.h"
#include "shell/dictionary.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "shell/trace_log.h"
#include "engine/util/safe_snprintf.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The AI drivers' shared caution hold after a car starts counting caution laps (s).
constexpr float kCautionHoldDelay = 2.0f;

using namespace race;

constexpr float kGarageDistance = 2.0f;
constexpr float kRetiredLODScale = 0.5f;
constexpr int kSecondStopAndGoAdd = 15;
// More lap distance between two rule checks than a car drives in one.
constexpr float kPlacementJump = 100.0f;

void Translate(const char* key, char* out, size_t size) { GetDictionary().Translate(key, out, size); }

const char* PenaltyLabel(int kind) {
  switch (kind) {
    case VehicleStatus::kStopAndGo: return "Stop/Go Penalty:";
    case VehicleStatus::kPassThrough: return "Pass Through Penalty:";
    default: return "Start At End Of Longest Line Penalty:";
  }
}

}  // namespace

const char* VehicleStatus::GetRetirementReasonName(int code) {
  static const char* const kWords[] = {"Engine", "Gearbox", "Clutch", "Suspension",
                                       "Brakes", "Accident", "Stall", "Fuel"};
  if (code < 1 || code > 8) return "DNF";
  return kWords[code - 1];
}

// ===== Lifecycle =====

void VehicleStatus::Reset() {
  Free();
  capacity_ = std::clamp(RaceLaps(), 0, kMaxRecordedLaps);
  lapStarts_.assign(static_cast<size_t>(capacity_), -1.0f);
  lapTimes_.assign(static_cast<size_t>(capacity_), -1.0f);
  lapPlaces_.assign(static_cast<size_t>(capacity_), 0);
  laps = 0;
  sector = 0;
  lapDistance_ = 0.0f;
  lapDistanceMeasured_ = true;
  for (float& t : lastLap_) t = -1.0f;
  finishState = kRunning;
  outReason = 0;
  const bool inRace = GetGame().GetSession() == kRace;
  phaseWord = inRace ? 3 : 5;
  timingState_ = inRace ? kTimingOff : kLapWillNotCount;
  notYetCrossed_ = inRace;
  lapStart_ = 0.0f;
  bestLap = -1.0f;
  for (float& t : bestSectors_) t = -1.0f;
  for (float& t : bestLapTimes_) t = -1.0f;
  bestLapStart_ = -1.0f;
  totalRaceTime = -1.0f;
  for (Penalty& p : penalties_) p = Penalty();
  pendingStops = 0;
  lapsLed_ = 0;
  fines_ = 0.0f;
  wrongWay_ = 0.0f;
  wrongWayShown_ = false;
  lastDistance_ = -1.0f;
  cautionCrossings_ = 0;
  offences_ = 0;
  ResetConduct();
  wallOffences_ = 0;
  cutOffences_ = 0;
  dangerOffences_ = 0;
  lastOffenceTime_ = -1e9f;
  lastInstruction_ = -2;
  order_ = OrderCheck();
  holdingPosition_ = false;
  lappedField_ = 0;
  pitEntryTime_ = -1e9f;
  for (int& n : notedLaps_) n = -1;
  ruleChecks_ = 0;
}

void VehicleStatus::Restart(int /*flag*/) { Reset(); }

void VehicleStatus::ResetForStart() {
  const bool inRace = GetGame().GetSession() == kRace;
  if (!inRace && IsPlayerOrAI() && timingState_ == kTiming) timingState_ = kLapWillNotCount;
  for (float& t : lastLap_) t = -1.0f;
  notYetCrossed_ = false;
  if (inRace && laps == 0 && finishState == kRunning) notYetCrossed_ = true;
  wrongWay_ = 0.0f;
  wrongWayShown_ = false;
  lastDistance_ = -1.0f;
  ResetConduct();
  if (phaseWord == kOutOfSession) phaseWord = GetGame().GetSessionPhase();
}

void VehicleStatus::Free() {
  lapStarts_.clear();
  lapTimes_.clear();
  lapPlaces_.clear();
  lapStarts_.shrink_to_fit();
  lapTimes_.shrink_to_fit();
  lapPlaces_.shrink_to_fit();
  laps = 0;
  capacity_ = 0;
}

void VehicleStatus::ClearFines() {
  fines_ = 0.0f;
  finishState = kRunning;
}

// ===== Session changes =====

void VehicleStatus::ResetPlaceTracking() {
  startPlace_ = place_;
  previousPlace_ = place_;
  qualifyReference_ = bestLap;
}

void VehicleStatus::RestorePlace() {
  place_ = startPlace_;
  previousPlace_ = startPlace_;
}

void VehicleStatus::ClearPlaces() {
  place_ = 0;
  previousPlace_ = 0;
  secondPlace_ = 0;
  secondOrder_ = 0;
  carAhead_ = -1;
  carBehind_ = -1;
}

// Called as the session enters the formation (phase 3).
void VehicleStatus::SetPaceLapState(int /*flag*/) {
  if (phaseWord != kOutOfSession) SetStatusWord(kPhaseFormation);
}

void VehicleStatus::SetStatusWord(int word) {
  if (word == phaseWord) return;
  phaseWord = word;
  // The car's driver hears every change of its race status: the computer cars' moves at the
  // green, under caution and out of the session rest on it.
  if (owner_ == nullptr) return;
  LogCall("Driver::HandleRaceEvent(16)", slotId_);
  owner_->HandleRaceEvent(Driver::kEventStatusChange, word);
}

void VehicleStatus::CheckRules(double interval, int /*mode*/) {
  ++ruleChecks_;
  if (finishState != kRunning) return;
  // The conduct checks' timed-lap effects act whatever the flag rules.
  CheckConduct(interval, Now());
  if (FlagRules() < 1) return;
  CheckWrongWay(interval);
  if (IsCountingCaution()) CheckCautionOrder(kOrderEachFrame, interval);
}

// The wrong-way measure grows by the distance driven against the track's direction and
// goes back to 0 as soon as the car moves forward.
void VehicleStatus::CheckWrongWay(double /*interval*/) {
  const float lap = GetAIDatabase().GetLapLength();
  const float d = lapDistance_;
  const float before = wrongWay_;
  if (lastDistance_ >= 0.0f && lap > 0.0f) {
    float delta = d - lastDistance_;
    if (delta > lap * 0.5f) delta -= lap;
    if (delta < -lap * 0.5f) delta += lap;
    if (std::fabs(delta) > kPlacementJump) {
      // The car was put somewhere else (a teleport), it did not drive there.
    } else if (delta < 0.0f) {
      wrongWay_ -= delta;
    } else if (delta > 0.0f) {
      wrongWay_ = 0.0f;
      wrongWayShown_ = false;
    }
  }
  lastDistance_ = d;
  if (wrongWay_ > kWrongWayLimit) {
    if (before <= kWrongWayLimit) Disqualify("Wrong Way");
  } else if (wrongWay_ > kWrongWayWarning && !wrongWayShown_) {
    wrongWayShown_ = true;
    if (IsLocalPlayer()) {
      char text[Dictionary::kSharedSize];
      Translate("Wrong Way", text, sizeof text);
      GetMessageLog().AddMessage(text, 1);
    }
  }
}

// ===== Messages and decisions =====

bool VehicleStatus::IsLocalPlayer() const { return owner_ != nullptr && owner_->IsPlayer(); }

bool VehicleStatus::ComputerDrivesPlayerCar() const {
  return IsLocalPlayer() && owner_->GetVehicle().GetAutoControlReasons() != 0;
}

void VehicleStatus::ForgetPlacement() {
  wrongWay_ = 0.0f;
  wrongWayShown_ = false;
  lastDistance_ = -1.0f;
  ResetConduct();
}

bool VehicleStatus::IsPlayerOrAI() const {
  if (owner_ == nullptr) return false;
  const int mode = owner_->GetVehicle().GetControlMode();
  return mode == kModeFullModel || mode == kModeSimplified;
}

void VehicleStatus::FormatShown(const char* label, const char* reason, char* out, size_t size) {
  char a[Dictionary::kSharedSize], b[Dictionary::kSharedSize];
  Translate(label, a, sizeof a);
  if (reason == nullptr || reason[0] == '\0') {
    SafeSnprintf(out, size - 1, "%s", a);
    return;
  }
  Translate(reason, b, sizeof b);
  SafeSnprintf(out, size - 1, "%s %s", a, b);
}

void VehicleStatus::Show(const char* label, const char* reason, int level) const {
  if (!IsLocalPlayer()) return;
  char text[2 * Dictionary::kSharedSize + 2];
  FormatShown(label, reason, text, sizeof text);
  GetMessageLog().AddMessage(text, level);
}

void VehicleStatus::Fine(const char* reason, float amount) {
  Show("Penalty:", reason, 1);
  fines_ += amount;
}

void VehicleStatus::Warn(const char* reason) {
  if (ComputerDrivesPlayerCar()) return;
  Show("Warning:", reason, 1);
  if (IsLocalPlayer()) GetCommentary().OnWarning(reason);
}

void VehicleStatus::Penalize(const char* reason, int kind, int value) {
  if (ComputerDrivesPlayerCar()) return;
  Show(PenaltyLabel(kind), reason, 1);
  PostPenalty(kind, value);
}

void VehicleStatus::PostPenalty(int kind, int value) {
  EventRecord& r = PostRaceEvent(23, slotId_, 2);
  r.SetU8(0, static_cast<uint8_t>(kind));
  r.SetU8(1, static_cast<uint8_t>(std::clamp(value, 0, 255)));
  GetCommentary().OnPenaltyIssued(kind, value);
}

int VehicleStatus::MarkPenaltyServed(int entry) {
  const int value = entry >= 0 && entry < kMaxPenalties ? penalties_[entry].value : 0;
  PostRaceEvent(24, slotId_, 1).SetU8(0, static_cast<uint8_t>(std::clamp(entry, 0, 255)));
  return value;
}

void VehicleStatus::Disqualify(const char* reason) {
  if (finishState == kDisqualified) return;
  Show("Disqualified:", reason, 1);
  GetCautionLineup().RemoveCar(slotId_);
  PostRaceEvent(28, slotId_, 0);
}

void VehicleStatus::PostRetirement(bool retire, int reason, bool applyNow) {
  if (GetGame().GetSession() != kRace) return;
  GetCautionLineup().RemoveCar(slotId_);
  if (retire) {
    PostRaceEvent(26, slotId_, 1).SetU8(0, static_cast<uint8_t>(std::clamp(reason, 0, 255)));
  } else {
    PostRaceEvent(27, slotId_, 0);
  }
  if (!applyNow) return;
  if (retire) {
    ApplyRetirement(reason);
  } else {
    ApplyUnretirement();
  }
}

void VehicleStatus::Finish() {
  if (finishState == kDisqualified) return;
  // The order under caution of the car a player drives is judged once more at the flag.
  const bool playerDriven = owner_ != nullptr && owner_->IsDrivenByPlayer();
  if (IsCountingCaution() && playerDriven && FlagRules() >= 1) CheckCautionOrder(kOrderFinish, 0.0);
  finishState = kFinished;
  // The player's car is given back at the checkered flag.
  if (owner_ != nullptr) owner_->GetVehicle().SetAutoControl(false, Vehicle::kAutoControlRaceControl);
}

void VehicleStatus::RecordSimulatedLap(float lapTime, float lapEnd, bool led) {
  if (laps >= 0 && laps < capacity_) {
    const size_t i = static_cast<size_t>(laps);
    lapStarts_[i] = lapEnd - lapTime;
    lapTimes_[i] = lapTime;
    lapPlaces_[i] = static_cast<uint8_t>(std::clamp(place_, 0, 255));
  }
  ++laps;
  lastLap_[0] = lapTime;
  if (bestLap < 0.0f || lapTime < bestLap) {
    bestLap = lapTime;
    bestLapStart_ = lapEnd - lapTime;
  }
  lapStart_ = lapEnd;
  if (led) ++lapsLed_;
}

void VehicleStatus::SetPlace(int place) {
  if (place != place_ && place_ != 0) GetCommentary().NoteVehicleEventTime(slotId_, place_, place);
  place_ = place;
}

// ===== Record =====

float VehicleStatus::GetLapStartTime(int n) const {
  if (n < 1 || n > laps || n > capacity_) return -1.0f;
  return lapStarts_[static_cast<size_t>(n - 1)];
}

float VehicleStatus::GetLapTime(int n) const {
  if (n < 0 || n >= laps || n >= capacity_) return -1.0f;
  return lapTimes_[static_cast<size_t>(n)];
}

int VehicleStatus::GetLapPlace(int n) const {
  if (n < 0 || n >= laps || n >= capacity_) return 0;
  return lapPlaces_[static_cast<size_t>(n)];
}

bool VehicleStatus::HasMostLapsLed() const {
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    const VehicleSlot* other = dyn.GetListEntry(i);
    if (other != nullptr && &other->GetStatus() != this && other->GetStatus().GetLapsLed() > lapsLed_) return false;
  }
  return true;
}

void VehicleStatus::SetCautionCount(bool on) {
  if (on) {
    SetStatusWord(kCountingCaution);
    lastInstruction_ = -99;
    // The order check starts over with the caution.
    ResetOrderCheck();
    order_.follow = -3;
  } else if (phaseWord != GetGame().GetSessionPhase()) {
    SetStatusWord(5);
  }
}

void VehicleStatus::SetOutOfSession(bool on) { SetStatusWord(on ? kOutOfSession : GetGame().GetSessionPhase()); }

float VehicleStatus::GetLapFraction() const {
  const float lap = GetAIDatabase().GetLapLength();
  if (!(lap > 0.0f)) return 0.0f;
  const float f = lapDistance_ / lap;
  return f >= 0.98f ? 0.0f : f;
}

bool VehicleStatus::IsOnGridSpot(bool lenient) const {
  if (owner_ == nullptr) return false;
  const Vehicle& car = owner_->GetVehicle();
  const TrackSpot spot = GetAIDatabase().GetGridSpot(startPlace_);
  if (LengthSquared(car.GetVelocity()) > 1.0f) return false;
  // A grid spot is where the car's reference point (its front end at ground level) stands,
  // as the start places it; the car's centre lies some 2.5 m behind and above it, which no
  // car could ever bring within the spot's reach.
  const Vec3f offset = car.GetPosition() + car.GetOrientation() * car.GetReferencePoint() - spot.position;
  // The car and the spot look down their -z axes.
  const Vec3f spotAhead = spot.orientation.Column(2) * -1.0f;
  const Vec3f carAhead = car.GetOrientation().Column(2) * -1.0f;
  const float maxDistanceSq = lenient ? 5.0625f : 3.0625f;
  const float maxAlong = lenient ? 1.5f : 1.25f;
  const float minCos = lenient ? 0.75f : 0.85f;
  return LengthSquared(offset) <= maxDistanceSq && std::fabs(Dot(offset, spotAhead)) <= maxAlong &&
         Dot(carAhead, spotAhead) >= minCos;
}

void VehicleStatus::NoteLap() {
  for (int& n : notedLaps_) {
    if (n == -1) {
      n = laps;
      return;
    }
  }
}

// ===== Line crossings =====

bool VehicleStatus::IsScoring(int level) const {
  if (finishState == kFinished || finishState == kDisqualified) return false;
  if (FlagRules() < level) return false;
  if (GetGame().GetPhase() != kPhaseFrame) return false;
  const int phase = GetGame().GetSessionPhase();
  return phase == kPhaseGreen || phase == kPhaseYellow || phase == kPhaseCheckered;
}

void VehicleStatus::OnLineCrossing(int line, float crossingTime) {
  if (line < 0 || line > 2) return;
  if (wrongWay_ > kWrongWayWarning) return;
  // Line 0 after line 2, 1 after 0, 2 after 1.
  if (line != (sector + 1) % 3) return;
  const bool scoring = IsScoring(0);
  const float lapTime = timingState_ == kTiming ? crossingTime - lapStart_ : -1.0f;
  EventRecord& r = PostRaceEvent(8, slotId_, 8);
  r.SetArgumentFloat(crossingTime);
  r.SetF32(0, lapTime);
  r.SetU16(4, static_cast<uint16_t>(line));
  r.SetU16(6, static_cast<uint16_t>(scoring ? std::min(laps + (line == 0 ? 1 : 0), 65534) : kPreRaceLaps));
  ProcessCrossing(line, crossingTime, scoring);
}

// A crossing of a car driven elsewhere, as the machine that drives it judged it: that machine
// checked the line order and the wrong-way measure and marked a crossing before the start.
// Neither check is made again here: a line state set there alone (the skip puts every car in
// line state 2 on its teleport spot) would otherwise drop the car's next crossing and leave
// it a lap short on this machine for the rest of the race.
void VehicleStatus::ApplyLineCrossing(float /*time*/, float eventTime, int line, int lapsCompleted) {
  LogCall("VehicleStatus::ApplyLineCrossing", slotId_);
  if (line < 0 || line > 2) return;
  ProcessCrossing(line, eventTime, lapsCompleted != kPreRaceLaps && IsScoring(0));
}

void VehicleStatus::ProcessCrossing(int line, float crossingTime, bool scoring) {
  // The data log is the player's car's: its counting crossings become timing-line records.
  DataLogger& logger = GetDataLogger();
  if (logger.IsOpen() && IsLocalPlayer()) logger.WriteTimingLine(line, crossingTime);
  const float lapTime = timingState_ == kTiming ? crossingTime - lapStart_ : -1.0f;
  if (scoring) {
    ScoredCrossing(line, crossingTime, lapTime);
  } else {
    PreRaceCrossing(line, crossingTime);
  }
}

void VehicleStatus::PreRaceCrossing(int line, float crossingTime) {
  if (GetGame().GetSession() != kRace || finishState != kRunning) return;
  if (line != 0) {
    sector = line;
    return;
  }
  Steward& steward = GetSteward();
  if (phaseWord == kWaitingForGreen && !GetPaceCar().IsDeployed()) SetStatusWord(5);
  // The leader's crossing in the formation lap gives the green where race control is
  // decided: the host or a single-machine game. A client waits for the host's green (event
  // 38); one of its own would start its race at another time and, when the host's came,
  // start it again and count the leader a lap short.
  if (GetGame().GetSessionPhase() == kPhaseFormation && IsAuthoritative()) {
    steward.GiveGreenFlag(crossingTime, slotId_);
  }
  if (sector == 2) ++cautionCrossings_;
  timingState_ = kTiming;
  sector = 0;
  laps = 0;
  lapStart_ = crossingTime;
  notYetCrossed_ = false;
}

void VehicleStatus::ScoredCrossing(int line, float crossingTime, float lapTime) {
  Steward& steward = GetSteward();
  const int session = GetGame().GetSession();
  // 1. Sector lines.
  if (line != 0) {
    sector = line;
    if (lapTime > 0.0f) {
      if (bestSectors_[line] < 0.0f || lapTime < bestSectors_[line]) bestSectors_[line] = lapTime;
      lastLap_[line] = lapTime;
    }
    if (line == 1 && timingState_ == kTimingOff) timingState_ = kLapWillNotCount;
    return;
  }
  // 2. The finish line. A car's first crossing after the green ends no lap: its lap 1
  // started at the green and runs to its next crossing.
  sector = 0;
  // A prompt answered or lapsed on this lap is forgotten, so it comes up again on the next
  // lap's approach to the pit entry; a car standing in its stall keeps its own.
  if (owner_ != nullptr) {
    PitStop& pit = owner_->GetVehicle().GetPitStop();
    if (pit.GetState() != PitStop::kInStall) pit.SetPitPrompt(PitStop::kNoPrompt);
  }
  if (notYetCrossed_) {
    notYetCrossed_ = false;
    if (phaseWord == kWaitingForGreen) SetStatusWord(5);
    if (session == kRace) return;
  }
  steward.SetNewLapFlag();
  if (phaseWord == kWaitingForGreen) SetStatusWord(5);
  if (IsCountingCaution()) ++cautionCrossings_;
  // 3. Caution.
  const int caution = steward.GetCautionPhase();
  if (caution != 0 && caution != 7) {
    if (!IsCountingCaution()) {
      cautionCrossings_ = 0;
      // The car joins the line-up in crossing order, unless it is on pit road.
      if (owner_ == nullptr || owner_->GetVehicle().GetPitLaneFlag() == 0) GetCautionLineup().AddCar(slotId_, crossingTime);
      // The AI drivers hold their places for a moment after each car joins.
      steward.SetRestartTime(Now() + kCautionHoldDelay);
    }
    SetStatusWord(kCountingCaution);
    // The player's car follows under caution at the computer's hands, except in the pit lane.
    if (owner_ != nullptr && owner_->GetVehicle().GetPitLaneFlag() == 0) {
      owner_->GetVehicle().SetAutoControl(true, Vehicle::kAutoControlRaceControl);
    }
  } else if (IsCountingCaution()) {
    SetStatusWord(GetGame().GetSessionPhase());
    if (owner_ != nullptr) owner_->GetVehicle().SetAutoControl(false, Vehicle::kAutoControlRaceControl);
  }
  // 4. The lap is recorded.
  const int index = laps;
  if (index < capacity_) lapPlaces_[static_cast<size_t>(index)] = static_cast<uint8_t>(std::clamp(place_, 0, 255));
  // The lap is led by the first car to complete it: the Steward's counter of led laps decides,
  // not the car's place, which for a car crossing the line in the pit lane still holds its
  // order from before the crossing (such a lap would be led by nobody).
  if (timingState_ == kTiming && steward.TakeLeaderLap(laps)) ++lapsLed_;
  if (lapTime > 0.0f) {
    if (index < capacity_) lapTimes_[static_cast<size_t>(index)] = lapTime;
    lastLap_[0] = lapTime;
    if (bestLap < 0.0f || lapTime < bestLap) {
      bestLap = lapTime;
      bestLapStart_ = lapStart_;
      bestSectors_[0] = lapTime;
      bestLapTimes_[0] = lapTime;
      bestLapTimes_[1] = lastLap_[1];
      bestLapTimes_[2] = lastLap_[2];
    }
  }
  // 5. The lap counts while timing.
  if (timingState_ == kTiming) {
    ++laps;
    LogCall("Driver::CheckPitThisLap", slotId_);
    if (owner_ != nullptr) owner_->CheckPitThisLap();
    GetCommentary().OnLapCompleted(slotId_);
  }
  if (session >= 1 && session <= kWarmup) {
    // 6. Outside a race: the session's lap count or its end time.
    if (finishState == kRunning && (laps >= steward.GetLapLimit() || crossingTime >= steward.GetEndTime())) {
      Finish();
      // The player's qualifying is over: the front end takes over after its default delay
      // and the computer drives the car in.
      if (owner_ != nullptr && owner_->IsDrivenByPlayer() && session == kQualifying)
        GetOptions().ScheduleLeaveRealtime(true, -1.0f);
    }
  } else if (session == kRace) {
    // 7. The race.
    // The front end hears of every finisher, at the flag or at the race length (the
    // winner's), and of every other counted lap.
    if (GetGame().GetSessionPhase() == kPhaseCheckered) {
      Finish();
      totalRaceTime = crossingTime - steward.GetGreenTime();
      GetOptions().OnCarFinished(slotId_);
    } else if (laps >= steward.GetRaceLength()) {
      Finish();
      totalRaceTime = crossingTime - steward.GetGreenTime();
      GetGame().SetSessionPhase(kPhaseCheckered);
      GetOptions().OnCarFinished(slotId_);
    } else {
      GetOptions().OnLeaderLapCompleted(slotId_);
    }
    if (!IsCountingCaution()) CountDownPenalties();
    if (finishState == kFinished && pendingStops > 0) LoseLapForPenalty();
    // 8. Half the race run.
    if (laps >= (steward.GetRaceLength() + 1) / 2) steward.SetResultsEligible();
  }
  // 9. The next lap starts.
  timingState_ = kTiming;
  lapStart_ = crossingTime;
  if (laps >= 0 && laps < capacity_) lapStarts_[static_cast<size_t>(laps)] = crossingTime;
  if (session != kRace && owner_ != nullptr && owner_->GetVehicle().GetPitLaneFlag() != 0) {
    Show("Lap Time Will Not Count", "", 2);
    timingState_ = kLapWillNotCount;
  }
}

// ===== Penalties =====

void VehicleStatus::CountDownPenalties() {
  const bool inPitLane = owner_ != nullptr && owner_->GetVehicle().GetPitLaneFlag() != 0;
  for (int i = 0; i < pendingStops && i < kMaxPenalties; ++i) {
    Penalty& p = penalties_[i];
    if (p.lapsLeft > 1) {
      --p.lapsLeft;
    } else if (p.lapsLeft == 1 && inPitLane) {
      p.lapsLeft = 0;
    } else {
      if (IsPlayerOrAI()) Disqualify("Ignored Stop/Go Penalty");
      p.lapsLeft = 0;
    }
  }
}

void VehicleStatus::LoseLapForPenalty() {
  if (laps <= 0) return;
  --laps;
  if (lapsLed_ > 0 && place_ == 1) --lapsLed_;
  // The lap's time goes with it: the race time of a finished car is that of the laps it is
  // scored with (docs/results-file.md).
  const size_t lost = static_cast<size_t>(laps);
  if (totalRaceTime > 0.0f && laps < capacity_ && lapTimes_[lost] > 0.0f)
    totalRaceTime = std::max(0.0f, totalRaceTime - lapTimes_[lost]);
}

void VehicleStatus::ApplyPenalty(int kind, int value) {
  LogCall("VehicleStatus::ApplyPenalty", slotId_);
  if (kind < kStopAndGo || kind > kEndOfLine) return;
  Penalty& first = penalties_[0];
  if (pendingStops == 0) {
    first = {kind, kind == kEndOfLine ? 8 : 4, value};
    pendingStops = 1;
  } else if (kind == kStopAndGo) {
    if (first.kind == kStopAndGo) {
      first.value += kSecondStopAndGoAdd;
    } else {
      first = {kStopAndGo, 4, value};
    }
  } else if (kind == kPassThrough) {
    if (first.kind == kEndOfLine) first = {kPassThrough, 4, value};
  }
  // An end-of-line penalty over a pending one is dropped.
  if (finishState == kFinished) LoseLapForPenalty();
  if (owner_ != nullptr) {
    LogCall("PitStop::SetPenalty", slotId_);
    owner_->GetVehicle().GetPitStop().SetPenalty(true);
  }
}

void VehicleStatus::ClearPendingPenalties() {
  LogCall("VehicleStatus::ClearPendingPenalties", slotId_);
  for (Penalty& p : penalties_) p = Penalty();
  pendingStops = 0;
}

// ===== Retirement and disqualification =====

void VehicleStatus::ApplyRetirement(int reason) {
  LogCall("VehicleStatus::ApplyRetirement", slotId_);
  if (finishState != kRunning) return;
  finishState = kRetired;
  if (outReason == 0) outReason = reason;
  if (owner_ == nullptr) return;
  Vehicle& car = owner_->GetVehicle();
  car.GetGraphics().SetViewMode(VehicleGraphics::kViewNose, true);
  LogCall("Driver::Retire", slotId_);
  owner_->Retire();
  owner_->SetCollidable(false);
  owner_->SetInputControl(false);
  owner_->SetPhysicsActive(false);
  LogCall("PitStop::PlaceOnPitRoad", slotId_);
  car.GetPitStop().PlaceOnPitRoad();
  const TrackSpot garage = GetAIDatabase().GetGarageSpot(std::max(0, owner_->GetPitSpotIndex()));
  if (LengthSquared(car.GetPosition() - garage.position) >= kGarageDistance * kGarageDistance) {
    car.GetGraphics().SetLODMultiplier(kRetiredLODScale);
  }
  if (IsAuthoritative()) GetCautionLineup().RemoveCar(slotId_);
}

void VehicleStatus::ApplyUnretirement() {
  LogCall("VehicleStatus::ApplyUnretirement", slotId_);
  if (finishState != kRetired) return;
  finishState = kRunning;
  if (owner_ != nullptr) {
    owner_->GetVehicle().GetGraphics().SetViewMode(VehicleGraphics::kViewExterior, true);
    owner_->GetVehicle().GetGraphics().SetLODMultiplier(1.0f);
  }
}

void VehicleStatus::ApplyDisqualification() {
  LogCall("VehicleStatus::ApplyDisqualification", slotId_);
  finishState = kDisqualified;
  if (IsAuthoritative()) GetCautionLineup().RemoveCar(slotId_);
}

// ===== Start =====

void VehicleStatus::ApplyCountdown(float greenTime) {
  sector = 0;
  lapStart_ = greenTime;
  timingState_ = kTiming;
}

void VehicleStatus::ApplyGreen(float time, bool tookGreen) {
  // The player's car is given back for the race.
  if (owner_ != nullptr) owner_->GetVehicle().SetAutoControl(false, Vehicle::kAutoControlRaceControl);
  if (!tookGreen) {
    SetStatusWord(kWaitingForGreen);
    notYetCrossed_ = true;
    lapStart_ = time;
    // Lap 1 is timed from the green. A race started from the formation lap has had no
    // countdown to start the timing, and without it the car's first full lap would not count.
    timingState_ = kTiming;
  }
  if (capacity_ > 0) lapStarts_[0] = time;
}

// ===== Running order =====

void VehicleStatus::ApplyRunningOrder(int place, bool second, int carAhead, int carBehind) {
  LogCall("VehicleStatus::ApplyRunningOrder", slotId_);
  previousPlace_ = place_;
  SetPlace(place);
  if (second) secondPlace_ = place;
  carAhead_ = carAhead;
  carBehind_ = carBehind;
}

void VehicleStatus::TakeLeaderTimes(float best, float /*sector1*/, float /*sector2*/) {
  LogCall("VehicleStatus::TakeLeaderTimes", slotId_);
  if (best > 0.0f && (bestLap < 0.0f || best < bestLap)) bestLap = best;
}

void VehicleStatus::SetLapsBehindPace(int value) {
  LogCall("VehicleStatus::SetLapsBehindPace", slotId_);
  cautionCrossings_ = value;
}

// ===== Order under caution =====

void VehicleStatus::UpdateFollowInstruction() {
  Steward& steward = GetSteward();
  const CautionLineup& lineup = GetCautionLineup();
  const int ahead = lineup.GetCarAhead(slotId_);
  // -1 stands for the pace car, -2 for nothing to follow.
  const int follow = ahead >= 0 ? ahead : (GetPaceCar().IsDeployed() ? -1 : -2);
  if (follow == lastInstruction_) return;
  lastInstruction_ = follow;
  const VehicleSlot* leader = GetDynMan().GetSlotById(steward.GetVehicleAtPlace(0));
  const int lapsLeft = steward.GetRaceLength() - (leader != nullptr ? leader->GetStatus().laps : 0);
  if (follow == -2 || lapsLeft < 1 || !IsLocalPlayer()) return;
  // The forms stay literal: a translated text never becomes a format.
  char prefix[Dictionary::kSharedSize], number[16] = {};
  Translate(GetGame().GetSessionPhase() <= kPhaseFormation ? "Pace Lap:" : "Under Caution:", prefix, sizeof prefix);
  const bool inside = lineup.Contains(slotId_) && !lineup.IsInOutsideLine(slotId_);
  char text[3 * Dictionary::kSharedSize];
  if (follow >= 0) {
    if (const VehicleSlot* car = GetDynMan().GetSlotById(follow)) {
      car->GetNumberText(number, sizeof number);
      // A car without a number of its own definition shows its slot's number.
      if (number[0] == '\0' && car->GetCarNumber() >= 0) SafeSnprintf(number, sizeof number - 1, "%d", car->GetCarNumber());
    }
    if (inside) {
      SafeSnprintf(text, sizeof text - 1, "%s Stay Behind Car #%s On Inside Line", prefix, number);
    } else {
      SafeSnprintf(text, sizeof text - 1, "%s Stay Behind Car #%s", prefix, number);
    }
  } else if (inside) {
    SafeSnprintf(text, sizeof text - 1, "%s Stay Behind the Pace Car On Inside Line", prefix);
  } else {
    SafeSnprintf(text, sizeof text - 1, "%s Stay Behind the Pace Car", prefix);
  }
  if (lapsLeft >= 2 && GetGame().GetSessionPhase() != kPhaseCheckered) {
    GetMessageLog().AddMessage(text, 2);
    GetCommentary().OnFollowInstruction(slotId_, follow);
  }
}
