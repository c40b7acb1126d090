// Options, least form: one session, then quit.
#include "frontend/toolkit/options.h"

#include <cstring>

#include "player/career.h"
#include "player/plrfile.h"
#include "replay/data_logger.h"
#include "shell/call_log.h"
#include "shell/command_switch.h"
#include "shell/quit_request.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

Options& GetOptions() {
  static Options options;
  return options;
}

void Options::ParseCommandLine(const char* commandLine) {
  if (commandLine == nullptr) return;
  // Whole words only: "config=/x/skipoptions.ini" is no "skipoptions".
  if (HasFlag(commandLine, "altosc")) alternateScreens_ = true;
  if (HasFlag(commandLine, "skipoptions")) skipMode_ = true;
}

int Options::Setup() {
  if (IsQuitRequested()) return 1;
  return setupCount_++ == 0 ? 0 : 1;
}

// A new session: an earlier session's end request is spent.
void Options::Init() { endRequested_ = false; }
void Options::Restart() {
  preRaceShowStarted_ = false;
  leaveRealtime_ = LeaveRealtime();
}
// After every session of a career weekend the player's car's wear (laps driven, parts
// lost, damage taken) goes to the career, which charges it when the race ends.
void Options::Post() {
  // The session is over: its telemetry log is closed (and its checksum written).
  GetDataLogger().Close();
  constexpr int kCareerMode = 8;
  if (GetPlayerFile().game.settingsType.Get() != kCareerMode) return;
  if (VehicleSlot* player = GetDynMan().GetPlayerSlot()) GetCareer().AddRaceWear(&player->GetVehicle());
}

int Options::GetNextState() { return IsQuitRequested() || endRequested_ ? kStateEndSession : kStateRun; }

void Options::RequestEnd() {
  if (!endRequested_) LogCall("Options::RequestEnd");
  endRequested_ = true;
}

void Options::AddChatMessage(const char* text) {
  LogCall("Options::AddChatMessage");
  chatMessages_.emplace_back(text != nullptr ? text : "");
}

void Options::SetAutoFrontEnd(bool quit) {
  LogCall("Options::SetAutoFrontEnd");
  autoFrontEndQuit_ = quit;
}

bool Options::PostMessage(const char* text, float seconds, bool popup) {
  (void)text;
  (void)seconds;
  (void)popup;
  LogCall("Options::PostMessage");
  return false;
}

bool Options::UpdatePreRaceShow() {
  if (preRaceShowStarted_) return false;
  LogCall("Options::UpdatePreRaceShow");
  preRaceShowStarted_ = true;
  return true;
}

void Options::StepPreRaceShow() {
  LogCall("Options::StepPreRaceShow");
  ++preRaceShowSteps_;
}

void Options::ScheduleLeaveRealtime(bool handOver, float delay) {
  LogCall("Options::ScheduleLeaveRealtime", handOver ? 1 : 0);
  leaveRealtime_ = {true, handOver, delay < 0.0f ? kDefaultLeaveDelay : delay};
}

void Options::RaceOverlayStep() {
  LogCall("Options::RaceOverlayStep");
  ++raceOverlaySteps_;
}
