// Race control's view of the game: session clock, roles and the player's current settings.
#include "race/race_control.h"

#include "ai/ai_db.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "engine/util/record_tree.h"
#include "race/event_queue.h"
#include "shell/game_database.h"
#include "shell/game.h"
#include "vehicles/dynman.h"

namespace race {
namespace {
// The profile's "current" column: a game mode copies its race settings there.
constexpr int kCurrent = 0;
const PlayerFile& Profile() { return GetPlayerFile(); }
}  // namespace

bool IsAuthoritative() { return GetGame().GetRole() != kRoleClient; }
bool IsNetworkGame() { return GetNetComm().IsNetworkGame(); }
// Narrowed to float, the clock gets coarser as it grows: past 4096 s, neighbouring values lie
// about 0.0005 s apart.
float Now() { return static_cast<float>(GetDynMan().GetFieldTime()); }

// The mode is a single value with no column of its own, while the settings below are read from
// column kCurrent on each call, so nothing is cached here.
int GameMode() { return Profile().game.settingsType.Get(); }
int FlagRules() { return Profile().raceConditions.flagRules[kCurrent].Get(); }
int RaceLaps() { return Profile().game.raceLaps[kCurrent].Get(); }
int QualifyLaps() { return Profile().game.qualifyLaps[kCurrent].Get(); }
int RaceTimeMinutes() { return Profile().game.raceTime[kCurrent].Get(); }
bool Reconnaissance() { return Profile().raceConditions.reconnaissance[kCurrent].Get() != 0; }
bool GridWalkthrough() { return Profile().raceConditions.gridWalkthrough[kCurrent].Get() != 0; }
int RunSessions() { return Profile().raceConditions.runSessions[kCurrent].Get(); }
bool FormationLap() { return Profile().raceConditions.formationLap[kCurrent].Get() != 0; }

const RecordNode* SeasonRaceRecord(const char* track) {
  const RecordNode* races = GetGameDatabase().Find("SeasonRaces");
  const char* name = track != nullptr ? track : Profile().GetCurrentTrackName();
  // The null tests come first, so neither a missing table nor a missing name is dereferenced; an
  // empty name also gives null.
  return races != nullptr && name != nullptr && name[0] != '\0' ? races->FindChild(name) : nullptr;
}

float UnwrapLapDistance(float distance, int lineState) {
  const float lap = GetAIDatabase().GetLapLength();
  // Written as a negation so that a NaN length is turned away along with zero and negative ones.
  if (!(lap > 0.0f)) return distance;
  // With a 3000 m lap, 50 m in state 2 becomes 3050, and 2950 m in state 0 becomes -50; 2500 m in
  // state 2 stays as it is.
  if (lineState == 2 && distance < lap / 3.0f) return distance + lap;
  if (lineState == 0 && distance > 2.0f * lap / 3.0f) return distance - lap;
  return distance;
}

EventRecord& PostRaceEvent(int type, int subIndex, int size) {
  // The record is appended before it is filled, so callers write their payload through the
  // returned reference, after the header is set.
  EventRecord& r = GetSecondRaceEventQueue().Append();
  r.SetHeader(EventRecord::kClassRace, type, size, subIndex, Now(), 3);
  r.ClearPayload(0, size);
  return r;
}

}  // namespace race
