// Attribute sets, their list and point lists.
#include "frontend/toolkit/attribute_set.h"

#include <strings.h>

// Holds the data of attribute sets: point lists, sounds, fonts and sizes, plus a list that owns
// the sets and finds them by name. Accessors check their index first: a bad one makes a setter do
// nothing and a getter return zeros or an empty string.
bool PositionList::Set(int index, uint16_t a, uint16_t b) {
  if (index < 0 || index > Count()) return false;
  // An index equal to the count grows the list by one, so points must be filled in order: with 2
  // points, index 2 appends and 3 is refused.
  if (index == Count()) {
    Append(a, b);
  } else {
    points_[size_t(index)] = {a, b};
  }
  return true;
}

bool PositionList::Get(int index, uint16_t* a, uint16_t* b) const {
  const bool inside = index >= 0 && index < Count();
  if (a != nullptr) *a = inside ? points_[size_t(index)].first : 0;
  if (b != nullptr) *b = inside ? points_[size_t(index)].second : 0;
  return inside;
}

namespace {
const std::string& NoText() {
  // Static, because callers receive a reference that must outlive the call.
  static const std::string empty;
  return empty;
}
}  // namespace

void AttributeSet::SetSound(Sound which, const char* name) {
  if (which >= 0 && which < kSoundCount) sounds_[which] = name != nullptr ? name : "";
}

const std::string& AttributeSet::GetSound(Sound which) const {
  return which >= 0 && which < kSoundCount ? sounds_[which] : NoText();
}

void AttributeSet::SetFont(int n, const char* name) {
  // Fonts are numbered from 1, so font 1 sits in fonts_[0].
  if (n >= 1 && n <= kFontCount) fonts_[n - 1] = name != nullptr ? name : "";
}

const std::string& AttributeSet::GetFont(int n) const {
  return n >= 1 && n <= kFontCount ? fonts_[n - 1] : NoText();
}

void AttributeSet::SetSize(int width, int height) {
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
}

bool AttributeSet::GetOffsetPairs(int* x0, int* y0, int* x1, int* y1) const {
  if (offsets_.Count() <= 2) return false;
  uint16_t a = 0, b = 0, c = 0, d = 0;
  offsets_.Get(0, &a, &b);
  offsets_.Get(1, &c, &d);
  if (x0 != nullptr) *x0 = a;
  if (y0 != nullptr) *y0 = b;
  if (x1 != nullptr) *x1 = c;
  if (y1 != nullptr) *y1 = d;
  return true;
}

void AttributeSetList::Append(std::unique_ptr<AttributeSet> set) {
  if (set != nullptr) sets_.push_back(std::move(set));
}

AttributeSet* AttributeSetList::Find(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& set : sets_) {
    // Case is ignored and the first match wins, so a later set with the same name is not found.
    // The list keeps ownership of the returned set.
    if (strcasecmp(set->Name().c_str(), name) == 0) return set.get();
  }
  return nullptr;
}
