// The race results file: the race's settings, the player's aids and controls, every car's
// result and lap times, and a check block appended after the file is closed. Plain text
// that outside tools read; docs/results-file.md describes it.
#include <cstdio>
#include <ctime>
#include <string>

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

void WriteSlot(DataFile& f, const VehicleSlot& slot) {
  const VehicleStatus& s = slot.GetStatus();
  f.Printf("[Slot]\n");
  f.Printf("Place=%d\n", s.GetPlace());
  f.Printf("SlotID=%d\n", slot.GetSlotId());
  f.Printf("Control=%d\n", slot.GetVehicle().GetControlMode());
  f.Printf("Driver=%s\n", slot.GetDriverName());
  f.Printf("VehicleName=%s\n", slot.GetDescription());
  f.Printf("VehicleFile=%s\n", slot.GetVehicleFile());
  f.Printf("GarageIndex=%d\n", slot.GetGarageSubIndex());
  f.Printf("PitIndex=%d\n", slot.GetPitSpotIndex());
  // The reason goes with the retirement: a car that finished or still runs after its tank ran
  // dry (its out reason set, never retired) shows none.
  const bool retired = s.finishState == VehicleStatus::kRetired;
  f.Printf("DNF=%d\n", retired ? 1 : 0);
  f.Printf("DNF Reason=%d\n", retired ? s.outReason : 0);
  f.Printf("DQ=%d\n", s.finishState == VehicleStatus::kDisqualified ? 1 : 0);
  f.Printf("LapsLead=%d\n", s.GetLapsLed());
  f.Printf("Best Lap Time=%.3f\n", static_cast<double>(s.bestLap));
  f.Printf("Best Lap Start=%.3f\n", static_cast<double>(s.GetBestLapStart()));
  f.Printf("Total ET=%.3f\n", static_cast<double>(s.totalRaceTime));
  f.Printf("Total Laps=%d\n", s.laps);
  for (int n = 0; n < s.laps; ++n) {
    const float time = s.GetLapTime(n);
    if (time == -1.0f) continue;
    f.Printf("Lap=(%d, %.3f, %.3f)\n", n, static_cast<double>(s.GetLapStartTime(n)), static_cast<double>(time));
  }
  for (int i = 0; i < 3; ++i) f.Printf("Sector %d Best=%.3f\n", i, static_cast<double>(s.GetBestLapSector(i)));
  f.Printf("Total Fines=%f\n", static_cast<double>(s.GetFines()));
  f.Printf("Qualification=%d\n", s.GetStartPlace());
  f.Printf("\n");
}

}  // namespace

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
    for (int id = 0; id < DynMan::kSlots; ++id) {
      const VehicleSlot* slot = dyn.GetSlotById(id);
      if (inSession[id] && slot != nullptr && slot->GetVehicle().GetControlMode() != kModeUnused) WriteSlot(f, *slot);
    }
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
