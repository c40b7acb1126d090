// The screens' read-outs: single lines of text that follow a live value (garage readings,
// event and track, session and clock, car and driver, game mode, weather, the music that
// plays, the build's version). Each is a left-aligned label that builds its line once per
// front-end frame (the layer's OnFrame) and hands it to SetText, which ignores an unchanged
// text, so no read-out needs change notifications. Classes that serve several type names keep
// the name's type index and a kind of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "frontend/toolkit/text_label.h"

class Gizmo;

// The read-out for an application type name (and its type index in the factory's table), or
// null for a name that is no read-out built here.
Gizmo* CreateTextValue(const char* typeName, int typeIndex);

namespace readout {
// Longest line most read-outs build.
constexpr size_t kLine = 63;
// The word's translation, or the word itself (cut to 511 characters) when it has none.
std::string Translate(const char* key);
// A temperature already in degrees Celsius as whole degrees of the profile's unit
// ("Measurement Units" 1: Fahrenheit), with the degree sign (byte 0xB0) and "C" or "F".
std::string CelsiusText(double celsius, int measurementUnits);
// The speed unit word ("kph" or "mph" by "Speed Units"), translated.
std::string SpeedUnitWord();
// The text of the session clock: laps left in a race, time left in a timed session.
// `mostLaps`: the most laps any car completed; `now`: the session clock.
std::string SessionClockText(int session, int gameMode, int raceLaps, int mostLaps, double start, double end,
                             double now);
// An ID3 version 1 tag's "title|artist|album|<label>" (each blank field " "); empty when the
// file cannot be opened, is shorter than a tag or has no tag.
std::string ReadMusicTag(const char* path);
// The tag of a file's bytes, by the same rule.
std::string MusicTagOf(const uint8_t* data, size_t size);
// The label name the music tag ends with.
constexpr const char kMusicLabel[] = "Vortrek Demo Music";
}  // namespace readout

// The common base: a left-aligned label whose ComputeText builds the line every frame.
class AppTextValue : public TextLabel {
 public:
  explicit AppTextValue(int typeIndex) : TextLabel(kLeft), typeIndex_(typeIndex) {}
  // Builds the line and gives it to SetText; 0.
  virtual int ComputeText() = 0;
  void OnFrame() override { ComputeText(); }
  int TypeIndex() const { return typeIndex_; }

 protected:
  // SetText with the text cut to `limit` characters.
  void Show(const std::string& text, size_t limit = readout::kLine);

 private:
  int typeIndex_;
};

// The garage page's values: setup name, the test's headings and results, engine and tyre
// readings, corner loads and the speed word.
class GarageValueText : public AppTextValue {
 public:
  enum Kind : int {
    kFavoriteSetup, kAccelHeader, kAcceleration, kTopSpeedHeader, kTopSpeed, kCorneringHeader, kCornering,
    kWaterTemp, kOilTemp, kTyreTemps, kTyrePressure, kTyreLoad, kSpeedUnit
  };
  // The total car weight (N) the corner loads are shown for.
  static constexpr double kCornerLoadWeight = 16013.597814;
  // `wheel`: 0-3 for the per-wheel values (front left, front right, rear left, rear right).
  GarageValueText(int typeIndex, Kind kind, int wheel = 4) : AppTextValue(typeIndex), kind_(kind), wheel_(wheel) {}
  int ComputeText() override;
  Kind GetKind() const { return kind_; }
  int GetWheel() const { return wheel_; }

 private:
  Kind kind_;
  int wheel_;
};

// The profile's name and the player's own fields.
class ProfileText : public AppTextValue {
 public:
  enum Kind : int { kName, kBirthDate, kHomeTown, kTeamName };
  ProfileText(int typeIndex, Kind kind) : AppTextValue(typeIndex), kind_(kind) {}
  int ComputeText() override;

 private:
  Kind kind_;
};

// The current scene's event, track, location, venue and scheduled race laps.
class EventText : public AppTextValue {
 public:
  enum Kind : int { kEvent, kTrack, kLocation, kVenue, kRaceLaps };
  EventText(int typeIndex, Kind kind) : AppTextValue(typeIndex), kind_(kind) {}
  int ComputeText() override;

 private:
  Kind kind_;
};

// The session's name by its number; empty for numbers without one.
class SessionNameText : public AppTextValue {
 public:
  using AppTextValue::AppTextValue;
  int ComputeText() override;
};

// Laps left in the race, time left in the other timed sessions, else "--:--".
class SessionClockText : public AppTextValue {
 public:
  using AppTextValue::AppTextValue;
  int ComputeText() override;
};

// "CURRENT SETUP:" and the garage's name of the setup in use.
class CurrentSetupText : public AppTextValue {
 public:
  using AppTextValue::AppTextValue;
  int ComputeText() override;
};

// The chosen car's driver (upper case) or team; unchanged while no car is chosen.
class CurrentCarText : public AppTextValue {
 public:
  enum Kind : int { kDriver, kTeam };
  CurrentCarText(int typeIndex, Kind kind) : AppTextValue(typeIndex), kind_(kind) {}
  int ComputeText() override;

 private:
  Kind kind_;
};

// "#number - name" of the viewed car, built right before the label draws; empty without one.
class ViewedDriverText : public AppTextValue {
 public:
  using AppTextValue::AppTextValue;
  int ComputeText() override;
  void OnFrame() override {}
  void Draw(int* top, int* bottom, int* left, int* right) override;
};

// The game mode's name (from the captions) or the program's version.
class GameText : public AppTextValue {
 public:
  enum Kind : int { kMode, kVersion };
  GameText(int typeIndex, Kind kind);
  int ComputeText() override;

 private:
  Kind kind_;
};

// The weather now or expected, as a word.
class WeatherWordText : public AppTextValue {
 public:
  enum Kind : int { kCurrent, kForecast };
  WeatherWordText(int typeIndex, Kind kind);
  int ComputeText() override;
  // The caption shown for a weather category (0-2 clear, 3 cloudy, 4 rain, 5 monsoon).
  static int CaptionOf(int conditions);

 private:
  Kind kind_;
};

// The air or track temperature.
class TemperatureText : public AppTextValue {
 public:
  enum Kind : int { kAir, kTrack };
  TemperatureText(int typeIndex, Kind kind) : AppTextValue(typeIndex), kind_(kind) {}
  int ComputeText() override;

 private:
  Kind kind_;
};

// The title, artist and album of the music that starts playing, shown for a few seconds.
// The text and its deadline are the program's, shared by every instance, so a page change
// does not show the same track again.
class MusicInfoText : public AppTextValue {
 public:
  static constexpr double kShowSeconds = 5.0;
  using AppTextValue::AppTextValue;
  int ComputeText() override;
  // Shown without end while activated; the text goes 5 s after deactivation.
  int OnActivate() override;
  int OnDeactivate() override;
  // Forgets the file read last and hides the label.
  void Bind() override;

  // What the music stream plays now: its file and whether it is playing.
  struct MusicNow {
    std::string file;
    bool playing = false;
  };
  // Where the music comes from: the sound manager's stream unless a source is set (null puts
  // the sound manager back).
  static void SetMusicSource(std::function<MusicNow()> source);

  // The shared state (tests put it back).
  static const std::string& RememberedText();
  static double Deadline();
  static void ResetShared();

 private:
  void ReadTag(const std::string& file, double now);
  std::string lastFile_;
};

// The first line of the installation's version file, read when bound.
class VersionInfoText : public AppTextValue {
 public:
  static constexpr const char kFile[] = "KV03.ver";
  static constexpr size_t kLimit = 127;
  using AppTextValue::AppTextValue;
  int ComputeText() override { return 0; }
  void Bind() override { BindVersion(); }
  // 0, or 1 when the file cannot be opened (the text is then empty).
  int BindVersion();
};
