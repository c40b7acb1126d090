// Writer of tyre brand files.
#include "tools/lib/tbc_writer.h"

#include <cstdio>

namespace tbc {

namespace {

// Ten significant digits without trailing zeros: 1.0 becomes "1" and 0.01 stays "0.01". The
// longest such text fits well inside the buffer.
std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.10g", v);
  return text;
}

}  // namespace

std::string TbcText(const Brand& brand) {
  constexpr size_t kPointsPerLine = 10;
  std::string t = "// Tyre brand: slip curves and compounds.\n\n";
  for (const Curve& c : brand.curves) {
    t += "[SLIPCURVE]\nName=\"" + c.name + "\"\nStep=" + Num(c.step) + "\nDropoffFunction=" + Num(c.dropoff) +
         "\nData:\n";
    for (size_t i = 0; i < c.points.size(); ++i) {
      t += Num(c.points[i]);
      // The last point and each tenth one end the line, so 20 points give two lines and no empty
      // third.
      t += (i + 1 == c.points.size() || (i + 1) % kPointsPerLine == 0) ? "\n" : " ";
    }
    t += "\n";
  }
  for (const Compound& c : brand.compounds) {
    t += "[COMPOUND]\nName=\"" + c.name + "\"\nWetWeather=" + std::to_string(c.wetWeather) + "\n";
    for (const WheelBlock& b : c.blocks) {
      t += b.prefix + "\n";
      // Values go out as they are, so a text value must bring its own quotes.
      for (const auto& [key, value] : b.keys) t += key + "=" + value + "\n";
    }
    t += "\n";
  }
  return t;
}

}  // namespace tbc
