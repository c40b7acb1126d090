// The running game's WeatherContext: the profile, the session clock and roles, race control,
// the cars and drivers, the race event queue, the track scene, the game database, the AI
// database, SpecialFX and the camera.
#include <cstring>

#include "ai/ai_db.h"
#include "dynamics/tire_manager.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/specialfx.h"
#include "presentation/weather.h"
#include "race/event_queue.h"
#include "race/event_record.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "replay/replay.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_slot.h"

namespace {
// The profile's "current" column: a game mode copies its race settings there.
constexpr int kCurrentMode = 0;
// Matches the 32-byte name buffers in Weather: up to 31 characters of a name and its ending zero.
constexpr int kCloudNameSize = 32;

// Appends the record to the queue first and fills it in place; the caller then writes its bytes
// through the returned reference. The payload is zeroed over the whole size, and PostCloudNames
// relies on those zeros to end its strings.
EventRecord& PostWeatherEvent(int eventClass, int type, int size) {
  EventRecord& r = GetSecondRaceEventQueue().Append();
  r.SetHeader(eventClass, type, size, 63, race::Now(), 3);
  r.ClearPayload(0, size);
  return r;
}
}  // namespace

WeatherSettings WeatherContext::Settings() {
  const PlayerFile& profile = GetPlayerFile();
  WeatherSettings s;
  s.weather = profile.raceConditions.weather[kCurrentMode].Get();
  s.ambientTempFahr = profile.raceConditions.ambientTempFahr[kCurrentMode].Get();
  s.timeScaledWeather = profile.raceConditions.timeScaledWeather[kCurrentMode].Get();
  s.specialFx = profile.graphics.specialFX.Get();
  s.lightningProbability = profile.graphics.lightningProbability.Get();
  s.thunderProbability = profile.graphics.thunderProbability.Get();
  // The profile keeps these three as numbers, and a value other than zero turns the option on.
  s.cloudScroll = profile.graphics.cloudScroll.Get() != 0;
  s.cloudBlend = profile.graphics.cloudBlend.Get() != 0;
  s.skyboxPositioning = profile.graphics.skyboxPositioning.Get() != 0;
  return s;
}

// Both conditions are needed: a machine that has authority over the race must still leave the
// weather alone while a replay supplies it.
bool WeatherContext::IsSimulating() { return race::IsAuthoritative() && !GetReplay().IsPlayingBack(); }
double WeatherContext::Clock() { return GetVidMan().GetGameTime(); }
float WeatherContext::FrameTime() { return static_cast<float>(GetVidMan().GetFrameTime()); }
double WeatherContext::RaceClock() { return GetDynMan().GetFieldTime(); }
int WeatherContext::SessionType() { return GetGame().GetSession(); }
float WeatherContext::RaceLengthFactor() { return GetSteward().GetRaceLengthFactor(); }
int WeatherContext::CarCount() { return GetDynMan().GetVehicleCount(); }

// Wheel 0 stands for the whole car, so a mixed set is judged by that wheel alone. With no cars in
// the field the answer is false.
bool WeatherContext::AnyCarOnDryTires() {
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    VehicleSlot* slot = dyn.GetListEntry(i);
    if (slot == nullptr) continue;
    const Vehicle& vehicle = slot->GetVehicle();
    const TireBrand* brand = vehicle.GetTireBrand();
    const int compound = vehicle.GetWheel(0).compound;
    // Guards the index into the compounds below. A car whose brand or compound is unknown is
    // passed over, so it does not count as being on dry tyres.
    if (brand == nullptr || compound < 0 || compound >= brand->GetCompoundCount()) continue;
    if (brand->compounds[static_cast<size_t>(compound)].wetWeather == 0) return true;
  }
  return false;
}

// The caution is requested once, before the drivers are asked. Whether a given car really stops is
// decided by its own slot.
void WeatherContext::RequestWetTireCaution(const char* message) {
  GetSteward().RequestCaution(message);
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    if (VehicleSlot* slot = dyn.GetListEntry(i)) slot->PitForWetTiresIfNeeded();
  }
}

void WeatherContext::PostRecord(const uint8_t record[weather::kRecordSize]) {
  EventRecord& r = PostWeatherEvent(EventRecord::kClassAppearance, 4, weather::kRecordSize);
  for (int i = 0; i < weather::kRecordSize; ++i) r.SetU8(i, record[i]);
}

void WeatherContext::PostLightning(int kind, uint8_t intensity) {
  // Flash and thunder share type 6, so the event class is what tells them apart: a flash is an
  // appearance event, and another kind goes out as a sound.
  const int eventClass = kind == weather::kFlash ? EventRecord::kClassAppearance : EventRecord::kClassSound;
  EventRecord& r = PostWeatherEvent(eventClass, 6, 1);
  r.SetU8(0, intensity);
}

void WeatherContext::PostCloudNames(const char* fair, const char* rain) {
  // The length search stops at 31 characters, so a longer name is cut.
  const size_t a = strnlen(fair, kCloudNameSize - 1), b = strnlen(rain, kCloudNameSize - 1);
  // The two extra bytes are the zeros that end the names: names of 5 and 7 letters make a payload
  // of 14 bytes.
  EventRecord& r = PostWeatherEvent(EventRecord::kClassAppearance, 5, static_cast<int>(a + b + 2));
  for (size_t i = 0; i < a; ++i) r.SetU8(static_cast<int>(i), static_cast<uint8_t>(fair[i]));
  // Starts one byte after the first name's end, leaving the cleared zero at index a as its
  // terminator.
  for (size_t i = 0; i < b; ++i) r.SetU8(static_cast<int>(a + 1 + i), static_cast<uint8_t>(rain[i]));
}

Scene* WeatherContext::TrackScene() { return GetVidMan().GetTrackScene(); }

// The entry named after the current scene wins, and the player's current track name is tried only
// when that gives nothing. The result points into the game database's tree and is not a copy.
const RecordNode* WeatherContext::SeasonRace() {
  const RecordNode* races = GetGameDatabase().Find("SeasonRaces");
  if (races == nullptr) return nullptr;
  const char* name = GetSceneList().GetCurrentName();
  const RecordNode* race = name != nullptr && name[0] != '\0' ? races->FindChild(name) : nullptr;
  if (race == nullptr) {
    const char* track = GetPlayerFile().GetCurrentTrackName();
    if (track != nullptr && track[0] != '\0') race = races->FindChild(track);
  }
  return race;
}

// An empty path means that no scene is current.
std::string WeatherContext::ScenePath() {
  const SceneEntry* scene = GetSceneList().GetCurrent();
  return scene != nullptr ? std::string(scene->path) : std::string();
}

float WeatherContext::PerLapTotal() { return GetAIDatabase().GetPathTotal(); }
std::string WeatherContext::LogDir() { return GetConfig().GetLogDir(); }
std::string WeatherContext::DayName() { return GetSteward().GetDayName(); }
void WeatherContext::SetSprayLevel(float level) { GetSpecialFX().SetKindAlpha(reaction_kind::kWetGroove, level); }
void WeatherContext::SetTerrainWet(bool wet) { SwapTerrainSounds(GetSpecialFX().GetTerrainMaterials(), wet); }

bool WeatherContext::CameraPosition(float position[3]) {
  // Cleared before the camera is looked up, so a caller that gets false still has a defined
  // position, the origin.
  position[0] = position[1] = position[2] = 0.0f;
  const CameraDef* camera = GetCameraManager().GetCurrentCamera();
  if (camera == nullptr) return false;
  const Vec3f& p = camera->GetPosition();
  position[0] = p.x;
  position[1] = p.y;
  position[2] = p.z;
  return true;
}
