// AppTextValue: the screens' one-line read-outs of live values, creation by type name.
#include "frontend/screens/text_values.h"

#include <strings.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "audio/sound.h"
#include "engine/timer/tick_clock.h"
#include "engine/util/data_file.h"
#include "engine/util/file_names.h"
#include "frontend/screens/selection_spin_boxes.h"
#include "frontend/toolkit/screen_manager.h"
#include "player/plrfile.h"
#include "presentation/weather.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "shell/dictionary.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/setup_manager.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_setup.h"
#include "vehicles/vehicle_slot.h"

namespace {

// Produces the one-line texts that screens show for live game values. CreateTextValue picks a
// class and a kind from the type name; the object's ComputeText then reads the game's global
// objects, formats the value and stores it as the gizmo's text, mostly through Show, which limits
// the length. Formatting that needs no gizmo sits in the readout functions, which take plain
// values or a path. Music read-outs differ in sharing one title and one deadline among all
// instances, and the version line is read from a file at bind.
constexpr char kDegreeSign = static_cast<char>(0xB0);
// Session numbers are indexes into kNames of SessionNameText, where 5 is QUALIFYING and 7 is RACE;
// change them together.
constexpr int kRaceSession = 7;
constexpr int kQualifyingSession = 5;

std::string Upper(std::string text) {
  // The cast to unsigned char matters for bytes above 127: toupper is undefined for negative
  // values other than EOF.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A buffer-filling look-up as a string.
template <class Fn>
std::string Fetch(Fn fn) {
  // Zeroed first, so a look-up that writes nothing yields an empty string.
  char buffer[512] = {};
  fn(buffer, sizeof buffer);
  return buffer;
}

// The garage setup with the profile's units: the setup takes them only when a setup file is
// loaded, while the player may change them on the options pages at any time.
VehicleSetup& SetupInProfileUnits() {
  VehicleSetup& setup = GetVehicleSetup();
  const int units = GetPlayerFile().game.measurementUnits.Get();
  if (setup.units != units) setup.SetUnits(units);
  return setup;
}

// Seconds of the front end's clock (VidMan's tick source).
double ClockSeconds() {
  // A clock without a frequency reads as 0.0 instead of dividing by zero. Dividing as doubles
  // keeps the fraction: 2500 ticks at 1000 per second are 2.5.
  const TickClock& clock = GetVidMan().GetClock();
  const uint64_t frequency = clock.Frequency();
  return frequency == 0 ? 0.0 : double(clock.ReadCounter()) / double(frequency);
}

// The ID3 version 1 field as a string: up to its first zero, trailing blanks removed, " "
// when nothing is left.
std::string TagField(const uint8_t* field) {
  // A field filled to all 30 bytes has no terminating zero, so the count is bounded by the width.
  // "Lap One" padded with 23 blanks counts to 30 and is then trimmed back to 7.
  size_t n = 0;
  while (n < 30 && field[n] != 0) ++n;
  while (n > 0 && field[n - 1] == ' ') --n;
  if (n == 0) return " ";
  return std::string(reinterpret_cast<const char*>(field), n);
}

// The most laps any car of the field completed.
int MostLapsCompleted() {
  // Slots may be null and are skipped; with no cars the answer is 0.
  DynMan& dynman = GetDynMan();
  int most = 0;
  for (int i = 0; i < dynman.GetVehicleCount(); ++i) {
    VehicleSlot* slot = dynman.GetSlot(i);
    if (slot != nullptr && slot->GetStatus().laps > most) most = slot->GetStatus().laps;
  }
  return most;
}

}  // namespace

// --- Shared steps ---------------------------------------------------------------------------

std::string readout::Translate(const char* key) {
  char text[Dictionary::kSharedSize] = {};
  GetDictionary().Translate(key, text, sizeof text);
  return text;
}

std::string readout::CelsiusText(double celsius, int measurementUnits) {
  const bool fahrenheit = measurementUnits == 1;
  // Both scales meet at -40, so shifting by 40, scaling by 1.8 and shifting back converts: 20
  // gives 60 * 1.8 - 40 = 68. Any unit value other than 1 shows Celsius. Rounding to an integer
  // also makes -0.4 appear as 0, without a minus sign.
  const double shown = fahrenheit ? (celsius + 40.0) * 1.8 - 40.0 : celsius;
  char text[readout::kLine + 1];
  std::snprintf(text, sizeof text, "%d%c%s", static_cast<int>(std::lround(shown)), kDegreeSign,
                fahrenheit ? "F" : "C");
  return text;
}

std::string readout::SpeedUnitWord() { return Translate(GetPlayerFile().game.speedUnits.Get() != 0 ? "kph" : "mph"); }

std::string readout::SessionClockText(int session, int gameMode, int raceLaps, int mostLaps, double start,
                                      double end, double now) {
  // The dashes remain wherever no branch below writes: a race with no laps left, qualifying, game
  // mode 1 (the "Testing" caption of GameText), and a timed session that has not started.
  char text[readout::kLine + 1] = "--:--";
  if (session == kRaceSession) {
    // Counted from the car with the most laps: 10 laps with 9 done shows "1" and the singular
    // word.
    const int left = raceLaps - mostLaps;
    if (left > 0) std::snprintf(text, sizeof text, "%d %s", left, Translate(left == 1 ? "lap" : "laps").c_str());
  } else if (session != kQualifyingSession && gameMode != 1) {
    // The end is tested before the start, so a finished session shows 00:00. With end 600 and now
    // 509.5, 90.5 seconds are left, cut to 90 and shown as 01:30. Minutes are not wrapped into
    // hours: 7200 seconds give 120:00.
    const double left = end - now;
    if (left <= 0.0) {
      std::snprintf(text, sizeof text, "00:00");
    } else if (start < now) {
      const int seconds = static_cast<int>(left);
      std::snprintf(text, sizeof text, "%.2d:%.2d", seconds / 60, seconds % 60);
    }
  }
  return text;
}

std::string readout::MusicTagOf(const uint8_t* data, size_t size) {
  // A file shorter than a tag has none (the tag's place would lie before its start).
  if (data == nullptr || size < 128) return {};
  // An ID3 version 1 tag is the last 128 bytes of the file: the mark "TAG", then title, artist and
  // album of 30 bytes each at offsets 3, 33 and 63.
  const uint8_t* tag = data + size - 128;
  if (std::memcmp(tag, "TAG", 3) != 0) return {};
  return TagField(tag + 3) + "|" + TagField(tag + 33) + "|" + TagField(tag + 63) + "|" + kMusicLabel;
}

std::string readout::ReadMusicTag(const char* path) {
  if (path == nullptr) return {};
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return {};
  uint8_t tag[128];
  std::string text;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    // ftell answers -1 on failure, which the size test below rejects along with files too short
    // for a tag. Every failure after opening still reaches the fclose and returns an empty text.
    const long size = std::ftell(file);
    if (size >= 128 && std::fseek(file, size - 128, SEEK_SET) == 0 && std::fread(tag, 1, 128, file) == 128)
      text = MusicTagOf(tag, sizeof tag);
  }
  std::fclose(file);
  return text;
}

void AppTextValue::Show(const std::string& text, size_t limit) {
  SetText(text.substr(0, limit).c_str());
}

// --- Garage ---------------------------------------------------------------------------------

int GarageValueText::ComputeText() {
  // Cases that return have shown their text themselves or leave the old one standing; cases that
  // break have filled this buffer for the Show at the end.
  char text[128] = {};
  switch (kind_) {
    case kFavoriteSetup: {
      std::string name = GetSetupManager().GetCurrentFile();
      // The folder goes before the extension is looked for, so a dot in a folder name does no
      // harm: "Setups\v1.2\Wet" becomes "Wet", not "v1".
      const size_t slash = name.find_last_of("\\/");
      if (slash != std::string::npos) name.erase(0, slash + 1);
      const size_t dot = name.rfind('.');
      if (dot != std::string::npos) name.erase(dot);
      char plain[65] = {};
      UnescapeFileName(name.c_str(), plain, sizeof plain);
      Show(plain[0] == 0 ? std::string(" - ") : readout::Translate(plain));
      return 0;
    }
    case kAccelHeader: Show(GetVehicleSetup().estimateLabels[0], 127); return 0;
    case kAcceleration: Show(GetVehicleSetup().estimateValues[0], 127); return 0;
    case kTopSpeedHeader: Show(GetVehicleSetup().estimateLabels[1], 127); return 0;
    case kTopSpeed: Show(GetVehicleSetup().estimateValues[1], 127); return 0;
    case kCorneringHeader: Show(GetVehicleSetup().estimateLabels[2], 127); return 0;
    case kCornering: Show(GetVehicleSetup().estimateValues[2], 127); return 0;
    case kWaterTemp:
    case kOilTemp: {
      const VehicleSetup& setup = SetupInProfileUnits();
      setup.FormatTemperature(setup.readingTemperatures[kind_ == kWaterTemp ? 0 : 1], text, readout::kLine + 1);
      break;
    }
    case kTyreTemps:
      // Wheel read-outs are created with 0 .. 3 and the others with 4. An index out of range keeps
      // the previous text and never reaches the setup's arrays.
      if (wheel_ < 0 || wheel_ >= VehicleSetup::kWheels) return 0;
      SetupInProfileUnits().FormatTyreTemperatures(wheel_, text, readout::kLine + 1);
      break;
    case kTyrePressure:
      if (wheel_ < 0 || wheel_ >= VehicleSetup::kWheels) return 0;
      SetupInProfileUnits().FormatTyrePressure(wheel_, text, readout::kLine + 1);
      break;
    case kTyreLoad:
      if (wheel_ < 0 || wheel_ >= VehicleSetup::kWheels) return 0;
      SetupInProfileUnits().FormatCornerWeight(wheel_, kCornerLoadWeight, text, readout::kLine + 1);
      break;
    case kSpeedUnit: Show(readout::SpeedUnitWord()); return 0;
  }
  Show(text);
  return 0;
}

// --- Profile --------------------------------------------------------------------------------

int ProfileText::ComputeText() {
  PlayerFile& profile = GetPlayerFile();
  switch (kind_) {
    case kName: Show(Fetch([&](char* out, size_t size) { profile.GetProfileName(out, size); })); break;
    case kBirthDate: Show(profile.user.birthDate.Get()); break;
    case kHomeTown: Show(profile.user.homeTown.Get()); break;
    case kTeamName: Show(profile.user.teamName.Get()); break;
  }
  return 0;
}

// --- Event and track ------------------------------------------------------------------------

int EventText::ComputeText() {
  switch (kind_) {
    case kEvent:
      // The name is cut to one line before the look-up, so a longer event name is translated by
      // its cut form.
      Show(Upper(readout::Translate(Fetch(GameDatabase::GetEventName).substr(0, readout::kLine).c_str())));
      break;
    case kTrack: Show(Upper(readout::Translate(Fetch(GameDatabase::GetTrackName).c_str()))); break;
    case kLocation: Show(Fetch(GameDatabase::GetLocation)); break;
    case kVenue: Show(Fetch(GameDatabase::GetVenueName)); break;
    case kRaceLaps: {
      char laps[readout::kLine + 1] = {};
      // A result other than 0 means no lap count was obtained, and the gizmo shows its own name
      // instead.
      if (GameDatabase::GetSeasonRaceValue(laps, sizeof laps, "RaceLaps") != 0) {
        Show(Name());
      } else {
        Show(laps);
      }
      break;
    }
  }
  return 0;
}

// --- Session --------------------------------------------------------------------------------

int SessionNameText::ComputeText() {
  static const char* const kNames[] = {"TESTING", "PRACTICE", "PRACTICE", "PRACTICE", "PRACTICE",
                                       "QUALIFYING", "HAPPY HOUR", "RACE", "DRIVING SCHOOL"};
  const int session = GetGame().GetSession();
  // The bounds must match the nine entries of kNames; a session outside them shows an empty text.
  const std::string name = session >= 0 && session <= 8 ? readout::Translate(kNames[session]) : std::string();
  // The trace says which session a monitor names when that changes.
  static std::string traced;
  if (name != traced) {
    traced = name;
    TRACE(2, "Session shown: \"%s\"", name.c_str());
  }
  Show(name);
  return 0;
}

// Gathers the live values and leaves the choice of text to the readout function. Start, end and
// now must come from the same race clock, as they are subtracted from each other.
int SessionClockText::ComputeText() {
  const Steward& steward = GetSteward();
  Show(readout::SessionClockText(GetGame().GetSession(), GetPlayerFile().game.settingsType.Get(),
                                 steward.GetRaceLength(), MostLapsCompleted(), steward.GetStartTime(),
                                 steward.GetEndTime(), race::Now()));
  return 0;
}

int CurrentSetupText::ComputeText() {
  if (Manager() != nullptr && GetFontName() != nullptr) Manager()->SetCurrentFont(GetFontName());
  char name[129] = {};
  GetSetupManager().GetDisplayName(name, sizeof name, nullptr);
  Show(readout::Translate("CURRENT SETUP:") + " " + name, 511);
  return 0;
}

int CurrentCarText::ComputeText() {
  const VehicleDefinition* car = ChosenCar();
  // Without a chosen car the last text stays, unlike ViewedDriverText below, which empties itself.
  if (car == nullptr) return 0;
  Show(kind_ == kDriver ? Upper(car->driverName) : std::string(car->team));
  return 0;
}

int ViewedDriverText::ComputeText() {
  const VehicleSlot* slot = GetDynMan().GetViewedSlot();
  if (slot == nullptr) {
    SetText("");
    return 0;
  }
  char number[32] = {};
  slot->GetNumberText(number, sizeof number);
  char text[80];
  std::snprintf(text, sizeof text, "#%s - %s", number, slot->GetDriverName());
  SetText(text);
  return 0;
}

// Computes again at each draw, so the text follows a change of the viewed car without waiting for
// another update.
void ViewedDriverText::Draw(int* top, int* bottom, int* left, int* right) {
  ComputeText();
  AppTextValue::Draw(top, bottom, left, right);
}

// --- Game -----------------------------------------------------------------------------------

GameText::GameText(int typeIndex, Kind kind) : AppTextValue(typeIndex), kind_(kind) {
  // The captions are needed by the mode read-out alone. Their order is the numbering of
  // settingsType, so mode 3 shows "Grand Prix"; a new mode needs its caption at the matching
  // place.
  if (kind_ != kMode) return;
  for (const char* name : {"Error", "Testing", "Quick Race", "Grand Prix", "Championship", "Multiplayer",
                           "Driving School"})
    SetCaption(name, -1);
}

int GameText::ComputeText() {
  if (kind_ == kVersion) {
    char text[readout::kLine + 1];
    std::snprintf(text, sizeof text, "%.3f", double(GetGame().GetVersion()));
    SetText(text);
    return 0;
  }
  const int mode = GetPlayerFile().game.settingsType.Get();
  // A mode without a caption leaves the text unchanged.
  if (mode >= 0 && mode < CaptionCount()) Show(GetCaption(mode));
  return 0;
}

// --- Weather --------------------------------------------------------------------------------

WeatherWordText::WeatherWordText(int typeIndex, Kind kind) : AppTextValue(typeIndex), kind_(kind) {
  for (const char* name : {"Clear", "Cloudy", "Rain", "Monsoon"}) SetCaption(name, -1);
}

// Returns an index into the captions set by the constructor: 3 is Cloudy, 4 Rain, 5 Monsoon, and
// every other value counts as Clear. The two lists must keep the same order.
int WeatherWordText::CaptionOf(int conditions) {
  if (conditions == 3) return 1;
  if (conditions == 4) return 2;
  if (conditions == 5) return 3;
  return 0;
}

int WeatherWordText::ComputeText() {
  const Weather& weather = GetWeather();
  const int conditions = kind_ == kCurrent ? weather.GetCurrentConditions() : weather.GetForecastConditions();
  Show(readout::Translate(GetCaption(CaptionOf(conditions))));
  return 0;
}

int TemperatureText::ComputeText() {
  const Weather& weather = GetWeather();
  const float celsius = kind_ == kAir ? weather.GetAmbientTemperature() : weather.GetTrackTemperature();
  Show(readout::CelsiusText(celsius, GetPlayerFile().game.measurementUnits.Get()));
  return 0;
}

// --- Music ----------------------------------------------------------------------------------

namespace {
// One copy serves all music read-outs, so a title that has had its time on one page does not start
// afresh on the next.
struct MusicShared {
  std::string text;
  double deadline = 0.0;
};
std::function<MusicInfoText::MusicNow()>& MusicSource() {
  static std::function<MusicInfoText::MusicNow()> source;
  return source;
}
MusicInfoText::MusicNow CurrentMusic() {
  // A source set through SetMusicSource takes the place of the sound system; an empty one hands
  // the question back to it.
  if (MusicSource()) return MusicSource()();
  Sound& sound = GetSound();
  return {sound.GetMusicFile(), sound.IsMusicPlaying()};
}
MusicShared& Music() {
  static MusicShared shared;
  return shared;
}
}  // namespace

const std::string& MusicInfoText::RememberedText() { return Music().text; }
double MusicInfoText::Deadline() { return Music().deadline; }
void MusicInfoText::ResetShared() { Music() = MusicShared{}; }
void MusicInfoText::SetMusicSource(std::function<MusicNow()> source) { MusicSource() = std::move(source); }

int MusicInfoText::OnActivate() {
  // FLT_MAX stands for "no end": the title stays until OnDeactivate puts a normal deadline in its
  // place. ComputeText exempts exactly this value from its check of far deadlines.
  Music().deadline = FLT_MAX;
  SetVisible(true);
  return 0;
}

int MusicInfoText::OnDeactivate() {
  Music().deadline = ClockSeconds() + kShowSeconds;
  return 0;
}

void MusicInfoText::Bind() {
  // Forgetting the file makes the next ComputeText read the tag again, while the shared deadline
  // runs on untouched.
  lastFile_.clear();
  SetVisible(false);
}

void MusicInfoText::ReadTag(const std::string& file, double now) {
  // Remembered before the tag is known, so a file without one is not opened again at each update.
  lastFile_ = file;
  SetText("");
  const std::string text = readout::ReadMusicTag(file.c_str());
  if (text.empty()) return;
  SetText(text.c_str());
  // Only a title that differs from the shared one starts a new showing time. Another read-out, or
  // this one after a new bind, finds the same title and joins the time already running.
  if (text != Music().text) {
    Music().text = text;
    Music().deadline = now + kShowSeconds;
  }
  if (now < Music().deadline) SetVisible(true);
}

int MusicInfoText::ComputeText() {
  const MusicNow music = CurrentMusic();
  const double now = ClockSeconds();
  const bool volume = GetPlayerFile().sound.musicVolume.Get() > 0.0f;
  if (!music.file.empty() && volume && strcasecmp(music.file.c_str(), lastFile_.c_str()) != 0)
    ReadTag(music.file, now);
  double& deadline = Music().deadline;
  // A deadline set from this clock is at most kShowSeconds ahead. One further away means the clock
  // has gone back since, so the showing ends now instead of lasting until the clock catches up.
  // Writing through the reference changes the deadline for all read-outs.
  if (deadline > now + kShowSeconds && deadline != double(FLT_MAX)) deadline = now;
  // A track without a tag leaves nothing to show, even while an earlier title's time runs.
  SetVisible(!GetCaptionText(1).empty() && deadline > now && volume && music.playing);
  return 0;
}

// --- Version --------------------------------------------------------------------------------

int VersionInfoText::BindVersion() {
  DataFile file;
  // A file that cannot be opened leaves the line empty and returns 1; an opened but empty file
  // also shows nothing, yet returns 0.
  if (!file.OpenRead(kFile, true)) {
    SetText("");
    return 1;
  }
  char line[kLimit + 1] = {};
  if (file.ReadLine(line, sizeof line) == nullptr) line[0] = 0;
  // strcspn gives the full length when there is no line end, so the write then just replaces the
  // terminator.
  line[std::strcspn(line, "\r\n")] = 0;
  file.Close();
  SetText(line);
  return 0;
}

// --- Creation by type name ------------------------------------------------------------------

Gizmo* CreateTextValue(const char* typeName, int typeIndex) {
  if (typeName == nullptr) return nullptr;
  using G = GarageValueText;
  struct Garage {
    const char* name;
    G::Kind kind;
    // 0 .. 3 are front left, front right, rear left and rear right; 4 marks entries that belong to
    // no wheel.
    int wheel;
  };
  static const Garage kGarage[] = {
      {"APP_TextValue_FavoriteGarageSetup", G::kFavoriteSetup, 4},
      {"APP_TextValue_GarageAcceleration", G::kAcceleration, 4},
      {"APP_TextValue_GarageAccelHeader", G::kAccelHeader, 4},
      {"APP_TextValue_GarageTopSpeed", G::kTopSpeed, 4},
      {"APP_TextValue_GarageTopSpeedHeader", G::kTopSpeedHeader, 4},
      {"APP_TextValue_GarageCornering", G::kCornering, 4},
      {"APP_TextValue_GarageCorneringHeader", G::kCorneringHeader, 4},
      {"APP_TextValue_GarageWaterTemp", G::kWaterTemp, 4},
      {"APP_TextValue_GarageOilTemp", G::kOilTemp, 4},
      {"APP_TextValue_GarageFLTireTemps", G::kTyreTemps, 0},
      {"APP_TextValue_GarageFRTireTemps", G::kTyreTemps, 1},
      {"APP_TextValue_GarageRLTireTemps", G::kTyreTemps, 2},
      {"APP_TextValue_GarageRRTireTemps", G::kTyreTemps, 3},
      {"APP_TextValue_GarageFLTirePressure", G::kTyrePressure, 0},
      {"APP_TextValue_GarageFRTirePressure", G::kTyrePressure, 1},
      {"APP_TextValue_GarageRLTirePressure", G::kTyrePressure, 2},
      {"APP_TextValue_GarageRRTirePressure", G::kTyrePressure, 3},
      {"APP_TextValue_GarageTireLoad_FrontLeft", G::kTyreLoad, 0},
      {"APP_TextValue_GarageTireLoad_FrontRight", G::kTyreLoad, 1},
      {"APP_TextValue_GarageTireLoad_RearLeft", G::kTyreLoad, 2},
      {"APP_TextValue_GarageTireLoad_RearRight", G::kTyreLoad, 3},
      {"APP_TextValue_GarageKphOrMph", G::kSpeedUnit, 4},
  };
  // Names are compared without regard to case, here and in the tests below. A name found nowhere
  // ends in null, and a created gizmo is handed over without being kept here.
  for (const Garage& g : kGarage)
    if (strcasecmp(typeName, g.name) == 0) return new GarageValueText(typeIndex, g.kind, g.wheel);

  auto is = [typeName](const char* name) { return strcasecmp(typeName, name) == 0; };
  if (is("APP_TextValue_ProfileName")) return new ProfileText(typeIndex, ProfileText::kName);
  if (is("APP_TextValue_User_BirthDate")) return new ProfileText(typeIndex, ProfileText::kBirthDate);
  if (is("APP_TextValue_User_HomeTown")) return new ProfileText(typeIndex, ProfileText::kHomeTown);
  if (is("APP_TextValue_User_TeamName")) return new ProfileText(typeIndex, ProfileText::kTeamName);
  if (is("APP_TextValue_CurrentEvent")) return new EventText(typeIndex, EventText::kEvent);
  if (is("APP_TextValue_CurrentTrack")) return new EventText(typeIndex, EventText::kTrack);
  if (is("APP_TextValue_CurrentTrackLocation")) return new EventText(typeIndex, EventText::kLocation);
  if (is("APP_TextValue_CurrentVenue")) return new EventText(typeIndex, EventText::kVenue);
  if (is("APP_TextValue_TrackNumLaps")) return new EventText(typeIndex, EventText::kRaceLaps);
  if (is("APP_TextValue_CurrentSession")) return new SessionNameText(typeIndex);
  if (is("APP_TextValue_CurrentSessionTime")) return new SessionClockText(typeIndex);
  if (is("APP_TextValue_CurrentVehicleSetup")) return new CurrentSetupText(typeIndex);
  // Despite the longer name this shows the driver alone; the entry below shows the team.
  if (is("APP_TextValue_CurrentVehicleAndDriver")) return new CurrentCarText(typeIndex, CurrentCarText::kDriver);
  if (is("APP_TextValue_CurrentVehicle")) return new CurrentCarText(typeIndex, CurrentCarText::kTeam);
  if (is("APP_TextValue_CurrentDriverName")) return new ViewedDriverText(typeIndex);
  if (is("APP_TextValue_GameMode")) return new GameText(typeIndex, GameText::kMode);
  if (is("APP_TextValue_GameVersion")) return new GameText(typeIndex, GameText::kVersion);
  if (is("APP_TextValue_WeatherCurrent")) return new WeatherWordText(typeIndex, WeatherWordText::kCurrent);
  if (is("APP_TextValue_WeatherProjected")) return new WeatherWordText(typeIndex, WeatherWordText::kForecast);
  if (is("APP_TextValue_WeatherTemperature")) return new TemperatureText(typeIndex, TemperatureText::kAir);
  if (is("APP_TextValue_TrackTemperature")) return new TemperatureText(typeIndex, TemperatureText::kTrack);
  if (is("APP_TextValue_MusicInfo")) return new MusicInfoText(typeIndex);
  if (is("APP_TextValue_VersionInfo")) return new VersionInfoText(typeIndex);
  return nullptr;
}
