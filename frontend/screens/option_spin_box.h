// OptionSpinBox: the option screens' spin box bound to one integer option of the player
// profile. It keeps no copy of the value: the profile's record is the only state, so every
// step is in the profile at once and is saved with it.
//
// A step adds the step up or subtracts the step down and wraps at both ends; showing picks
// the item whose index counts the steps from the minimum. Showing only reads: a stored value
// outside the box's range is shown as the nearest end of the range and stays stored until
// the player changes the box, so opening a page never changes a setting.
#pragma once

#include <algorithm>
#include <cstdint>

#include "frontend/toolkit/spin_box.h"
#include "player/plrfile.h"
#include "shell/key_value.h"

class ScreenManager;

// The value a box edits: an int or bool record of the profile (a bool as 0 and 1), or a
// plain int of the front end with its own bounds. Writes go through the record's clamp.
class OptionValue {
 public:
  OptionValue() = default;
  explicit OptionValue(KeyValueInt* record) : int_(record) {}
  explicit OptionValue(KeyValueBool* record) : bool_(record) {}
  OptionValue(int32_t* value, int32_t minimum, int32_t maximum)
      : raw_(value), rawMin_(minimum), rawMax_(maximum) {}
  // The int or bool record of that name in the profile; unbound for any other.
  static OptionValue Find(const PlayerFile& profile, const char* key);

  bool IsBound() const { return int_ != nullptr || bool_ != nullptr || raw_ != nullptr; }
  int32_t Get() const;
  // Stored clamped to the value's own bounds (the value lives in the record, not here).
  void Set(int32_t value) const;
  int32_t GetMin() const;
  int32_t GetMax() const;
  int32_t Clamp(int32_t value) const;
  // The record's key ("" for a plain value or none).
  const char* GetKey() const;

 private:
  KeyValueInt* int_ = nullptr;
  KeyValueBool* bool_ = nullptr;
  int32_t* raw_ = nullptr;
  int32_t rawMin_ = 0;
  int32_t rawMax_ = 0;
};

// What the option boxes read beside the profile. Every field left at its "none" value reads
// the running game's: the profile GetPlayerFile(), the machine PlayerFile::Machine::Current(),
// HWInput's controller count and the scene list's current entry.
struct OptionBoxContext {
  PlayerFile* profile = nullptr;
  const PlayerFile::Machine* machine = nullptr;
  int controllerCount = -1;
  int roadCourse = -1;  // 0 oval, 1 road course
};
// The context boxes use (tests put their own and restore the previous one).
OptionBoxContext& GetOptionBoxContext();
PlayerFile& OptionProfile();
// The display tier the detail recommendation follows: OBJDETAIL within 0..3.
int OptionDisplayTier();
int OptionControllerCount();
bool OptionSceneIsRoadCourse();

class OptionSpinBox : public SpinBox {
 public:
  // Text state (the spin box's font choice): normal and highlighted.
  static constexpr int32_t kTextNormal = 0;
  static constexpr int32_t kTextHighlighted = 2;
  // Longest item text shown.
  static constexpr int kItemTextLength = 63;

  OptionSpinBox(int32_t minimum, int32_t maximum, int32_t identifier);
  ~OptionSpinBox() override = default;

  // --- Gizmo operations ---------------------------------------------------------------------
  // The spin box's release, then the normal text state and the value shown again.
  int OnMouseUp() override;
  // The held repeat; without a held zone the normal text state; then the value shown again.
  int OnMouseDrag() override;
  // Shows the value again (the manager's refresh of the registered gizmos).
  bool Refresh() override;
  // The label alignment, then BindValue; the box joins its manager's refresh list once.
  void Bind() override;
  // The spin box's frame step, then FollowOptions.
  void OnFrame() override;

  // --- The protocol ----------------------------------------------------------------------
  // 1 up, any other value down: steps from the value shown, wraps, writes and shows.
  void ChangeValue(int direction) override;
  // The item of the value shown.
  virtual void Show();
  // Bind's step: the base shows the value.
  virtual void BindValue() { Show(); }
  // Called every frame while the page is shown; members follow other options here.
  virtual int FollowOptions() { return 0; }

  // --- Fields ---------------------------------------------------------------------------------
  const OptionValue& Value() const { return value_; }
  void SetValue(const OptionValue& value) { value_ = value; }
  int32_t GetMinimum() const { return minimum_; }
  int32_t GetMaximum() const { return maximum_; }
  void SetRange(int32_t minimum, int32_t maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
  }
  int32_t GetStepUp() const { return stepUp_; }
  int32_t GetStepDown() const { return stepDown_; }
  void SetSteps(int32_t up, int32_t down) {
    stepUp_ = up;
    stepDown_ = down;
  }
  int32_t GetIdentifier() const { return identifier_; }
  // Items are the gizmo's captions, index 0 first. A box whose list depends on the
  // machine lists only the first `limit` of them (-1: all).
  void AddItem(const char* text) { SetCaption(text, -1); }
  int ItemCount() const { return itemLimit_ < 0 ? CaptionCount() : std::min(itemLimit_, CaptionCount()); }
  const char* GetItem(int index) const { return GetCaption(index); }
  void SetItemLimit(int limit) { itemLimit_ = limit; }
  // Whether a step past an end wraps to the other end (else it stops there).
  bool GetWrap() const { return wrap_; }
  void SetWrap(bool wrap) { wrap_ = wrap; }

  // The stored value as the box shows it: within the range (nearest end); members replace
  // values here.
  virtual int32_t ShownValue() const;
  // The item index of a value: steps of the step up (at least 1) from the minimum, within
  // the items.
  int ItemIndex(int32_t value) const;
  // A value stepped once in the direction, wrapped or stopped at the range's ends.
  int32_t Stepped(int32_t value, int direction) const;

 protected:
  // Writes the value (the record clamps) after a step.
  virtual void Store(int32_t value) { value_.Set(value); }
  // Sets the text, cut to the item length.
  void ShowText(const char* text);

 private:
  OptionValue value_;
  int32_t maximum_ = 0;
  int32_t minimum_ = 0;
  int32_t stepUp_ = 1;
  int32_t stepDown_ = 1;
  int32_t identifier_ = 0;
  bool wrap_ = true;
  int itemLimit_ = -1;
  ScreenManager* registeredWith_ = nullptr;
};
