// The game database: game.gdb from the season folder with every "*.rcd" and "*.pit" file of
// that folder and its subfolders merged in, looked up by the vehicle, AI, career, front-end
// and network code.
#pragma once

#include <cstddef>

#include "engine/util/record_tree.h"

RecordTree& GetGameDatabase();

// Reads SEASONDIR + GAME_DATABASE, then every "*.rcd", then every "*.pit" of SEASONDIR and
// its subfolders into the game database, in the directory list's order.
void LoadGameDatabase();

// Per-track values of the game database's "SeasonRaces" record (each scene's own ".gdb" is
// merged there by the scene list).
namespace GameDatabase {
// Copies "SeasonRaces" -> scene -> key into `out` (at most size-1 characters, terminated)
// and returns 0; otherwise an empty text and 1. `scene` null: the scene list's current one.
int GetSeasonRaceValue(char* out, size_t size, const char* key, const char* scene = nullptr);
// The current scene's "EventName", "Location", "TrackName" and "VenueName".
int GetEventName(char* out, size_t size);
int GetLocation(char* out, size_t size);
int GetTrackName(char* out, size_t size);
int GetVenueName(char* out, size_t size);
// True when the scene's "Track Type" is "road course" (case ignored).
bool IsRoadCourse(const char* scene);
}  // namespace GameDatabase
