/*
 * Supplies the demo installation's read-out data: four small weather pictures painted in code, and
 * blocks of key=value text. Each picture starts as a 64 x 48 sky and is painted in order, later
 * shapes covering earlier ones, before AddWeatherPictures encodes and archives it. The text
 * depends only on the arguments, so repeated runs give the same lines.
 */
#include "tools/lib/demo_readouts.h"

#include <cmath>
#include <cstring>

namespace demo_readouts {

namespace {

constexpr uint32_t kSky = 0xFF5A9BD8;
constexpr uint32_t kDarkSky = 0xFF3A4656;

void Disc(ArgbPicture& p, float cx, float cy, float r, uint32_t colour) {
  // Pixels are tested at their centres over the whole picture, so a disc reaching past an edge is
  // clipped.
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x)
      if (std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) <= r) p.At(x, y) = colour;
}

// A cloud of three overlapping discs.
void Cloud(ArgbPicture& p, float cx, float cy, uint32_t colour) {
  Disc(p, cx - 10.0f, cy + 2.0f, 8.0f, colour);
  Disc(p, cx, cy - 3.0f, 10.0f, colour);
  Disc(p, cx + 11.0f, cy + 2.0f, 8.0f, colour);
}

// Slanted streaks below the cloud, every `gap` pixels.
void Rain(ArgbPicture& p, int gap, uint32_t colour) {
  // The slant comes from y / 2: with a gap of 8, row 30 has streaks at x = 9, 17 and so on, and
  // row 32 has them one pixel further left. Four rows in six are painted, which breaks the streaks
  // up. `gap` must not be zero.
  for (uint32_t y = 28; y < p.height - 2; ++y)
    for (uint32_t x = 8; x + 8 < p.width; ++x)
      if ((x + y / 2) % static_cast<uint32_t>(gap) == 0 && y % 6 < 4) p.At(x, y) = colour;
}

}  // namespace

std::string VersionText() { return "Vortrek 1.000 (demo installation)\nBuilt by the demo generator.\n"; }

std::vector<Picture> WeatherPictures() {
  ArgbPicture sun(64, 48, kSky), partSun(64, 48, kSky), rain(64, 48, kDarkSky), monsoon(64, 48, kDarkSky);
  Disc(sun, 32.0f, 24.0f, 13.0f, 0xFFFFD23C);
  Disc(partSun, 24.0f, 18.0f, 11.0f, 0xFFFFD23C);
  Cloud(partSun, 38.0f, 28.0f, 0xFFE8E8EC);
  Cloud(rain, 32.0f, 18.0f, 0xFFA8ACB4);
  Rain(rain, 8, 0xFF8CC8FF);
  Cloud(monsoon, 32.0f, 16.0f, 0xFF6C7078);
  Rain(monsoon, 3, 0xFF8CC8FF);
  return {{"WeatherSun.bmp", sun}, {"WeatherPartSun.bmp", partSun}, {"WeatherRain.bmp", rain},
          {"WeatherMonsoon.bmp", monsoon}};
}

bool AddWeatherPictures(MasWriter& archive) {
  for (const Picture& p : WeatherPictures()) {
    const std::vector<uint8_t> bytes = WriteBmp(p.picture, 24);
    // Pictures added before a failure stay in the archive.
    if (bytes.empty()) return false;
    std::string upper = p.name;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    archive.AddCompressed(upper, bytes);
  }
  return true;
}

std::string DriverStatsKeys(const demo_drivers::Driver& d) {
  // Figures made from the driver's number and ratings, so each driver's differ.
  const int starts = 40 + d.number * 3;
  // The remainder is dropped: speed 79 gives 3 wins and no championship, 80 gives 4 wins and one.
  const int wins = d.speed / 20;
  // The day stops at 28, so it exists in every month; number 24 gives 25/1/1974.
  return "  Nationality=" + std::string(d.number % 2 == 0 ? "Canada" : "United States") + "\n" +
         "  DateOfBirth=" + std::to_string(1 + d.number % 28) + "/" + std::to_string(1 + d.number % 12) + "/" +
         std::to_string(1970 + d.number % 20) + "\n" + "  Starts=" + std::to_string(starts) + "\n" +
         "  Poles=" + std::to_string(d.concentration / 25) + "\n" + "  Wins=" + std::to_string(wins) + "\n" +
         "  DriversChampionships=" + std::to_string(wins > 3 ? 1 : 0) + "\n";
}

std::string TeamKeys(const char* team) {
  // A null team gets an empty name and, like every team not spelled exactly "Apex", the second set
  // of figures.
  const bool apex = team != nullptr && std::strcmp(team, "Apex") == 0;
  const std::string name = team != nullptr ? team : "";
  return "FullTeamName=\"" + name + " Motorsports\"\n" + "TeamFounded=\"" + (apex ? "1984" : "1991") + "\"\n" +
         "TeamHeadquarters=\"" + (apex ? "Mooresville, NC" : "Concord, NC") + "\"\n" + "TeamStarts=\"" +
         (apex ? "612" : "344") + "\"\n" + "TeamPoles=\"" + (apex ? "41" : "12") + "\"\n" + "TeamWins=\"" +
         (apex ? "58" : "17") + "\"\n" + "TeamWorldChampionships=\"" + (apex ? "3" : "0") + "\"\n";
}

std::string OvalStatsKeys() {
  return "  Length=1.5 miles\n"
         "  Banking=24 degrees\n"
         "  Capacity=90000\n"
         "  Track Record=29.802 s\n";
}

}  // namespace demo_readouts
