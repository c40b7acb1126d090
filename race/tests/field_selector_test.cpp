// Field selection: class passes over small vehicle lists written by the test and the demo
// list, qualifying places and abilities from a season race, the field set-up of DynMan's
// slots, grid places and paint schemes. Every draw comes from a seeded simulation stream.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/util/record_tree.h"
#include "net/netcomm.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "player/season_race_control.h"
#include "player/tests/profile_texts.h"
#include "race/field_selector.h"
#include "race/tests/fixed_random_source.h"
#include "shell/config.h"
#include "shell/game_database.h"
#include "shell/random.h"
#include "tools/lib/demo_drivers.h"
#include "tools/lib/demo_paint_shop.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

using FixedSource = FixedRandomSource;

// The cars of the written list: number -> classes. Each group of lists carries its own
// word ("L1" ...), so one folder serves every case through the allowed classes.
const std::map<int, std::string> kCars = {
    {11, "L1 TVFavorite"}, {12, "L1 Premiercup"}, {13, "L1 Harlo"}, {14, "L1"},         {15, "L1 NotAI"},
    {21, "L2 TVFavorite"}, {22, "L2"},            {31, "L3"},       {32, "L3"},         {33, "L3"},
    {34, "L3"},            {35, "L3"},            {36, "L3"},       {41, "L4 TVFavorite"}, {42, "L4 TVFavorite"},
    {51, "L5 NotAI"},      {52, "L5 NotAI"},      {61, "L6 Legends"}, {62, "L6 Harlo"}, {63, "L6"},
};

class FieldSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vortrek_field_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    GetSimulationRandom().SetSource(&source_);
    GetSimulationRandom().Seed();
    GetNetComm().SetRoleForTest(false, false, false);
    GetPlayerFile().SetPlayerless(false);
    GetDynMan().ResetSlots();
    GetGameDatabase().Clear();
    texts_.Take();
  }
  void TearDown() override {
    texts_.Restore();
    GetNetComm().SetRoleForTest(false, false, false);
    GetSimulationRandom().SetSource(nullptr);
    GetGameDatabase().Clear();
    GetDynMan().ResetSlots();
    PlayerFile& p = GetPlayerFile();
    p.game.settingsType.Reset();
    p.game.privateTestDay.Reset();
    p.graphics.aiPaintSchemeSelection.Reset();
    p.graphics.paintSchemeIndex.Reset();
    p.raceGridSetting = 0;
    GetVehicleList() = VehicleList();
    if (!savedVehicles_.empty()) GetConfig().SetVehiclesDir(savedVehicles_.c_str());
    (void)!std::system(("rm -rf '" + dir_ + "'").c_str());
    os::FlushPathCache();
  }

  void WriteList() {
    for (const auto& [number, classes] : kCars) {
      const std::string folder = dir_ + "/V/C" + std::to_string(number);
      ASSERT_TRUE(os::MakeDirectories(folder.c_str()));
      std::ofstream(folder + "/C" + std::to_string(number) + ".veh")
          << "Number=\"" << number << "\"\nDriver=\"Driver, " << number << "\"\nTeam=\"T\"\nClasses=\"" << classes
          << "\"\n";
    }
    ASSERT_EQ(GetVehicleList().LoadFrom((dir_ + "/V").c_str()), static_cast<int>(kCars.size()));
  }
  void UseDemoList() {
    savedVehicles_ = GetConfig().GetVehiclesDir();
    GetConfig().SetVehiclesDir(VORTREK_DEMO_PATH("/Vehicles/"));
    ASSERT_EQ(GetVehicleList().LoadFrom(VORTREK_DEMO_PATH("/Vehicles")),
              demo_drivers::kDriverCount + 1 + demo_paint_shop::kModelCount);
  }
  static int Number(const VehicleDefinition* d) { return d != nullptr ? std::atoi(d->number) : -1; }
  static std::vector<int> Numbers(const FieldSelector& s) {
    std::vector<int> out;
    for (int i = 0; i < s.GetCount(); ++i) out.push_back(Number(s.GetEntry(i)));
    return out;
  }
  // The path of car `number` as the list stored it.
  static std::string FileOf(int number) {
    const VehicleList& list = GetVehicleList();
    for (int i = 0; i < list.GetCount(); ++i)
      if (Number(list.GetDefinition(i)) == number) return list.GetDefinition(i)->filePath;
    return "";
  }
  void LoadDatabase(const std::string& text) { ASSERT_TRUE(GetGameDatabase().LoadText(text.c_str(), "test.gdb")); }

  std::string dir_;
  std::string savedVehicles_;
  ProfileTexts texts_;
  FixedSource source_{7};
};

TEST_F(FieldSelectorTest, ClassPassesThenTheLastPassWithoutAndWithRepeats) {
  WriteList();
  struct Case {
    const char* name;
    const char* allowed;
    int count;
    int excluded;  // car number, 0 none
    int selected;
    std::set<int> expected;  // exactly these distinct cars
  };
  const Case kCases[] = {
      // One car from each class pass fills three places.
      {"class passes suffice", "AND: L1", 3, 0, 3, {11, 12, 13}},
      {"last pass adds the rest", "AND: L1", 4, 0, 4, {11, 12, 13, 14}},
      // Four distinct cars for six places: the repeats fill up, never the NotAI car.
      {"too few: repeats", "AND: L1", 6, 0, 6, {11, 12, 13, 14}},
      {"too few in every class", "AND: L2", 5, 0, 5, {21, 22}},
      {"enough distinct for the last pass", "AND: L3", 6, 0, 6, {31, 32, 33, 34, 35, 36}},
      {"the player's car is never a class pass's", "AND: L4", 1, 41, 1, {42}},
      {"Legends pass", "AND: L6", 2, 0, 2, {61, 62}},
      // Nothing matches: the shortfall comes back at once.
      {"no vehicle matches", "AND: L5", 4, 0, 0, {}},
  };
  for (const Case& c : kCases) {
    FieldSelector s;
    const std::string excluded = c.excluded != 0 ? FileOf(c.excluded) : "";
    EXPECT_EQ(s.SelectField(c.count, excluded.c_str(), c.allowed), c.selected) << c.name;
    const std::vector<int> numbers = Numbers(s);
    EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()), c.expected) << c.name;
    if (c.expected.size() >= static_cast<size_t>(c.count)) {
      EXPECT_EQ(numbers.size(), std::set<int>(numbers.begin(), numbers.end()).size()) << c.name << ": a repeat";
    }
  }
  // Accessors outside the list.
  FieldSelector s;
  s.SelectField(2, "", "AND: L3");
  EXPECT_EQ(s.GetEntry(2), nullptr);
  EXPECT_EQ(s.GetEntry(-1), nullptr);
  EXPECT_EQ(s.GetVehicleIndex(5), 0);
  s.Clear();
  EXPECT_EQ(s.GetCount(), 0);
}

TEST_F(FieldSelectorTest, QualifyingPlacesVehiclesAndAbilities) {
  UseDemoList();
  LoadDatabase(
      "SeasonRaces\n{\n  Oval\n  {\n    Qualifying=29.8\n    {\n"
      "      #8 Bolt\n      Stock car 3\n      Stock car 11\n      #17 Bolt\n      Stock car 24\n"
      "      #31 Bolt\n      Stock car 42\n      #48 Bolt\n      Stock car 55\n      #88 Bolt\n      Stock car 77\n"
      "    }\n  }\n}\n"
      "Casey Marlow\n{\n  QualifyingAbility=0.9\n}\nDale Renfro\n{\n  Speed=80\n}\n");
  struct PlaceCase {
    const char* name;
    int place;
  };
  for (const PlaceCase& c : {PlaceCase{"#8 Bolt", 1}, PlaceCase{"stock car 3", 2}, PlaceCase{"#88 Bolt", 10},
                             PlaceCase{"Stock car 77", 10}, PlaceCase{"not listed", 10}}) {
    EXPECT_EQ(GetQualifyingPlace(c.name), c.place) << c.name;
  }
  struct VehicleCase {
    int place;
    int number;
  };
  for (const VehicleCase& c : {VehicleCase{1, 8}, VehicleCase{2, 3}, VehicleCase{0, 8}, VehicleCase{-4, 8},
                               VehicleCase{10, 88}, VehicleCase{11, 88}, VehicleCase{40, 88}}) {
    EXPECT_EQ(Number(GetVehicleList().GetDefinition(GetQualifiedVehicle(c.place))), c.number) << c.place;
  }
  // A record with the value: 0.7 to 1.1; without it (or without a record) 1.0.
  for (int i = 0; i < 300; ++i) {
    const float a = GetQualifyingAbility("Casey Marlow");
    EXPECT_GE(a, 0.7f);
    EXPECT_LE(a, 1.1f);
  }
  EXPECT_FLOAT_EQ(GetQualifyingAbility("Dale Renfro"), 1.0f);
  EXPECT_FLOAT_EQ(GetQualifyingAbility("Nobody"), 1.0f);
  // Without a "Qualifying" record every place is 10th and every vehicle index 0.
  GetGameDatabase().Clear();
  EXPECT_EQ(GetQualifyingPlace("#8 Bolt"), 10);
  EXPECT_EQ(GetQualifiedVehicle(1), 0);
}

TEST_F(FieldSelectorTest, FieldSetUpByGameModeAndSettings) {
  UseDemoList();
  LoadDatabase(
      "SeasonRaces\n{\n  Oval\n  {\n    Qualifying=29.8\n    {\n"
      "      Stock car 11\n      #8 Bolt\n      Stock car 3\n      #17 Bolt\n      Stock car 24\n"
      "      #31 Bolt\n      Stock car 42\n      #48 Bolt\n      Stock car 55\n      #88 Bolt\n"
      "    }\n  }\n}\n");
  PlayerFile& profile = GetPlayerFile();
  profile.driver.vehicleFile.Set("Vehicles\\Stock\\Car03.veh");
  DynMan& dyn = GetDynMan();
  auto inUse = [&]() {
    std::vector<int> numbers;
    for (int i = 0; i < DynMan::kListSize; ++i) {
      const VehicleSlot& slot = *dyn.GetSlotById(i);
      if (slot.GetVehicle().GetControlMode() != kModeUnused) numbers.push_back(slot.GetCarNumber());
    }
    return numbers;
  };

  // Practice: the player alone with the single-car setting, else 3 to 5 cars.
  profile.game.settingsType.Set(1);
  profile.game.privateTestDay.Set(1);
  FieldSelector().FillField("");
  EXPECT_EQ(inUse(), std::vector<int>{3});
  profile.game.privateTestDay.Set(0);
  std::set<size_t> sizes;
  for (int i = 0; i < 40; ++i) {
    dyn.ResetSlots();
    FieldSelector().FillField("");
    sizes.insert(inUse().size());
  }
  EXPECT_EQ(sizes, (std::set<size_t>{3, 4, 5}));

  // A quick race in qualifying order: the player's place (3rd) is left free.
  profile.game.settingsType.Set(2);
  profile.raceGridSetting = FieldSelector::kGridFromQualifying;
  dyn.ResetSlots();
  FieldSelector quick;
  quick.FillField("");
  EXPECT_EQ(inUse(), (std::vector<int>{3, 11, 8, 17, 24, 31, 42, 48, 55, 88}));
  quick.AssignPlaces();
  std::vector<int> places;
  for (int i = 0; i < DynMan::kListSize; ++i) places.push_back(dyn.GetSlotById(i)->GetStatus().GetStartPlace());
  EXPECT_EQ(places, (std::vector<int>{3, 1, 2, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(dyn.GetSlotById(0)->GetVehicle().GetControlMode(), kModeFullModel);
  EXPECT_EQ(dyn.GetSlotById(1)->GetVehicle().GetControlMode(), kModeSimplified);
  // The next field starts without those places: the last race's order would be its start
  // order (and the order a second race of one process starts from).
  profile.raceGridSetting = 0;
  FieldSelector().FillField("");
  for (int i = 0; i < DynMan::kListSize; ++i) EXPECT_EQ(dyn.GetSlotById(i)->GetStatus().GetPlace(), 0) << i;

  // Otherwise the class passes: the player in slot 0, nine distinct others, the pace car
  // never; without a player the field starts at slot 0.
  profile.raceGridSetting = 0;
  dyn.ResetSlots();
  FieldSelector().FillField("");
  std::vector<int> field = inUse();
  ASSERT_EQ(field.size(), 10u);
  EXPECT_EQ(field[0], 3);
  EXPECT_EQ(std::set<int>(field.begin(), field.end()).size(), 10u);
  profile.SetPlayerless(true);
  dyn.ResetSlots();
  FieldSelector().FillField("AND: DEMO");
  field = inUse();
  EXPECT_EQ(field.size(), 10u);
  EXPECT_EQ(std::set<int>(field.begin(), field.end()).size(), 10u);
  EXPECT_EQ(dyn.GetSlotById(0)->GetVehicle().GetControlMode(), kModeSimplified);
  // No vehicle matches: the selection comes back short and the slots stay empty.
  dyn.ResetSlots();
  FieldSelector().FillField("AND: NoSuchClass");
  EXPECT_TRUE(inUse().empty());
}

// The quick race's starting position places the player among the race's cars (the opponents
// of the current settings and the player): a place of its own, the field's last for a place
// beyond it, a drawn place for "Random"; the computer cars fill the other places in slot order.
// "Qualifying" keeps the qualifying order (above).
TEST_F(FieldSelectorTest, TheQuickRacesStartingPositionPlacesThePlayer) {
  UseDemoList();
  PlayerFile& profile = GetPlayerFile();
  profile.driver.vehicleFile.Set("Vehicles\\Stock\\Car03.veh");
  profile.game.settingsType.Set(2);
  DynMan& dyn = GetDynMan();
  const auto startPlaces = [&](int setting, int opponents) {
    profile.game.quickRaceStartingPos.Set(setting);
    profile.game.opponents[0].Set(opponents);
    dyn.ResetSlots();
    for (int i = 0; i < DynMan::kListSize; ++i) dyn.GetSlotById(i)->GetStatus().SetStartPlace(i + 1);
    FieldSelector selector;
    selector.FillField("");
    selector.AssignPlaces();
    std::vector<int> places;
    for (int i = 0; i <= opponents; ++i) places.push_back(dyn.GetSlotById(i)->GetStatus().GetStartPlace());
    return places;
  };
  const struct {
    int setting, opponents;
    std::vector<int> places;  // slot 0 (the player) first
  } cases[] = {
      {1, 3, {1, 2, 3, 4}},
      {3, 3, {3, 1, 2, 4}},
      {4, 3, {4, 1, 2, 3}},
      {43, 3, {4, 1, 2, 3}},     // beyond the field: its last place
      {7, 9, {7, 1, 2, 3, 4, 5, 6, 8, 9, 10}},
      {2, 0, {1}},               // alone on the grid
  };
  for (const auto& c : cases) {
    EXPECT_EQ(startPlaces(c.setting, c.opponents), c.places) << "setting " << c.setting << ", opponents " << c.opponents;
  }
  // Random: every place of the field comes up, each a permutation of the field's places.
  std::set<int> drawn;
  for (int i = 0; i < 60; ++i) {
    std::vector<int> places = startPlaces(0, 3);
    drawn.insert(places[0]);
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<int>{1, 2, 3, 4}));
  }
  EXPECT_EQ(drawn, (std::set<int>{1, 2, 3, 4}));
  profile.game.quickRaceStartingPos.Reset();
  profile.game.opponents[0].Reset();
}

TEST_F(FieldSelectorTest, TheDemoFieldRepeatsWithItsSeed) {
  UseDemoList();
  GetPlayerFile().driver.vehicleFile.Set("Vehicles\\Stock\\Car03.veh");
  auto draw = [&](uint32_t seed) {
    FixedSource source(seed);
    GetSimulationRandom().SetSource(&source);
    GetSimulationRandom().Seed();
    GetDynMan().ResetSlots();
    FieldSelector().FillField("AND: Korvan ClosedWheel 2003");
    std::vector<int> numbers;
    for (int i = 0; i < DynMan::kListSize; ++i) numbers.push_back(GetDynMan().GetSlotById(i)->GetCarNumber());
    GetSimulationRandom().SetSource(&source_);
    return numbers;
  };
  const std::vector<int> first = draw(11);
  EXPECT_EQ(std::set<int>(first.begin(), first.end()).size(), 10u);
  EXPECT_EQ(draw(11), first);
  // Another seed orders the field differently (the class passes' cars come first).
  std::set<std::vector<int>> orders;
  for (uint32_t seed = 1; seed <= 6; ++seed) orders.insert(draw(seed));
  EXPECT_GT(orders.size(), 1u);
  // The season's seam answers through the selector: nine opponents, never the player's car.
  SeasonRaceControl control;
  EXPECT_EQ(control.SelectField(9, "Vehicles\\Stock\\Car03.veh", "AND: DEMO"), 9);
  SeasonFieldEntry entry;
  for (int n = 0; n < 9; ++n) {
    ASSERT_TRUE(control.GetFieldEntry(n, &entry));
    EXPECT_FALSE(SameVehicleFile(entry.vehicleFile.c_str(), "Car03.veh")) << n;
  }
}

TEST_F(FieldSelectorTest, GridPlacesPaintSchemesAndThePaceCar) {
  UseDemoList();
  LoadDatabase(
      "SeasonRaces\n{\n  Oval\n  {\n    PaintSchemes\n    {\n      Stock car 3=Car88\n      #8 Bolt=Car24\n"
      "      Stock car 11=NoSuchScheme\n    }\n  }\n}\n");
  DynMan& dyn = GetDynMan();
  const int numbers[] = {3, 8, 11, 17};
  for (int i = 0; i < 4; ++i) {
    VehicleSlot& slot = *dyn.GetSlotById(i);
    slot.SetDefinition(GetVehicleList().FindByDescription(i % 2 == 0 ? ("Stock car " + std::to_string(numbers[i])).c_str()
                                                                        : ("#" + std::to_string(numbers[i]) + " Bolt").c_str()));
    slot.GetVehicle().SetControlMode(i == 0 ? kModeFullModel : kModeSimplified, 0);
  }
  // Grid values: 999 and empty slots take no place.
  const int grid[] = {30, 10, 999, 20};
  for (int i = 0; i < 4; ++i) {
    dyn.GetSlotById(i)->GetStatus().SetGridValue(grid[i]);
    dyn.GetSlotById(i)->GetStatus().SetPlace(0);
  }
  AssignPlacesFromGrid();
  std::vector<int> places;
  for (int i = 0; i < 4; ++i) places.push_back(dyn.GetSlotById(i)->GetStatus().GetPlace());
  EXPECT_EQ(places, (std::vector<int>{3, 1, 0, 2}));

  // The field set-up's scheme setting for computer cars: 0 the first, 1 the race's, 2 random.
  PlayerFile& profile = GetPlayerFile();
  profile.driver.vehicleFile.Set("Vehicles\\Stock\\Car03.veh");
  const VehicleDefinition* car8 = GetVehicleList().GetDefinition(GetVehicleList().FindByDescription("#8 Bolt"));
  ASSERT_NE(car8, nullptr);
  ASSERT_GT(car8->paintSchemeCount, 1);
  auto schemeName = [&](int slot) {
    const VehicleDefinition* d = GetVehicleList().GetDefinition(dyn.GetSlotById(slot)->GetDefinitionIndex());
    char path[520] = "";
    if (d == nullptr || !d->GetPaintSchemePath(GetSlotPaintScheme(slot), path, sizeof path)) return std::string();
    std::string p(path);
    return p.substr(p.find_last_of("\\/") + 1);
  };
  profile.raceGridSetting = 0;
  profile.game.settingsType.Set(3);
  for (int setting : {0, 1, 2}) {
    profile.graphics.aiPaintSchemeSelection.Set(setting);
    dyn.ResetSlots();
    FieldSelector().FillField("AND: DEMO");
    for (int i = 1; i < DynMan::kListSize; ++i) {
      const int scheme = GetSlotPaintScheme(i);
      const VehicleDefinition* d = GetVehicleList().GetDefinition(dyn.GetSlotById(i)->GetDefinitionIndex());
      ASSERT_NE(d, nullptr);
      EXPECT_GE(scheme, 0) << setting;
      EXPECT_LT(scheme, d->paintSchemeCount) << setting;
      if (setting == 0) {
        EXPECT_EQ(scheme, 0) << i;
      }
      if (setting == 1 && std::string(d->description) == "#8 Bolt") {
        EXPECT_EQ(schemeName(i), "Car24.dds") << i;
      }
    }
  }

  // The race's schemes: named ones taken; the player's own kept unless the race names one.
  profile.graphics.paintSchemeIndex.Set(2);
  dyn.ResetSlots();
  for (int i = 0; i < 3; ++i) {
    VehicleSlot& slot = *dyn.GetSlotById(i);
    slot.SetDefinition(GetVehicleList().FindByDescription(i == 0 ? "Stock car 11" : i == 1 ? "#8 Bolt" : "Stock car 3"));
    slot.GetVehicle().SetControlMode(i == 0 ? kModeFullModel : kModeSimplified, 0);
    SetSlotPaintScheme(i, 0);
  }
  FieldSelector().ApplyRacePaintSchemes();
  EXPECT_EQ(GetSlotPaintScheme(0), 2);  // the player's; the race names no scheme it has
  EXPECT_EQ(schemeName(1), "Car24.dds");
  EXPECT_EQ(schemeName(2), "Car88.dds");
  dyn.GetSlotById(0)->SetDefinition(GetVehicleList().FindByDescription("Stock car 3"));
  FieldSelector().ApplyRacePaintSchemes();
  EXPECT_EQ(schemeName(0), "Car88.dds");

  // The pace car: the "pace car" definition, mode 1, or 2 on a network client.
  for (bool client : {false, true}) {
    GetNetComm().SetRoleForTest(client, false, false);
    FieldSelector().SetupPaceCar();
    const VehicleSlot& pace = *dyn.GetSlotById(DynMan::kPaceCarSlot);
    EXPECT_STREQ(pace.GetDescription(), "pace car");
    EXPECT_EQ(pace.GetVehicle().GetControlMode(), client ? kModeNetworked : kModeSimplified);
  }
}

TEST_F(FieldSelectorTest, TheDemoContentCarriesClassesQualifyingAndSchemes) {
  UseDemoList();
  // Two cars each of three extra classes, none "Legends"; the pace car and the career cars
  // stay "NotAI".
  for (const char* extra : {"TVFavorite", "Premiercup", "Harlo", "Legends", "NotAI"}) {
    const int expected = std::string(extra) == "Legends" ? 0
                         : std::string(extra) == "NotAI" ? 1 + demo_paint_shop::kModelCount
                                                         : 2;
    EXPECT_EQ(GetVehicleList().ApplyClassFilter((std::string("AND: ") + extra).c_str()), expected) << extra;
  }
  EXPECT_EQ(GetVehicleList().ApplyClassFilter("AND: DEMO NOT: NotAI"), demo_drivers::kDriverCount);
  // The season race's qualifying order, lap values and schemes, and the drivers' abilities.
  RecordTree& db = GetGameDatabase();
  ASSERT_TRUE(db.LoadText("SeasonRaces\n{\n}\n", "races.gdb"));
  ASSERT_TRUE(db.Load(VORTREK_DEMO_PATH("/Tracks/Oval/Oval.gdb"), db.Find("SeasonRaces")));
  ASSERT_TRUE(db.Load(VORTREK_DEMO_PATH("/Season04/Teams/Apex/Apex.rcd")));
  ASSERT_TRUE(db.Load(VORTREK_DEMO_PATH("/Season04/Teams/Bolt/Bolt.rcd")));
  const RecordNode* oval = db.FindPath("SeasonRaces\\Oval");
  ASSERT_NE(oval, nullptr);
  EXPECT_STREQ(oval->FindChild("Qualifying")->GetValue(), "29.8");
  for (int i = 0; i < demo_drivers::kDriverCount; ++i) {
    EXPECT_EQ(GetQualifyingPlace(demo_drivers::Description(i).c_str()), i + 1) << i;
    EXPECT_EQ(Number(GetVehicleList().GetDefinition(GetQualifiedVehicle(i + 1))), demo_drivers::kDrivers[i].number);
    const demo_drivers::Driver& d = demo_drivers::kDrivers[i];
    const float ability = GetQualifyingAbility((std::string(d.first) + " " + d.last).c_str());
    if (demo_drivers::kQualifyingAbility[i] == 0) {
      EXPECT_FLOAT_EQ(ability, 1.0f) << i;
    } else {
      EXPECT_NEAR(ability, demo_drivers::kQualifyingAbility[i] / 100.0f, 0.2f + 1e-5f) << i;
    }
  }
  const float slow = std::strtof(oval->FindChild("AIRaceTimeSlow")->GetValue(), nullptr);
  const float mid = std::strtof(oval->FindChild("AIRaceTimeMid")->GetValue(), nullptr);
  const float fast = std::strtof(oval->FindChild("AIRaceTimeFast")->GetValue(), nullptr);
  EXPECT_GT(slow, mid);
  EXPECT_GT(mid, fast);
  EXPECT_NE(oval->FindChild("Variance"), nullptr);
  const RecordNode* schemes = oval->FindChild("PaintSchemes");
  ASSERT_NE(schemes, nullptr);
  EXPECT_STREQ(schemes->FindChild(demo_drivers::Description(0).c_str())->GetValue(), demo_drivers::kRaceSchemes[0]);
}

}  // namespace
