// The career's game data as its rules read it: records of the career season's tree by name,
// their n-th children, and values as integers or as factors.
#pragma once

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "engine/util/record_tree.h"
#include "player/career_season.h"

namespace career_rules {

inline const RecordNode* Record(const char* name) { return GetCareerSeason().GetDatabase().Find(name); }

// Child n of the named record, or null.
inline const RecordNode* Child(const char* record, int n) {
  const RecordNode* r = Record(record);
  return r != nullptr && n >= 0 ? r->ChildAt(n) : nullptr;
}

// The integer value of a text: leading blanks, a sign and digits, limited to the int range;
// 0 without digits.
inline int IntOf(const char* text) {
  if (text == nullptr) return 0;
  errno = 0;
  const long v = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}
inline int IntOf(const RecordNode* node) { return node != nullptr ? IntOf(node->GetValue()) : 0; }

// A value read as a decimal number (0.0 without one).
inline double FactorOf(const RecordNode* node) {
  if (node == nullptr || node->GetValue() == nullptr) return 0.0;
  return std::strtod(node->GetValue(), nullptr);
}

}  // namespace career_rules
