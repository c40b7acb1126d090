// Game's session state: the session type with the car places it brings, the phase within
// the session, and the pause flag.
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "race/field_selector.h"
#include "race/pitman.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/dictionary.h"
#include "shell/game.h"
#include "shell/game_session.h"
#include "shell/message_log.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

// Session types the place handling tells apart.
constexpr int32_t kPractice2 = 2;
constexpr int32_t kPractice4 = 4;
constexpr int32_t kQualify = 5;
constexpr int32_t kWarmup = 6;
constexpr int32_t kRace = 7;

// Session phases acted on during the frame loop; 6 and above are only stored.
constexpr int32_t kPhaseToStart0 = 0;
constexpr int32_t kPhaseToStart2 = 2;
constexpr int32_t kPhasePaceLap = 3;
constexpr int32_t kPhaseToStart4 = 4;
constexpr int32_t kPhaseGreen = 5;
constexpr int32_t kFirstStoredOnlyPhase = 6;

constexpr int kChampionshipMode = 4;

template <typename Fn>
void ForEachSlot(Fn fn) {
  // Each slot is dereferenced unchecked, so every index below the vehicle count must have a slot.
  // The count is asked again on every pass.
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) fn(*dyn.GetSlot(i));
}

// The installed operations, or the managers'.
GameSessionCalls& SessionCalls(GameSessionCalls* installed) {
  // One instance serves every caller when none is installed. It has no fields, so nothing carries
  // over between calls.
  static GameSessionCalls managers;
  return installed != nullptr ? *installed : managers;
}

}  // namespace

// --- The managers' operations -----------------------------------------------------

bool GameSessionCalls::IsNetworkGame() { return GetNetComm().IsNetworkGame(); }
bool GameSessionCalls::IsHost() { return GetNetComm().IsHost(); }
int GameSessionCalls::GetGameMode() { return GetPlayerFile().game.settingsType.Get(); }
bool GameSessionCalls::HasPlayerVehicle() { return GetDynMan().HasPlayerVehicle(); }

void GameSessionCalls::KeepPlacesAsStart() {
  ForEachSlot([](VehicleSlot& slot) { slot.GetStatus().ResetPlaceTracking(); });
}
void GameSessionCalls::RestoreStartPlaces() {
  ForEachSlot([](VehicleSlot& slot) { slot.GetStatus().RestorePlace(); });
}
void GameSessionCalls::HostPlaceCarsForRace() { GetNetComm().HostPlaceCarsForRace(); }
void GameSessionCalls::ApplyServerQualifyOrder() { GetNetComm().ApplyServerQualifyOrder(); }
void GameSessionCalls::AssignGarageIndices() {
  ForEachSlot([](VehicleSlot& slot) { slot.AssignGarageIndex(); });
}
void GameSessionCalls::ClearGarageIndices() {
  ForEachSlot([](VehicleSlot& slot) { slot.ClearGarageIndices(); });
}
void GameSessionCalls::AssignPitStalls() { GetPitMan().AssignPitStalls(0); }
// The leading :: picks the free function; without it this method would call itself without end.
void GameSessionCalls::AssignPlacesFromGrid() { ::AssignPlacesFromGrid(); }
// The current season takes every entrant's grid and pole: the profile's "Race Session" still
// holds qualifying when the session moves on.
void GameSessionCalls::ComputeSeasonStandings() { GetPlayerFile().GetCareerHistory().ComputeCurrentStandings(); }
void GameSessionCalls::MoveCarsToStart() {
  ForEachSlot([](VehicleSlot& slot) { slot.MoveToStart(0); });
}
void GameSessionCalls::ResetStewardForPhase() { GetSteward().ResetForPhase(); }
void GameSessionCalls::StartPaceLap() {
  ForEachSlot([](VehicleSlot& slot) { slot.GetStatus().SetPaceLapState(0); });
}
void GameSessionCalls::StartPlayerRules() {
  // Without a player's car there is nothing to start, and the call does nothing.
  if (VehicleSlot* player = GetDynMan().GetPlayerSlot()) player->GetStatus().CheckRules(0, 1);
}

// --- Game ---------------------------------------------------------------------------

void Game::SetSession(int32_t type) {
  // The work depends on the pair of old session and new type, so session_ must keep the old value
  // until the end. Offline, 5 to 6 keeps the places and 6 to 7 brings them back, while a direct 5
  // to 7 matches no branch and only stores the type.
  GameSessionCalls& calls = SessionCalls(sessionCalls_);
  if (calls.IsNetworkGame()) {
    // The qualifying order is what the race starts from.
    if (calls.IsHost() && session_ == kQualify) calls.KeepPlacesAsStart();
    if (type == kRace) {
      // Only the log line depends on the game phase; the placing below runs in every phase.
      if (phase_ != kPhaseFrame) TRACE(2, "Multiplayer mode: setting vehicle places for RACE");
      if (calls.IsHost()) {
        calls.HostPlaceCarsForRace();
      } else {
        calls.ApplyServerQualifyOrder();
      }
      // The places must be settled first, by the host or from the server's order, because the
      // garage indices are taken from them.
      calls.RestoreStartPlaces();
      calls.AssignGarageIndices();
      calls.AssignPitStalls();
    }
  } else if ((type >= kPractice2 && type <= kPractice4) || (session_ == kPractice4 && type == kQualify)) {
    // Reached for types 2, 3 and 4 whatever the session before, and for the step from 4 to 5.
    calls.AssignPlacesFromGrid();
  } else if (session_ == kQualify && type == kWarmup) {
    calls.KeepPlacesAsStart();
    calls.AssignGarageIndices();
    calls.AssignPitStalls();
    if (calls.GetGameMode() == kChampionshipMode) calls.ComputeSeasonStandings();
  } else if (session_ == kWarmup && type == kRace) {
    calls.RestoreStartPlaces();
    // The change from 5 to 6 already gave out garage indices, so they go back to -1 before the
    // restored places give new ones. The pit stalls are not assigned again on this path.
    calls.ClearGarageIndices();
    calls.AssignGarageIndices();
  }
  // Stored after the branches, which compare the old session with the new type.
  session_ = type;
  GetPlayerFile().game.raceSession.Set(type);
}

void Game::SetSessionPhase(int32_t n) {
  // Repeating the current phase does nothing, so the actions below run once per change. A phase
  // stored outside the frame loop has its actions skipped, and setting the same number again later
  // does not make up for them.
  if (n == sessionPhase_) return;
  sessionPhase_ = n;
  if (phase_ != kPhaseFrame || n >= kFirstStoredOnlyPhase) return;
  GameSessionCalls& calls = SessionCalls(sessionCalls_);
  switch (n) {
    case kPhaseToStart0:
    case kPhaseToStart2:
    case kPhaseToStart4:
      calls.MoveCarsToStart();
      calls.ResetStewardForPhase();
      break;
    case kPhasePaceLap:
      calls.StartPaceLap();
      GetMessageLog().AddMessage("Beginning Pace Lap", 3, MessageLog::kLevelColour);
      break;
    case kPhaseGreen:
      calls.ResetStewardForPhase();
      // The question is asked through the calls object too, so an installed one decides whether
      // the player's rules start.
      if (calls.HasPlayerVehicle()) calls.StartPlayerRules();
      break;
    // Phase 1 ends here: it is stored and has no action.
    default:
      break;
  }
}

void Game::SetPaused(uint8_t flag) {
  paused_ = flag;
  // Only clearing the flag touches the message log; setting it adds no message here.
  if (flag != 0) return;
  char paused[Dictionary::kSharedSize];
  // The message is removed by its text, so the word goes through the dictionary first to get the
  // wording in the current language.
  GetDictionary().Translate("PAUSED", paused, sizeof paused);
  GetMessageLog().RemoveMessage(paused);
}
