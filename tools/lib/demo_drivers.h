// The demo season's ten drivers and their cars: the driver records of the season folder and
// the race-car definitions of the vehicles folder are written from this one table.
#pragma once

#include <cstdint>
#include <string>

namespace demo_drivers {

struct Driver {
  const char* first;
  const char* last;
  const char* team;  // the record folder under "Season04\Teams\" and the car's team
  int number;
  uint32_t color;  // the car's colour, 0xRRGGBB
  int speed, aggression, concentration, fitness;
};

inline constexpr Driver kDrivers[] = {
    {"Casey", "Marlow", "Apex", 3, 0xC81E1E, 92, 55, 88, 90},
    {"Dale", "Renfro", "Bolt", 8, 0x1E50C8, 89, 70, 84, 86},
    {"Jody", "Keller", "Apex", 11, 0x1EA03C, 87, 40, 91, 88},
    {"Tomas", "Brandt", "Bolt", 17, 0xE6B41E, 85, 65, 80, 84},
    {"Ray", "Okafor", "Apex", 24, 0x8C28B4, 84, 50, 86, 89},
    {"Lenny", "Voss", "Bolt", 31, 0xF07814, 82, 75, 78, 80},
    {"Mika", "Sorensen", "Apex", 42, 0x14B4B4, 81, 45, 83, 85},
    {"Wes", "Callahan", "Bolt", 48, 0x323232, 79, 60, 79, 82},
    {"Ana", "Ferreira", "Apex", 55, 0xF0F0F0, 78, 52, 82, 87},
    {"Jules", "Moreau", "Bolt", 88, 0xDC508C, 76, 58, 77, 81},
};
inline constexpr int kDriverCount = static_cast<int>(sizeof(kDrivers) / sizeof(kDrivers[0]));

// Car i's vehicle description: every second car has none in its definition, so the
// "#number team" form shows.
inline std::string Description(int i) {
  const Driver& d = kDrivers[i];
  return i % 2 == 0 ? "Stock car " + std::to_string(d.number) : "#" + std::to_string(d.number) + " " + d.team;
}

// The race cars' classes: "DEMO" and the words of the profile's default "Allowed Vehicles"
// filter ("AND: Korvan ClosedWheel 2003"), so that filter finds the demo field.
inline constexpr char kRaceCarClasses[] = "DEMO Korvan ClosedWheel 2003";

// One more class word for six of the ten cars, so the field selection's class passes find
// two cars each of "TVFavorite", "Premiercup" and "Harlo" (none "Legends") before its last
// pass takes the other four.
inline constexpr const char* kExtraClasses[kDriverCount] = {"TVFavorite", "Premiercup", "Harlo", nullptr, nullptr,
                                                              "TVFavorite", "Premiercup", "Harlo", nullptr, nullptr};
// The drivers with a "QualifyingAbility" (x 100) in their records; 0: none.
inline constexpr int kQualifyingAbility[kDriverCount] = {110, 0, 95, 0, 90, 0, 0, 105, 0, 0};
// The paint scheme the demo season race names for some of the cars ("PaintSchemes"), by the
// car's index; nullptr: none.
// Every stock car finds every stock livery beside it, so a race can name another car's.
inline constexpr const char* kRaceSchemes[kDriverCount] = {"Car88", nullptr, nullptr, nullptr, "Car03",
                                                           nullptr, nullptr, nullptr, "Car24", nullptr};

// The driver's cockpit eye point in the demo car's body axes (left of the centre line, about
// 1.1 m up, a little behind the middle of the wheelbase), and the mirror after it.
inline constexpr float kEyepoint[3] = {0.37f, 1.10f, 0.25f};
inline constexpr float kMirrorPos[3] = {0.0f, 1.18f, -0.55f};
inline constexpr float kMirrorNorm[3] = {0.0f, 0.0f, 1.0f};

// The pace car's definition.
inline constexpr char kPaceCarFile[] = "Vehicles/PaceCar/PaceCar.veh";
inline constexpr char kPaceCarDescription[] = "pace car";
inline constexpr uint32_t kPaceCarColor = 0xFFD700;

// The career cars (one per paint-shop model, each "career.veh" in its own folder): their
// colour and the number they list under.
inline constexpr uint32_t kCareerCarColor = 0xC0C0C8;
inline constexpr int kCareerCarNumber = 99;

// A driver's full name, as a profile and a season name the driver ("Casey Marlow"); a
// champion's movie is named after it.
inline std::string FullName(const Driver& d) { return std::string(d.first) + " " + d.last; }

}  // namespace demo_drivers
