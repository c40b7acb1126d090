// The option screens' spin boxes: one row per type name (its option, range, step, items, the
// preset it turns to "Custom" and what it does beyond the binding protocol), and the boxes
// made from the rows. docs/option-screens.md gives the table as decided.
#pragma once

#include <cstdint>
#include <span>

#include "frontend/screens/option_spin_box.h"

// The preset whose selector a member's change turns to 0 ("Custom").
enum class OptionPreset : int8_t {
  kNone,
  kDisplay,             // "Basic Display"
  kDifficulty,          // "Difficulty"
  kAudio,               // "Basic Audio"
  kControls,            // "Basic Controls"
  kRules,               // "Basic Rules", or "Championship Basic Rules" while "Settings Type" is 4
  kChampionshipRules,   // "Championship Basic Rules"
};

// What the shown text is.
enum class OptionText : int8_t {
  kItems,          // the item of the value
  kCount,          // "%d"
  kSeconds,        // "%d %s" with the translated "Seconds"
  kTemperature,    // "Random" at 39, "%d F" or "%.1f C" by "Measurement Units"
  kStartPosition,  // "Random" at 0, "Qualifying" at 44, else "%d"
  kTenths,         // a float option in tenths: "Off" at 0, else "%.1f"
};

// The recommended-detail highlight: the level recommended for display tiers 0..3.
enum class OptionDetail : int8_t {
  kNone,
  kTier,           // the tier itself
  kObject,         // 1, 1, 2, 3
  kShadows,        // 1, 1, 2, 2
  kDisplayPreset,  // the level minus 1 against the tier
};

// What a member does beyond the protocol.
enum class OptionRole : int8_t {
  kPlain,
  kRunSessions,     // disabled while "Settings Type" is 1
  kCopyToBlocks,    // each change copies the value into the blocks of `argument` (a bit per block)
  kWeather,         // its own choice; each change writes the weather code into the blocks of `argument`
  kApplyPreset,     // choosing applies the preset of its selector, then the registered gizmos refresh
  kBasicControls,   // the controller items only while a controller is attached; applies the controls preset
  kGameModeSelect,  // "Settings Type" through its cycle of 1, 3, 4, 5
  kStartPosition,   // 44 is the race-grid setting's "Qualifying"
  kTenths,          // a float option stepped by 0.1 (`argument` 1: the music volume)
  kEffectsLevel,    // "FFB Effects Level" with its "Custom" item at `argument`
  kSpecialFx,       // also sets the four particle details
  kControlType,     // reapplies the controller settings of the device type
  kPlayMovies,      // a change flag that the refresh clears
  kAllowedAid,      // bit `argument` of "Multi Allowed Aids"
  kScreenValue,     // a front-end value that is not saved (`argument` which)
};

// The blocks of the per-mode records.
constexpr int8_t kNoBlock = -1;
constexpr int8_t kBlockBySettingsType = -2;
constexpr int kBlockCurrent = 0;
constexpr int kBlockPractice = 1;
constexpr int kBlockQuickRace = 2;
constexpr int kBlockGrandPrix = 3;
constexpr int kBlockChampionship = 4;
constexpr int kBlockMultiplayer = 5;
constexpr int kBlockCareer = 8;
constexpr int32_t BlockBit(int block) { return int32_t{1} << block; }

struct OptionSpinBoxRow {
  const char* typeName;
  const char* key;  // the record's name (a per-mode record's without its block prefix); null: none
  int8_t block;     // kNoBlock, a block 0..8, or kBlockBySettingsType
  int32_t minimum;
  int32_t maximum;
  int32_t step;
  const char* items;  // "|" between items, index 0 first
  bool wrap;          // false: a step stops at the ends, and the range keeps within the record's
  OptionText text;
  OptionPreset preset;
  OptionDetail detail;
  OptionRole role;
  int32_t argument;
};

// Every row, in the order of the option screens' tables; a row's index is its box's
// identifier.
std::span<const OptionSpinBoxRow> OptionSpinBoxRows();
const OptionSpinBoxRow* FindOptionSpinBoxRow(const char* typeName);
// The box of that type name, or null for a name that is not an option spin box.
OptionSpinBox* CreateOptionSpinBox(const char* typeName);
// The items of a row, split.
int OptionRowItemCount(const OptionSpinBoxRow& row);

// Front-end values the option boxes edit that are not saved.
struct OptionScreenValues {
  static constexpr int32_t kDefaultRefreshRate = 16;
  int32_t ffbRefreshRate = kDefaultRefreshRate;  // 0..32, kept for the input layer
  // [joystick 0 or 1][0 sensitivity, 1 dead zone]: while on, that joystick's axis sliders
  // of that kind move together.
  int32_t joystickLock[2][2] = {};
};
OptionScreenValues& GetOptionScreenValues();
// The screen values' `argument` of the kScreenValue rows.
constexpr int32_t kScreenRefreshRate = 0;
constexpr int32_t kScreenJoyOneSensitivity = 1;
constexpr int32_t kScreenJoyOneDeadZone = 2;
constexpr int32_t kScreenJoyTwoSensitivity = 3;
constexpr int32_t kScreenJoyTwoDeadZone = 4;

// A box made from a row: binds its record (again when "Settings Type" names another block),
// formats its text, highlights a detail level above the recommendation, and after each
// change makes the row's copies and writes and turns its preset to "Custom". While its page
// is shown it shows its record again whenever the record no longer holds what the box shows:
// other boxes, presets and pages write the same records (a detail member turns "Basic
// Display" to "Custom", "Special FX" sets the particle details, the units change the
// temperature's text).
class TableOptionSpinBox : public OptionSpinBox {
 public:
  TableOptionSpinBox(const OptionSpinBoxRow& row, int32_t identifier);

  void ChangeValue(int direction) override;
  void Show() override;
  void BindValue() override;
  int FollowOptions() override;
  bool Refresh() override;

  const OptionSpinBoxRow& Row() const { return row_; }
  // The block whose record is bound (kNoBlock for a record without blocks).
  int BoundBlock() const { return boundBlock_; }
  // Set by a change, cleared by a refresh (the movies box).
  bool IsChanged() const { return changed_; }

 protected:
  // Binds the row's record of the block it names now.
  void BindRecord();
  // What the row does after the protocol's step.
  virtual void AfterChange();
  // The text of the value shown, for the rows that format it.
  void ShowFormatted();
  void Highlight();
  // The row's preset selector back to 0, within its record's bounds.
  void ResetPreset();
  // Every Show notes what it showed, so that FollowOptions sees a record changed elsewhere.
  void NoteShown() { shownState_ = ShownState(); }
  // Shows the record again when it no longer holds what was last shown.
  void FollowRecord();

 private:
  // What the text depends on: the value shown, and for a temperature the units too.
  int64_t ShownState() const;

  const OptionSpinBoxRow& row_;
  int boundBlock_ = kNoBlock;
  bool changed_ = false;
  // None until the first Show.
  int64_t shownState_ = INT64_MIN;
};
