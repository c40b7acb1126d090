// The screens' own picture kinds: the weather now and expected, the control-test bars of the
// controls page, and the pictures that show what their screen description gives them (car,
// track, team, career and sponsor pictures, the credits animation).
#pragma once

#include <cstdint>
#include <string>

#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/pictures.h"

class Gizmo;

// The picture for an application type name (with its type index), or null for a name that is
// no picture built here.
Gizmo* CreateAppPicture(const char* typeName, int typeIndex);

// The weather as a picture: the game mode's "Weather" setting (2 sun, 3 partly sunny, 4 rain,
// 5 monsoon), or for settings 0 and 1 what the weather system reports.
class WeatherPicture : public Generic_Static_Picture {
 public:
  enum Kind : int { kCurrent, kForecast };
  // The value every weather picture is made with.
  static constexpr int32_t kSecondValue = 170;

  WeatherPicture(int typeIndex, Kind kind);

  // The current game mode's weather setting becomes the weather kind; 0.
  void Bind() override;
  // The current picture is rebuilt every time; the forecast only when its kind differs from
  // the setting or it has no surface.
  bool Refresh() override;
  // The page shows: the picture follows the settings.
  void OnRefresh() override { Refresh(); }
  AttributeFrame* GetPictureFrame() override;

  // The animation state while a surface is attached, else null.
  SurfaceAnim* GetSurfaceAnim();
  // The picture's file for a weather kind ("" outside 2-5).
  static const char* FileFor(int kind);
  // The current game mode's weather setting (0 outside the profile's game modes).
  static int Setting();

  int32_t GetWeatherKind() const { return weatherKind_; }
  int32_t GetSecondValue() const { return secondValue_; }
  int TypeIndex() const { return typeIndex_; }
  // The file name the last rebuild asked for, and how many rebuilds ran.
  const std::string& RequestedFile() const { return requested_; }
  int RebuildCount() const { return rebuilds_; }

 private:
  void Rebuild();

  int typeIndex_;
  Kind kind_;
  int32_t weatherKind_ = 0;
  int32_t secondValue_ = kSecondValue;
  // The whole of the attached surface, shown as the picture.
  AttributeFrame frame_;
  std::string requested_;
  int rebuilds_ = 0;
};

// A picture that shows its attribute set's frames; the type index tells the names apart.
class AppPicture : public Generic_Static_Picture {
 public:
  explicit AppPicture(int typeIndex) : typeIndex_(typeIndex) {}
  int TypeIndex() const { return typeIndex_; }

 private:
  int typeIndex_;
};

// An animation that plays its attribute set's first entry (the credits).
class AppAnimation : public Generic_Animation {
 public:
  explicit AppAnimation(int typeIndex) : typeIndex_(typeIndex) {}
  int TypeIndex() const { return typeIndex_; }

 private:
  int typeIndex_;
};

// A control's live value as a bar: the attribute set's frame 2 drawn over the part of the
// gizmo the value covers; steering from the centre (-1 left .. 1 right), the pedals from the
// left edge (0 .. 1).
class ControlTestBar : public Generic_Static_Picture {
 public:
  enum Control : int { kSteering, kThrottle, kBrake, kClutch };
  // The attribute set's entry drawn as the bar.
  static constexpr int kBarFrame = 2;

  ControlTestBar(int typeIndex, Control control) : typeIndex_(typeIndex), control_(control) {}
  void Draw(int* top, int* bottom, int* left, int* right) override;

  // The control's value now: -1..1 for the steering, 0..1 for the others.
  float Value() const;
  // The horizontal span of the bar in the gizmo's [left, right] for a value.
  static void BarSpan(Control control, float value, int left, int right, int* x0, int* x1);
  Control GetControl() const { return control_; }
  int TypeIndex() const { return typeIndex_; }

 private:
  int typeIndex_;
  Control control_;
};
