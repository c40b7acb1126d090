// DynMan's services for the player: the driving-aid keys and the car's switches, the
// standings text of a car and the telemetry channel files of every vehicle definition.
#include <cmath>
#include <cstring>
#include <string>

#include "dynamics/hdvehicle.h"
#include "engine/util/safe_snprintf.h"
#include "player/plrfile.h"
#include "replay/data_logger.h"
#include "shell/call_log.h"
#include "shell/dictionary.h"
#include "shell/controls.h"
#include "shell/game.h"
#include "shell/hwinput.h"
#include "shell/message_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_list.h"

namespace {

// Turns held keys and pressed controls into changes of the profile and the car model, writes one
// car's standing as text, and makes a telemetry file for each vehicle definition. A Ctrl+F key
// goes through the aid table to CycleDrivingAid, which stores the new level in the player's
// profile, shows it as a message and then has the car model refresh its aids. The standings text
// is built from the car's status, with the race leader's status as reference for gaps. Telemetry
// generation borrows the player's slot and the profile's file setting, so both are saved first and
// put back at the end.
constexpr int kRaceSession = 7;
constexpr char kNoTime[] = "--:--.---";

// A time in whole milliseconds: splitting an unrounded time into minutes and "%06.3f"
// seconds would show 119.9996 s as "1:60.000".
long long Milliseconds(double seconds) { return std::llround(seconds * 1000.0); }

// "m:ss.sss", negative gaps keeping their sign.
void FormatMinutes(char* out, size_t size, double seconds) {
  // Rounding comes before splitting, so 119.9996 s becomes 120000 ms and prints as "2:00.000". The
  // sign is printed apart because the minutes of a short negative time are 0 and would lose it:
  // -0.5 s gives "-0:00.500".
  const long long ms = Milliseconds(seconds);
  const long long whole = ms < 0 ? -ms : ms;
  SafeSnprintf(out, size - 1, "%s%lld:%06.3f", ms < 0 ? "-" : "", whole / 60000,
               static_cast<double>(whole % 60000) / 1000.0);
}

void Translated(const char* word, char* out, size_t size) {
  // The word is translated into a buffer of the dictionary's own size first, and only then cut to
  // the caller's size, which may be smaller.
  char text[Dictionary::kSharedSize];
  GetDictionary().Translate(word, text, sizeof text);
  SafeSnprintf(out, size - 1, "%s", text);
}

// The Control keys (left and right) and the Ctrl+F1..F9 table of aid keys.
constexpr int kScanLeftControl = 29;
constexpr int kScanRightControl = 157;
constexpr int kMessageLevel = 3;

// One row ties a function key to an aid, its highest level and the label of its message. The
// maximum also decides the wording of level 1 in LevelWord.
struct AidKey {
  int scanCode;
  int aid;  // PlayerFile's aid index
  int maximum;
  const char* label;
};

constexpr AidKey kAidKeys[] = {
    {59, 7, 2, "Steering Help:"},      // F1
    {60, 8, 2, "Braking Help:"},       // F2
    {61, 2, 2, "Stability Control:"},  // F3
    {62, 9, 1, "Spin Recovery:"},      // F4
    {63, 5, 1, "Invulnerability:"},    // F5
    {64, 4, 1, "Auto Clutch:"},        // F6
    {65, 3, 3, "Auto Shifting:"},      // F7
    {66, 0, 2, "Traction Control:"},   // F8
    {67, 1, 2, "Anti-lock Brakes:"},   // F9
};

constexpr int kShiftingAid = 3;
constexpr int kFullAutoShifting = 3;

// Level 1 reads "Low" where a level 2 exists and "On" where it is the top. Shifting has its own
// words, with 3 as "On".
const char* LevelWord(int aid, int value, int maximum) {
  if (value == 0) return "Off";
  if (aid == kShiftingAid) {
    if (value == 1) return "Upshifts";
    if (value == 2) return "Downshifts";
    return "On";
  }
  if (value == 1) return maximum == 2 ? "Low" : "On";
  return "High";
}

}  // namespace

void DynMan::HandleDrivingAidKeys() {
  if (!HasPlayer() || GetGame().IsPaused()) return;
  HWInput& input = GetHWInput();
  const KeyboardDevice& keyboard = input.GetKeyboard();
  const bool control = ((keyboard.GetKeyState(kScanLeftControl) | keyboard.GetKeyState(kScanRightControl)) & kKeyHeld) != 0;
  if (keyboard.IsPresent() && control) {
    PlayerFile& profile = GetPlayerFile();
    for (int i = 0; i < keyboard.GetEventCount(); ++i) {
      // The Ctrl bit is taken off the event code so that it can match the plain scan codes of the
      // table.
      const int code = keyboard.GetEvent(i) & ~kKeyModCtrl;
      for (const AidKey& key : kAidKeys) {
        if (key.scanCode != code) continue;
        // The setting is read from the profile for each event, not once per frame, so a second
        // press in the same frame starts from the level the first one stored.
        CycleDrivingAid(key.aid, profile.GetDrivingAid(key.aid), key.maximum, key.label);
      }
    }
  }

  // The switches below work without a keyboard and without Ctrl; only the aid keys depend on
  // those.
  HDVehicle& car = GetHDVehicle();
  if (input.IsControlPressed(kControlRpmLimiter) && car.IsIgnitionOn() && !car.GetAutopitAid() &&
      car.IsEngineRunning()) {
    LogCall("HDVehicle::SetSwitch");
    car.SetSwitch(!car.GetSwitch(), false);
  }
  if (input.IsControlPressed(kControlBrakeBiasFront)) {
    LogCall("HDVehicle::AdjustBrakeBias");
    car.AdjustBrakeBias(-1);
  }
  if (input.IsControlPressed(kControlBrakeBiasRear)) {
    LogCall("HDVehicle::AdjustBrakeBias");
    car.AdjustBrakeBias(1);
  }
  if (input.IsControlPressed(kControlIgnition)) {
    LogCall("HDVehicle::SetIgnition");
    car.SetIgnition(!car.IsIgnitionOn());
  }
  if (input.IsControlPressed(kControlStarter) && car.CanStartEngine()) {
    LogCall("HDVehicle::StartEngine");
    car.StartEngine(false);
  }
}

void DynMan::CycleDrivingAid(int aid, int setting, int maximum, const char* label) {
  PlayerFile& profile = GetPlayerFile();
  MessageLog& log = GetMessageLog();
  char labelText[Dictionary::kSharedSize];
  GetDictionary().Translate(label, labelText, sizeof labelText);
  char word[Dictionary::kSharedSize];
  char message[2 * Dictionary::kSharedSize];
  if (!profile.IsDrivingAidAllowed(aid)) {
    GetDictionary().Translate("Disallowed", word, sizeof word);
    SafeSnprintf(message, sizeof message - 1, "%s %s", labelText, word);
    log.AddMessage(message, kMessageLevel, MessageLog::kLevelColour);
    return;
  }
  // With a maximum of 2 the levels run 0, 1, 2, 0. For shifting, 0 becomes 1 and is then raised to
  // 3, while 3 becomes 4 and wraps to 0.
  int value = setting + 1;
  if (value > maximum) value = 0;
  // The key toggles shifting between off and fully automatic; the half-automatic modes
  // are reached from the option screens only.
  if (aid == kShiftingAid && value != 0) value = kFullAutoShifting;
  profile.SetDrivingAid(aid, value);

  GetDictionary().Translate(LevelWord(aid, value, maximum), word, sizeof word);
  char prefix[Dictionary::kSharedSize + 1];
  SafeSnprintf(prefix, sizeof prefix - 1, "%s ", labelText);
  // The old line is found by label and space, without the level, since the level has just changed.
  log.RemoveMessage(prefix, true);
  SafeSnprintf(message, sizeof message - 1, "%s%s", prefix, word);
  log.AddMessage(message, kMessageLevel, MessageLog::kLevelColour);
  LogCall("HDVehicle::RefreshDrivingAids");
  GetHDVehicle().RefreshDrivingAids();
}

int DynMan::FormatRaceTime(int index, char* out, size_t size) {
  // Refusing a size of 0 also keeps the unsigned size - 1 below from wrapping round.
  if (index < 0 || index >= GetVehicleCount() || out == nullptr || size == 0) return 0;
  const VehicleStatus& status = GetSlot(index)->GetStatus();
  const bool race = GetGame().GetSession() == kRaceSession;
  // An empty text marks that no time has been written yet; the race branch tests it at its end and
  // fills in the dashes, for instance before the first lap or when no car holds place 1.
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
        // 3725.25 s is 3725250 ms: 1 hour, 125250 ms left for 2 minutes, and 5250 ms for the
        // seconds, giving "1:02:05.250".
        const long long ms = Milliseconds(status.totalRaceTime);
        SafeSnprintf(out, size - 1, "%lld:%02lld:%06.3f", ms / 3600000, ms % 3600000 / 60000,
                     static_cast<double>(ms % 60000) / 1000.0);
      } else {
        const VehicleStatus* leader = nullptr;
        for (int i = 0; i < GetVehicleCount() && leader == nullptr; ++i) {
          if (GetSlot(i)->GetStatus().GetPlace() == 1) leader = &GetSlot(i)->GetStatus();
        }
        if (leader != nullptr) {
          // A whole lap or more behind is shown in laps; the time gap is used only when the lap
          // counts do not differ that way.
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
  // The status words come last because they replace a time already written. Disqualification shows
  // in every session, the out-reason only in the race.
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
  // Kept as a copy, because the loop overwrites the setting for each definition.
  const std::string savedTelemetryFile = profile.drivingAids.telemetryFile.Get();
  const int savedDefinition = player->GetDefinitionIndex();
  // The slot is closed down before its definition changes. Each round then pairs Init and Restart
  // with a Post, and the last Init and Restart bring the player's car back into use.
  player->Post();
  DataLogger& logger = GetDataLogger();
  const VehicleList& list = GetVehicleList();
  for (int n = 0; n < list.GetCount(); ++n) {
    player->SetDefinition(n);
    player->Init(1);
    player->Restart(0);
    std::string name = player->GetVehicleFileName();
    // Only the last extension is dropped: "car.a.veh" with the scene description "Oval" gives
    // "car.a.Oval.spt".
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
