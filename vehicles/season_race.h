// The current scene's season-race entry of the game database, as the car-file readers ask
// for it ("TireBrandOverride", "RestrictorPlate").
// Least form: values set by the caller; the game-database lookups replace it.
#pragma once

// The entry's value for `key` (compared without regard to case), or null when absent.
const char* GetSeasonRaceValue(const char* key);
// Sets a value; a null value removes the key.
void SetSeasonRaceValue(const char* key, const char* value);
void ClearSeasonRaceValues();
