// What race control reads of the game around it: the session, whether this machine decides
// the race, the player's race settings of the current game mode, the session clock, and the
// posting of race-control events into this machine's queue.
#pragma once

#include "race/event_record.h"

class RecordNode;

namespace race {

// Session types and phases.
constexpr int kTesting = 0;
constexpr int kQualifying = 5;
constexpr int kWarmup = 6;
constexpr int kRace = 7;
constexpr int kDrivingSchool = 8;

constexpr int kPhaseBefore = 0;
constexpr int kPhaseReconnaissance = 1;
constexpr int kPhaseWalkthrough = 2;
constexpr int kPhaseFormation = 3;
constexpr int kPhaseCountdown = 4;
constexpr int kPhaseGreen = 5;
constexpr int kPhaseYellow = 6;
constexpr int kPhaseRed = 7;
constexpr int kPhaseCheckered = 8;

// A time that never comes.
constexpr float kNever = 3.4028235e38f;
constexpr int kNoLapLimit = 2147483647;

// Single player or a network host: the machine that decides the start and the incidents.
bool IsAuthoritative();
bool IsNetworkGame();
// The session clock in seconds: the race's clock (DynMan::GetFieldTime), which moves with
// the whole-field ticks and never with the frames. Float, as the event records store it.
float Now();

// The player's settings of the current game mode ("Settings Type").
int GameMode();
int FlagRules();
int RaceLaps();
int QualifyLaps();
int RaceTimeMinutes();
bool Reconnaissance();
bool GridWalkthrough();
bool FormationLap();
// "Run Sessions": 0 all, 1 qualifying and the race, 2 the race alone.
int RunSessions();

// The game database's "SeasonRaces" record of `track` (null: the profile's current track),
// or null.
const RecordNode* SeasonRaceRecord(const char* track = nullptr);

// A lap distance carried across the finish line by the car's line state: just past the
// line while still in sector 2 it lies above the lap length, just before it in sector 0
// below zero (the lap's first and last thirds).
float UnwrapLapDistance(float distance, int lineState);

// A class-4 event of this machine, stamped with the session clock: the record to fill.
EventRecord& PostRaceEvent(int type, int subIndex, int size);

}  // namespace race
