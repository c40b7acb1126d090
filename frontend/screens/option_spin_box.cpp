// OptionSpinBox: the profile value a box is bound to, what the boxes read and the box itself.
#include "frontend/screens/option_spin_box.h"

#include <algorithm>
#include <string>

#include "frontend/toolkit/screen_manager.h"
#include "shell/hwinput.h"
#include "vehicles/scene_list.h"

// --- The bound value -----------------------------------------------------------------------

OptionValue OptionValue::Find(const PlayerFile& profile, const char* key) {
  // Only int and bool entries can be bound. A null key, an unknown name or a record of another
  // type, such as a float, gives an unbound value.
  KeyValueEntry* entry = key != nullptr ? profile.FindKey(key) : nullptr;
  if (auto* i = dynamic_cast<KeyValueInt*>(entry)) return OptionValue(i);
  if (auto* b = dynamic_cast<KeyValueBool*>(entry)) return OptionValue(b);
  return OptionValue();
}

// An unbound value reads as 0, the same as a real 0, so callers check IsBound where the difference
// matters.
int32_t OptionValue::Get() const {
  if (int_ != nullptr) return int_->Get();
  if (bool_ != nullptr) return bool_->Get();
  if (raw_ != nullptr) return *raw_;
  return 0;
}

void OptionValue::Set(int32_t value) const {
  if (int_ != nullptr) {
    int_->Set(value);
  } else if (bool_ != nullptr) {
    // The clamp has to come before the narrowing to uint8_t: 256 would otherwise wrap to 0 instead
    // of stopping at the maximum.
    bool_->Set(static_cast<uint8_t>(std::clamp<int32_t>(value, bool_->GetMin(), bool_->GetMax())));
  } else if (raw_ != nullptr) {
    *raw_ = Clamp(value);
  }
}

int32_t OptionValue::GetMin() const {
  if (int_ != nullptr) return int_->GetMin();
  if (bool_ != nullptr) return bool_->GetMin();
  return rawMin_;
}

int32_t OptionValue::GetMax() const {
  if (int_ != nullptr) return int_->GetMax();
  if (bool_ != nullptr) return bool_->GetMax();
  return rawMax_;
}

// std::clamp is undefined when the upper bound is below the lower, so the upper one is raised
// first: with bounds 3 and 1 every value becomes 3.
int32_t OptionValue::Clamp(int32_t value) const { return std::clamp(value, GetMin(), std::max(GetMin(), GetMax())); }

// A raw or unbound value has no key and gives an empty string, never null.
const char* OptionValue::GetKey() const {
  if (int_ != nullptr) return int_->GetKey();
  if (bool_ != nullptr) return bool_->GetKey();
  return "";
}

// --- What the boxes read beside the profile ------------------------------------------------

OptionBoxContext& GetOptionBoxContext() {
  static OptionBoxContext context;
  return context;
}

// A profile set in the context takes the place of the global player file for all option reads and
// writes.
PlayerFile& OptionProfile() {
  PlayerFile* profile = GetOptionBoxContext().profile;
  return profile != nullptr ? *profile : GetPlayerFile();
}

int OptionDisplayTier() {
  const PlayerFile::Machine* machine = GetOptionBoxContext().machine;
  const int detail = machine != nullptr ? machine->objectDetail : PlayerFile::Machine::Current().objectDetail;
  // The tier stays within 0 to 3 whatever the machine record holds; a detail of 5 gives 3.
  return std::clamp(detail, 0, 3);
}

int OptionControllerCount() {
  const int count = GetOptionBoxContext().controllerCount;
  // A negative count means ask the hardware, so 0 can still be set to stand for no controllers.
  return count >= 0 ? count : GetHWInput().GetJoystickCount();
}

bool OptionSceneIsRoadCourse() {
  const int forced = GetOptionBoxContext().roadCourse;
  if (forced >= 0) return forced != 0;
  const SceneEntry* entry = GetSceneList().GetCurrent();
  // With no forced value and no current scene the answer is false.
  return entry != nullptr && entry->roadCourse;
}

// --- The spin box ----------------------------------------------------------------------------

OptionSpinBox::OptionSpinBox(int32_t minimum, int32_t maximum, int32_t identifier)
    : SpinBox(0), maximum_(maximum), minimum_(minimum), identifier_(identifier) {}

int OptionSpinBox::OnMouseUp() {
  const int result = SpinBox::OnMouseUp();
  SetFontIndex(kTextNormal);
  Show();
  return result;
}

int OptionSpinBox::OnMouseDrag() {
  const int result = SpinBox::OnMouseDrag();
  if (result == -1) SetFontIndex(kTextNormal);
  Show();
  return result;
}

bool OptionSpinBox::Refresh() {
  Show();
  return true;
}

// The value is bound after the base class has done its part, and the box joins the refresh list
// last.
void OptionSpinBox::Bind() {
  SpinBox::Bind();
  BindValue();
  // Once per manager, however often the page is built again: the refresh after a preset
  // shows the box anew.
  if (Manager() != nullptr && registeredWith_ != Manager()) {
    Manager()->AddToRefreshList(this);
    registeredWith_ = Manager();
  }
}

void OptionSpinBox::OnFrame() {
  SpinBox::OnFrame();
  FollowOptions();
}

// The record is not changed here: a stored value outside the box's range is only shown as the
// nearest end.
int32_t OptionSpinBox::ShownValue() const {
  const int32_t value = value_.Get();
  if (value > maximum_) return maximum_;
  if (value < minimum_) return minimum_;
  return value;
}

int OptionSpinBox::ItemIndex(int32_t value) const {
  // A step below 1 would never reach the value.
  const int32_t step = std::max<int32_t>(1, stepUp_);
  int index = 0;
  // Counts the steps needed to reach the value, so one between two items takes the higher: with a
  // minimum of 0 and a step of 5, 12 gives index 3, the item for 15. The 64-bit counter cannot
  // overflow near the top of the int range.
  for (int64_t running = minimum_; running < value && running <= maximum_; running += step) ++index;
  const int items = ItemCount();
  if (items <= 0) return 0;
  return std::clamp(index, 0, items - 1);
}

int32_t OptionSpinBox::Stepped(int32_t value, int direction) const {
  // Any direction other than 1 steps down. The sum is made in 64 bits so that a step past the int
  // limits is still seen as out of range.
  int64_t next = direction == 1 ? int64_t{value} + stepUp_ : int64_t{value} - stepDown_;
  // Wrapping lands on the opposite end and drops the overshoot: in 0 to 10 with a step of 3, going
  // up from 9 gives 0 with wrap and 10 without.
  if (next > maximum_) next = wrap_ ? minimum_ : maximum_;
  if (next < minimum_) next = wrap_ ? maximum_ : minimum_;
  return static_cast<int32_t>(next);
}

void OptionSpinBox::ChangeValue(int direction) {
  if (!value_.IsBound()) return;
  // Stepping starts from the shown value, so a record outside the range first counts as the
  // nearest end and the user sees one ordinary step.
  Store(Stepped(ShownValue(), direction));
  Show();
}

void OptionSpinBox::Show() {
  if (!value_.IsBound() || ItemCount() <= 0) return;
  ShowText(GetItem(ItemIndex(ShownValue())));
}

void OptionSpinBox::ShowText(const char* text) {
  // A null text becomes an empty one, and longer texts are cut to kItemTextLength characters.
  const std::string cut(text != nullptr ? text : "", 0, kItemTextLength);
  SetText(cut.c_str());
}
