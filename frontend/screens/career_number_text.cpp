// The career's own car-number text.
#include "frontend/screens/career_number_text.h"

#include <string>

namespace {
// Keeps one shared string, empty until set and emptied by null; setting it may invalidate pointers
// returned earlier.
std::string& Text() {
  static std::string text;
  return text;
}
}  // namespace

const char* GetCareerNumberText() { return Text().c_str(); }
void SetCareerNumberText(const char* text) { Text() = text != nullptr ? text : ""; }
