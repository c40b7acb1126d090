// DynMan's services for the player: the standings text of a car and the telemetry channel
// files of every vehicle definition.
#include <cmath>
#include <cstring>
#include <string>

#include "engine/util/safe_snprintf.h"
#include "player/plrfile.h"
#include "replay/data_logger.h"
#include "shell/call_log.h"
#include "shell/dictionary.h"
#include "shell/game.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_list.h"

namespace {

constexpr int kRaceSession = 7;
constexpr char kNoTime[] = "--:--.---";

// A time in whole milliseconds: splitting an unrounded time into minutes and "%06.3f"
// seconds would show 119.9996 s as "1:60.000".
long long Milliseconds(double seconds) { return std::llround(seconds * 1000.0); }

// "m:ss.sss", negative gaps keeping their sign.
void FormatMinutes(char* out, size_t size, double seconds) {
  const long long ms = Milliseconds(seconds);
  const long long whole = ms < 0 ? -ms : ms;
  SafeSnprintf(out, size - 1, "%s%lld:%06.3f", ms < 0 ? "-" : "", whole / 60000,
               static_cast<double>(whole % 60000) / 1000.0);
}

void Translated(const char* word, char* out, size_t size) {
  char text[Dictionary::kSharedSize];
  GetDictionary().Translate(word, text, sizeof text);
  SafeSnprintf(out, size - 1, "%s", text);
}

}  // namespace

int DynMan::FormatRaceTime(int index, char* out, size_t size) {
  if (index < 0 || index >= GetVehicleCount() || out == nullptr || size == 0) return 0;
  const VehicleStatus& status = GetSlot(index)->GetStatus();
  const bool race = GetGame().GetSession() == kRaceSession;
  out[0] = '\0';
  if (!race) {
    if (status.bestLap < 0.0f) {
      SafeSnprintf(out, size - 1, "%s", kNoTime);
    } else {
      FormatMinutes(out, size, status.bestLap);
    }
  } else {
    if (status.laps >= 1 && status.finishState == VehicleStatus::kRunning) {
      if (status.GetPlace() == 1) {
        const long long ms = Milliseconds(status.totalRaceTime);
        SafeSnprintf(out, size - 1, "%lld:%02lld:%06.3f", ms / 3600000, ms % 3600000 / 60000,
                     static_cast<double>(ms % 60000) / 1000.0);
      } else {
        const VehicleStatus* leader = nullptr;
        for (int i = 0; i < GetVehicleCount() && leader == nullptr; ++i) {
          if (GetSlot(i)->GetStatus().GetPlace() == 1) leader = &GetSlot(i)->GetStatus();
        }
        if (leader != nullptr) {
          const int behind = leader->laps - status.laps;
          if (behind >= 1) {
            char word[64];
            Translated(behind == 1 ? "Lap" : "Laps", word, sizeof word);
            SafeSnprintf(out, size - 1, "+%d %s", behind, word);
          } else {
            char gap[32];
            FormatMinutes(gap, sizeof gap, static_cast<double>(status.totalRaceTime) - leader->totalRaceTime);
            SafeSnprintf(out, size - 1, "+%s", gap);
          }
        }
      }
    }
    if (out[0] == '\0') SafeSnprintf(out, size - 1, "%s", kNoTime);
  }
  if (status.finishState == VehicleStatus::kDisqualified) {
    Translated("DQ", out, size);
    return 3;
  }
  if (race && status.finishState == VehicleStatus::kOutOfRace) {
    Translated(VehicleStatus::GetOutReasonWord(status.outReason), out, size);
    return 3;
  }
  return 0;
}

void DynMan::GenerateTelemetryFiles() {
  VehicleSlot* player = GetPlayerSlot();
  if (player == nullptr || player->GetVehicle().GetControlMode() != 0) return;
  PlayerFile& profile = GetPlayerFile();
  const std::string savedTelemetryFile = profile.drivingAids.telemetryFile.Get();
  const int savedDefinition = player->GetDefinitionIndex();
  player->Post();
  DataLogger& logger = GetDataLogger();
  const VehicleList& list = GetVehicleList();
  for (int n = 0; n < list.GetCount(); ++n) {
    player->SetDefinition(n);
    player->Init(1);
    player->Restart(0);
    std::string name = player->GetVehicleFileName();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    name += std::string(".") + profile.scene.sceneDescription.Get() + ".spt";
    profile.drivingAids.telemetryFile.Set(name.c_str());
    LogCall("DataLogger::Open", player->GetSlotId());
    logger.Open();
    LogCall("DataLogger::Close", player->GetSlotId());
    logger.Close();
    player->Post();
  }
  if (savedDefinition >= 0) player->SetDefinition(savedDefinition);
  player->Init(1);
  player->Restart(0);
  profile.drivingAids.telemetryFile.Set(savedTelemetryFile.c_str());
}
