// The demo installation's read-out content read back: the version file, the weather pictures
// of the options archive, the driver records' and cars' team facts and the oval's facts.
#include "tools/lib/demo_readouts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/archive/mas_archive.h"
#include "engine/util/record_tree.h"
#include "frontend/screens/text_values.h"
#include "tests/unit_support/test_paths.h"
#include "tools/lib/demo_drivers.h"
#include "vehicles/vehicle_definition.h"

namespace {

// Reads the demo installation's files back through the game's own readers and compares them with
// the tables in demo_readouts and demo_drivers. The tests share no state and start no front end;
// each opens its own files. VersionInfoText is bound without a path, so its test has to move the
// process into the demo folder for that one call.
TEST(DemoReadoutContent, VersionFileGivesItsFirstLine) {
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(VORTREK_DEMO_DIR);
  VersionInfoText version(0);
  const int result = version.BindVersion();
  // Restored before anything is checked: the working directory belongs to the whole process, and
  // later tests would inherit the demo folder.
  std::filesystem::current_path(saved);
  EXPECT_EQ(result, 0);
  const std::string text = demo_readouts::VersionText();
  // substr keeps what stands before the first line break; without one, find gives npos and the
  // whole text is compared.
  EXPECT_EQ(version.GetCaptionText(1), text.substr(0, text.find('\n')));
}

TEST(DemoReadoutContent, OptionsArchiveHoldsTheFourWeatherPictures) {
  MasArchive archive;
  ASSERT_EQ(archive.Open(VORTREK_DEMO_PATH("/Options/Options.mas")), 0);
  for (const demo_readouts::Picture& p : demo_readouts::WeatherPictures()) {
    std::string upper = p.name;
    // The cast to unsigned char is needed because toupper is undefined for the negative values a
    // plain char can hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::vector<uint8_t> bytes;
    uint32_t size = 0;
    ASSERT_EQ(archive.ReadEntry(upper.c_str(), &bytes, &size), 0) << p.name;
    // Vector comparison also compares lengths, so the buffer is cut to the size ReadEntry
    // reported.
    bytes.resize(size);
    EXPECT_EQ(bytes, WriteBmp(p.picture, 24)) << p.name;
  }
  archive.Close();
}

TEST(DemoReadoutContent, RecordsAndCarsCarryTheStatisticsKeys) {
  RecordTree oval;
  ASSERT_TRUE(oval.Load(VORTREK_DEMO_PATH("/Tracks/Oval/Oval.gdb")));
  for (const char* key : {"Track Type", "Length", "Banking", "Capacity", "Track Record", "RaceLaps"})
    EXPECT_NE(oval.FindPath((std::string("Oval\\") + key).c_str()), nullptr) << key;

  RecordTree drivers;
  ASSERT_TRUE(drivers.Load(VORTREK_DEMO_PATH("/Season04/Teams/Apex/Apex.rcd")));
  // Loaded into the same tree as the first team, since the loop below looks every driver up in
  // that one tree.
  ASSERT_TRUE(drivers.Load(VORTREK_DEMO_PATH("/Season04/Teams/Bolt/Bolt.rcd")));
  for (const demo_drivers::Driver& d : demo_drivers::kDrivers) {
    const std::string name = std::string(d.first) + " " + d.last;
    for (const char* key : {"Nationality", "DateOfBirth", "Starts", "Poles", "Wins", "DriversChampionships"})
      EXPECT_NE(drivers.FindPath((name + "\\" + key).c_str()), nullptr) << name << " " << key;
  }

  int cars = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VORTREK_DEMO_PATH("/Vehicles/Stock"))) {
    if (entry.path().extension() != ".veh") continue;
    VehicleDefinition car;
    car.SetFile(entry.path().c_str());
    ASSERT_EQ(car.Load(), 0) << entry.path();
    if (std::string(car.team) != "Apex" && std::string(car.team) != "Bolt") continue;
    ++cars;
    EXPECT_EQ(std::string(car.fullTeamName), std::string(car.team) + " Motorsports");
    EXPECT_NE(car.teamFounded[0], 0);
    EXPECT_NE(car.teamHeadquarters[0], 0);
    EXPECT_NE(car.teamWins[0], 0);
    EXPECT_NE(car.teamWorldChampionships[0], 0);
  }
  // Without this count the test would pass on a folder where no car belongs to either team.
  EXPECT_EQ(cars, demo_drivers::kDriverCount);
}

}  // namespace
