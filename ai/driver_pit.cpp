// The AI's pit strategy and pit decisions: the plan of stops made at each session restart,
// the periodic and per-lap checks that ask for a stop under green, the caution check race
// control runs, the crew's work chosen at the stall, what happens after the stop, and the
// disabled car (docs/ai-driver.md).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ai/ai_db.h"
#include "ai/driver.h"
#include "dynamics/tire_manager.h"
#include "engine/util/record_tree.h"
#include "player/plrfile.h"
#include "presentation/weather.h"
#include "race/pit_menu.h"
#include "race/pit_stop.h"
#include "race/pitman.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/random.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

int Driver::pitRequestCount = 0;
int Driver::carsLeaving = 0;

namespace {

constexpr int kQualifying = race::kQualifying;
constexpr int kRace = race::kRace;
constexpr int kDrivingSchool = race::kDrivingSchool;
constexpr int kCheckered = race::kPhaseCheckered;
constexpr int kCautionDetected = 1;
constexpr int kPitsClosed = 2;
constexpr int kCautionRed = 8;
constexpr int kPitsOpenLeadLap = 3;
constexpr int kPitsOpenAll = 4;
constexpr float kNoPlanFuel = 9999.9f;
constexpr float kNoStartingFuel = 9999.0f;
constexpr float kFuelMultShare = 1.2f;
constexpr int kLastLapsCut = 5;
constexpr float kWetTrack = 0.25f;
constexpr float kWornWheel = 0.75f;
constexpr float kWornMean = 0.85f;
constexpr float kCautionWornMean = 0.815f;
constexpr float kFreshSide = 0.94f;
constexpr float kFuelReserve = 0.2f;
constexpr float kGarageHold = 180.0f;
constexpr float kDisabledHold = 120.0f;
constexpr float kProgressCheckDelay = 4.0f;
constexpr float kStoppedSpeed = 1.0f;
constexpr float kPitCheckPeriod = 10.0f;
constexpr float kEmptyTank = 0.001f;
constexpr float kExtraLaps = 1.5f;
constexpr int kLeastFuelLaps = 3;
// Laps and windows read from the database are kept within this.
constexpr int kMostLap = 100000;

// "SeasonRaces" -> the profile's current track.
const RecordNode* SeasonRace() {
  const RecordNode* races = GetGameDatabase().Find("SeasonRaces");
  const char* track = GetPlayerFile().GetCurrentTrackName();
  return races != nullptr && track != nullptr ? races->FindChild(track) : nullptr;
}

float MeanWear(const Driver::PitInputs& in) { return (in.wear[0] + in.wear[1] + in.wear[2] + in.wear[3]) * 0.25f; }

int WantedCompound(const Driver::PitInputs& in, int dry) { return in.wetness >= kWetTrack ? Driver::kWetCompoundCode : dry; }

bool AnyDamage(const Driver::PitInputs& in) { return in.damage[0] != 0.0f || in.damage[1] != 0.0f || in.damage[2] != 0.0f; }

// Damage a stop mends (the crew's repair). A car whose damage came with a stuck gearbox keeps
// the gearbox whatever the crew does: stopping for it again and again only lost it laps.
bool MendableDamage(const Driver::PitInputs& in) { return in.damageState == 1 && !in.gearboxStuck; }

// The compound code of a brand's compound (its name's code), 0 for none.
int CompoundCode(const TireBrand* brand, int index) {
  const TireCompound* c = brand != nullptr && index >= 0 && index < brand->GetCompoundCount()
                              ? &brand->compounds[static_cast<size_t>(index)]
                              : nullptr;
  return c != nullptr ? PitMenu::GetCompoundCode(c->name.c_str()) : 0;
}

// The last compound of the brand with the code, 0 when none has it.
int CompoundIndexFor(const TireBrand* brand, int code) {
  int found = 0;
  const int count = brand != nullptr ? brand->GetCompoundCount() : 0;
  for (int i = 0; i < count; ++i)
    if (CompoundCode(brand, i) == code) found = i;
  return found;
}

// The stop laps of a strategy text as "%d,%d,..." reads them: up to `count` numbers apart
// by commas, stopping at the first that does not read; each kept within 0..kMostLap.
void ReadStopLaps(const char* text, int count, int* laps) {
  const char* p = text;
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (end == p) return;
    laps[i] = static_cast<int>(std::clamp(value, 0L, static_cast<long>(kMostLap)));
    p = end;
    if (i + 1 < count) {
      if (*p != ',') return;
      ++p;
    }
  }
}

// A record's whole number within -kMostLap..kMostLap (0 when it does not read).
int ReadWhole(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp(value, -static_cast<long>(kMostLap), static_cast<long>(kMostLap)));
}

}  // namespace

// ===== Readings =====

Driver::PitInputs Driver::ReadPitInputs() const {
  if (pitInputs_ != nullptr) return *pitInputs_;
  PitInputs in;
  Game& game = GetGame();
  const Steward& steward = GetSteward();
  const PlayerFile& profile = GetPlayerFile();
  in.session = game.GetSession();
  in.sessionPhase = game.GetSessionPhase();
  in.cautionPhase = steward.GetCautionPhase();
  in.raceLength = steward.GetRaceLength() > 0 ? steward.GetRaceLength() : race::RaceLaps();
  in.laps = status_.laps;
  in.flagged = status_.finishState == VehicleStatus::kFinished;
  in.leaderLaps = status_.laps;
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    if (const VehicleSlot* s = dyn.GetListEntry(i)) in.leaderLaps = std::max(in.leaderLaps, s->GetStatus().laps);
  }
  if (status_.finishState == VehicleStatus::kDisqualified) {
    in.penaltyState = 2;
  } else if (status_.pendingStops > 0 && status_.GetPenalty(0).kind != VehicleStatus::kEndOfLine) {
    in.penaltyState = 1;
  }
  const Vehicle& car = vehicle_;
  for (int part = Vehicle::kWheels; part < Vehicle::kPartNumbers; ++part)
    if (car.IsPartOff(part)) ++in.failedParts;
  in.wheelsAttached = 0;
  for (int w = 0; w < Vehicle::kWheels; ++w)
    if (!car.IsPartOff(w)) ++in.wheelsAttached;
  in.fuel = car.GetFuel();
  in.tankCapacity = car.GetTankCapacity();
  // A car without a fuel-use estimate lasts as long as its plan says a unit of fuel does.
  in.lapsPerFuel = car.GetLapsPerFuelUnit() > 0.0f ? car.GetLapsPerFuelUnit() : 1.0f / std::max(pit.fuelPerLap, 1e-3f);
  Vehicle& mutableCar = const_cast<Vehicle&>(car);
  for (int w = 0; w < Vehicle::kWheels; ++w) in.wear[w] = mutableCar.GetWheelRecord(w).wear;
  in.damageState = car.GetDamageState();
  in.gearboxStuck = car.IsGearboxStuck() != 0;
  const TireBrand* brand = car.GetTireBrand();
  const int fitted = mutableCar.GetWheelRecord(0).compound;
  in.compoundCode = brand != nullptr ? CompoundCode(brand, fitted) : pit.dryCompound;
  const TireCompound* compound =
      brand != nullptr && fitted >= 0 && fitted < brand->GetCompoundCount() ? &brand->compounds[static_cast<size_t>(fitted)] : nullptr;
  in.wetCompound = compound != nullptr ? compound->wetWeather != 0 : in.compoundCode == kWetCompoundCode;
  in.wetSetup = in.wetCompound;
  in.wetness = GetWeather().GetOnPathWetness();
  // A compound item offers the brand's first compounds (only one of them on an oval).
  const int wanted = WantedCompound(in, pit.dryCompound);
  const int offered = std::min(mutableCar.GetPitStop().GetMenu()[PitMenu::kCompound].choices,
                               brand != nullptr ? brand->GetCompoundCount() : 0);
  in.wantedOffered = brand == nullptr;
  for (int i = 0; i < offered && !in.wantedOffered; ++i) in.wantedOffered = CompoundCode(brand, i) == wanted;
  in.fuelMult = profile.game.fuelConsumptionMultiplier[0].Get();
  in.tireMult = profile.game.tireWearMultiplier[0].Get();
  in.speed = track.speed;
  in.now = track.lastUpdateTime;
  return in;
}

// ===== The plan =====

void Driver::BuildPitPlan(const PitPlanInputs& in, Random& random, PitPlan& p) {
  const int length = std::clamp(in.raceLength, 0, kMostLap);
  p.pitWindow = -1;
  p.lastStopLap = 0;
  p.stopCount = 0;
  p.nextStop = 0;
  for (PlanEntry& e : p.entries) e = PlanEntry{length, kNoPlanFuel, 1, 0};
  const float base = in.baseFuelPerLap * static_cast<float>(in.trackFuelUse);
  if (in.session == kDrivingSchool) {
    p.entries[0].lap = 999;
    p.fuelPerLap = base;
    p.startingFuel = std::max(1.0f, 5.0f * p.fuelPerLap);
    return;
  }
  // 1: the pit window, -1, +0 or +1 around the season's, kept only at the standard rates.
  if (in.hasWindow) p.pitWindow = in.window - 1 + static_cast<int>(random.Below(3));
  if (in.fuelMult != 1 || in.tireMult != 1) p.pitWindow = -1;
  // 3: the fuel per lap.
  p.fuelPerLap = std::max(1.0f, base);
  if (p.fuelPerLap < static_cast<float>(in.fuelMult) * kFuelMultShare)
    p.fuelPerLap = std::max(1.0f, static_cast<float>(in.fuelMult) * kFuelMultShare);
  p.startingFuel = kNoStartingFuel;
  PlanEntry* e = p.entries;
  // 4: by session.
  switch (in.session) {
    case kRace: {
      if (in.hasStrategy && in.strategy != nullptr && in.strategy[0] != '\0') {
        const char c = in.strategy[0];
        p.stopCount = c >= '1' && c <= '3' ? c - '0' : 4;
        int laps[4] = {length, length, length, length};
        // The laps start at the fourth character; a shorter text has none.
        if (std::strlen(in.strategy) >= 4) ReadStopLaps(in.strategy + 3, p.stopCount, laps);
        for (int i = 0; i < p.stopCount; ++i) {
          // A fuel multiplier of 0 plans no fuel stop (below).
          e[i].lap = in.fuelMult != 0 ? laps[i] / in.fuelMult : length;
        }
        for (int i = 0; i < p.stopCount; ++i) {
          if (e[i].lap > length - kLastLapsCut) {
            for (int k = i; k < kPlanEntries; ++k) e[k].lap = length;
            p.stopCount = i;
            break;
          }
        }
        for (int i = 0; i < p.stopCount; ++i) e[i].fuel = static_cast<float>(e[i + 1].lap - e[i].lap) * p.fuelPerLap;
      }
      if (in.fuelMult == 0) {
        p.stopCount = 0;
        e[0].lap = length;
      }
      e[p.stopCount].flags = kEndOfRun;
      break;
    }
    case kQualifying:
      e[0].lap = 3;
      e[0].flags = kEndOfRun;
      e[0].fuel = 5.0f * p.fuelPerLap;
      break;
    case 3:
    case 4: {
      p.stopCount = random.Below(25) == 0 ? 3 : 4;
      for (int i = 0; i < p.stopCount; ++i) {
        e[i].lap = 11 + 12 * i;
        e[i].flags = kEndOfRun;
      }
      for (int i = 0; i < p.stopCount; ++i) e[i].fuel = static_cast<float>(e[i + 1].lap - e[i].lap + 2) * p.fuelPerLap;
      break;
    }
    default: {  // testing, practice 1 and 2, warm-up
      p.stopCount = random.Below(2) == 1 ? 4 : 3;
      int lap = 0;
      for (int i = 0; i < p.stopCount; ++i) {
        lap += 3 + static_cast<int>(random.Below(5));
        e[i].lap = lap;
        e[i].flags = kEndOfRun;
      }
      for (int i = 0; i < p.stopCount; ++i) e[i].fuel = static_cast<float>(e[i + 1].lap - e[i].lap + 2) * p.fuelPerLap;
      break;
    }
  }
  // 5: the first stop after lap 1 at the earliest; the starting fuel.
  e[0].lap = std::max(e[0].lap, 1);
  p.startingFuel = static_cast<float>(e[0].lap + 2) * p.fuelPerLap;
  if (in.fuelMult == 0) p.startingFuel = 1.0f;
  if (in.tankCapacity > 0.0f) p.startingFuel = std::min(p.startingFuel, in.tankCapacity);
}

void Driver::PlanPitStrategy() {
  NoteStep("Driver::PlanPitStrategy");
  ++pit.strategyPlans;
  pit.checkAlarm = FLT_MAX;
  pit.retireAtStop = pit.wetTireRequest = false;
  pit.garageHoldTime = 0.0f;
  pit.stopsMade = 0;
  pit.runStartLap = -1;
  pit.entryAnswer = 0;
  pit.pitEntryFlag = pit.pitLaneFlag = false;
  pit.pitRequestTime = -1.0f;
  // A request left from the last session (the finished cars asked to come in) ends with it.
  PitStop& stop = vehicle_.GetPitStop();
  if (stop.GetState() == PitStop::kRequested) stop.Clear();
  if (aiMode_ == kModePitRequested || aiMode_ == kModeCautionPitIn) aiMode_ = kModeIdle;
  const PitInputs now = ReadPitInputs();
  PitPlanInputs in;
  in.session = now.session;
  in.raceLength = now.raceLength;
  in.fuelMult = now.fuelMult;
  in.tireMult = now.tireMult;
  in.tankCapacity = now.tankCapacity;
  in.baseFuelPerLap = vehicle_.GetLapsPerFuelUnit() > 0.0f ? 1.0f / vehicle_.GetLapsPerFuelUnit() : 1.0f;
  in.trackFuelUse = std::max(GetAIDatabase().GetFuelUse(), 1);
  if (in.session != kDrivingSchool && (vehicle_.GetControlMode() != kModeSimplified || IsPaceCar())) return;
  const RecordNode* race = SeasonRace();
  if (const RecordNode* window = race != nullptr ? race->FindChild("PitWindow") : nullptr; window != nullptr && window->HasValue()) {
    in.hasWindow = true;
    in.window = ReadWhole(window->GetValue());
  }
  const RecordNode* strategies = race != nullptr ? race->FindChild("PitStopStrategies") : nullptr;
  const char* name = driverOwner_ != nullptr ? driverOwner_->GetDriverName() : nullptr;
  const RecordNode* own = strategies != nullptr && name != nullptr && name[0] != '\0' ? strategies->FindChild(name) : nullptr;
  if (own != nullptr && own->HasValue()) {
    in.hasStrategy = true;
    in.strategy = own->GetValue();
  }
  BuildPitPlan(in, GetSimulationRandom(), pit);
  if (in.session == kDrivingSchool) {
    vehicle_.SetFuel(pit.startingFuel);
    return;
  }
  vehicle_.SetFuel(in.session == kRace && in.tankCapacity > 0.0f ? in.tankCapacity : pit.startingFuel);
  pit.dryCompound = kDryCompoundCode;
  const int compound = ChooseTireCompound();
  for (int w = 0; w < Vehicle::kWheels; ++w) {
    if (vehicle_.GetWheelRecord(w).compound != compound) vehicle_.SetTire(w, compound);
  }
}

int Driver::ChooseTireCompound() const {
  const PitInputs in = ReadPitInputs();
  return CompoundIndexFor(vehicle_.GetTireBrand(), WantedCompound(in, pit.dryCompound));
}

int Driver::FuelLapsLeft(const PitInputs& in) {
  if (in.fuelMult == 0) return 100;
  return static_cast<int>(in.fuel * in.lapsPerFuel - kFuelReserve);
}

int Driver::TyreLapsLeft(const PitInputs& in, int lastStopLap) {
  // The stint's wear rate counts the tyres as new at the last stop (a side left on the car
  // had worn before): the rate can only come out higher than the tyres' own and the laps
  // fewer, so a doubtful case still stops.
  const float worst = std::min({in.wear[0], in.wear[1], in.wear[2], in.wear[3]});
  const float perLap = (1.0f - worst) / static_cast<float>(std::max(1, in.laps - lastStopLap));
  if (!(perLap > 0.0f)) return kMostLap;
  return static_cast<int>(std::min((worst - Vehicle::kTyreWearFloor) / perLap, static_cast<float>(kMostLap)));
}

int Driver::GetFuelLapsLeft() const { return FuelLapsLeft(ReadPitInputs()); }

int Driver::GetLastPlannedPitLap() const { return pit.entries[std::clamp(pit.stopCount - 1, 0, kPlanEntries - 1)].lap; }

float Driver::GetPathDistanceTo(const Waypoint* w) const {
  if (w == nullptr) return 0.0f;
  if (pitSpotWaypoint_ == nullptr) return -1.0f;
  return w->pathDistance - pitSpotWaypoint_->pathDistance;
}

// ===== Requests =====

void Driver::RequestPitStop(bool force) {
  if (aiMode_ == kModePitRequested || aiMode_ == kModeOnPitRoad) return;
  if (track.currentBranch == 1 && !IsPaceCar()) return;
  if (GetSteward().GetCautionPhase() == kPitsClosed) return;
  if (IsPlayerCar() && !force) return;
  vehicle_.GetPitStop().Request();
  pit.pitRequestTime = -1.0f;
  ++pitRequestCount;
  if (aiMode_ == kModeCautionPitIn || aiMode_ == kModeCautionOutside || aiMode_ == kModeCautionInside) {
    aiMode_ = kModeCautionPitIn;
  } else if (aiMode_ != kModeCrewService) {
    aiMode_ = kModePitRequested;
  }
  pit.targetTaken = false;
}

void Driver::CancelPitStop() {
  if (lines.routeBranch == 0) return;
  if (pitSpotWaypoint_ != nullptr && pitSpotWaypoint_->branchId == 1) return;
  // A car already on pit road keeps its way to the stall.
  if (track.currentBranch != 0 || vehicle_.GetPitStop().IsOnPitRoad()) return;
  lines.routeBranch = 0;
  vehicle_.GetPitStop().Cancel();
  pit.pitEntryFlag = pit.pitLaneFlag = false;
  pit.entryAnswer = 0;
  if (GetSteward().GetCautionPhase() == 0) {
    if (aiMode_ == kModePitRequested || aiMode_ == kModeCautionPitIn || aiMode_ == kModeCautionOutside ||
        aiMode_ == kModeCautionInside)
      aiMode_ = kModeRacing;
  } else {
    EnterCautionMode();
  }
}

void Driver::PitForWetTiresIfNeeded() {
  NoteStep("Driver::PitForWetTiresIfNeeded");
  const PitInputs in = ReadPitInputs();
  if (in.wetCompound) return;
  // The call comes with the yellow the weather throws for it. While that caution keeps the
  // pits closed (caution detected, pits closed, red flag) a car sent in at once would enter
  // closed pits and be penalised for it; the call waits for the pits to open (the caution
  // check takes it up).
  const bool pitsClosed = in.cautionPhase == kCautionDetected || in.cautionPhase == kPitsClosed ||
                          in.cautionPhase == kCautionRed;
  if (!pitsClosed) RequestPitStop(false);
  pit.wetTireRequest = true;
  ++pit.wetTireRequests;
}

void Driver::ClearPitState() {
  vehicle_.GetPitStop().Cancel();
  lines.routeBranch = 0;
  pit.targetTaken = false;
  pit.serviceBegun = false;
  pit.pitEntryFlag = pit.pitLaneFlag = false;
}

void Driver::CheckPitThisLap() { pit.checkAlarm = track.lastUpdateTime; }

// ===== Checks =====

void Driver::UpdatePitChecks() {
  NoteStep("Driver::UpdatePitChecks");
  const float now = track.lastUpdateTime;
  if (now >= pit.checkAlarm) {
    pit.checkAlarm = FLT_MAX;
    // A car whose session is over for it comes in: every car at the checkered flag, and
    // outside the race a car that has run the session's laps (its laps stop counting
    // there, so a planned stop beyond them would never come and the car would lap on
    // until it ran dry).
    const bool runOver = GetGame().GetSession() != kRace && status_.finishState == VehicleStatus::kFinished;
    if (GetGame().GetSessionPhase() == kCheckered || runOver) RequestPitStop(false);
    else CheckPitUnderGreen();
  }
  // A request a race event asked for, after its delay.
  if (pit.pitRequestTime >= 0.0f && now >= pit.pitRequestTime) RequestPitStop(false);
  lines.wanderFactor = std::min(1.0f, lines.wanderFactor + kStepTime);
  pit.pitCheckClock += kStepTime;
  if (pit.pitCheckClock < kPitCheckPeriod) return;
  pit.pitCheckClock -= kPitCheckPeriod;
  const PitInputs in = ReadPitInputs();
  if (in.penaltyState == 2 && in.speed < kStoppedSpeed) aiMode_ = kModeRetired;
  HandleDisabledCar();
  if (in.session == kRace) UpdateRaceMood();
}

int Driver::CheckPitUnderGreen() {
  if (vehicle_.GetControlMode() != kModeSimplified || IsPlayerCar() || IsPaceCar() || scriptedControl_) return 0;
  const PitInputs in = ReadPitInputs();
  if (in.cautionPhase != 0 || lines.routeBranch != 0) return 0;
  const int fuelLaps = FuelLapsLeft(in);
  const int lapsLeft = in.raceLength - in.laps;
  const int sinceStop = in.laps - pit.lastStopLap;
  const int w = pit.pitWindow;
  int reason = 0;
  if (pit.nextStop < kPlanEntries && in.laps >= pit.entries[pit.nextStop].lap) {
    reason = 1;
  } else if (in.penaltyState == 1 || in.penaltyState == 3 || in.failedParts > 0) {
    reason = 2;
  } else if (in.compoundCode != WantedCompound(in, pit.dryCompound) && in.wantedOffered) {
    // A compound the pit menu cannot fit is no reason to stop: on an oval, whose menu offers
    // one compound, a wet track called every car in lap after lap for wets it never got.
    reason = 3;
  } else if ((std::min({in.wear[0], in.wear[1], in.wear[2], in.wear[3]}) < kWornWheel || MeanWear(in) < kWornMean) &&
             TyreLapsLeft(in, pit.lastStopLap) < lapsLeft) {
    // Worn tyres as the fuel: a stop only when they would not last the laps left. Worn down to
    // the floor they still run (slower); new ones on the last laps cost more than they give.
    reason = 4;
  } else if (w < 0 && MendableDamage(in) && GetSimulationRandom().Below(2) == 1) {
    reason = 5;
  } else if (w >= 0 && ((MendableDamage(in) && sinceStop < w - 5) || (fuelLaps < lapsLeft && sinceStop >= w - 1))) {
    reason = 6;
  } else if (fuelLaps < kLeastFuelLaps && fuelLaps < lapsLeft) {
    reason = 7;
  }
  if (reason != 0) RequestPitStop(false);
  return reason;
}

bool Driver::CheckPitUnderCaution() {
  if (vehicle_.GetControlMode() != kModeSimplified || IsPlayerCar() || IsPaceCar() || scriptedControl_) return false;
  if (lines.routeBranch != 0) return false;
  const PitInputs in = ReadPitInputs();
  const int fuelLaps = FuelLapsLeft(in);
  const int lapsLeft = in.raceLength - in.laps;
  bool ask = in.penaltyState == 1 || in.penaltyState == 3 || MendableDamage(in) || in.failedParts > 0;
  const bool open = (in.cautionPhase == kPitsOpenLeadLap && in.laps == in.leaderLaps) || in.cautionPhase == 4 ||
                    in.cautionPhase == 5;
  if (open) {
    if (pit.pitWindow < 0) ask = ask || MeanWear(in) < kCautionWornMean;
    else ask = ask || in.laps - pit.lastStopLap >= pit.pitWindow / 2 - 1;
    // The weather's call for wet tyres comes with the yellow it throws, whose closed pits
    // withdraw the request it made; the request is kept and taken up here once the pits open.
    ask = ask || (pit.wetTireRequest && !in.wetCompound);
  }
  if (in.session == kRace && fuelLaps < 4 && fuelLaps < lapsLeft) ask = true;
  if (fuelLaps < lapsLeft && static_cast<float>(lapsLeft) < in.tankCapacity * in.lapsPerFuel - kFuelReserve) ask = true;
  if (!ask) return false;
  RequestPitStop(false);
  return vehicle_.GetPitStop().GetState() == PitStop::kRequested;
}

bool Driver::WithdrawStopWhilePitsClosed() {
  const int phase = GetSteward().GetCautionPhase();
  if (IsPaceCar() || track.currentBranch != 0) return false;
  // Pit road is shut to every car while the caution is detected, while the pits are closed,
  // while the restart is prepared or withheld and under red. In phase 3 the caution check has
  // already sorted the cars: it asks only lead-lap cars in for wear, their window or wet
  // tyres, any car that must stop (a penalty, damage, its fuel).
  if (phase == 0 || phase == kPitsOpenLeadLap || phase == kPitsOpenAll || phase == kPitsOpenAll + 1) return false;
  // The request kept from the open phases would take the car down pit road while the restart
  // is prepared, when it belongs in the line-up. Its own checks ask again: under the caution
  // when the pits next open, under green at its next lap's check.
  lines.routeBranch = 0;
  vehicle_.GetPitStop().Cancel();
  pit.pitEntryFlag = pit.pitLaneFlag = false;
  pit.entryAnswer = 0;
  EnterCautionMode();
  return true;
}

bool Driver::IsFinalStop() const {
  const PitInputs in = ReadPitInputs();
  if (in.session != kRace) return pit.nextStop < kPlanEntries && (pit.entries[pit.nextStop].flags & kEndOfRun) != 0;
  // After the leader's flag a car's race is over once it took its own: one that stops before
  // it (its stall short of the line, or a stop asked for on its last lap) is served, leaves
  // and is classified with its laps at the line. Retired at the stop, it lost a place it had
  // earned, for an accident it never had.
  const bool raceOver = in.laps >= in.raceLength || (in.sessionPhase == kCheckered && in.flagged);
  return in.penaltyState == 3 || raceOver || in.engineFailure || AnyDamage(in);
}

// ===== The stop =====

void Driver::ChoosePitService() {
  if (IsPlayerCar()) return;
  const PitInputs in = ReadPitInputs();
  const bool race = in.session == kRace;
  PitStop& stop = vehicle_.GetPitStop();
  // 1: the laps to fuel for.
  pit.retireAtStop = false;
  const int index = std::clamp(pit.nextStop, 0, kPlanEntries - 1);
  float lapsFor;
  if (pit.stopCount < pit.nextStop + 1) {
    if (race) {
      lapsFor = static_cast<float>(in.raceLength - in.laps) + kExtraLaps;
      if (in.sessionPhase != kCheckered) pit.retireAtStop = true;
    } else {
      lapsFor = static_cast<float>(pit.entries[index].lap - in.laps);
    }
  } else {
    lapsFor = static_cast<float>(pit.entries[std::min(index + 1, kPlanEntries - 1)].lap - in.laps) + kExtraLaps;
  }
  // 2: a broken car's stop is its last.
  if (race && (in.engineFailure || AnyDamage(in))) {
    vehicle_.StopEngine();
    pit.retireAtStop = false;
    pit.entries[index].lap = in.laps;
    pit.entries[index].flags = kEndOfRun;
  }
  // 3: the garage afterwards; in the race the car retires there.
  if (IsFinalStop() || !race) {
    pit.garageHoldTime = in.now + kGarageHold;
    if (race) {
      aiMode_ = kModeRetired;
      if (driverOwner_ != nullptr) {
        driverOwner_->SetCollidable(false);
        driverOwner_->SetInputControl(false);
        driverOwner_->SetPhysicsActive(false);
      }
      LogCall("VehicleStatus::NoteStopped", driverOwner_ != nullptr ? driverOwner_->GetSlotId() : -1);
      if (status_.finishState == VehicleStatus::kRunning) status_.PostRetirement(true, in.engineFailure ? 1 : 6, false);
    }
  }
  // The crew repairs the damage a stop can mend: without the repair the damaged car came
  // out as it went in and asked for the next stop at once.
  stop.SetRepair(MendableDamage(in));
  // 4: the fuel.
  stop.SetFuelChoice(std::max(static_cast<float>(kLeastFuelLaps), lapsFor) * pit.fuelPerLap);
  // 5: the compound.
  const int wanted = in.wetness >= kWetTrack || pit.wetTireRequest ? kWetCompoundCode : pit.dryCompound;
  pit.wetTireRequest = false;
  if ((wanted == kWetCompoundCode && !in.wetSetup) || (wanted == kDryCompoundCode && in.wetSetup)) {
    PitMenuItem& item = stop.GetMenu()[PitMenu::kCompound];
    const int i = CompoundIndexFor(vehicle_.GetTireBrand(), wanted);
    if (i < item.choices) item.SetChoice(i);
  }
  // 6: the tyres by the worn sides.
  int tyres = PitMenu::kBothTires;
  if (in.compoundCode == wanted) {
    const bool left = std::min(in.wear[0], in.wear[2]) < kFreshSide;
    const bool right = std::min(in.wear[1], in.wear[3]) < kFreshSide;
    tyres = left && right ? PitMenu::kBothTires : left ? PitMenu::kLeftTires : right ? PitMenu::kRightTires : PitMenu::kNoTires;
  }
  stop.SetTyreChoice(tyres);
}

void Driver::CompletePitStop() {
  const PitInputs in = ReadPitInputs();
  const int slotId = driverOwner_ != nullptr ? driverOwner_->GetSlotId() : -1;
  LogCall("VehicleStatus::RecordPitStop", slotId);
  ++pit.stopsMade;
  pit.lastStopLap = in.laps;
  if (IsFinalStop() && !pit.retireAtStop) vehicle_.StopEngine();
  if (!pit.retireAtStop) pit.nextStop = std::min(pit.nextStop + 1, kPlanEntries - 1);
  if (in.session == kRace) pit.garageHoldTime = 0.0f;
  recovery.progressCheckTime = in.now + kProgressCheckDelay;
  const auto clearFlags = [this] {
    if (driverOwner_ == nullptr) return;
    driverOwner_->SetCollidable(false);
    driverOwner_->SetInputControl(false);
    driverOwner_->SetPhysicsActive(false);
  };
  if (in.session == kRace || in.session == kDrivingSchool) return;
  if (in.session != kQualifying) {
    aiMode_ = kModeIdle;
    clearFlags();
    return;
  }
  aiMode_ = kModeRetired;
  clearFlags();
  // The next waiting computer car goes out, searched from a random car.
  DynMan& dyn = GetDynMan();
  const int count = dyn.GetVehicleCount();
  if (count <= 0) return;
  const int start = static_cast<int>(GetSimulationRandom().Below(static_cast<uint32_t>(count)));
  for (int k = 0; k < count; ++k) {
    VehicleSlot* s = dyn.GetListEntry((start + k) % count);
    if (s == nullptr || s == driverOwner_) continue;
    if (s->GetAIMode() == kModeIdle && s->GetVehicle().GetControlMode() == kModeSimplified && !s->IsDrivenByPlayer()) {
      s->LeavePitStall();
      return;
    }
  }
}

void Driver::HandleDisabledCar() {
  const PitInputs in = ReadPitInputs();
  const bool disabled = in.damageState == 2 || in.fuel <= kEmptyTank || in.wheelsAttached < Vehicle::kWheels;
  if (disabled && aiMode_ != kModeRetired) aiMode_ = kModeDisabled;
  if (aiMode_ != kModeDisabled) {
    if (in.damageState == 1 && in.engineFailure && in.raceLength - in.laps > 2) RequestPitStop(false);
    return;
  }
  pit.garageHoldTime = in.now + kDisabledHold;
  // Toward the nearer edge of the track.
  if (const Waypoint* w = track.lookAhead[0]) {
    const float lateral = track.lateral;
    lines.fixedLateral = w->leftRoom > w->rightRoom + lateral ? w->rightRoom : -w->leftRoom;
    if (lines.fixedLateral == 0.0f) lines.fixedLateral = -0.01f;
  }
  if (in.session == kRace) {
    vehicle_.StopEngine();
    return;
  }
  if (in.speed >= kStoppedSpeed) return;
  // Outside the race the car is served where it stands and put back in its pit.
  ChoosePitService();
  const float litres = static_cast<float>(PitMenu::GetFuelLitres(vehicle_.GetPitStop().GetMenu()[PitMenu::kFuel].current));
  vehicle_.SetFuel(std::clamp(litres, 1.0f, std::max(1.0f, in.tankCapacity)));
  CompletePitStop();
  ParkInGarage();
  aiMode_ = kModeRetired;
  lines.fixedLateral = 0.0f;
  control.throttle = control.brake = control.steer = 0.0f;
  vehicle_.SetControls(0.0f, 0.0f, 0.0f);
  pit.garageHoldTime = in.now + kGarageHold;
}

void Driver::ResumeRacing() {
  pit.targetTaken = false;
  if (aiMode_ == kModeIdle) aiMode_ = kModeRacing;
}

void Driver::Retire() {
  vehicle_.StopEngine();
  aiMode_ = kModeRetired;
}

void Driver::ReportPitEntryFigures() const {
  if (driverOwner_ == nullptr) return;
  PitEntryFigures f;
  const int next = std::clamp(pit.nextStop, 0, kPlanEntries - 1);
  // A car that has not left its stall yet this session has no run to finish first.
  f.runCount = pit.runStartLap < 0 ? 1 : status_.laps - pit.runStartLap;
  f.runLimit = 0;
  f.laps = static_cast<float>(status_.laps);
  f.plannedRun = static_cast<float>(pit.entries[next].lap - pit.lastStopLap);
  f.rating = speedRating * 10.0f;
  f.runEndLap = static_cast<float>(pit.entries[next].lap);
  const float reference = GetAIDatabase().GetPathTotal();
  f.lapTime = status_.bestLap > 0.0f ? status_.bestLap : reference > 0.0f ? reference : f.lapTime;
  // The laps left at the plan's fuel per lap (the figure the car was fuelled by).
  f.fuelLaps = static_cast<int>(vehicle_.GetFuel() / std::max(pit.fuelPerLap, 1e-3f));
  GetPitMan().SetEntryFigures(driverOwner_->GetSlotId(), f);
}
