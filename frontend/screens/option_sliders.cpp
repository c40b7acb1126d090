// OptionSlider: the option screens' sliders, their table of rows and what a move writes.
#include "frontend/screens/option_sliders.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio/sound.h"
#include "audio/speech_player.h"
#include "player/plrfile.h"
#include "player/profile_keys.h"
#include "shell/key_value.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_setup.h"

namespace {

using T = SliderText;
using P = OptionPreset;
using R = SliderRole;

// The key is looked up as it stands, with no game-mode prefix, since block is kNoBlock. Moving
// such a slider writes that one record and nothing else, apart from the preset a drag resets.
constexpr OptionSliderRow Plain(const char* name, const char* key, float minimum, float maximum, T text,
                                P preset = P::kNone) {
  return {name, key, kNoBlock, minimum, maximum, text, preset, R::kRecord};
}
// Rows for the per-mode race length: RowRecord joins the block and "Race Length" into the full key
// name, so these rows differ only in block, range and preset.
constexpr OptionSliderRow Block(const char* name, int8_t block, float minimum, float maximum, P preset) {
  return {name, "Race Length", block, minimum, maximum, T::kFraction, preset, R::kRecord};
}
// The kind comes before the axis in the arguments, but the row struct holds joystick, axis,
// axisKind, so the last two are swapped on the way in. The key is null because the value is
// reached by index through AxisRecord, not by name.
constexpr OptionSliderRow Axis(const char* name, int8_t joystick, int8_t kind, int8_t axis) {
  return {name, nullptr, kNoBlock, 0.0f, 1.0f, T::kFraction, P::kNone, R::kAxis, joystick, axis, kind};
}
// The dead-zone kind stops at 0.5 where the sensitivity kind runs to 1.0, so full travel on the
// shared dead-zone slider writes 0.5 into every axis, while a single-axis dead-zone slider can ask
// for up to 1.0.
constexpr OptionSliderRow AllAxes(const char* name, int8_t joystick, int8_t kind) {
  return {name,    nullptr, kNoBlock, 0.0f,    kind == 0 ? 1.0f : 0.5f, T::kFraction,
          P::kNone, R::kAllAxes, joystick, 0, kind};
}
// Kind 0 is the negative coefficient and 1 the positive one. The axis stays 0 because SpringRecord
// reads and writes only the first entry of each joystick.
constexpr OptionSliderRow Spring(const char* name, int8_t joystick, int8_t kind) {
  return {name, nullptr, kNoBlock, -1.0f, 1.0f, T::kForceFeedback, P::kNone, R::kSpring, joystick, 0, kind};
}
// The axis field carries the index of the basic setup slider here, and the joystick and kind
// fields are unused.
constexpr OptionSliderRow Garage(const char* name, int8_t slider) {
  return {name, nullptr, kNoBlock, 0.0f, 1.0f, T::kNone, P::kNone, R::kBasicSetup, 0, slider, 0};
}
// The role decides whether a move also reaches a player at once: kRecord rows only store the
// value, while the announcer and music roles pass it on in Store.
constexpr OptionSliderRow Volume(const char* name, const char* key, R role) {
  return {name, key, kNoBlock, 0.0f, 1.0f, T::kFraction, P::kAudio, role};
}

// These numbers are also the second index of the shared all-axes values and of the joystick locks,
// and AllAxes compares the kind with a literal 0, so they cannot be renumbered on their own.
constexpr int8_t kSensitivity = 0;
constexpr int8_t kDeadZone = 1;

// The replay position slider belongs to the replay screens and is not made here.
const OptionSliderRow kRows[] = {
    // The speed sensitivity the profile keeps for the steering aids.
    Plain("APP_Slider_DrivingAid_SpeedSensitivity", "Speed Sensitive Steering", 0.0f, 1.0f, T::kRange),
    Plain("APP_Slider_GraphOpt_LookaheadAngle", "Lookahead Angle", 0.0f, 0.2f, T::kRange),
    Plain("APP_Slider_GraphOpt_HeadPhysics", "Head Physics", 0.0f, 1.0f, T::kRange),
    Plain("APP_Slider_ForceFeedBackBrakeVibeMag", "FFB brake vibe zero magnitude", 0.0f, 0.2f, T::kForceFeedback),
    Plain("APP_Slider_ForceFeedBackBrakeVibeSlope", "FFB brake vibe slope", 0.0f, 3.5f, T::kForceFeedback),
    Plain("APP_Slider_ForceFeedBackBrakeVibration", "FFB brake vibe freq mult", 0.5f, 1.0f, T::kForceFeedback),
    Plain("APP_Slider_ForceFeedBackJoltMagnitude", "FFB jolt magnitude", -1.0f, 1.0f, T::kForceFeedback),
    Plain("APP_Slider_ForceFeedBackRumbleStripVibe", "FFB rumble strip freq mult", 0.5f, 1.0f, T::kForceFeedback),
    Plain("APP_Slider_ForceFeedBackRumbleStripMag", "FFB rumble strip magnitude", 0.0f, 0.35f, T::kForceFeedback),
    Plain("APP_Slider_ForceFeedBackRumbleStripPullFactor", "FFB rumble strip pull factor", -2.0f, 2.0f,
          T::kForceFeedback),
    Spring("APP_Slider_ForceFeedBackSpringCoefficientNeg", 0, 0),
    Spring("APP_Slider_ForceFeedBackSpringCoeffNegJoy2", 1, 0),
    Spring("APP_Slider_ForceFeedBackSpringCoefficientPos", 0, 1),
    Spring("APP_Slider_ForceFeedBackSpringCoeffPosJoy2", 1, 1),
    Plain("APP_Slider_ForceFeedBackSteeringDamper", "FFB steer damper coefficient", 0.0f, 0.5f, T::kForceFeedback),
    Plain("APP_Slider_ForceFeedBackSteeringDamperSat", "FFB steer damper saturation", 0.0f, 1.0f, T::kForceFeedback),
    Plain("APP_Slider_ForceFeedBackSteeringForce", "FFB steer force exponent", 0.5f, 2.0f, T::kForceFeedback),
    Plain("APP_Slider_ForceFeedBackSteeringForceInputMax", "FFB steer force input max", 3500.0f, 11500.0f,
          T::kForceFeedback),
    Plain("APP_Slider_ForceFeedBackSteeringVibeMag", "FFB steer vibe zero magnitude", 0.0f, 0.3f, T::kForceFeedback),
    Plain("APP_Slider_ForceFeedBackSteeringVibeSlope", "FFB steer vibe slope", 0.0f, 4.0f, T::kForceFeedback),
    Plain("APP_Slider_ForceFeedBackSteeringVibration", "FFB steer vibe freq mult", 0.5f, 1.0f, T::kForceFeedback),
    {"APP_Slider_ForceFeedBackStrength", "FFB strength", kNoBlock, -1.0f, 1.0f, T::kFraction, P::kNone,
     R::kFfbStrength},
    Plain("APP_Slider_ForceFeedBackThrottleVibeMag", "FFB throttle vibe zero magnitude", 0.0f, 0.25f,
          T::kForceFeedback),
    Plain("APP_Slider_ForceFeedBackThrottleVibeSlope", "FFB throttle vibe slope", 0.0f, 3.5f, T::kForceFeedback),
    Plain("APP_Slider_ForceFeedBackThrottleVibration", "FFB throttle vibe freq mult", 0.05f, 0.25f,
          T::kForceFeedback),
    Plain("APP_Slider_GameOpt_AIDriverStrength", "AI Driver Strength", 70.0f, 120.0f, T::kWhole, P::kDifficulty),
    Plain("APP_Slider_GameOpt_AIDriverAggression", "AI Realism", 0.8f, 1.0f, T::kRangeFraction, P::kDifficulty),
    Plain("APP_Slider_GameOpt_Career_AIDriverStrength", "AI Driver Strength Career", 70.0f, 120.0f, T::kWhole),
    Plain("APP_Slider_GameOpt_Career_AIDriverAggression", "AI Realism Career", 0.8f, 1.0f, T::kRangeFraction),
    Plain("APP_Slider_GameOpt_CH_AIDriverStrength", "AI Driver Strength Championship", 70.0f, 120.0f, T::kWhole),
    Plain("APP_Slider_GameOpt_CH_AIDriverAggression", "AI Realism Championship", 0.8f, 1.0f, T::kRangeFraction),
    Plain("APP_Slider_GameOpt_DamageMultiplier", "Damage Multiplier", 20.0f, 100.0f, T::kWhole, P::kDifficulty),
    // The force-feedback magnitude of the first wheel.
    Plain("APP_Slider_GameOpt_ForceFeedbackStrength", "FFB Gain", 0.0f, 1.0f, T::kFraction),
    AllAxes("APP_Slider_GameOpt_JoystickSensAllAxis", 0, kSensitivity),
    Axis("APP_Slider_GameOpt_JoystickSensXAxis", 0, kSensitivity, 0),
    Axis("APP_Slider_GameOpt_JoystickSensYAxis", 0, kSensitivity, 1),
    Axis("APP_Slider_GameOpt_JoystickSensZAxis", 0, kSensitivity, 2),
    Axis("APP_Slider_GameOpt_JoystickSensRXAxis", 0, kSensitivity, 3),
    Axis("APP_Slider_GameOpt_JoystickSensRYAxis", 0, kSensitivity, 4),
    Axis("APP_Slider_GameOpt_JoystickSensRZAxis", 0, kSensitivity, 5),
    Axis("APP_Slider_GameOpt_JoystickSensS0Axis", 0, kSensitivity, 6),
    Axis("APP_Slider_GameOpt_JoystickSensS1Axis", 0, kSensitivity, 7),
    AllAxes("APP_Slider_GameOpt_JoystickDeadAllAxis", 0, kDeadZone),
    Axis("APP_Slider_GameOpt_JoystickDeadXAxis", 0, kDeadZone, 0),
    Axis("APP_Slider_GameOpt_JoystickDeadYAxis", 0, kDeadZone, 1),
    Axis("APP_Slider_GameOpt_JoystickDeadZAxis", 0, kDeadZone, 2),
    Axis("APP_Slider_GameOpt_JoystickDeadRXAxis", 0, kDeadZone, 3),
    Axis("APP_Slider_GameOpt_JoystickDeadRYAxis", 0, kDeadZone, 4),
    Axis("APP_Slider_GameOpt_JoystickDeadRZAxis", 0, kDeadZone, 5),
    Axis("APP_Slider_GameOpt_JoystickDeadS0Axis", 0, kDeadZone, 6),
    Axis("APP_Slider_GameOpt_JoystickDeadS1Axis", 0, kDeadZone, 7),
    AllAxes("APP_Slider_GameOpt_Joystick2SensAllAxis", 1, kSensitivity),
    Axis("APP_Slider_GameOpt_Joystick2SensXAxis", 1, kSensitivity, 0),
    Axis("APP_Slider_GameOpt_Joystick2SensYAxis", 1, kSensitivity, 1),
    Axis("APP_Slider_GameOpt_Joystick2SensZAxis", 1, kSensitivity, 2),
    Axis("APP_Slider_GameOpt_Joystick2SensRXAxis", 1, kSensitivity, 3),
    Axis("APP_Slider_GameOpt_Joystick2SensRYAxis", 1, kSensitivity, 4),
    Axis("APP_Slider_GameOpt_Joystick2SensRZAxis", 1, kSensitivity, 5),
    Axis("APP_Slider_GameOpt_Joystick2SensS0Axis", 1, kSensitivity, 6),
    Axis("APP_Slider_GameOpt_Joystick2SensS1Axis", 1, kSensitivity, 7),
    AllAxes("APP_Slider_GameOpt_Joystick2DeadAllAxis", 1, kDeadZone),
    Axis("APP_Slider_GameOpt_Joystick2DeadXAxis", 1, kDeadZone, 0),
    Axis("APP_Slider_GameOpt_Joystick2DeadYAxis", 1, kDeadZone, 1),
    Axis("APP_Slider_GameOpt_Joystick2DeadZAxis", 1, kDeadZone, 2),
    Axis("APP_Slider_GameOpt_Joystick2DeadRXAxis", 1, kDeadZone, 3),
    Axis("APP_Slider_GameOpt_Joystick2DeadRYAxis", 1, kDeadZone, 4),
    Axis("APP_Slider_GameOpt_Joystick2DeadRZAxis", 1, kDeadZone, 5),
    Axis("APP_Slider_GameOpt_Joystick2DeadS0Axis", 1, kDeadZone, 6),
    Axis("APP_Slider_GameOpt_Joystick2DeadS1Axis", 1, kDeadZone, 7),
    Plain("APP_Slider_GameOpt_KeyboardSteering", "Keyboard Steering", 0.1f, 1.0f, T::kFraction),
    Plain("APP_Slider_GameOpt_KeyboardThrottle", "Keyboard Throttle", 0.1f, 1.0f, T::kFraction),
    Plain("APP_Slider_GameOpt_KeyboardBrake", "Keyboard Brake", 0.1f, 1.0f, T::kFraction),
    Plain("APP_Slider_GameOpt_KeyboardClutch", "Keyboard Clutch", 0.1f, 1.0f, T::kFraction),
    {"APP_Slider_GameOpt_RaceLength", "Race Length", kBlockQuickRace, 0.03f, 0.2f, T::kFraction, P::kRules,
     R::kQuickRaceLength},
    Block("APP_Slider_GameOpt_CareerRaceLength", kBlockCareer, 0.03f, 0.2f, P::kNone),
    Block("APP_Slider_GameOpt_CH_RaceLength", kBlockChampionship, 0.03f, 1.0f, P::kChampionshipRules),
    Block("APP_Slider_GameOpt_MP_RaceLength", kBlockMultiplayer, 0.03f, 1.0f, P::kNone),
    Garage("APP_Slider_Garage_BasicDownForce", 0),
    Garage("APP_Slider_Garage_BasicBalance", 1),
    Garage("APP_Slider_Garage_BasicRide", 2),
    Garage("APP_Slider_Garage_BasicGearing", 3),
    Volume("APP_Slider_Sound_AnnouncerVolume", "Announcer Volume", R::kAnnouncerVolume),
    Volume("APP_Slider_Sound_EngineVolume", "Engine Volume", R::kRecord),
    Volume("APP_Slider_Sound_MusicVolume", "Music Volume", R::kMusicVolume),
    Volume("APP_Slider_Sound_SoundFXVolume", "SoundFX Volume", R::kRecord),
};

// One float or int record of the profile, or none.
struct Record {
  // FindRecord casts one entry to both types, so at most one pointer is set. Both stay null when
  // the name is unknown or the entry is of another type.
  KeyValueFloat* real = nullptr;
  KeyValueInt* integer = nullptr;

  bool Bound() const { return real != nullptr || integer != nullptr; }
  // An unbound record reads as 0, which looks the same as a stored 0; callers that must tell them
  // apart ask Bound first.
  double Get() const { return real != nullptr ? real->Get() : (integer != nullptr ? integer->Get() : 0.0); }
  // Stored through the record's clamp; an int record takes the value rounded half up.
  void Set(double value) const {
    // Setting an unbound record does nothing, as both pointers are tested.
    if (real != nullptr) real->Set(static_cast<float>(value));
    // Adding 0.5 and taking the floor rounds halves upward for negative values too: 2.5 becomes 3
    // and -1.5 becomes -1, where lround would give -2.
    if (integer != nullptr) integer->Set(static_cast<int32_t>(std::floor(value + 0.5)));
  }
};

// A null name or a missing key leads to a null entry, and dynamic_cast of null gives null, so the
// result is simply unbound and needs no separate check.
Record FindRecord(const char* name) {
  KeyValueEntry* entry = name != nullptr ? OptionProfile().FindKey(name) : nullptr;
  Record r;
  r.real = dynamic_cast<KeyValueFloat*>(entry);
  r.integer = dynamic_cast<KeyValueInt*>(entry);
  return r;
}

// The lookup is repeated on each call instead of being kept, so a slider follows whichever profile
// OptionProfile returns at that moment.
Record RowRecord(const OptionSliderRow& row) {
  if (row.key == nullptr) return {};
  if (row.block == kNoBlock) return FindRecord(row.key);
  // The composed key is a temporary that lives until the end of this full expression, long enough
  // for the lookup; a pointer from CStr must not be kept beyond it.
  return FindRecord(GameModeKey(row.block, row.key).CStr());
}

// The indices are not checked: joystick must be 0 or 1 and axis below kAxes, which the rows and
// the loops in Store keep to. A kind other than kSensitivity selects the dead zone.
KeyValueFloat& AxisRecord(int joystick, int kind, int axis) {
  PlayerFileKeys::Controls& c = OptionProfile().controls;
  return kind == kSensitivity ? c.axisSensitivity[joystick][axis] : c.axisDeadZone[joystick][axis];
}

// Returns a reference into the profile's controls, so a Set on it changes the profile directly.
KeyValueFloat& SpringRecord(int joystick, int kind) {
  PlayerFileKeys::Controls& c = OptionProfile().controls;
  return kind == 0 ? c.springCoefficientNeg[joystick][0] : c.springCoefficientPos[joystick][0];
}

// The lock is kept per joystick and per kind, so locking the sensitivities of one joystick leaves
// its dead zones and the other joystick alone.
bool AxisLockOn(int joystick, int kind) { return GetOptionScreenValues().joystickLock[joystick][kind] != 0; }

// A value with the sign of `sign` and its own magnitude.
float WithSign(float value, float sign) { return sign < 0.0f ? -std::fabs(value) : std::fabs(value); }

}  // namespace

// The span views a constant table that lasts for the whole program, so rows may be held by
// reference or pointer.
std::span<const OptionSliderRow> OptionSliderRows() { return kRows; }

// Names are compared without regard to case, and the first matching row wins, so a duplicate name
// further down the table would never be found.
const OptionSliderRow* FindOptionSliderRow(const char* typeName) {
  if (typeName == nullptr) return nullptr;
  for (const OptionSliderRow& row : kRows) {
    if (strcasecmp(row.typeName, typeName) == 0) return &row;
  }
  return nullptr;
}

// Makes a new slider on each call and hands the raw pointer to the caller. The slider keeps a
// reference to its table row, which is sound because the table outlives it.
Slider* CreateOptionSlider(const char* typeName) {
  const OptionSliderRow* row = FindOptionSliderRow(typeName);
  return row != nullptr ? new OptionSlider(*row) : nullptr;
}

// One set of values for the whole program, made on the first call. Each entry stays at -1 until an
// all-axes slider is first read or moved.
SliderScreenValues& GetSliderScreenValues() {
  static SliderScreenValues values;
  return values;
}

// Turns a value into a percentage in one of several ways. The range matters for the range kinds
// and for force feedback; the fraction and whole kinds ignore it.
void FormatSliderText(SliderText text, double value, float minimum, float maximum, char* out, int size) {
  if (out == nullptr || size < 1) return;
  // The subtraction is done in double so that the bounds are not rounded again, and a width of
  // zero or less is caught in each place that divides by it.
  const double width = double(maximum) - double(minimum);
  // An empty range shows its one value as the start of the range.
  const double place = width > 0.0 ? (value - double(minimum)) / width : 0.0;
  int percent = 0;
  switch (text) {
    case SliderText::kNone:
      out[0] = '\0';
      return;
    case SliderText::kRange:
    case SliderText::kRangeFraction:
      // Measures the distance from the minimum: a lookahead angle of 0.1 in the range 0 to 0.2
      // shows 50%, and a realism of 0.9 in the range 0.8 to 1.0 also shows 50%.
      percent = static_cast<int>(std::lround(place * 100.0));
      break;
    case SliderText::kFraction:
      // The range plays no part here, so a race length of 0.03, the slider's minimum, shows 3% and
      // not 0%, and a strength of -0.5 shows -50%.
      percent = static_cast<int>(std::lround(value * 100.0));
      break;
    case SliderText::kForceFeedback:
      // The minimum is not subtracted, so the text need not run from 0 to 100. A jolt of 0.5 in
      // the range -1 to 1 shows 25%, and the force input range of 3500 to 11500 runs from 43% to
      // 143%, since 3500 * 100 / 8000 is 43.75 and the cast drops the fraction.
      percent = width > 0.0 ? static_cast<int>(value * 100.0 / width) : 0;
      break;
    case SliderText::kWhole:
      percent = static_cast<int>(std::lround(value));
      break;
  }
  // snprintf cuts the text to the buffer and still ends it with a zero, which is why a size below
  // 1 is turned away at the top.
  std::snprintf(out, static_cast<size_t>(size), "%d%%", percent);
}

// --- The slider ----------------------------------------------------------------------------

OptionSlider::OptionSlider(const OptionSliderRow& row) : Slider(row.minimum, row.maximum), row_(row) {
  // Integer mode is settled once, from the type of the record found at construction. Rows without
  // a key find no record and therefore work in floats.
  const Record r = RowRecord(row);
  SetIntegerMode(r.integer != nullptr);
}

// The listed roles reach their values by index and so have one at all times. The others depend on
// the key being found by name, and without it the slider shows no text and writes nothing.
bool OptionSlider::HasValue() const {
  switch (row_.role) {
    case SliderRole::kSpring:
    case SliderRole::kAxis:
    case SliderRole::kAllAxes:
    case SliderRole::kBasicSetup:
      return true;
    default:
      return RowRecord(row_).Bound();
  }
}

double OptionSlider::CurrentValue() const {
  switch (row_.role) {
    case SliderRole::kSpring: return SpringRecord(row_.joystick, row_.axisKind).Get();
    case SliderRole::kAxis: return AxisRecord(row_.joystick, row_.axisKind, row_.axis).Get();
    case SliderRole::kAllAxes: {
      // A negative shared value means not set yet, so the first read fills it from axis 0 and
      // stores it through the reference, even though this method is const. From then on the slider
      // keeps its own value: moving a single axis later does not change it.
      float& shared = GetSliderScreenValues().allAxes[row_.joystick][row_.axisKind];
      if (shared < 0.0f) shared = AxisRecord(row_.joystick, row_.axisKind, 0).Get();
      return shared;
    }
    case SliderRole::kBasicSetup: return GetVehicleSetup().sliders[row_.axis];
    // This covers the quick-race, strength and volume roles too. They read only their own key; the
    // further records they write in Store are never read back for the thumb.
    default: return RowRecord(row_).Get();
  }
}

// The mirror is refreshed on each call, so writing through the returned pointer does not reach the
// profile; changes must go through Store. The pointer leads to an int32_t in integer mode and to a
// float otherwise, so the reader has to go by the same mode.
void* OptionSlider::GetValuePointer() {
  if (!HasValue()) return nullptr;
  const double value = CurrentValue();
  if (IsIntegerMode()) {
    intMirror_ = static_cast<int32_t>(value);
    return &intMirror_;
  }
  realMirror_ = static_cast<float>(value);
  return &realMirror_;
}

void OptionSlider::ApplyToValue() {
  const int travel = GetX1() - GetX0();
  // A track no longer than kMinimumWritingTravel is left without effect, so that a thumb position
  // with no useful resolution does not overwrite the profile.
  if (!HasValue() || travel <= kMinimumWritingTravel) return;
  // Maps the thumb linearly onto the range: an offset of 50 on a travel of 200, with a range of 70
  // to 120, gives 0.25 * 50 + 70 = 82.5. Rounding for an int record is left to Record::Set.
  const double value = double(GetThumbOffset()) / double(travel) * (double(GetMaximum()) - double(GetMinimum())) +
                       double(GetMinimum());
  Store(value);
}

// Writes the value and whatever the role ties to it. The preset is not touched here; only
// OnDragged resets it, so code that calls Store directly keeps the preset.
void OptionSlider::Store(double value) {
  PlayerFile& profile = OptionProfile();
  switch (row_.role) {
    case SliderRole::kRecord:
      RowRecord(row_).Set(value);
      break;
    case SliderRole::kQuickRaceLength:
      // One slider sets the length for four modes, but CurrentValue reads only the quick-race
      // block. Career, championship and multiplayer are left out because they have sliders of
      // their own.
      for (int block : {kBlockQuickRace, kBlockCurrent, kBlockPractice, kBlockGrandPrix}) {
        profile.game.raceLength[block].Set(static_cast<float>(value));
      }
      break;
    case SliderRole::kFfbStrength: {
      PlayerFileKeys::Controls& c = profile.controls;
      c.strength.Set(static_cast<float>(value));
      // The strength is read back after Set so that the gain and the signs follow the clamped
      // value that was really stored.
      const float strength = c.strength.Get();
      c.gain.Set(std::fabs(strength));
      // Only the sign follows the strength; the magnitude is kept. A strength of -0.6 asks for a
      // gain of 0.6 and turns an input maximum of 7000 into -7000, while a strength of 0 counts as
      // positive.
      c.steerForceInputMax.Set(WithSign(c.steerForceInputMax.Get(), strength));
      c.rumbleStripPullFactor.Set(WithSign(c.rumbleStripPullFactor.Get(), strength));
      break;
    }
    case SliderRole::kSpring:
      SpringRecord(row_.joystick, row_.axisKind).Set(static_cast<float>(value));
      break;
    case SliderRole::kAxis:
      // A drag with the joystick's lock on moves every axis of that kind together.
      if (IsDragging() && AxisLockOn(row_.joystick, row_.axisKind)) {
        for (int axis = 0; axis < PlayerFileKeys::kAxes; ++axis) {
          AxisRecord(row_.joystick, row_.axisKind, axis).Set(static_cast<float>(value));
        }
      } else {
        // A change that is not a drag lands here even with the lock on, so it alters this axis
        // alone.
        AxisRecord(row_.joystick, row_.axisKind, row_.axis).Set(static_cast<float>(value));
      }
      break;
    case SliderRole::kAllAxes:
      // The shared value keeps the slider's own figure, while each axis record applies its own
      // clamp. It must be updated along with the axes, or the thumb would jump back to the old
      // value at the next read.
      GetSliderScreenValues().allAxes[row_.joystick][row_.axisKind] = static_cast<float>(value);
      for (int axis = 0; axis < PlayerFileKeys::kAxes; ++axis) {
        AxisRecord(row_.joystick, row_.axisKind, axis).Set(static_cast<float>(value));
      }
      break;
    case SliderRole::kBasicSetup:
      // Setup values are read straight from the sliders array but written through SetBasicValue,
      // so the setup itself handles the change.
      GetVehicleSetup().SetBasicValue(row_.axis, static_cast<float>(value));
      break;
    case SliderRole::kAnnouncerVolume:
      profile.sound.announcerVolume.Set(static_cast<float>(value));
      // The player receives the volume read back from the record, so what is heard matches what
      // the profile stores after clamping.
      GetSpeechPlayer().SetVolume(profile.sound.announcerVolume.Get());
      break;
    case SliderRole::kMusicVolume:
      profile.sound.musicVolume.Set(static_cast<float>(value));
      // As with the announcer, the stored volume is passed on and not the raw thumb value.
      GetSound().SetMusicVolume(profile.sound.musicVolume.Get());
      break;
  }
}

int OptionSlider::OnValueDisplayed() {
  // The buffer starts zeroed, so a slider without a value ends up with an empty caption instead of
  // a misleading 0%.
  char text[32] = {};
  if (HasValue()) FormatSliderText(row_.text, CurrentValue(), GetMinimum(), GetMaximum(), text, sizeof text);
  if (GetCaptionText(2) != text) SetCaptionText(2, text);
  return 0;
}

int OptionSlider::OnDragged() {
  ResetPreset();
  return 0;
}

// A preset of 0 is the "Custom" state: once one value of a group is moved by hand, the group no
// longer matches a ready-made setting.
void OptionSlider::ResetPreset() {
  PlayerFileKeys::Game& game = OptionProfile().game;
  switch (row_.preset) {
    case OptionPreset::kDifficulty: game.difficulty.Set(0); break;
    case OptionPreset::kAudio: game.basicAudio.Set(0); break;
    // The quick-race length slider resets the championship rules when the settings type is the
    // championship block, and the ordinary basic rules otherwise; just one of the two changes.
    case OptionPreset::kRules:
      (game.settingsType.Get() == kBlockChampionship ? game.championshipBasicRules : game.basicRules).Set(0);
      break;
    // This preset goes straight to the championship rules, whatever the current settings type.
    case OptionPreset::kChampionshipRules: game.championshipBasicRules.Set(0); break;
    case OptionPreset::kDisplay: game.basicDisplay.Set(0); break;
    case OptionPreset::kControls: game.basicControls.Set(0); break;
    case OptionPreset::kNone: break;
  }
}
