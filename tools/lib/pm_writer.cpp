// Writer of multibody model files.
#include "tools/lib/pm_writer.h"

#include <cstdio>
#include <cstdlib>

// Tries 6 significant digits and adds one until strtod gives the same value back: 0.5 stops at
// once, 1234567 needs 7. 17 digits are enough for any IEEE double; a NaN never compares equal and
// runs through all rounds.
std::string PmNumber(double value) {
  char text[40];
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(text, sizeof(text), "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

PmWriter& PmWriter::Section(const std::string& kind) {
  End();
  text_ += "[" + kind + "]\n";
  open_ = true;
  return *this;
}

// Does nothing when no section is open, so Section and Text can call it unchecked and a second End
// adds no further empty line.
PmWriter& PmWriter::End() {
  if (open_) text_ += "\n";
  open_ = false;
  return *this;
}

PmWriter& PmWriter::Name(const std::string& key, const std::string& text) {
  text_ += key + "=\"" + text + "\"\n";
  return *this;
}

PmWriter& PmWriter::Number(const std::string& key, double value) {
  text_ += key + "=" + PmNumber(value) + "\n";
  return *this;
}

PmWriter& PmWriter::Vector(const std::string& key, const Vec3d& v) {
  text_ += key + "=(" + PmNumber(v.x) + "," + PmNumber(v.y) + "," + PmNumber(v.z) + ")\n";
  return *this;
}

PmWriter& PmWriter::Line(const std::string& raw) {
  text_ += raw + "\n";
  return *this;
}

std::string PmWriter::Text() {
  End();
  return text_;
}
