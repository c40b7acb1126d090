// The option screens' spin boxes: the table of rows and the boxes made from a row.
#include "frontend/screens/option_spin_boxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include <cstring>
#include <string>

#include "audio/sound.h"
#include "frontend/toolkit/screen_manager.h"
#include "shell/dictionary.h"

namespace {

// Recurring item lists.
constexpr const char* kOffOn = "Off|On";
// SplitItems cuts these lists at the bars and a piece's position becomes its item index, so
// reordering pieces changes which stored value a text stands for: here 0 is "Off" and 2 is "High".
constexpr const char* kOffLowHigh = "Off|Low|High";
constexpr const char* kLowToFull = "Low|Medium|High|Full";
constexpr const char* kMultipliers = "Off|Normal|X2|X3|X4|X5|X6|X7";
constexpr const char* kWaves = "Sine|Square|Triangle|Sawtooth up|Sawtooth down";
constexpr const char* kRunSessions = "All|Qualify & Race|Race";
constexpr const char* kFlagRules = "Off|Black Only|On";
constexpr const char* kFailures = "Off|Normal|Time Scaled";
// "Allowed" has to stay first: AllowedAidSpinBox answers item 0 for a set bit and item 1 for a
// clear one.
constexpr const char* kAllowed = "Allowed|Disallowed";

using P = OptionPreset;
using T = OptionText;
using D = OptionDetail;
using R = OptionRole;

// The blocks the weather box of the race conditions writes: all but championship and career.
constexpr int32_t kWeatherBlocks = BlockBit(0) | BlockBit(1) | BlockBit(2) | BlockBit(3) | BlockBit(5) |
                                   BlockBit(6) | BlockBit(7);

// Rows of boxes whose only extra is the item list and a preset.
constexpr OptionSpinBoxRow Items(const char* type, const char* key, int8_t block, int32_t max, const char* items,
                                 P preset = P::kNone, D detail = D::kNone, int32_t min = 0) {
  // The fields are filled by position, so this order must match the row's declaration. The item
  // index counts from the minimum: "Pitcrew Detail" passes -1, so its "Off" stands for -1 and its
  // "High" for 2.
  return {type, key, block, min, max, 1, items, true, T::kItems, preset, detail, R::kPlain, 0};
}
constexpr OptionSpinBoxRow Count(const char* type, const char* key, int8_t block, int32_t min, int32_t max,
                                 bool wrap, P preset = P::kNone, R role = R::kPlain, int32_t argument = 0) {
  // Without an item list the number itself is the text, made by ShowFormatted. A false wrap does
  // two things: steps stop at the ends, and BindRecord narrows the range to the record's own
  // bounds.
  return {type, key, block, min, max, 1, nullptr, wrap, T::kCount, preset, D::kNone, role, argument};
}
constexpr OptionSpinBoxRow Role(const char* type, const char* key, int8_t block, int32_t max, const char* items,
                                R role, int32_t argument = 0, P preset = P::kNone) {
  // What the argument means depends on the role: a mask of blocks for kCopyToBlocks and kWeather,
  // a bit number for kAllowedAid, the index of the "Custom" item for kEffectsLevel, and the field
  // to edit for kScreenValue.
  return {type, key, block, 0, max, 1, items, true, T::kItems, preset, D::kNone, role, argument};
}
constexpr OptionSpinBoxRow Aid(const char* type, int32_t aid) {
  // The aid rows share one record and differ only in the bit number passed as argument.
  // AllowedAidSpinBox works on that record directly, but the key is still needed: FollowRecord
  // redraws only a box whose value is bound.
  return Role(type, "Multi Allowed Aids", kNoBlock, 1, kAllowed, R::kAllowedAid, aid);
}
constexpr OptionSpinBoxRow Tenths(const char* type, const char* key, int32_t max, P preset, int32_t music) {
  // The maximum is in tenths of the float record: 59 means 5.9 and 10 means 1.0. "Off" is the
  // single item, shown for 0, and an argument of 1 marks the volume that is passed on to the music
  // player.
  return {type, key, kNoBlock, 0, max, 1, "Off", false, T::kTenths, preset, D::kNone, R::kTenths, music};
}

// A row's position is its box's identifier, so inserting or moving a row renumbers the rows after
// it. Type names must differ by more than letter case, because the search ignores case and stops
// at the first match.
const OptionSpinBoxRow kRows[] = {
    // Race conditions.
    Role("APP_SpinBox_RaceCond_RunSessions", "Run Sessions", kBlockGrandPrix, 2, kRunSessions, R::kRunSessions),
    Items("APP_SpinBox_RaceCond_Career_RunSessions", "Run Sessions", kBlockCareer, 2, kRunSessions),
    Items("APP_SpinBox_RaceCond_CH_RunSessions", "Run Sessions", kBlockChampionship, 2, kRunSessions),
    Role("APP_SpinBox_RaceCond_FlagRules", "Flag Rules", kBlockQuickRace, 2, kFlagRules, R::kCopyToBlocks,
         BlockBit(kBlockGrandPrix)),
    Items("APP_SpinBox_RaceCond_Career_FlagRules", "Flag Rules", kBlockCareer, 2, kFlagRules),
    Items("APP_SpinBox_RaceCond_CH_FlagRules", "Flag Rules", kBlockChampionship, 2, kFlagRules),
    Items("APP_SpinBox_RaceCond_MP_FlagRules", "Flag Rules", kBlockMultiplayer, 2, kFlagRules),
    {"APP_SpinBox_RaceCond_FormationLap", "Formation Lap", kBlockBySettingsType, 0, 1, 1,
     "No Formation Lap|One Formation Lap", false, T::kItems, P::kNone, D::kNone, R::kPlain, 0},
    {"APP_SpinBox_RaceCond_Temperature", "AmbientTempFahr", kBlockBySettingsType, 39, 100, 1, nullptr, true,
     T::kTemperature, P::kNone, D::kNone, R::kPlain, 0},
    Role("APP_SpinBox_RaceCond_Weather", "Weather", kBlockQuickRace, 3, "Clear|Cloudy|Changing|Rain", R::kWeather,
         kWeatherBlocks),
    Role("APP_SpinBox_RaceCond_Career_Weather", "Weather", kBlockCareer, 2, "Clear|Cloudy|Changing", R::kWeather,
         BlockBit(kBlockCareer)),
    Role("APP_SpinBox_RaceCond_CH_Weather", "Weather", kBlockChampionship, 2, "Clear|Cloudy|Changing", R::kWeather,
         BlockBit(kBlockChampionship)),
    Role("APP_SpinBox_MechFail_MechFailure", "Failure Rate", kBlockQuickRace, 2, kFailures, R::kCopyToBlocks,
         BlockBit(kBlockPractice) | BlockBit(kBlockGrandPrix), P::kRules),
    Items("APP_SpinBox_Career_MechFail_MechFailure", "Failure Rate", kBlockCareer, 2, kFailures),
    Items("APP_SpinBox_CH_MechFail_MechFailure", "Failure Rate", kBlockChampionship, 2, kFailures),
    Items("APP_Spinbox_MP_MechFail_MechFailure", "Failure Rate", kBlockMultiplayer, 2, kFailures),

    // Game options and presets.
    Role("APP_SpinBox_GameOpt_Difficulty", "Difficulty", kNoBlock, 5,
         "Custom|Beginner|Novice|Intermediate|Professional|Veteran", R::kApplyPreset),
    Role("APP_SpinBox_GameOpt_BasicRules", "Basic Rules", kNoBlock, 2, "Custom|Casual|2003 Season", R::kApplyPreset),
    Items("APP_SpinBox_CH_BasicRules", "Championship Basic Rules", kNoBlock, 2, "Custom|Casual|2003 Season"),
    Role("APP_SpinBox_GameOpt_BasicAudio", "Basic Audio", kNoBlock, 3, "Custom|Low|Medium|High", R::kApplyPreset),
    {"APP_SpinBox_GameOpt_BasicDisplay", "Basic Display", kNoBlock, 0, 4, 1, "Custom|Low|Medium|High|Full", true,
     T::kItems, P::kNone, D::kDisplayPreset, R::kApplyPreset, 0},
    Role("APP_SpinBox_GameOpt_BasicControls", "Basic Controls", kNoBlock, 3,
         "Custom|Keyboard|Controller 1|Controller 2", R::kBasicControls),
    Count("APP_SpinBox_GameOpt_Opponents", "Opponents", kBlockQuickRace, 1, 9, true, P::kNone, R::kCopyToBlocks,
          BlockBit(kBlockGrandPrix)),
    Count("APP_SpinBox_CH_NumOpponents", "Opponents", kBlockChampionship, 1, 42, false, P::kChampionshipRules),
    Items("APP_SpinBox_GameOpt_SpeechContent", "Commentary Detail", kNoBlock, 3, "Off|Low|Medium|High", P::kAudio),
    Items("APP_SpinBox_GameOpt_ForceFeedback", "Force Feedback", kNoBlock, 1, kOffOn),
    Role("APP_SpinBox_GameOpt_FuelUsage", "Fuel Consumption Multiplier", kBlockPractice, 7, kMultipliers,
         R::kCopyToBlocks, BlockBit(kBlockQuickRace) | BlockBit(kBlockGrandPrix)),
    Items("APP_SpinBox_GameOpt_CareerFuelUsage", "Fuel Consumption Multiplier", kBlockCareer, 7, kMultipliers),
    Items("APP_SpinBox_GameOpt_CH_FuelUsage", "Fuel Consumption Multiplier", kBlockChampionship, 7, kMultipliers),
    Items("APP_SpinBox_GameOpt_MP_FuelUsage", "Fuel Consumption Multiplier", kBlockMultiplayer, 7, kMultipliers),
    Role("APP_SpinBox_GameOpt_TireWear", "Tire Wear Multiplier", kBlockQuickRace, 7, kMultipliers, R::kCopyToBlocks,
         BlockBit(kBlockPractice) | BlockBit(kBlockGrandPrix), P::kRules),
    Items("APP_SpinBox_GameOpt_Career_TireWear", "Tire Wear Multiplier", kBlockCareer, 7, kMultipliers),
    Items("APP_SpinBox_GameOpt_CH_TireWear", "Tire Wear Multiplier", kBlockChampionship, 7, kMultipliers),
    Items("APP_SpinBox_GameOpt_MP_TireWear", "Tire Wear Multiplier", kBlockMultiplayer, 7, kMultipliers),
    Role("APP_SpinBox_GameOpt_GameModeSelect", "Settings Type", kNoBlock, 7,
         "CURRENT|TESTING|QUICKRACE|RACE|CAREER|MULTIPLAYER|DRIVING SCHOOL|REPLAY PLAYBACK", R::kGameModeSelect),
    Items("APP_SpinBox_GameOpt_HUD", "HUD", kNoBlock, 1, kOffOn),
    Items("App_SpinBox_GameOpt_MessageCenterDetail", "Message Center Detail", kNoBlock, 3, "Off|On|On|On"),
    Role("APP_SpinBox_GameOpt_PlayMovies", "Play Movies", kNoBlock, 1, kOffOn, R::kPlayMovies),
    Items("APP_SpinBox_GameOpt_PrivateTestDay", "Private Test Day", kNoBlock, 1, kOffOn),
    {"APP_SpinBox_GameOpt_QRStartPos", "Quick Race Starting Pos", kNoBlock, 0, 44, 1, nullptr, true,
     T::kStartPosition, P::kRules, D::kNone, R::kStartPosition, 0},
    Items("APP_SpinBox_GameOpt_SplitTimeComparison", "Split Times Comparison", kNoBlock, 1, "Player|Pole Sitter"),
    Items("APP_SpinBox_GameOpt_Units", "Measurement Units", kNoBlock, 1, "Metric|Imperial", P::kDisplay),
    Items("APP_SpinBox_GameOpt_KPH_or_MPH", "Speed Units", kNoBlock, 1, "MPH|KPH", P::kDisplay),
    Items("APP_SpinBox_Options_PageTransitions", "Page Transitions", kNoBlock, 1, kOffOn),
    Tenths("APP_SpinBox_Options_ToolTipDelay", "ToolTip Delay", 59, P::kDisplay, 0),
    Items("APP_SpinBox_UI_Background_Animation", "UI Background Animation", kNoBlock, 1, kOffOn),

    // Driving aids.
    Items("APP_SpinBox_DrivingAid_AntilockBrakes", "Antilock Brakes", kNoBlock, 2, kOffLowHigh),
    Items("APP_SpinBox_DrivingAid_AutoClutch", "Auto Clutch", kNoBlock, 1, kOffOn),
    Items("APP_SpinBox_DrivingAid_AutoPit", "Autopit", kNoBlock, 1, kOffOn),
    Items("APP_SpinBox_DrivingAid_AutoPaceLap", "Auto Pace Lap", kNoBlock, 1, kOffOn),
    Items("APP_SpinBox_DrivingAid_AutoReverse", "Auto Reverse", kNoBlock, 1, kOffOn),
    Items("APP_SpinBox_DrivingAid_BrakingPoint", "Brake Help", kNoBlock, 2, kOffLowHigh),
    Items("APP_SpinBox_DrivingAid_Invulnerability", "Invulnerability", kNoBlock, 1, kOffOn),
    Items("APP_SpinBox_DrivingAid_OppositeLock", "Opposite Lock", kNoBlock, 1, kOffOn),
    Items("APP_SpinBox_DrivingAid_SpinRecovery", "Spin Recovery", kNoBlock, 1, kOffOn),
    Items("APP_SpinBox_DrivingAid_DrivingAssist", "Stability Control", kNoBlock, 2, kOffLowHigh),
    Items("APP_SpinBox_DrivingAid_SteeringHelp", "Steering Help", kNoBlock, 2, kOffLowHigh),
    // "Off" is 0 and "On" 3, the automatic shifting the driving keys toggle to.
    {"APP_SpinBox_DrivingAid_ShiftMode", "Shift Mode", kNoBlock, 0, 3, 3, kOffOn, true, T::kItems, P::kNone,
     D::kNone, R::kPlain, 0},
    Items("APP_SpinBox_DrivingAid_ThrottleControl", "Throttle Control", kNoBlock, 2, kOffLowHigh),
    Role("APP_SpinBox_Control_ForceFeedbackFX", "FFB Effects Level", kNoBlock, 4,
         "Custom|Off|Low|Medium|High|Full", R::kEffectsLevel, 0),

    // Graphics and display.
    Items("APP_SpinBox_GraphOpt_PlacementMap", "Automap", kNoBlock, 1, kOffOn),
    Items("APP_SpinBox_GraphOpt_BroadcastOverlay", "Broadcast Overlay", kNoBlock, 1, kOffOn),
    Items("APP_SpinBox_GraphOpt_DustDetail", "Dust Detail", kNoBlock, 4, kLowToFull, P::kDisplay, D::kTier),
    Items("APP_SpinBox_GraphOpt_EnvironmentalMapping", "Environment Map", kNoBlock, 1, kOffOn, P::kDisplay, D::kTier),
    Items("APP_SpinBox_GraphOpt_Groove", "Race Groove", kNoBlock, 1, kOffOn),
    Items("APP_SpinBox_GraphOpt_CockPit", "In Car Dash", kNoBlock, 2, "Low|High", P::kDisplay, D::kTier),
    Items("APP_SpinBox_GraphOpt_Lighting", "Dynamic Lighting", kNoBlock, 3, "Off|Low|Medium|High", P::kDisplay,
          D::kTier),
    Items("APP_SpinBox_GraphOpt_MovingSWheel", "Moving Steering Wheel", kNoBlock, 2, kOffLowHigh),
    Items("APP_SpinBox_GraphOpt_OpponentDetail", "Opponent Detail", kNoBlock, 3, kLowToFull, P::kDisplay, D::kObject),
    Items("APP_SpinBox_GraphOpt_ParticleDetail", "Particle Detail", kNoBlock, 4, kLowToFull, P::kDisplay, D::kTier),
    Items("APP_SpinBox_GraphOpt_PitCrewAnimDetail", "Pitcrew Detail", kNoBlock, 2, "Off|Low|Medium|High",
          P::kDisplay, D::kNone, -1),
    Items("APP_SpinBox_GraphOpt_PlayerDetail", "Player Detail", kNoBlock, 3, kLowToFull, P::kDisplay, D::kObject),
    Items("APP_SpinBox_GraphOpt_Rearveiw", "Rearview", kNoBlock, 1, kOffOn, P::kDisplay, D::kTier),
    Items("APP_SpinBox_GraphOpt_Shadows", "Shadows", kNoBlock, 3, kOffLowHigh, P::kDisplay, D::kShadows),
    Items("APP_SpinBox_GraphOpt_SkidDetail", "Skid Detail", kNoBlock, 4, kLowToFull, P::kDisplay, D::kTier),
    Items("APP_SpinBox_GraphOpt_SkyBoxDetail", "Skybox Detail", kNoBlock, 2, kOffLowHigh, P::kDisplay),
    Items("APP_SpinBox_GraphOpt_SmokeDetail", "Smoke Detail", kNoBlock, 4, kLowToFull, P::kDisplay, D::kTier),
    Role("APP_SpinBox_GraphOpt_SpecialFX", "Special FX", kNoBlock, 4, "Off|Low|Medium|High|Full", R::kSpecialFx, 0,
         P::kDisplay),
    Items("APP_SpinBox_GraphOpt_Specular", "Specular", kNoBlock, 1, kOffOn, P::kDisplay, D::kTier),
    Items("APP_SpinBox_GraphOpt_StartingView", "Starting View", kNoBlock, 3, "Cockpit|Roof|Chase|Nose"),
    Count("APP_SpinBox_GraphOpt_VisibleVehicles", "Max Visible Vehicles", kNoBlock, 5, 10, true),
    // The factory's second name of the visible-vehicles count.
    Count("APP_spinBox_GraphOpt_OpponentsVisible", "Max Visible Vehicles", kNoBlock, 5, 10, true),
    Items("APP_SpinBox_GraphOpt_BackgroundAnimations", "UI Background Animation", kNoBlock, 1, kOffOn),
    Items("APP_SpinBox_Video_TrackDetail", "Track Detail", kNoBlock, 3, kLowToFull, P::kDisplay, D::kTier),
    Items("APP_SpinBox_Video_TextureDetail", "Texture Detail", kNoBlock, 3, "Low|Medium|High", P::kDisplay,
          D::kTier, 1),

    // Sound.
    Items("APP_SpinBox_Sound_SoundDetail", "Sound Detail", kNoBlock, 2, "Low|Medium|High", P::kAudio),
    Count("APP_SpinBox_Sound_Channels", "Maximum Effects", kNoBlock, 8, 32, false, P::kAudio),
    Tenths("APP_SpinBox_Sound_MusicVol", "Music Volume", 10, P::kNone, 1),
    Tenths("APP_SpinBox_Sound_SoundFXVol", "SoundFX Volume", 10, P::kNone, 0),
    Tenths("APP_SpinBox_Sound_EngineVol", "Engine Volume", 10, P::kNone, 0),

    // Force feedback and controllers.
    Items("APP_SpinBox_ForceFB_BrakeVibrationType", "FFB brake vibe wave type", kNoBlock, 4, kWaves),
    Items("APP_SpinBox_ForceFB_RumbleStripVibeType", "FFB rumble strip wave type", kNoBlock, 4, kWaves),
    Items("APP_SpinBox_ForceFB_SteeringVibeType", "FFB steer vibe wave type", kNoBlock, 4, kWaves),
    Items("APP_SpinBox_ForceFB_ThrottleVibeType", "FFB throttle vibe wave type", kNoBlock, 4, kWaves),
    Items("APP_SpinBox_ForceFB_BrakingFXAxis", "FFB Brake FX on steer axis", kNoBlock, 1, "Braking|Steering"),
    Items("APP_SpinBox_ForceFB_ThrottleFXAxis", "FFB Throttle FX on steer axis", kNoBlock, 1, "Throttle|Steering"),
    Role("APP_SpinBox_ForceFB_ControlType", "FFB Device Type", kNoBlock, 3, "None|Wheel|Joystick|Rumble Pad",
         R::kControlType, 0, P::kControls),
    Role("APP_SpinBox_ForceFB_DetailLevel", "FFB Effects Level", kNoBlock, 4, "Off|Low|Medium|High|Full|Custom",
         R::kEffectsLevel, 5),
    Count("APP_SpinBox_ForceFB_RefreshRate", nullptr, kNoBlock, 0, 32, false, P::kNone, R::kScreenValue,
          kScreenRefreshRate),
    Role("APP_SpinBox_JoyOneSensitivityLock", nullptr, kNoBlock, 1, kOffOn, R::kScreenValue, kScreenJoyOneSensitivity),
    Role("APP_SpinBox_JoyOneDeadzoneLock", nullptr, kNoBlock, 1, kOffOn, R::kScreenValue, kScreenJoyOneDeadZone),
    Role("APP_SpinBox_JoyTwoSensitivityLock", nullptr, kNoBlock, 1, kOffOn, R::kScreenValue, kScreenJoyTwoSensitivity),
    Role("APP_SpinBox_JoyTwoDeadzoneLock", nullptr, kNoBlock, 1, kOffOn, R::kScreenValue, kScreenJoyTwoDeadZone),

    // Multiplayer and replay.
    Items("APP_SpinBox_MultPlay_ConnectionType", "Net Connection Type", kNoBlock, 4, "Modem 56k|ISDN|Cable/DSL|LAN",
          P::kNone, D::kNone, 1),
    Items("APP_SpinBox_MultPlay_EnumerationType", "Multiplayer Enum Type", kNoBlock, 1, "LAN|Internet"),
    Items("APP_SpinBox_MultPlay_Allow_Vehicle_Copies", "Unique Vehicle Check", kNoBlock, 1, kAllowed),
    Aid("APP_SpinBox_MultiAllowedAid_Throttle", 0),
    Aid("APP_SpinBox_MultiAllowedAid_Antilock", 1),
    Aid("APP_SpinBox_MultiAllowedAid_Stability", 2),
    Aid("APP_SpinBox_MultiAllowedAid_AutoShift", 3),
    Aid("APP_SpinBox_MultiAllowedAid_AutoClutch", 4),
    Aid("APP_SpinBox_MultiAllowedAid_Invulnerable", 5),
    Aid("APP_SpinBox_MultiAllowedAid_Opposite", 6),
    Aid("APP_SpinBox_MultiAllowedAid_Steering", 7),
    Aid("APP_SpinBox_MultiAllowedAid_Braking", 8),
    Aid("APP_SpinBox_MultiAllowedAid_SpinRecovery", 9),
    Aid("APP_SpinBox_MultiAllowedAid_AutoPit", 10),
    Aid("APP_SpinBox_MultiAllowedAid_AutoPaceLap", 11),
    Items("APP_SpinBox_Multi_Announce_Game", "Announce Host", kNoBlock, 1, "No|Yes"),
    Count("APP_SpinBox_Multi_Max_Players", "Max MP Players", kNoBlock, 2, 4, true),
    {"APP_SpinBox_Replay_InstantReplay_Length", "Instant Replay Length", kNoBlock, 10, 180, 1, nullptr, true,
     T::kSeconds, P::kNone, D::kNone, R::kPlain, 0},
    Items("APP_SpinBox_Replay_ReplayFidelity", "Replay Fidelity", kNoBlock, 4, "Minimum|Low|Medium|High", P::kNone,
          D::kNone, 1),
    Items("APP_SpinBox_Replay_RecordHotLaps", "Record Hotlaps", kNoBlock, 1, kOffOn),
};

// The items of a "|"-separated list.
std::vector<std::string> SplitItems(const char* items) {
  // A null list gives no items, while an empty string gives one empty item.
  std::vector<std::string> out;
  if (items == nullptr) return out;
  std::string current;
  for (const char* c = items; *c != '\0'; ++c) {
    if (*c == '|') {
      out.push_back(current);
      current.clear();
    } else {
      current += *c;
    }
  }
  // The last piece has no bar after it and is added here: "Off|On" pushes "Off" at the bar and
  // "On" at this line.
  out.push_back(current);
  return out;
}

// Read from the profile on each call and not kept, so binding, following and copying notice a mode
// that another box has just changed.
int32_t SettingsType() { return OptionProfile().game.settingsType.Get(); }

// The record of a row's key in block `block` (kNoBlock: the key itself).
OptionValue FindRecord(const char* key, int block) {
  // A row without a key gives an unbound value, which callers can test with IsBound before they
  // write.
  if (key == nullptr) return OptionValue();
  if (block == kNoBlock) return OptionValue::Find(OptionProfile(), key);
  // The name is built for this one lookup. The value returned points to the record and holds no
  // pointer to the name.
  return OptionValue::Find(OptionProfile(), GameModeKey(block, key).CStr());
}

// The level recommended for a detail at display tier `tier` (0..3).
int RecommendedLevel(OptionDetail detail, int tier) {
  // The tier is used as an index unchecked, so it must be 0 to 3, as OptionDisplayTier gives it.
  // At tier 2 object detail gets 2 ("High"), and shadows never get more than 2.
  static constexpr int kObject[4] = {1, 1, 2, 3};
  static constexpr int kShadows[4] = {1, 1, 2, 2};
  switch (detail) {
    case OptionDetail::kObject: return kObject[tier];
    case OptionDetail::kShadows: return kShadows[tier];
    // For other details the level is the tier itself. At tier 0 an on/off option is therefore
    // recommended off, and "On" (1) is highlighted. kDisplayPreset comes here too, after Highlight
    // has taken its "Custom" item out of the count.
    default: return tier;
  }
}

// --- Members that do more than the table's hooks -------------------------------------------

// Race-condition weather: the box holds its own choice (Clear, Cloudy, Changing, Rain), taken
// at bind from the weather code stored in its block; each change writes the choice's code into
// the blocks it serves. Rain is offered on road courses only.
class WeatherSpinBox : public TableOptionSpinBox {
 public:
  // Indexed by the choice, and the inverse of ChoiceOf, so the two must change together: Cloudy is
  // choice 1, is stored as code 3, and ChoiceOf(3) gives 1 again.
  static constexpr int32_t kCodes[4] = {2, 3, 0, 4};  // Clear, Cloudy, Changing, Rain

  WeatherSpinBox(const OptionSpinBoxRow& row, int32_t identifier) : TableOptionSpinBox(row, identifier) {
    // The box edits its own choice_ through a pointer into this object, so the object must stay
    // where it was built. The base constructor's BindRecord returns early for this role and leaves
    // the value for this line to set. The bounds keep 3 even when the range offered ends at 2.
    SetValue(OptionValue(&choice_, 0, 3));
    TakeStoredChoice();
  }
  // The choice of a stored code: 1 (season) shows as Changing and 5 as Rain.
  static int32_t ChoiceOf(int32_t code) {
    switch (code) {
      case 2: return 0;
      case 3: return 1;
      case 4:
      case 5: return 3;
      // Code 0, which kCodes writes for Changing, ends here together with 1 and any unknown code.
      default: return 2;
    }
  }
  // The range must be set before showing, because the shown value is limited to it. With code 4
  // stored on an oval, choice_ is 3 but the range ends at 2: the box shows "Changing" and the
  // stored code stays 4.
  void BindValue() override {
    TakeStoredChoice();
    FollowScene();
    Show();
  }
  // Only the track is followed here. The stored weather code is read again at the next bind, so a
  // code written elsewhere in the meantime does not show. When the maximum goes from 2 to 3, a
  // choice of 3 appears as "Rain" again.
  int FollowOptions() override {
    const int32_t before = GetMaximum();
    FollowScene();
    if (GetMaximum() != before) Show();
    return 0;
  }

 protected:
  // The base version is not called, so the blocks written are exactly those in the row's mask, and
  // no preset selector is reset.
  void AfterChange() override {
    const int32_t code = kCodes[std::clamp(choice_, 0, 3)];
    for (int block = 0; block < PlayerFileKeys::kGameModes; ++block) {
      if ((Row().argument & BlockBit(block)) != 0) OptionProfile().raceConditions.weather[block].Set(code);
    }
  }

 private:
  void TakeStoredChoice() {
    // A negative block is a marker and not an array place, so such a row keeps the choice it has.
    if (Row().block >= 0) choice_ = ChoiceOf(OptionProfile().raceConditions.weather[Row().block].Get());
  }
  // Only the race-conditions box follows the track: the career and championship boxes never
  // offer rain.
  void FollowScene() {
    // Tests the row's maximum and not GetMaximum(), which this call itself changes: after one oval
    // it would be 2, and rain would not come back on a road course.
    if (Row().maximum == 3) SetRange(0, OptionSceneIsRoadCourse() ? 3 : 2);
  }

  int32_t choice_ = 0;
};

// "Settings Type": the page's game mode, stepped through 1, 3, 4 and 5 only. The modes the
// page does not edit are shown as 3 ("RACE") and stay stored until the player changes the
// box: 0, 2 and 7 from the bind on, and 5 as well once the page updates.
class GameModeSpinBox : public TableOptionSpinBox {
 public:
  using TableOptionSpinBox::TableOptionSpinBox;

  static constexpr int32_t kRace = 3;
  // Up runs 1, 5, 4, 3, 1 and down runs 1, 3, 4, 5, 1. The two switches must stay inverses of each
  // other, so that a step up followed by a step down returns to the same mode.
  static int32_t Next(int32_t mode, int direction) {
    if (direction == 1) {
      switch (mode) {
        case 1: return 5;
        case 5: return 4;
        case 4: return 3;
        case 3: return 1;
        // Mode 6 can reach this default, as ShownValue does not replace it: a step from there in
        // either direction lands on "RACE".
        default: return kRace;
      }
    }
    switch (mode) {
      case 1: return 3;
      case 3: return 4;
      case 4: return 5;
      case 5: return 1;
      default: return kRace;
    }
  }
  // ChangeValue steps from this value and not from the stored one. With 2 stored the box shows 3,
  // and a step up writes 1.
  int32_t ShownValue() const override {
    const int32_t mode = TableOptionSpinBox::ShownValue();
    if (mode == 0 || mode == 2 || mode == 7 || (updated_ && mode == 5)) return kRace;
    return mode;
  }
  // Replaces the table box's version completely: the range and Stepped play no part, and
  // AfterChange does not run, so selecting a mode copies no block from here.
  void ChangeValue(int direction) override {
    if (!Value().IsBound()) return;
    Store(Next(ShownValue(), direction));
    Show();
  }
  // Shows on every frame without comparing states, so a mode written elsewhere appears at the next
  // frame.
  int FollowOptions() override {
    updated_ = true;
    Show();
    return 0;
  }

 private:
  // False from construction to the first frame step, during which a stored 5 still shows as
  // itself. Once set it stays set for the life of the box.
  bool updated_ = false;
};

// "Quick Race Starting Pos": 0 random, a grid place of the quick race's field, and 44
// ("Qualifying") the race grid's qualifying order, which is the profile's run-time race-grid
// setting and not a stored value: the key keeps its place while "Qualifying" is chosen. The
// places run from 1 to the field's size (the quick race's opponents and the player): a stored
// place beyond the field (the rules preset writes the key's maximum) becomes the field's last
// place when shown, so the box never shows a place the grid does not have.
class StartPositionSpinBox : public TableOptionSpinBox {
 public:
  using TableOptionSpinBox::TableOptionSpinBox;
  // Equals the maximum of this box's row, which makes it the upper end where the range wraps. The
  // two values must change together.
  static constexpr int32_t kQualifying = 44;

  // Nine opponents give ten places. The upper limit of 43 keeps a grid place from ever being taken
  // for the qualifying value 44, and the lower limit keeps at least one place.
  static int32_t FieldPlaces() {
    const int32_t opponents = OptionProfile().game.opponents[kBlockQuickRace].Get();
    return std::clamp(opponents + 1, 1, kQualifying - 1);
  }
  int32_t ShownValue() const override {
    // The run-time setting goes before the key. Otherwise the stored place is cut to the field: 43
    // stored with nine opponents shows as 10.
    if (OptionProfile().raceGridSetting == kQualifying) return kQualifying;
    return std::min(TableOptionSpinBox::ShownValue(), FieldPlaces());
  }
  void Show() override {
    if (Value().IsBound() && OptionProfile().raceGridSetting != kQualifying &&
        Value().Get() > FieldPlaces()) {
      // Showing this box can write to the profile. The qualified call goes past this class's own
      // Store, which would also set raceGridSetting to 0.
      TableOptionSpinBox::Store(FieldPlaces());
    }
    TableOptionSpinBox::Show();
  }

 protected:
  void Store(int32_t value) override {
    // A step past the field's last place goes on to "Qualifying", and back from it to that
    // place; the wrap between "Random" and "Qualifying" is the box's own.
    const int32_t places = FieldPlaces();
    // With ten places, a step up from 10 arrives as 11 and becomes 44, and a step down from 44
    // arrives as 43 and becomes 10. ShownValue tells the two directions apart, so it must be asked
    // before raceGridSetting changes below.
    if (value > places && value < kQualifying) value = ShownValue() == kQualifying ? places : kQualifying;
    // Returns before the key is written, which is how the stored place survives while "Qualifying"
    // is chosen.
    if (value == kQualifying) {
      OptionProfile().raceGridSetting = kQualifying;
      return;
    }
    // Must be cleared for any other choice, because ShownValue would go on answering 44 while it
    // is set.
    OptionProfile().raceGridSetting = 0;
    TableOptionSpinBox::Store(value);
  }
};

// A float option in tenths ("ToolTip Delay", the volumes): steps of 0.1 that stop at the
// ends, "Off" at 0. The music volume reaches the music player at once.
class TenthsSpinBox : public TableOptionSpinBox {
 public:
  TenthsSpinBox(const OptionSpinBoxRow& row, int32_t identifier) : TableOptionSpinBox(row, identifier) {
    // A key that is not a float record leaves record_ null. ShownValue then answers the minimum,
    // and showing and storing do nothing.
    record_ = dynamic_cast<KeyValueFloat*>(OptionProfile().FindKey(row.key));
    if (record_ != nullptr) {
      // Within the record's bounds as well.
      const int32_t low = static_cast<int32_t>(std::ceil(record_->GetMin() * 10.0f - 1e-3f));
      // Both bounds are rounded inward to whole tenths, with a small margin for float error: a
      // product of 9.9999 still counts as 10 and does not fall to 9.
      const int32_t high = static_cast<int32_t>(std::floor(record_->GetMax() * 10.0f + 1e-3f));
      // The range is where row and record overlap: a row of 0 to 59 with a record of 0.5 to 3.0
      // would give 5 to 30.
      SetRange(std::max(row.minimum, low), std::min(row.maximum, high));
    }
    // Binding tenths_ only makes Value() count as bound, which ChangeValue requires. Steps go
    // through Store into the record, so Value().Get() does not tell the option's value here; use
    // ShownValue or the record. It comes after SetRange because it takes over those bounds.
    SetValue(OptionValue(&tenths_, GetMinimum(), GetMaximum()));
  }
  int32_t ShownValue() const override {
    if (record_ == nullptr) return GetMinimum();
    // Rounds to the nearest tenth, since a cut would turn a product of 2.9999 into 2. A stored
    // 0.25 gives 2.5 and shows as 0.3, and the record keeps 0.25 until the player steps.
    const int32_t tenths = static_cast<int32_t>(std::lround(record_->Get() * 10.0f));
    return std::clamp(tenths, GetMinimum(), GetMaximum());
  }
  // Looks the record up again, so that the pointer belongs to the profile now in use. The range is
  // not worked out again and stays as the constructor set it.
  void BindValue() override {
    record_ = dynamic_cast<KeyValueFloat*>(OptionProfile().FindKey(Row().key));
    Show();
  }
  void Show() override {
    if (record_ == nullptr) return;
    const int32_t tenths = ShownValue();
    // Only zero uses the item text. Other values are formatted: 7 becomes "0.7".
    if (tenths == 0) {
      ShowText(GetItem(0));
    } else {
      char text[16];
      std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
      ShowText(text);
    }
    NoteShown();
  }
  KeyValueFloat* Record() const { return record_; }

 protected:
  void Store(int32_t value) override {
    if (record_ == nullptr) return;
    record_->Set(static_cast<float>(value) / 10.0f);
  }
  void AfterChange() override {
    // The base goes first and sets the row's preset selector to "Custom". The music player is then
    // given the record's value as stored, after any clamping, and not the value stepped to.
    TableOptionSpinBox::AfterChange();
    if (Row().argument == 1 && record_ != nullptr) GetSound().SetMusicVolume(record_->Get());
  }

 private:
  // Points into the profile, which owns the record, so it is not freed here.
  KeyValueFloat* record_ = nullptr;
  int32_t tenths_ = 0;  // the protocol's value is the record itself
};

// "FFB Effects Level" 0..4 with a "Custom" item for a stored level outside them (the key
// admits 5): the force-feedback box lists "Custom" first (item = level + 1), the detail box
// last.
class EffectsLevelSpinBox : public TableOptionSpinBox {
 public:
  using TableOptionSpinBox::TableOptionSpinBox;

  // Left unclamped on purpose: limited to the range, a stored 5 would look like 4, and
  // FollowRecord could not see a change between "Full" and "Custom".
  int32_t ShownValue() const override { return Value().Get(); }
  void ChangeValue(int direction) override {
    if (!Value().IsBound()) return;
    const int32_t level = Value().Get();
    const bool custom = level < GetMinimum() || level > GetMaximum();
    // From a custom level a step up goes to 0 and a step down to 4. Ordinary steps wrap within 0
    // to 4, so the player can leave "Custom" but cannot step back to it.
    Store(custom ? (direction == 1 ? GetMinimum() : GetMaximum()) : Stepped(level, direction));
    Show();
  }
  void Show() override {
    if (!Value().IsBound()) return;
    const int32_t level = Value().Get();
    const int32_t customItem = Row().argument;
    int item = customItem;
    // An argument of 0 means "Custom" is listed first and moves the levels along by one: level 2
    // is item 3 there and item 2 in the other list, "Medium" in both. Level 5 keeps customItem,
    // which is item 0 or item 5.
    if (level >= GetMinimum() && level <= GetMaximum()) item = customItem == 0 ? level + 1 : level;
    // std::clamp needs an upper bound that is not below the lower one, so the list must hold at
    // least one item.
    ShowText(GetItem(std::clamp(item, 0, ItemCount() - 1)));
    NoteShown();
  }
};

// One aid's bit of "Multi Allowed Aids": a set bit allows the aid ("Allowed", item 0). Each
// step toggles the bit on the record itself, whatever game mode the page edits.
class AllowedAidSpinBox : public TableOptionSpinBox {
 public:
  using TableOptionSpinBox::TableOptionSpinBox;

  int32_t ShownValue() const override { return Allowed() ? 0 : 1; }
  // The direction is ignored, because with two states a step either way is the same toggle.
  void ChangeValue(int) override {
    KeyValueInt& aids = OptionProfile().multiplayer.multiAllowedAids;
    // The remainder keeps the shift below the width of the type, and the unsigned type lets bit 31
    // be used without signed overflow.
    const uint32_t bit = uint32_t{1} << (Row().argument % 32);
    // Exclusive-or changes this aid's bit and keeps the others: with 5 stored, bit 1 gives 7, and
    // a second step gives 5 again.
    aids.Set(static_cast<int32_t>(static_cast<uint32_t>(aids.Get()) ^ bit));
    Show();
  }
  void Show() override {
    ShowText(GetItem(ShownValue()));
    NoteShown();
  }

 private:
  bool Allowed() const {
    const uint32_t aids = static_cast<uint32_t>(OptionProfile().multiplayer.multiAllowedAids.Get());
    // The shift binds tighter than the "and", so the aid's bit is brought to place 0 first and
    // then taken alone.
    return (aids >> (Row().argument % 32) & 1u) != 0;
  }
};

}  // namespace

// --- The table ---------------------------------------------------------------------------------

std::span<const OptionSpinBoxRow> OptionSpinBoxRows() { return kRows; }

// The comparison ignores case because spellings vary, as in "APP_SpinBox", "APP_Spinbox" and
// "App_SpinBox". The pointer leads into the constant table and stays valid for the whole run. A
// null or unknown name gives null.
const OptionSpinBoxRow* FindOptionSpinBoxRow(const char* typeName) {
  if (typeName == nullptr) return nullptr;
  for (const OptionSpinBoxRow& row : kRows) {
    if (strcasecmp(row.typeName, typeName) == 0) return &row;
  }
  return nullptr;
}

// Counts the list in the row, not a box's limited list. A row without a list gives 0.
int OptionRowItemCount(const OptionSpinBoxRow& row) { return static_cast<int>(SplitItems(row.items).size()); }

OptionSpinBox* CreateOptionSpinBox(const char* typeName) {
  const OptionSpinBoxRow* row = FindOptionSpinBoxRow(typeName);
  if (row == nullptr) return nullptr;
  // The distance from the table's start is the row's index, which works only because the search
  // returns a pointer into kRows and not to a copy.
  const int32_t identifier = static_cast<int32_t>(row - kRows);
  // Roles with behaviour of their own get their own class, and the rest are handled inside
  // TableOptionSpinBox by the row's role. The box is made with new and no pointer to it is kept
  // here, so it belongs to the caller.
  switch (row->role) {
    case OptionRole::kWeather: return new WeatherSpinBox(*row, identifier);
    case OptionRole::kGameModeSelect: return new GameModeSpinBox(*row, identifier);
    case OptionRole::kStartPosition: return new StartPositionSpinBox(*row, identifier);
    case OptionRole::kTenths: return new TenthsSpinBox(*row, identifier);
    case OptionRole::kEffectsLevel: return new EffectsLevelSpinBox(*row, identifier);
    case OptionRole::kAllowedAid: return new AllowedAidSpinBox(*row, identifier);
    default: return new TableOptionSpinBox(*row, identifier);
  }
}

OptionScreenValues& GetOptionScreenValues() {
  // One shared set, built at the first call. Boxes keep pointers to its fields, so it has to
  // outlive them, and its values carry over from one page to the next.
  static OptionScreenValues values;
  return values;
}

// --- A box made from a row ----------------------------------------------------------------

TableOptionSpinBox::TableOptionSpinBox(const OptionSpinBoxRow& row, int32_t identifier)
    : OptionSpinBox(row.minimum, row.maximum, identifier), row_(row) {
  // The same step both ways. "Shift Mode" steps by 3, so it moves between 0 and 3, and 3 is one
  // step from the minimum and shows item 1, "On".
  SetSteps(row.step, row.step);
  SetWrap(row.wrap);
  for (const std::string& item : SplitItems(row.items)) AddItem(item.c_str());
  // The derived part of a box does not exist yet at this point. Weather and tenths boxes set their
  // value in their own constructors, which is why BindRecord leaves their roles alone.
  BindRecord();
}

void TableOptionSpinBox::BindRecord() {
  if (row_.role == OptionRole::kScreenValue) {
    OptionScreenValues& values = GetOptionScreenValues();
    // Each case binds a field of the shared screen values with the same bounds as its row. In
    // joystickLock the first index is the joystick and the second is 0 for sensitivity and 1 for
    // dead zone.
    switch (row_.argument) {
      case kScreenRefreshRate: SetValue(OptionValue(&values.ffbRefreshRate, 0, 32)); break;
      case kScreenJoyOneSensitivity: SetValue(OptionValue(&values.joystickLock[0][0], 0, 1)); break;
      case kScreenJoyOneDeadZone: SetValue(OptionValue(&values.joystickLock[0][1], 0, 1)); break;
      case kScreenJoyTwoSensitivity: SetValue(OptionValue(&values.joystickLock[1][0], 0, 1)); break;
      case kScreenJoyTwoDeadZone: SetValue(OptionValue(&values.joystickLock[1][1], 0, 1)); break;
      default: break;
    }
    // These rows have no key, so the lookup below does not apply to them.
    return;
  }
  if (row_.role == OptionRole::kWeather || row_.role == OptionRole::kTenths) return;
  // Keeps the block actually bound, which for a row that follows the settings type is the mode at
  // this moment. FollowOptions compares it to notice a new mode, and AfterChange uses it to know
  // which block was written.
  boundBlock_ = row_.block == kBlockBySettingsType ? SettingsType() : row_.block;
  const OptionValue value = FindRecord(row_.key, boundBlock_);
  SetValue(value);
  // A box that stops at its ends keeps within its record's bounds too.
  if (!row_.wrap && value.IsBound()) {
    // Starts from the row's limits and not from the current range, so binding to a record with
    // wider bounds can widen the range again. A row of 1 to 42 on a record that ends at 30 would
    // give 1 to 30.
    SetRange(std::max(row_.minimum, value.GetMin()), std::min(row_.maximum, value.GetMax()));
  }
}

void TableOptionSpinBox::BindValue() {
  BindRecord();
  if (row_.role == OptionRole::kBasicControls) {
    // Listed only while a controller is attached; without one "Keyboard" is the last value.
    const int items = OptionControllerCount() > 0 ? 4 : 2;
    // The limit and the range must agree. With no controller two items remain and the range is 0
    // to 1, so a stored 3 shows as "Keyboard" and stays stored. Controllers are counted only here,
    // so one plugged in later is noticed at the next bind.
    SetItemLimit(items);
    SetRange(0, items - 1);
  }
  Show();
}

int TableOptionSpinBox::FollowOptions() {
  // The block is part of the record's name, so a new settings type means another record, and the
  // box must bind again before its value is compared or changed.
  if (row_.block == kBlockBySettingsType && SettingsType() != boundBlock_) {
    BindRecord();
    Show();
  }
  if (row_.role == OptionRole::kRunSessions) {
    const bool testing = SettingsType() == 1;
    // Compared first, so SetDisabled is called only when the state really changes and not on each
    // frame.
    if (IsDisabled() != testing) SetDisabled(testing);
  }
  FollowRecord();
  return 0;
}

int64_t TableOptionSpinBox::ShownState() const {
  const int64_t units = row_.text == OptionText::kTemperature ? OptionProfile().game.measurementUnits.Get() : 0;
  // Units go in the upper half and the value in the lower: units 1 with 72 gives 4294967368. The
  // unsigned cast keeps a negative value such as -1 from spreading into the upper half. Units
  // count for temperature because the same value then reads differently.
  return units << 32 | static_cast<uint32_t>(ShownValue());
}

void TableOptionSpinBox::FollowRecord() {
  // Picks up values written by presets or other boxes, and redraws only when the state differs
  // from the one last shown.
  if (Value().IsBound() && ShownState() != shownState_) Show();
}

bool TableOptionSpinBox::Refresh() {
  // For this role the flag tells of changes since the last refresh. Boxes with other roles keep it
  // set.
  if (row_.role == OptionRole::kPlayMovies) changed_ = false;
  return OptionSpinBox::Refresh();
}

void TableOptionSpinBox::ChangeValue(int direction) {
  // Without a value there is nothing to step, and AfterChange must not run and write to other
  // blocks.
  if (!Value().IsBound()) return;
  OptionSpinBox::ChangeValue(direction);
  changed_ = true;
  AfterChange();
  // The base has already shown the stepped value. It is shown again because AfterChange may have
  // written to the profile since.
  Show();
}

void TableOptionSpinBox::AfterChange() {
  PlayerFile& profile = OptionProfile();
  // Read back from the record, so the copies below get the value as clamped there and not the one
  // stepped to.
  const int32_t value = Value().Get();
  int32_t blocksWritten = boundBlock_ > kBlockCurrent ? BlockBit(boundBlock_) : 0;
  switch (row_.role) {
    case OptionRole::kCopyToBlocks:
      // Store has already written the row's own block. A "Tire Wear Multiplier" step to 3 in the
      // quick race block is repeated here for practice and grand prix.
      for (int block = 0; block < PlayerFileKeys::kGameModes; ++block) {
        if ((row_.argument & BlockBit(block)) != 0) FindRecord(row_.key, block).Set(value);
      }
      blocksWritten |= row_.argument;
      break;
    case OptionRole::kApplyPreset:
    case OptionRole::kBasicControls: {
      // Made a string so that == compares text and not pointers. Rows with these two roles must
      // therefore have a key.
      const std::string key = row_.key;
      if (key == "Difficulty") {
        // The selector is already stored when a preset is applied. Only the controls preset is
        // handed the value.
        profile.ApplyDifficultyPreset();
      } else if (key == "Basic Rules") {
        profile.ApplyRulesPreset();
      } else if (key == "Basic Audio") {
        profile.ApplyAudioPreset();
      } else if (key == "Basic Display") {
        const PlayerFile::Machine* machine = GetOptionBoxContext().machine;
        profile.ApplyDisplayPreset(machine != nullptr ? *machine : PlayerFile::Machine::Current());
      } else if (key == "Basic Controls") {
        profile.ApplyControlsPreset(value);
      }
      // The page's other boxes show the preset's values at once.
      if (Manager() != nullptr) Manager()->RefreshRegisteredGizmos();
      break;
    }
    case OptionRole::kSpecialFx: {
      // "Full" (4) writes 3 to the four details, the same as "High".
      const int32_t level = std::min(value, 3);
      PlayerFileKeys::Graphics& g = profile.graphics;
      for (KeyValueInt* detail : {&g.dustDetail, &g.smokeDetail, &g.skidDetail, &g.particleDetail}) {
        detail->Set(level);
      }
      break;
    }
    case OptionRole::kControlType:
      profile.ApplyForceFeedbackPreset();
      break;
    default:
      break;
  }
  // Selecting a game mode copies its block into the current column, which the sessions read;
  // the pages that edit the block come after that copy. A change to the block of the mode
  // selected is therefore written into the current column too, so the next session runs as
  // the page shows (the circuit page's formation lap, the opponents, the flag rules).
  const int32_t mode = SettingsType();
  // The lower test leaves out the current column itself and the upper one keeps the bit within the
  // game modes. Changing "Opponents" while the quick race mode is selected writes the quick race
  // and grand prix blocks and then the current column.
  if (mode > kBlockCurrent && mode < PlayerFileKeys::kGameModes && (blocksWritten & BlockBit(mode)) != 0) {
    OptionValue current = FindRecord(row_.key, kBlockCurrent);
    // A key with no record in the current column gives an unbound value and is skipped.
    if (current.IsBound()) current.Set(value);
  }
  ResetPreset();
}

// Changing a single option means the preset it belongs to no longer describes the page. The rows
// that select a preset have kNone here; otherwise choosing "Low" would set the selector back to
// "Custom" at once.
void TableOptionSpinBox::ResetPreset() {
  PlayerFile& profile = OptionProfile();
  KeyValueInt* preset = nullptr;
  switch (row_.preset) {
    case OptionPreset::kDisplay: preset = &profile.game.basicDisplay; break;
    case OptionPreset::kDifficulty: preset = &profile.game.difficulty; break;
    case OptionPreset::kAudio: preset = &profile.game.basicAudio; break;
    case OptionPreset::kControls: preset = &profile.game.basicControls; break;
    case OptionPreset::kRules:
      // The championship has its own rules selector, so the settings type decides which of the two
      // is reset.
      preset = SettingsType() == kBlockChampionship ? &profile.game.championshipBasicRules : &profile.game.basicRules;
      break;
    case OptionPreset::kChampionshipRules: preset = &profile.game.championshipBasicRules; break;
    // The only case that may leave the pointer null. A new preset kind needs a case of its own,
    // because the pointer is used right below the switch.
    case OptionPreset::kNone: return;
  }
  // "Custom" within the selector's bounds.
  preset->Set(0);
}

void TableOptionSpinBox::Show() {
  if (!Value().IsBound()) return;
  if (row_.text == OptionText::kItems) {
    OptionSpinBox::Show();
  } else {
    ShowFormatted();
  }
  // The difficulty selector is never highlighted.
  if (row_.key != nullptr && std::strcmp(row_.key, "Difficulty") == 0) SetFontIndex(kTextNormal);
  // Rows without a detail return from Highlight at once, so the normal font set above for the
  // difficulty selector stays.
  Highlight();
  NoteShown();
}

void TableOptionSpinBox::ShowFormatted() {
  const int32_t value = ShownValue();
  char text[kItemTextLength + 1];
  switch (row_.text) {
    case OptionText::kSeconds:
      {
      // Zeroed first, so the text is a valid empty string even if the translation writes nothing.
      char seconds[kItemTextLength + 1] = {};
      GetDictionary().Translate("Seconds", seconds, sizeof seconds);
      std::snprintf(text, sizeof text, "%d %s", value, seconds);
    }
      break;
    case OptionText::kTemperature:
      // 39 is the row's minimum, one below the lowest real temperature of 40, and stands for a
      // random one.
      if (value == 39) {
        std::snprintf(text, sizeof text, "%s", "Random");
      } else if (OptionProfile().game.measurementUnits.Get() == 1) {
        std::snprintf(text, sizeof text, "%d F", value);
      } else {
        // -40 is the same on both scales, so the value is shifted by 40, scaled and shifted back:
        // 68 gives 108 * 5 / 9 - 40 = 20.0 C. The 5.0 keeps the division from dropping the
        // fraction.
        std::snprintf(text, sizeof text, "%.1f C", (value + 40) * 5.0 / 9.0 - 40.0);
      }
      break;
    case OptionText::kStartPosition:
      if (value == 0) {
        std::snprintf(text, sizeof text, "%s", "Random");
      } else if (value == StartPositionSpinBox::kQualifying) {
        std::snprintf(text, sizeof text, "%s", "Qualifying");
      } else {
        std::snprintf(text, sizeof text, "%d", value);
      }
      break;
    default:
      // Plain counts come here. Tenths do not, because TenthsSpinBox has its own Show.
      std::snprintf(text, sizeof text, "%d", value);
      break;
  }
  ShowText(text);
}

void TableOptionSpinBox::Highlight() {
  if (row_.detail == OptionDetail::kNone) return;
  const int tier = OptionDisplayTier();
  int32_t level = ShownValue();
  // Item 0 of the display selector is "Custom", so one is taken off to line "Low" to "Full" up
  // with tiers 0 to 3. "Custom" becomes -1 and is never highlighted.
  if (row_.detail == OptionDetail::kDisplayPreset) level -= 1;
  // A level equal to the recommendation stays normal: at tier 2 "Player Detail" is highlighted at
  // 3 but not at 2. The normal font is set explicitly, since the box may still be highlighted from
  // a higher level.
  SetFontIndex(level > RecommendedLevel(row_.detail, tier) ? kTextHighlighted : kTextNormal);
}
