// The session simulator: the lap model, lap draws, failures, and the qualifying session
// and race run in time steps into the cars' race status.
#include "race/session_simulator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/util/record_tree.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kRaceSlots = DynMan::kListSize;
constexpr int kChampionshipMode = 4;
constexpr int kCareerMode = 8;
constexpr float kMinBestLap = 1.0f;
constexpr float kNoBestLap = 99999.9f;
constexpr float kBestLapLimit = 9000.0f;
constexpr float kSlopeWindow = 1.15f;
constexpr float kLeastRatingGap = 0.01f;
constexpr float kReferenceFloor = 0.97f;
constexpr float kQualifyingLengthening = 0.15f;
constexpr float kStrengthScale = 120.0f;
// No drawn lap is shorter than this (s): a lap model from bad data must still move the
// simulated race on.
constexpr float kShortestLap = 1.0f;
// The scripted failure kinds' reasons: "Engine", "Brakes", "Gearbox", "Suspension",
// "Stall", "Stall - DNS".
constexpr int kScriptedReasons[Driver::kUnknownKind] = {1, 5, 2, 4, 7, 7};

bool InUse(const VehicleSlot& slot) { return slot.GetVehicle().GetControlMode() != kModeUnused; }

// The field's cars in slot order.
std::vector<VehicleSlot*> CarsInUse() {
  DynMan& dyn = GetDynMan();
  std::vector<VehicleSlot*> cars;
  for (int i = 0; i < kRaceSlots; ++i) {
    VehicleSlot* car = dyn.GetSlotById(i);
    if (InUse(*car)) cars.push_back(car);
  }
  return cars;
}

// A number of the record's key, or -1 when it is missing or not a positive finite number.
float ReadTime(const RecordNode* record, const char* key) {
  const RecordNode* node = record != nullptr ? record->FindChild(key) : nullptr;
  if (node == nullptr || !node->HasValue()) return -1.0f;
  char* end = nullptr;
  const double value = std::strtod(node->GetValue(), &end);
  if (end == node->GetValue() || !std::isfinite(value) || value <= 0.0 || value > 1e6) return -1.0f;
  return static_cast<float>(value);
}

// The driver's share of laps completed, 0..1: a record's "CompletedLaps%" is a percentage,
// the rating drawn without a record a fraction.
float CompletedShare(const VehicleSlot& car) {
  const float value = car.completedLaps;
  if (!std::isfinite(value)) return 1.0f;
  return std::clamp(value > 1.0f ? value * 0.01f : value, 0.0f, 1.0f);
}

float Uniform() { return static_cast<float>(GetSimulationRandom().Below(1000000)) * 1e-6f; }

}  // namespace

void SessionSimulator::SetOptions(bool failures, bool incidents, int laps, float timeStep, bool fixedFailureRate) {
  failures_ = failures;
  incidents_ = incidents;
  laps_ = std::max(laps, 1);
  timeStep_ = std::isfinite(timeStep) && timeStep > 0.0f ? timeStep : 10.0f;
  fixedFailureRate_ = fixedFailureRate;
}

int SessionSimulator::AIStrength() {
  const PlayerFile& profile = GetPlayerFile();
  const int mode = profile.game.settingsType.Get();
  if (mode == kCareerMode) return profile.game.aiDriverStrengthCareer.Get();
  if (mode == kChampionshipMode) return profile.game.aiDriverStrengthChampionship.Get();
  return profile.game.aiDriverStrength.Get();
}

// ===== Lap model =====

void SessionSimulator::BuildLapModel(int sessionType, const char* raceName, int aiStrength) {
  sessionType_ = sessionType;
  reference_ = kDefaultReference;
  spread_ = kDefaultSpread;
  const float s = static_cast<float>(aiStrength);
  strength_ = s / kStrengthScale;

  // (2) The computer cars' best laps: the fastest, and the slowest within 1.15 of it.
  DynMan& dyn = GetDynMan();
  float fastest = kNoBestLap, fastestRating = 0.0f;
  for (int i = 0; i < kRaceSlots; ++i) {
    const VehicleSlot& car = *dyn.GetSlotById(i);
    const float best = car.GetStatus().bestLap;
    if (car.GetVehicle().GetControlMode() != kModeSimplified || !(best >= kMinBestLap)) continue;
    if (best < fastest) {
      fastest = best;
      fastestRating = car.speedRating;
    }
  }
  float slowest = 0.0f, slowestRating = 0.0f;
  if (fastest < kBestLapLimit) {
    for (int i = 0; i < kRaceSlots; ++i) {
      const VehicleSlot& car = *dyn.GetSlotById(i);
      const float best = car.GetStatus().bestLap;
      if (car.GetVehicle().GetControlMode() != kModeSimplified || !(best >= kMinBestLap)) continue;
      if (best <= kSlopeWindow * fastest && best > slowest) {
        slowest = best;
        slowestRating = car.speedRating;
      }
    }
  }

  // (3) A model from the laps driven.
  if (fastest < kBestLapLimit && slowest >= kMinBestLap) {
    const float gap = slowest - fastest;
    const float ratingGap = fastestRating - slowestRating;
    const float slope = ratingGap < 0.0f ? 0.0f : gap / std::max(ratingGap, kLeastRatingGap);
    reference_ = std::max(fastest - slope * (1.0f - fastestRating), kReferenceFloor * fastest);
    spread_ = 2.0f / reference_ * gap;
    return;
  }

  // (4) The season race's lap values.
  const RecordNode* race = race::SeasonRaceRecord(raceName);
  const float slow = ReadTime(race, "AIRaceTimeSlow");
  float mid = ReadTime(race, "AIRaceTimeMid");
  float fast = ReadTime(race, "AIRaceTimeFast");
  const float variance = ReadTime(race, "Variance");
  if (slow > 0.0f) {
    // A missing mid lies between slow and fast (or is the slow time); a missing fast is
    // the mid: interpolating towards a missing value would give a negative lap.
    if (mid <= 0.0f) mid = fast > 0.0f ? 0.5f * (slow + fast) : slow;
    if (fast <= 0.0f) fast = mid;
    reference_ = s <= 100.0f ? slow + (s - 70.0f) / 30.0f * (mid - slow) : mid + (s - 100.0f) / 20.0f * (fast - mid);
    if (variance > 0.0f && reference_ > 0.0f) spread_ = 2.0f / reference_ * variance;
  } else {
    const float qualifying = ReadTime(race, "Qualifying");
    if (qualifying > 0.0f) {
      reference_ = qualifying;
      if (variance > 0.0f) spread_ = 2.0f / reference_ * variance;
      reference_ += kQualifyingLengthening * (1.0f - s / kStrengthScale) * reference_;
    }
  }
  if (!std::isfinite(reference_) || reference_ < kShortestLap) {
    TRACE(1, "Simulated lap model gave %g s; using %g s", static_cast<double>(reference_),
          static_cast<double>(kDefaultReference));
    reference_ = kDefaultReference;
  }
  if (!std::isfinite(spread_) || spread_ < 0.0f) spread_ = kDefaultSpread;
}

float SessionSimulator::DrawLapTime(const VehicleSlot& car, float reference) {
  Random& random = GetSimulationRandom();
  const float ability = fixedFailureRate_ ? kFixedRateAbility : car.speedRating;
  const float x = std::clamp(static_cast<float>(random.Below(40)) * 0.01f - 0.01f + (1.0f - ability), 0.0f, 1.0f);
  const float y = std::pow(x, 1.334f);
  const float u = std::min(static_cast<float>(random.Below(50)) * 0.01f + 0.5f, 1.0f);
  float t = reference + reference * spread_ * y * u - 0.15f;
  // The leader's concentration lapses now and then.
  if (car.GetStatus().GetPlace() == 1) {
    const float c = car.concentration * car.concentration * car.concentration;
    if (static_cast<float>(random.Below(100)) * 0.01f > c) t *= 2.5f - c;
  }
  if (random.Below(60) == 0) t *= 1.7f;
  return t;
}

// ===== Failures =====

bool SessionSimulator::CheckFailure(const VehicleSlot& car, int lap, int raceLaps) {
  for (int i = 0; i < Driver::kScriptedEvents; ++i) {
    const Driver::ScriptedEvent& event = car.GetScriptedEvent(i);
    if (event.kind != Driver::kUnknownKind && event.lap >= 0 && event.lap <= lap) return true;
  }
  if (!failures_) return false;
  const float rate = fixedFailureRate_ ? kFixedFailureRate : 1.0f - CompletedShare(car);
  return Uniform() < rate / static_cast<float>(std::max(raceLaps, 1));
}

int SessionSimulator::MechanicalReason(float r) {
  struct Step {
    float below;
    int reason;
  };
  static constexpr Step kTable[] = {{0.3f, 1}, {0.45f, 2}, {0.6f, 3}, {0.75f, 4}, {0.9f, 5}, {0.94f, 8}};
  for (const Step& step : kTable)
    if (r < step.below) return step.reason;
  return 0;
}

int SessionSimulator::DrawFailureReason(const VehicleSlot& car, int lap) {
  // A scripted failure keeps its own kind.
  for (int i = 0; i < Driver::kScriptedEvents; ++i) {
    const Driver::ScriptedEvent& event = car.GetScriptedEvent(i);
    if (event.kind >= 0 && event.kind < Driver::kUnknownKind && event.lap >= 0 && event.lap <= lap) {
      return kScriptedReasons[event.kind];
    }
  }
  Random& random = GetSimulationRandom();
  if (incidents_ && car.crash > 0.0f && random.NextUniform() < car.crash * 0.01f) return kAccident;
  return MechanicalReason(random.NextUniform());
}

// ===== Sessions =====

void SessionSimulator::SimulateQualifying() {
  GetFirstRaceEventQueue().Clear();
  GetSecondRaceEventQueue().Clear();
  BuildLapModel(race::kQualifying, nullptr, AIStrength());
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < kRaceSlots; ++i) {
    VehicleSlot& car = *dyn.GetSlotById(i);
    if (!InUse(car) || car.IsDrivenByPlayer()) continue;
    VehicleStatus& status = car.GetStatus();
    if (status.finishState != VehicleStatus::kRunning || status.laps >= laps_) continue;
    const float lap = std::max(DrawLapTime(car, reference_), kShortestLap);
    status.laps = laps_;
    if (status.bestLap < 0.0f || lap < status.bestLap) status.bestLap = lap;
    status.Finish();
  }
  if (GetGame().GetSession() == race::kRace && !GetSteward().IsGreenGiven()) GridFromQualifying();
}

void SessionSimulator::GridFromQualifying() {
  // The race was reached with its qualifying skipped: the simulated laps were written into the
  // race's own status. Their order (by best lap, as race control orders a qualifying) becomes
  // the grid, and every car starts the race from it with nothing run.
  std::vector<VehicleSlot*> cars = CarsInUse();
  std::stable_sort(cars.begin(), cars.end(),
                   [](const VehicleSlot* a, const VehicleSlot* b) { return Steward::RunsAhead(*a, *b, false); });
  for (size_t i = 0; i < cars.size(); ++i) {
    VehicleStatus& status = cars[i]->GetStatus();
    status.Reset();
    status.SetStartPlace(static_cast<int>(i) + 1);
    status.SetPlace(static_cast<int>(i) + 1);
  }
  for (VehicleSlot* car : cars) car->MoveToStart(true);
}

void SessionSimulator::SimulateRace() {
  GetFirstRaceEventQueue().Clear();
  GetSecondRaceEventQueue().Clear();
  BuildLapModel(race::kRace, nullptr, AIStrength());
  Random& random = GetSimulationRandom();
  raceFactor_ = static_cast<float>(random.Below(6) + 85) * 0.01f;
  Steward& steward = GetSteward();
  const int raceLength = steward.GetRaceLength() > 0 && steward.GetRaceLength() <= VehicleStatus::kMaxRecordedLaps
                             ? steward.GetRaceLength()
                             : laps_;

  DynMan& dyn = GetDynMan();
  struct Runner {
    VehicleSlot* car;
    double lapEnd;
    float lapTime;
  };
  std::vector<Runner> running;
  UpdatePlaces();
  for (int i = 0; i < kRaceSlots; ++i) {
    VehicleSlot& car = *dyn.GetSlotById(i);
    if (!InUse(car) || car.GetStatus().finishState != VehicleStatus::kRunning) continue;
    const float lap = std::max(DrawLapTime(car, reference_) / raceFactor_, kShortestLap);
    running.push_back({&car, lap, lap});
  }
  double clock = 0.0;
  while (!running.empty()) {
    clock += timeStep_;
    // Within a step the laps end in time order (place order on a tie).
    for (;;) {
      Runner* next = nullptr;
      for (Runner& r : running) {
        if (r.lapEnd > clock) continue;
        if (next == nullptr || r.lapEnd < next->lapEnd ||
            (r.lapEnd == next->lapEnd && r.car->GetStatus().GetPlace() < next->car->GetStatus().GetPlace())) {
          next = &r;
        }
      }
      if (next == nullptr) break;
      VehicleSlot& car = *next->car;
      VehicleStatus& status = car.GetStatus();
      const int lap = status.laps + 1;
      if (CheckFailure(car, lap, raceLength)) {
        status.PostRetirement(true, DrawFailureReason(car, lap), true);
        running.erase(running.begin() + (next - running.data()));
        continue;
      }
      // The first car to complete a lap leads it (the Steward's leader-lap counter).
      status.RecordSimulatedLap(next->lapTime, static_cast<float>(next->lapEnd), steward.TakeLeaderLap(status.laps));
      if (status.laps >= raceLength) {
        status.totalRaceTime = static_cast<float>(next->lapEnd);
        status.Finish();
        running.erase(running.begin() + (next - running.data()));
        continue;
      }
      next->lapTime = std::max(DrawLapTime(car, reference_) / raceFactor_, kShortestLap);
      next->lapEnd += next->lapTime;
    }
    UpdatePlaces();
  }
  // Cars still on track when the race ends are finished where they are.
  for (int i = 0; i < kRaceSlots; ++i) {
    VehicleSlot& car = *dyn.GetSlotById(i);
    if (InUse(car) && car.GetStatus().finishState == VehicleStatus::kRunning) car.GetStatus().Finish();
  }
  UpdatePlaces();
}

void SessionSimulator::UpdatePlaces() {
  std::vector<VehicleSlot*> cars = CarsInUse();
  auto out = [](const VehicleStatus& s) {
    return s.finishState == VehicleStatus::kRetired || s.finishState == VehicleStatus::kDisqualified;
  };
  std::stable_sort(cars.begin(), cars.end(), [&](const VehicleSlot* a, const VehicleSlot* b) {
    const VehicleStatus& sa = a->GetStatus();
    const VehicleStatus& sb = b->GetStatus();
    if (out(sa) != out(sb)) return !out(sa);
    if (sa.laps != sb.laps) return sa.laps > sb.laps;
    // Before a lap the grid decides: the place a car holds may still be the last session's.
    if (sa.laps == 0) return sa.GetStartPlace() < sb.GetStartPlace();
    return sa.GetLapStart() < sb.GetLapStart();
  });
  for (size_t i = 0; i < cars.size(); ++i) cars[i]->GetStatus().SetPlace(static_cast<int>(i) + 1);
}
