// The race results file: the race's settings, the player's aids and controls, every car's
// result and lap times, and a check block appended after the file is closed. Plain text
// that outside tools read; docs/results-file.md describes it.
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <string>
#include <vector>

#include "engine/util/data_file.h"
#include "engine/util/file_names.h"
#include "engine/util/lasting_file.h"
#include "player/plrfile.h"
#include "platform/os/os_path.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "ai/ai_db.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kCurrent = 0;  // the profile's current game-mode column
constexpr const char* kProductTitle = "Korvan Vortrek TM 2004 Demo";
constexpr uint32_t kSeedRange = 200;
constexpr uint32_t kSeedBase = 32;
constexpr int kMaxSameSecond = 1000;

std::string ResultsFolder() {
  std::string folder = GetConfig().GetUserDataDir();
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + "Results";
}

void WriteHeader(DataFile& f, const char* timeString) {
  f.Printf("[Header]\n");
  f.Printf("Game=%s\n", kProductTitle);
  f.Printf("Version=%.3f\n", static_cast<double>(GetGame().GetVersion()));
  f.Printf("TimeString=%s\n", timeString);
  f.Printf("\n");
}

void WriteRace(DataFile& f) {
  const PlayerFile& p = GetPlayerFile();
  f.Printf("[Race]\n");
  f.Printf("RaceMode=%d\n", p.game.settingsType.Get());
  f.Printf("Scene=%s\n", p.scene.sceneFile.Get());
  const char* aiw = GetAIDatabase().GetWaypointFilePath();
  f.Printf("AIDB=%s\n", aiw != nullptr ? aiw : "");
  f.Printf("Qualify Laps=%d\n", p.game.qualifyLaps[kCurrent].Get());
  f.Printf("Race Laps=%d\n", p.game.raceLaps[kCurrent].Get());
  f.Printf("Race Time=%d\n", p.game.raceTime[kCurrent].Get());
  f.Printf("Race Length=%.3f\n", static_cast<double>(p.game.raceLength[kCurrent].Get()));
  f.Printf("Track Length=%.4f\n", static_cast<double>(GetAIDatabase().GetLapLength()));
  f.Printf("\n");
}

void WriteLocalSettings(DataFile& f) {
  const PlayerFile& p = GetPlayerFile();
  const auto& a = p.drivingAids;
  f.Printf("[Local Settings]\n");
  f.Printf("DRIVEAIDS_steering_help=%d\n", a.steeringHelp.Get());
  f.Printf("DRIVEAIDS_steering_help_func=%d\n", a.steeringHelpFunctionality.Get());
  f.Printf("DRIVEAIDS_throttle_control=%d\n", a.throttleControl.Get());
  f.Printf("DRIVEAIDS_brake_help=%d\n", a.brakeHelp.Get());
  f.Printf("DRIVEAIDS_antilock_brakes=%d\n", a.antilockBrakes.Get());
  f.Printf("DRIVEAIDS_spin_recovery=%d\n", a.spinRecovery.Get());
  f.Printf("DRIVEAIDS_invulnerable=%d\n", a.invulnerability.Get() ? 1 : 0);
  f.Printf("DRIVEAIDS_autopit=%d\n", a.autopit.Get() ? 1 : 0);
  f.Printf("DRIVEAIDS_auto_pace_lap=%d\n", a.autoPaceLap.Get() ? 1 : 0);
  f.Printf("DRIVEAIDS_opposite_lock=%d\n", a.oppositeLock.Get() ? 1 : 0);
  f.Printf("DRIVEAIDS_stability_control=%d\n", a.stabilityControl.Get());
  f.Printf("DRIVEAIDS_no_ai_control=%d\n", a.noAIControl.Get() ? 1 : 0);
  f.Printf("DRIVEAIDS_allow_pitcrew_push=%d\n", a.pitcrewPush.Get() ? 1 : 0);
  f.Printf("DRIVEAIDS_auto_clutch=%d\n", a.autoClutch.Get() ? 1 : 0);
  f.Printf("DRIVEAIDS_shift_mode=%d\n", a.shiftMode.Get());
  f.Printf("DRIVEAIDS_auto_reverse=%d\n", a.autoReverse.Get() ? 1 : 0);
  f.Printf("DRIVEAIDS_speed_sens_steering=%.3f\n", static_cast<double>(a.speedSensitiveSteering.Get()));
  f.Printf("DRIVEAIDS_half_rate=%d\n", a.halfRate.Get());
  f.Printf("MECHFAIL_rate=%d\n", p.mechanicalFailures.failureRate[kCurrent].Get());
  f.Printf("GAMEOPT_damagemultiplier=%d\n", p.game.damageMultiplier.Get());
  f.Printf("Fuel Mult=%d\n", p.game.fuelConsumptionMultiplier[kCurrent].Get());
  f.Printf("Tire Mult=%d\n", p.game.tireWearMultiplier[kCurrent].Get());
  f.Printf("All Cars Equal=%d\n", p.game.allVehiclesEqual[kCurrent].Get());
  f.Printf("Vehicles Allowed=%s\n", p.game.allowedVehicles[kCurrent].Get());
  f.Printf("Multi Data Rate=%d\n", p.multiplayer.netDataRate.Get());
  f.Printf("NoPlayer=%d\n", GetDynMan().HasPlayer() ? 0 : 1);
  f.Printf("\n");
}

void WriteControls(DataFile& f) {
  const PlayerFile& p = GetPlayerFile();
  f.Printf("[Controls]\n");
  for (int i = 0; i < PlayerFileKeys::kControls; ++i) {
    f.Printf("%d=(%d,%d)\n", i, p.controls.bindings[i].GetFirst(), p.controls.bindings[i].GetSecond());
  }
  f.Printf("\n");
}

void WriteSlot(DataFile& f, const Steward::SlotResult& r) {
  f.Printf("[Slot]\n");
  f.Printf("Place=%d\n", r.place);
  f.Printf("SlotID=%d\n", r.slotId);
  f.Printf("Control=%d\n", r.control);
  f.Printf("Driver=%s\n", r.driver.c_str());
  f.Printf("VehicleName=%s\n", r.vehicleName.c_str());
  f.Printf("VehicleFile=%s\n", r.vehicleFile.c_str());
  f.Printf("GarageIndex=%d\n", r.garageIndex);
  f.Printf("PitIndex=%d\n", r.pitIndex);
  f.Printf("DNF=%d\n", r.retired ? 1 : 0);
  f.Printf("DNF Reason=%d\n", r.retired ? r.reason : 0);
  f.Printf("DQ=%d\n", r.disqualified ? 1 : 0);
  f.Printf("LapsLead=%d\n", r.lapsLed);
  f.Printf("Best Lap Time=%.3f\n", static_cast<double>(r.bestLap));
  f.Printf("Best Lap Start=%.3f\n", static_cast<double>(r.bestLapStart));
  f.Printf("Total ET=%.3f\n", static_cast<double>(r.totalTime));
  f.Printf("Total Laps=%d\n", r.laps);
  for (const Steward::SlotResult::Lap& lap : r.lapLines) {
    f.Printf("Lap=(%d, %.3f, %.3f)\n", lap.n, static_cast<double>(lap.start), static_cast<double>(lap.time));
  }
  for (int i = 0; i < 3; ++i) f.Printf("Sector %d Best=%.3f\n", i, static_cast<double>(r.sectors[i]));
  f.Printf("Total Fines=%f\n", static_cast<double>(r.fines));
  f.Printf("Qualification=%d\n", r.startPlace);
  f.Printf("\n");
}

// With cars that left the race, the places are given again over the whole field the file
// lists: a car that left is classified by the laps it completed, behind the cars still in the
// race on as many laps (they ran on), and disqualified cars stay last. The pace car keeps its
// own.
void ClassifyWithLeftCars(std::vector<Steward::SlotResult>& cars) {
  std::vector<Steward::SlotResult*> field;
  for (Steward::SlotResult& r : cars) {
    if (r.slotId != DynMan::kPaceCarSlot) field.push_back(&r);
  }
  std::stable_sort(field.begin(), field.end(), [](const Steward::SlotResult* a, const Steward::SlotResult* b) {
    if (a->disqualified != b->disqualified) return b->disqualified;
    if (a->laps != b->laps) return a->laps > b->laps;
    if (a->left != b->left) return b->left;
    const int pa = a->place > 0 ? a->place : 1000, pb = b->place > 0 ? b->place : 1000;
    return pa < pb;
  });
  for (size_t i = 0; i < field.size(); ++i) field[i]->place = static_cast<int>(i) + 1;
}

}  // namespace

Steward::SlotResult Steward::ResultOf(const VehicleSlot& slot) {
  const VehicleStatus& s = slot.GetStatus();
  SlotResult r;
  r.place = s.GetPlace();
  r.slotId = slot.GetSlotId();
  r.control = slot.GetVehicle().GetControlMode();
  r.driver = slot.GetDriverName();
  r.vehicleName = slot.GetDescription();
  r.vehicleFile = slot.GetVehicleFile();
  r.garageIndex = slot.GetGarageSubIndex();
  r.pitIndex = slot.GetPitSpotIndex();
  // The reason goes with the retirement: a car that finished or still runs after its tank ran
  // dry (its out reason set, never retired) shows none.
  r.retired = s.finishState == VehicleStatus::kRetired;
  r.reason = r.retired ? s.outReason : 0;
  r.disqualified = s.finishState == VehicleStatus::kDisqualified;
  r.lapsLed = s.GetLapsLed();
  r.bestLap = s.bestLap;
  r.bestLapStart = s.GetBestLapStart();
  r.totalTime = s.totalRaceTime;
  r.laps = s.laps;
  for (int n = 0; n < s.laps; ++n) {
    const float time = s.GetLapTime(n);
    if (time != -1.0f) r.lapLines.push_back({n, s.GetLapStartTime(n), time});
  }
  for (int i = 0; i < 3; ++i) r.sectors[i] = s.GetBestLapSector(i);
  r.fines = s.GetFines();
  r.startPlace = s.GetStartPlace();
  return r;
}

void Steward::NoteCarLeaving(const VehicleSlot& slot) {
  const int id = slot.GetSlotId();
  if (GetGame().GetSession() != race::kRace || !greenGiven_ || id < 0 || id >= DynMan::kPaceCarSlot) return;
  if (slot.GetVehicle().GetControlMode() == kModeUnused) return;
  // Only a car of the session's field (DynMan's in-use list).
  DynMan& dyn = GetDynMan();
  bool inField = false;
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) inField = inField || dyn.GetSlot(i) == &slot;
  if (!inField) return;
  SlotResult r = ResultOf(slot);
  r.left = true;
  // A car still racing when it left did not finish: it retired, with no reason of its own.
  if (slot.GetStatus().finishState == VehicleStatus::kRunning) {
    r.retired = true;
    r.reason = 0;
  }
  TRACE(2, "Car %d (%s) left the race after %d laps: kept for the results", id, r.driver.c_str(), r.laps);
  leftCars_.push_back(std::move(r));
}

std::string Steward::WriteResultsFile() {
  if (GetGame().GetSession() != race::kRace || !resultsEligible_) return "";
  if (!GetPlayerFile().game.outputRaceStatistics.Get()) return "";
  const std::string folder = ResultsFolder();
  os::MakeDirectories(folder.c_str());
  std::tm t = {};
  if (localTime_) {
    t = localTime_();
  } else {
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &t);
  }
  // Each field after the year has at least two digits.
  char timeString[64];
  std::snprintf(timeString, sizeof timeString, "%d_%.2d_%.2d_%.2d_%.2d_%.2d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  // Two races ending in the same second each keep their file.
  std::string path = folder + "/" + timeString + ".txt";
  for (int n = 2; os::PathExists(path.c_str()) && n < kMaxSameSecond; ++n) {
    path = folder + "/" + timeString + "_" + std::to_string(n) + ".txt";
  }
  // Written as a lasting file, so a kill or a full disk never leaves a cut file under the
  // final name. The check block sums the bytes as they stand in the temporary file.
  char onDisk[DataFile::kNameSize];
  const std::string temporary =
      SanitizePath(path.c_str(), onDisk, sizeof onDisk) ? LastingTemporaryName(onDisk) : std::string();
  bool opened = false;
  const bool ok = WriteLastingFile(path.c_str(), [&](DataFile& f) {
    opened = true;
    WriteHeader(f, timeString);
    WriteRace(f);
    WriteLocalSettings(f);
    WriteControls(f);
    // The session's cars (the in-use entries of DynMan's list, as race control counts them:
    // a field may hold more loaded cars than the session's count) and the pace car, in slot
    // order.
    DynMan& dyn = GetDynMan();
    bool inSession[DynMan::kSlots] = {};
    for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
      if (const VehicleSlot* slot = dyn.GetSlot(i)) {
        const int id = slot->GetSlotId();
        if (id >= 0 && id < DynMan::kSlots) inSession[id] = true;
      }
    }
    inSession[DynMan::kPaceCarSlot] = true;
    // The cars that left the race go in their slot's place, before a car that took the slot
    // over.
    std::vector<SlotResult> cars;
    for (int id = 0; id < DynMan::kSlots; ++id) {
      for (const SlotResult& left : leftCars_) {
        if (left.slotId == id) cars.push_back(left);
      }
      const VehicleSlot* slot = dyn.GetSlotById(id);
      if (inSession[id] && slot != nullptr && slot->GetVehicle().GetControlMode() != kModeUnused) {
        cars.push_back(ResultOf(*slot));
      }
    }
    if (!leftCars_.empty()) ClassifyWithLeftCars(cars);
    for (const SlotResult& r : cars) WriteSlot(f, r);
    if (!f.Flush()) return false;
    // The check block over every byte written so far.
    Random& random = GetSimulationRandom();
    const uint32_t m = random.Below(kSeedRange) + kSeedBase;
    const uint32_t s = random.Below(kSeedRange) + kSeedBase;
    uint32_t sum = 0;
    if (temporary.empty() || !FileChecksum(temporary.c_str(), static_cast<uint8_t>(m), static_cast<uint8_t>(s), &sum)) {
      TRACE(1, "Could not read the results file %s back", path.c_str());
      return true;
    }
    f.Printf("[SCS]\n");
    f.Printf("S-C=(%d,%d)\n", static_cast<int>(s), static_cast<int>(m));
    f.Printf("Result=%d\n", static_cast<int>(sum));
    return true;
  });
  if (!ok) {
    TRACE(1, opened ? "Could not write the results file %s" : "Could not open the results file %s", path.c_str());
    return "";
  }
  return path;
}
