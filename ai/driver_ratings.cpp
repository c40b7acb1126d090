// The AI driver's ratings: read from the driver's record in the game database with a small
// random spread (or drawn around defaults), turned into the effective pace for the track
// and session, and the season's scripted failures for the driver (docs/ai-driver.md).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ai/ai_db.h"
#include "ai/driver.h"
#include "ai/track_info.h"
#include "engine/util/record_tree.h"
#include "player/plrfile.h"
#include "race/steward.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/random.h"
#include "vehicles/vehicle_slot.h"

float Driver::qualifyingFactor = 0.0f;

namespace {

constexpr int kRaceSession = 7;
constexpr int kCareerMode = 8;
constexpr int kChampionshipMode = 4;
// The profile's failure rate that plays the season's scripted failures.
constexpr int kSeasonFailures = 3;
constexpr float kSpread = 0.05f;
constexpr float kAggressionScale = 0.95f;
constexpr float kLeastAggression = 0.01f;
constexpr float kMostDefaultAggression = 0.9f;
// Experience: (kExperienceBase - kExperienceStep x source) / kExperienceBase and
// (kExperienceBase - 1) / kExperienceBase.
constexpr float kExperienceBase = 22.0f;
constexpr float kExperienceStep = 0.67f;
constexpr float kPaceCap = 1.05f;
constexpr float kRaceTrim = 0.03f;
// The follow distance before the aggression lowers it.
constexpr float kFollowDistance = 8.0f;
constexpr float kSuperspeedwayFollowDistance = 7.0f;
constexpr float kQualifyingScale = 0.25f;

const char* const kScriptedKindNames[Driver::kUnknownKind] = {"Engine",     "Brakes", "Gearbox",
                                                               "Suspension", "Stall",  "Stall - DNS"};

// A rating around `base` with the bell-shaped spread, within 0..1.
float Spread(float base) {
  return std::clamp(base + kSpread * GetSimulationRandom().NextGaussian(), 0.0f, 1.0f);
}

// The number a record's key holds; false when the key is missing or not a finite number.
bool ReadNumber(const RecordNode* record, const char* key, float* out) {
  const RecordNode* node = record->FindChild(key);
  if (node == nullptr || !node->HasValue()) return false;
  char* end = nullptr;
  const double value = std::strtod(node->GetValue(), &end);
  if (end == node->GetValue() || !std::isfinite(value)) return false;
  *out = static_cast<float>(value);
  return true;
}

// The profile's AI realism and driver strength for the current game mode.
float Realism(const PlayerFile& profile) {
  const int mode = profile.game.settingsType.Get();
  if (mode == kCareerMode) return profile.game.aiRealismCareer.Get();
  if (mode == kChampionshipMode) return profile.game.aiRealismChampionship.Get();
  return profile.game.aiRealism.Get();
}

int DriverStrength(const PlayerFile& profile) {
  const int mode = profile.game.settingsType.Get();
  if (mode == kCareerMode) return profile.game.aiDriverStrengthCareer.Get();
  if (mode == kChampionshipMode) return profile.game.aiDriverStrengthChampionship.Get();
  return profile.game.aiDriverStrength.Get();
}

// "SeasonRaces" -> the profile's current track.
const RecordNode* CurrentSeasonRace(const PlayerFile& profile) {
  const RecordNode* races = GetGameDatabase().Find("SeasonRaces");
  const char* track = profile.GetCurrentTrackName();
  return races != nullptr && track != nullptr ? races->FindChild(track) : nullptr;
}

}  // namespace

void Driver::LoadRatings() {
  const PlayerFile& profile = GetPlayerFile();
  const AIDatabase& db = GetAIDatabase();
  const bool paceCar = driverOwner_ != nullptr && driverOwner_->GetPaceCarFlag() != 0;
  const int trackType = GetTrackInfo().GetTrackType();
  const bool superspeedway = trackType == TrackInfo::kSuperspeedway;
  const bool race = GetGame().GetSession() == kRaceSession;

  // (1) Constants and defaults.
  offsets[0] = offsets[1] = -0.01f;
  experienceSource = 1.0f;
  referenceFactor[0] = referenceFactor[1] = 1.0f;
  paceExcess = 0.0f;
  experience[0] = (kExperienceBase - kExperienceStep) / kExperienceBase;
  experience[1] = (kExperienceBase - 1.0f) / kExperienceBase;
  followDistance = superspeedway ? kSuperspeedwayFollowDistance : kFollowDistance;

  // (2) Default ratings, drawn in the table's order; the pace car's are all 1.
  if (paceCar) {
    speedRating = concentration = fitness = aggression = 1.0f;
    intimidation = status = courtesy = completedLaps = 1.0f;
  } else {
    speedRating = Spread(0.7f);
    concentration = Spread(0.7f);
    fitness = Spread(0.7f);
    aggression = std::min(Spread(0.6f), kMostDefaultAggression);
    intimidation = Spread(0.7f);
    status = Spread(0.7f);
    courtesy = Spread(0.7f);
    completedLaps = Spread(0.8f);
  }
  powerFactor = 1.0f;

  // (3) The driver's own record.
  const char* name = driverOwner_ != nullptr ? driverOwner_->GetDriverName() : nullptr;
  const RecordNode* record = name != nullptr && name[0] != '\0' ? GetGameDatabase().Find(name) : nullptr;
  if (record != nullptr) {
    struct Rated {
      const char* key;
      float* rating;
    };
    const Rated rated[] = {{"Speed", &speedRating},           {"Concentration", &concentration},
                           {"Fitness", &fitness},             {"Intimidation", &intimidation},
                           {"Status", &status},               {"Courtesy", &courtesy}};
    float value = 0.0f;
    for (const Rated& r : rated)
      if (ReadNumber(record, r.key, &value)) *r.rating = Spread(value / 100.0f);
    if (ReadNumber(record, "Aggression", &value)) aggression = Spread(value / 100.0f) * kAggressionScale;
    aggression = std::max(aggression * (Realism(profile) + 1.0f) * 0.5f, kLeastAggression);
    followDistance -= aggression;

    experience[0] = (kExperienceBase - kExperienceStep * experienceSource) / kExperienceBase;
    experience[1] = (kExperienceBase - 1.0f) / kExperienceBase;
    const int strength = DriverStrength(profile);
    if (strength < 100) {
      const float s = static_cast<float>(strength) / 100.0f;
      experience[1] *= s * s;
    }
    if (ReadNumber(record, "Crash", &value)) crash = value;
    if (ReadNumber(record, "CompletedLaps%", &value)) completedLaps = value;
  }

  // (4) Effective pace for this track and session.
  float e = 1.0f - (1.0f - speedRating) * db.aiRange;
  const float skill = db.skill;
  if (superspeedway) {
    powerFactor = skill;
    e *= std::min((skill + 3.0f) * 0.25f, kPaceCap);
  } else {
    e *= std::min(skill, kPaceCap);
  }
  paceExcess = std::max(e - 1.0f, 0.0f);
  e = std::min(e, 1.0f);
  if (race) {
    if (superspeedway) powerFactor -= kRaceTrim;
    else e -= kRaceTrim;
  }
  powerFactor = std::min(powerFactor, 1.0f);
  effectivePace = e;
  referenceFactor[0] = referenceFactor[1] = e;

  // (5) The season's scripted failures for this driver.
  for (ScriptedEvent& event : scripted_) event = ScriptedEvent();
  const RecordNode* season = CurrentSeasonRace(profile);
  const int mode = std::clamp(profile.game.settingsType.Get(), 0, PlayerFileKeys::kGameModes - 1);
  if (race && profile.mechanicalFailures.failureRate[mode].Get() == kSeasonFailures && season != nullptr &&
      name != nullptr) {
    const RecordNode* events = season->FindChild("RaceEvents");
    const RecordNode* own = events != nullptr ? events->FindChild(name) : nullptr;
    const float factor = GetSteward().GetRaceLengthFactor();
    int i = 0;
    for (const RecordNode* child = own != nullptr ? own->FirstChild() : nullptr;
         child != nullptr && i < kScriptedEvents; child = child->NextSibling(), ++i) {
      ScriptedEvent& event = scripted_[i];
      event.kind = kUnknownKind;
      for (int k = 0; k < kUnknownKind; ++k)
        if (child->HasValue() && std::strcmp(child->GetValue(), kScriptedKindNames[k]) == 0) event.kind = k;
      if (event.kind == kUnknownKind || !(factor > 0.0f)) continue;
      const double lap = std::trunc(static_cast<double>(std::atoi(child->GetName())) / factor);
      event.lap = static_cast<int32_t>(std::clamp(lap, -1.0, 1e9));
    }
  }

  // (6) The season race's values.
  if (season != nullptr) {
    float value = 0.0f;
    if (ReadNumber(season, "TireWearToTakeHighLine", &value)) highLineTireWear = value;
    if (ReadNumber(season, "Qualifying", &value)) qualifyingFactor = value * kQualifyingScale;
  }
}

int Driver::GetScriptedFailureLap(int kind) const {
  for (const ScriptedEvent& event : scripted_)
    if (event.kind == kind && event.lap >= 0) return event.lap;
  return -1;
}
