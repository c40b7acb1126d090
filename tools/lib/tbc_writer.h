// Writer of tyre brand files (".tbc"): slip-curve sections with their data points and
// compound sections made of wheel-prefix blocks of keys.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tbc {

struct Curve {
  std::string name;
  double step = 0.01;
  double dropoff = 1.0;
  std::vector<double> points;
};

// One wheel-prefix block ("ALL:", "FRONT:", ...) and its keys with their value texts as
// written ("1.3", "(1.30,1.35)", "\"Lateral\"").
struct WheelBlock {
  std::string prefix;
  std::vector<std::pair<std::string, std::string>> keys;
};

struct Compound {
  std::string name;
  int wetWeather = 0;
  std::vector<WheelBlock> blocks;
};

struct Brand {
  std::vector<Curve> curves;
  std::vector<Compound> compounds;
};

// The file text: a comment line, then each curve and each compound section followed by a
// blank line; data points ten to a line.
std::string TbcText(const Brand& brand);

}  // namespace tbc
