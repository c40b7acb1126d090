// The paint screen's lettering field text.
#include "frontend/screens/paint_lettering_field.h"

#include <string>

namespace {
std::string& Field() {
  static std::string text;
  return text;
}
}  // namespace

const char* GetPaintLetteringField() { return Field().c_str(); }
void SetPaintLetteringField(const char* text) { Field() = text != nullptr ? text : ""; }
