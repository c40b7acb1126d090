// The option screens' sliders: one row per type name (the value it edits, its range, its
// text, the preset a move turns to "Custom" and what it writes beside its own value), and the
// sliders made from the rows. docs/front-end-screens.md gives the table as settled.
//
// A slider keeps no copy of a profile value: it reads the record every time the toolkit asks
// for the value and writes the thumb's value back through the record's clamping setter, so a
// profile never holds a value outside its key's bounds, whatever the slider's own range.
#pragma once

#include <cstdint>
#include <span>

#include "frontend/screens/option_spin_boxes.h"
#include "frontend/toolkit/slider.h"

// What the value text is.
enum class SliderText : int8_t {
  kNone,           // no text (the garage's basic sliders)
  kRange,          // "%d%%" of the place in the range, to the nearest
  kFraction,       // "%d%%" of the value x 100, to the nearest (halves away from zero)
  kForceFeedback,  // "%d%%" of the value x 100 over the range's width, truncated
  kWhole,          // "%d%%" of the value itself
  kRangeFraction,  // the fraction text of the place in the range
};

// Where the value lives and what a write does beside it.
enum class SliderRole : int8_t {
  kRecord,           // the row's key (a per-mode key's block with `block`)
  kQuickRaceLength,  // quick-race "Race Length", also the current, practice and grand-prix ones
  kFfbStrength,      // "FFB strength"; also "FFB Gain" and the signs of two other keys
  kSpring,           // a spring coefficient of joystick `joystick` (`axisKind` 0 neg, 1 pos), axis 0
  kAxis,             // axis `axis` of joystick `joystick` (`axisKind` 0 sensitivity, 1 dead zone)
  kAllAxes,          // the shared value of joystick `joystick` and kind, written into every axis
  kBasicSetup,       // basic slider `axis` of the car's setup
  kAnnouncerVolume,  // "Announcer Volume", handed to the speech player at once
  kMusicVolume,      // "Music Volume", handed to the music player at once
};

struct OptionSliderRow {
  const char* typeName;
  const char* key;  // the record's name (a per-mode record's without its prefix); null: none
  int8_t block;     // kNoBlock or the game-mode block of a per-mode key
  float minimum;
  float maximum;
  SliderText text;
  OptionPreset preset;
  SliderRole role;
  int8_t joystick = 0;  // 0 or 1
  int8_t axis = 0;      // 0..7: X, Y, Z, RX, RY, RZ, S0, S1; or the basic slider 0..3
  int8_t axisKind = 0;  // 0 sensitivity / negative spring, 1 dead zone / positive spring
};

std::span<const OptionSliderRow> OptionSliderRows();
const OptionSliderRow* FindOptionSliderRow(const char* typeName);
// The slider of that type name, or null for a name that is not an option slider.
Slider* CreateOptionSlider(const char* typeName);

// The text of a value, by the row's kind ("" for kNone).
void FormatSliderText(SliderText text, double value, float minimum, float maximum, char* out, int size);

// The all-axes sliders' shared values: [joystick][0 sensitivity, 1 dead zone]; a value of the
// screens, not saved. Below 0: not set yet (the slider then starts from the X axis).
struct SliderScreenValues {
  float allAxes[2][2] = {{-1.0f, -1.0f}, {-1.0f, -1.0f}};
};
SliderScreenValues& GetSliderScreenValues();

// A slider made from a row.
class OptionSlider : public Slider {
 public:
  explicit OptionSlider(const OptionSliderRow& row);

  // The record's value in a mirror the toolkit reads; null when there is none.
  void* GetValuePointer() override;
  // The thumb's value (as the toolkit computes it) written into the row's records.
  void ApplyToValue() override;
  // The value text into caption 2.
  int OnValueDisplayed() override;
  // A drag step: the row's preset back to "Custom".
  int OnDragged() override;
  // The thumb placed at the value.
  void Bind() override { SyncFromValue(); }

  const OptionSliderRow& Row() const { return row_; }
  // Writes a value as a move to it does (clamped by every record written).
  void Store(double value);
  // The value shown; 0 with none.
  double CurrentValue() const;
  bool HasValue() const;

 private:
  void ResetPreset();

  const OptionSliderRow& row_;
  float realMirror_ = 0.0f;
  int32_t intMirror_ = 0;
};
