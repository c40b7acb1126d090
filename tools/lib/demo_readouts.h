// What the front end's read-outs read in the demo installation: the version file, the
// weather pictures of the options archive, the driver records' career figures, the cars'
// team facts and the oval's track facts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/demo_drivers.h"
#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"

namespace demo_readouts {
// The version file in the installation folder, and its text (the first line names the
// program and its version).
inline constexpr char kVersionFile[] = "KV03.ver";
std::string VersionText();

// The weather pictures (sun, partly sunny, rain, monsoon) by file name.
struct Picture {
  const char* name;
  ArgbPicture picture;
};
std::vector<Picture> WeatherPictures();
// Adds them to the options archive (24-bit BMPs, names in upper case); false when a picture
// could not be written.
bool AddWeatherPictures(MasWriter& archive);

// The driver record's career lines ("Nationality" .. "DriversChampionships").
std::string DriverStatsKeys(const demo_drivers::Driver& driver);
// The car definition's team lines ("FullTeamName" .. "TeamWorldChampionships") of a team.
std::string TeamKeys(const char* team);
// The oval's season-race lines "Length", "Banking", "Capacity" and "Track Record".
std::string OvalStatsKeys();
}  // namespace demo_readouts
