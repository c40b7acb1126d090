// PitMan: the pit-road table, the computer cars' pit permission and the crew's lifecycle.
#include "race/pitman.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/ai_db.h"
#include "ai/driver.h"
#include "engine/core/engine_core.h"
#include "presentation/graphics_utils.h"
#include "race/pit_crew.h"
#include "race/pit_timing.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "engine/util/ascii.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

// A car on pit road this far behind the asking car (track distance, m; exclusive bounds)
// blocks the entry while it moves.
constexpr float kBlockNear = -10.5f;
constexpr float kBlockFar = -45.0f;
constexpr float kMovingSpeed = 1.0f;
// Elapsed share: the first hour of the session; the time left: its first two hours; the
// entry interval: its first 1300 s.
constexpr float kElapsedSpan = 3600.0f;
constexpr float kTimeLeftSpan = 7200.0f;
constexpr float kIntervalSpan = 1300.0f;
constexpr float kLongestRunTime = 360.0f;

// The free-share steps of the early and middle thirds.
float ByFreeShare(float freeShare, float middle) {
  if (freeShare >= 0.8f) return 0.8f;
  if (freeShare >= 0.4f) return middle;
  return 0.01f;
}

}  // namespace

PitMan& GetPitMan() {
  static PitMan manager;
  return manager;
}

void PitMan::Init() {
  if (GetGame().GetSession() == race::kDrivingSchool) return;
  std::fill(std::begin(pitRoad_), std::end(pitRoad_), nullptr);
  crewLoaded_ = false;
  // The crew serves the player's car: loaded here unless a replay plays back or the track
  // defers it to the race's Restart.
  const bool playback = GetReplay().IsPlayingBack();
  if (!playback && GetDynMan().HasPlayerVehicle() && GetAIDatabase().delayPitCrewLoad == 0) LoadCrewSets();
}

void PitMan::Restart() {
  nextEntryTime_ = 0.0f;
  if (GetGame().GetSession() == race::kRace && GetAIDatabase().delayPitCrewLoad != 0 && !crewLoaded_ &&
      GetDynMan().HasPlayerVehicle() && !GetReplay().IsPlayingBack())
    LoadCrewSets();
  std::fill(std::begin(pitRoad_), std::end(pitRoad_), nullptr);
  spare_ = 0;
}

std::string PitMan::GetCrewFolder(int set, bool pitsLeft) {
  return std::string("PITS\\") + pit_timing::GetCrewSetName(set) + (pitsLeft ? "" : "_H");
}

void PitMan::LoadCrewSets() {
  PitCrew& crew = GetPitCrew();
  crew.Release();
  const bool pitsLeft = GetAIDatabase().IsPlayerPitOnLeft();
  for (int set = 0; set < pit_timing::kCrewSets; ++set) {
    const std::string folder = GetCrewFolder(set, pitsLeft);
    EngineCore::AddSearchPath(folder.c_str());
    crew.LoadSet(set, (folder + "\\PITCREW.SCR").c_str());
    EngineCore::RemoveSearchPath(folder.c_str());
  }
  crew.CompleteSetup();
  crewLoaded_ = true;
  ++crewLoads_;
}

// Noted in the call log, so tests see where race events fall in the frame.
void PitMan::Update() {
  LogCall("PitMan::Update");
  GetPitCrew().Update(race::Now());
}

void PitMan::Post() {
  GetPitCrew().Release();
  crewLoaded_ = false;
}

// ===== Session changes =====
void PitMan::AssignPitStalls(int clear) {
  if (GetReplay().IsPlayingBack()) return;
  DynMan& dyn = GetDynMan();
  for (int stall = 0; stall < kStalls; ++stall) {
    VehicleSlot* owner = nullptr;
    for (int i = 0; clear == 0 && owner == nullptr && i < dyn.GetVehicleCount(); ++i) {
      VehicleSlot* s = dyn.GetSlot(i);
      if (s != nullptr && s->GetStatus().GetPlace() == stall + 1) owner = s;
    }
    SetupPitStall(stall, owner);
  }
}

std::string PitMan::StallObjectName(const char* prefix, int stall) {
  char name[32];
  std::snprintf(name, sizeof(name), "%s%.2d", prefix, stall + 1);
  return name;
}

namespace {

std::string WithoutExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t folder = path.find_last_of("\\/");
  if (dot == std::string::npos || (folder != std::string::npos && dot < folder)) return path;
  return path.substr(0, dot);
}

}  // namespace

std::string PitMan::GetCarSkin(const VehicleSlot* car) {
  const VehicleDefinition* d = car != nullptr ? GetVehicleList().GetDefinition(car->GetDefinitionIndex()) : nullptr;
  if (d == nullptr || d->paintSchemeCount <= 0) return std::string();
  // The scheme the car's graphics chose; without a choice the car's own (named like its
  // file: every car of a folder lists the schemes of its neighbours too).
  int index = car->GetVehicle().GetGraphics().GetSchemeIndex();
  if (index <= 0 || index >= d->paintSchemeCount) {
    index = 0;
    for (int n = 0; n < d->paintSchemeCount; ++n) {
      const std::string& path = d->paintSchemes[static_cast<size_t>(n)];
      const size_t cut = path.find_last_of("\\/");
      if (AsciiEqualNoCase(path.c_str() + (cut == std::string::npos ? 0 : cut + 1), d->ownPaintScheme)) {
        index = n;
        break;
      }
    }
  }
  char scheme[520];
  return d->GetPaintSchemePath(index, scheme, sizeof(scheme)) ? std::string(scheme) : std::string();
}

std::vector<std::string> PitMan::StallTextureCandidates(const VehicleSlot* car, const char* prefix) {
  std::vector<std::string> out;
  const VehicleDefinition* d = car != nullptr ? GetVehicleList().GetDefinition(car->GetDefinitionIndex()) : nullptr;
  if (d != nullptr) {
    const std::string skin = GetCarSkin(car);
    if (!skin.empty()) out.push_back(WithoutExtension(skin) + prefix + ".bmp");
    if (!d->graphicsFile.empty()) out.push_back(WithoutExtension(d->graphicsFile) + prefix + ".bmp");
  }
  out.push_back(std::string(prefix) + "00.bmp");
  return out;
}

bool PitMan::DressStall(int stall, const std::vector<std::string>& box, const std::vector<std::string>& board,
                        const char* carName, bool report) {
  int failed = 0;
  for (const std::vector<std::string>* c : {&box, &board}) {
    auto at = [c](size_t i) { return i < c->size() ? (*c)[i].c_str() : nullptr; };
    const std::string material = StallObjectName(c == &box ? "PBOX" : "PLPOP", stall);
    failed += SetMaterialTextures(material.c_str(), 0, at(0), at(1), at(2), nullptr);
  }
  if (failed < 2) return true;
  if (report) TRACE(1, "Unable to load pit textures for %s", carName != nullptr ? carName : "");
  return false;
}

void PitMan::SetupPitStall(int stall, VehicleSlot* car) {
  if (stall < 0 || stall >= kStalls) return;
  if (car != nullptr) {
    DressStall(stall, StallTextureCandidates(car, "PBOX"), StallTextureCandidates(car, "PLPOP"),
               car->GetDescription(), GetGame().GetPhase() != kPhaseFrame);
  }
  ShowSceneInstance(StallObjectName("PBOX", stall).c_str(), car != nullptr);
  ShowSceneInstance(StallObjectName("PLPOP", stall).c_str(), car != nullptr);
}
// ===== End of session changes =====

// ===== Cars on pit road =====
void PitMan::SetVehicleSlot(int slotId, bool entering) {
  ++slotCalls_;
  lastSlot_ = slotId;
  lastEntering_ = entering;
  if (slotId < 0 || slotId >= kPitRoadSlots) return;
  pitRoad_[slotId] = entering ? GetDynMan().GetSlotById(slotId) : nullptr;
}

VehicleSlot* PitMan::GetPitRoadCar(int slotId) const {
  return slotId >= 0 && slotId < kPitRoadSlots ? pitRoad_[slotId] : nullptr;
}

void PitMan::PruneTable() {
  for (VehicleSlot*& car : pitRoad_) {
    if (car != nullptr && !car->GetVehicle().GetPitStop().IsOnPitRoad()) car = nullptr;
  }
}
// ===== End of cars on pit road =====

// ===== Pit permission =====
void PitMan::SetEntryFigures(int slotId, const PitEntryFigures& figures) {
  if (slotId >= 0 && slotId < kPitRoadSlots) figures_[slotId] = figures;
}

const PitEntryFigures& PitMan::GetEntryFigures(int slotId) const {
  static const PitEntryFigures kDefault;
  return slotId >= 0 && slotId < kPitRoadSlots ? figures_[slotId] : kDefault;
}

bool PitMan::MayEnterPits(VehicleSlot& car) {
  const Steward& steward = GetSteward();
  return MayEnterPits(car, GetEntryFigures(car.GetSlotId()), race::Now(), steward.GetStartTime(), steward.GetEndTime());
}

float PitMan::EntryProbability(float e, float freeShare, const PitEntryFigures& f, float timeLeft) {
  if (e < 0.25f) {
    if (f.laps > 0.35f * f.plannedRun) return ByFreeShare(freeShare, 0.1f);
    return f.rating < 4.0f ? 0.25f : (f.rating >= 8.0f ? 0.85f : 0.7f);
  }
  if (e < 0.5f) {
    if (f.laps > 0.7f * f.plannedRun) return ByFreeShare(freeShare, 0.2f);
    return f.rating >= 4.0f ? 0.66f : 0.4f;
  }
  // The last stretch before the run's end, against the time left.
  if (f.laps <= 0.5f * f.plannedRun) return 1.0f;
  const float t = std::min(kLongestRunTime, (f.runEndLap - f.laps) * f.lapTime);
  const float left = timeLeft < 1.0f ? 1.0f : timeLeft;
  return t <= left ? t / left : 1.0f;
}

bool PitMan::MayEnterPits(VehicleSlot& car, const PitEntryFigures& f, float now, float start, float end) {
  // 1. A moving car on pit road a little behind blocks the entry.
  PruneTable();
  const float lapLength = GetAIDatabase().GetLapLength();
  for (VehicleSlot* other : pitRoad_) {
    if (other == nullptr || other == &car) continue;
    float d = other->track.lapDistance - car.track.lapDistance;
    if (lapLength > 0.0f) d = std::remainder(d, lapLength);  // the shorter way round
    if (d > kBlockFar && d < kBlockNear && other->GetAIMode() != Driver::kModeParked && other->track.speed > kMovingSpeed)
      return false;
  }
  // 2. In the race the strategy decides. Outside it, a car that has run the session's laps,
  // or whose fuel will not last another lap or two, comes in whenever pit road lets it: held
  // out by the pacing below (past its planned run a car is let in about one lap in twenty),
  // it would lap on until its tank ran dry.
  const int session = GetGame().GetSession();
  if (session == race::kRace || car.GetStatus().finishState == VehicleStatus::kFinished) return true;
  if (f.fuelLaps < kLowFuelLaps) return true;
  // 3. Not before the driver's run is done.
  if (f.runCount <= f.runLimit) return false;
  // 4. How full pit road is, and how far into the session we are.
  DynMan& dyn = GetDynMan();
  int active = 0;
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    VehicleSlot* s = dyn.GetSlot(i);
    if (s == nullptr || s->GetSlotId() < 0 || s->GetSlotId() >= kPitRoadSlots) continue;
    if (pitRoad_[s->GetSlotId()] == nullptr) ++active;
  }
  const float divisor = session >= 3 && session <= 5 ? 11.0f : 14.0f;
  const float freeShare = std::max(0.01f, 1.0f - active / divisor);
  float span = std::min(start + kElapsedSpan, end) - start;
  if (span < 1.0f) span = 1.0f;
  const float e = (now - start) / span;
  // 5. The probability by the elapsed share.
  float p = 0.0f;
  if (e >= 0.75f) {
    if (nextEntryTime_ <= now) {
      nextEntryTime_ = now + kEntrySpacing;
      return true;
    }
    p = 1.0f;
  } else {
    p = EntryProbability(e, freeShare, f, std::min(start + kTimeLeftSpan, end) - now);
  }
  // 6. The interval between entries this probability gives.
  p = p * freeShare * 18.0f;
  if (p == 0.0f) p = 0.001f;
  const float k = std::max(1.0f, std::min(start + kIntervalSpan, end) - start) * 0.25f / p;
  // 7. A draw, then the spacing.
  if (k >= 1.0f) {
    const uint32_t whole = k >= 4294967295.0f ? 4294967295u : static_cast<uint32_t>(k);
    if (GetSimulationRandom().Next() % whole != 0) return false;
    if (now < nextEntryTime_) return false;
  } else if (!(now > nextEntryTime_)) {
    return false;
  }
  nextEntryTime_ = now + kEntrySpacing;
  return true;
}
// ===== End of pit permission =====
