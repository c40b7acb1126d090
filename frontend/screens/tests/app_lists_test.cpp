// The race weekend's lists: the car, profile and track choosers (fill, apply on a press on an
// item, selection following the game), the control list's key capture over its states, the
// race grids' rows, orders and lamps, and the exit confirmation's keys.
#include "frontend/screens/app_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "frontend/screens/app_buttons.h"
#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/app_type_table.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/surface.h"
#include "net/netcomm.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/controls.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/hwinput.h"
#include "tests/harness/game_globals.h"
#include "tests/harness/headless_front_end.h"
#include "tests/harness/race_harness.h"
#include "tests/unit_support/test_files.h"
#include "tests/unit_support/test_paths.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_front_end_race_lists.h"
#include "tools/lib/demo_front_end_screens.h"
#include "tools/lib/demo_race_weekend_screens.h"
#include "tools/lib/image_writer.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

std::vector<std::string> RowTexts(const Generic_SelectBox& list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list.RowCount(); ++i) rows.push_back(list.GetChildText(i));
  return rows;
}

// --- The choosers ---------------------------------------------------------------------------

// The headless front end with the game's manager; the vehicle and scene lists, the game
// database and the profile come back afterwards.
class ChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fe_ = std::make_unique<HeadlessFrontEnd>();
    manager_ = &fe_->MakeManager<AppGizmoFactory>();
    savedCars_ = GetVehicleList();
    savedScenes_ = GetSceneList();
  }
  void TearDown() override {
    GetVehicleList() = savedCars_;
    GetSceneList() = savedScenes_;
    GetGameDatabase().Clear();
    GetPlayerFile().ResetToDefaults();
    GetPlayerFile().SetPath("");
    fe_.reset();
  }
  // The chooser over (200, 100) - (600, 400), its item area the whole box, bound.
  template <class T>
  std::unique_ptr<T> Make(const char* typeName) {
    auto list = std::make_unique<T>(FindAppType(typeName));
    list->SetManager(manager_);
    list->SetRect(100, 400, 200, 600);
    list->Bind();
    return list;
  }
  // The pointer at (x, y), the box's frame (what it points at), then a press and release.
  void PressAt(ChoiceScrollBox& box, int x, int y) {
    manager_->SetMousePosition(x, y);
    box.OnFrame();
    box.OnMouseDown();
    box.OnMouseUp();
  }
  void PressOnItem(ChoiceScrollBox& box, int n) {
    const ScrollBoxItem* item = box.GetItem(n);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->IsVisible());
    PressAt(box, item->GetX() + 2, item->GetY() + 2);
  }
  static int IndexOfText(const ChoiceScrollBox& box, const std::string& text) {
    const std::vector<std::string> texts = box.ItemTexts();
    const auto at = std::find(texts.begin(), texts.end(), text);
    return at == texts.end() ? -1 : static_cast<int>(at - texts.begin());
  }
  static std::string SelectedKey(const ChoiceScrollBox& box) {
    const auto* item = dynamic_cast<const ChoiceItem*>(box.GetSelectedItem());
    return item != nullptr ? item->Key() : "";
  }

  std::unique_ptr<HeadlessFrontEnd> fe_;
  AppGizmoFactory* manager_ = nullptr;
  VehicleList savedCars_;
  SceneList savedScenes_;
};

TEST(DriverSelectSeries, TheClassWordsChooseTheSeries) {
  const struct {
    const char* classes;
    int series;
  } cases[] = {{"DEMO Korvan Harlo", DriverSelectList::kHarlo},
               {"demo PREMIERCUP", DriverSelectList::kPremiercup},
               {"Legend 2003", DriverSelectList::kLegend},
               {"DEMO Korvan ClosedWheel 2003", DriverSelectList::kNoSeries},
               {"", DriverSelectList::kNoSeries},
               {nullptr, DriverSelectList::kNoSeries}};
  for (const auto& c : cases) EXPECT_EQ(DriverSelectList::SeriesOf(c.classes), c.series) << (c.classes ? c.classes : "null");
}

// The demo's quick-race field: the cars numbered 8 and 42 run in the Premiercup, 11 and 48 in
// the Harlo series, and only those four get the picture items.
TEST_F(ChooserTest, TheDemoCarsOfTheSeriesGetPictureItemsAndTheOthersText) {
  VehicleList& cars = GetVehicleList();
  ASSERT_GT(cars.LoadFrom(VORTREK_DEMO_PATH("/Vehicles/")), 4);
  for (size_t i = 0; i < std::size(demo_front_end::kSeriesPictures); ++i) {
    fe_->Put(demo_front_end::kSeriesPictures[i],
             WriteTga(demo_front_end::SeriesPicture(demo_front_end::kSeriesColours[i]), 32, false));
  }
  GetPlayerFile().game.settingsType.Set(2);
  auto list = Make<DriverSelectList>("APP_ScrollBox_DriverSelect");

  const int allowed = cars.ApplyClassFilter(GetPlayerFile().GetVehicleFilter(2));
  ASSERT_EQ(list->ItemCount(), allowed);
  const std::vector<std::string> texts = list->ItemTexts();
  EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
  std::vector<std::string> seriesCars;
  int textItems = 0;
  for (int n = 0; n < list->ItemCount(); ++n) {
    const auto* item = dynamic_cast<const ChoiceItem*>(list->GetItem(n));
    ASSERT_NE(item, nullptr);
    const VehicleDefinition* car = nullptr;
    for (int d = 0; d < cars.GetCount(); ++d)
      if (cars.GetDefinition(d)->filePath == item->Key()) car = cars.GetDefinition(d);
    ASSERT_NE(car, nullptr) << item->Key();
    EXPECT_EQ(item->GetText(), car->description);
    if (const auto* series = dynamic_cast<const SeriesCarItem*>(item)) {
      const std::string number = car->number;
      EXPECT_EQ(series->Series(), number == "8" || number == "42" ? DriverSelectList::kPremiercup : DriverSelectList::kHarlo)
          << number;
      EXPECT_EQ(series->PictureWidth(), demo_front_end::kSeriesPictureWidth);
      seriesCars.push_back(number);
    } else {
      ++textItems;
    }
  }
  std::sort(seriesCars.begin(), seriesCars.end());
  EXPECT_EQ(seriesCars, (std::vector<std::string>{"11", "42", "48", "8"}));
  EXPECT_EQ(textItems, allowed - 4);
  // Every car's text starts at one place, after the pictures' column, picture or not.
  for (int n = 0; n < list->ItemCount(); ++n) {
    EXPECT_EQ(dynamic_cast<const ChoiceItem*>(list->GetItem(n))->TextIndent(),
              demo_front_end::kSeriesPictureWidth + SeriesCarItem::kPictureGap)
        << n;
  }
}

TEST_F(ChooserTest, TheCarListFollowsTheProfilesCarAndAPressOnACarChoosesIt) {
  VehicleList& cars = GetVehicleList();
  ASSERT_GT(cars.LoadFrom(VORTREK_DEMO_PATH("/Vehicles/")), 4);
  PlayerFile& profile = GetPlayerFile();
  profile.game.settingsType.Set(2);
  auto list = Make<DriverSelectList>("APP_ScrollBox_DriverSelect");
  ASSERT_GE(list->ItemCount(), 4);

  // Another gizmo changes the car: the next selection step shows it.
  const std::string third = dynamic_cast<const ChoiceItem*>(list->GetItem(3))->Key();
  profile.driver.vehicleFile.Set(third.c_str());
  EXPECT_NE(list->GetSelectedIndex(), 3);
  PressAt(*list, 10, 10);  // outside every item: nothing is chosen
  EXPECT_EQ(list->GetSelectedIndex(), 3);
  EXPECT_EQ(profile.driver.vehicleFile.Get(), third);

  // A press on a car makes it the profile's and the vehicle list's current car.
  const std::string first = dynamic_cast<const ChoiceItem*>(list->GetItem(1))->Key();
  PressOnItem(*list, 1);
  EXPECT_EQ(profile.driver.vehicleFile.Get(), first);
  ASSERT_NE(cars.GetCurrent(), nullptr);
  EXPECT_EQ(cars.GetCurrent()->filePath, first);
  EXPECT_EQ(list->GetSelectedIndex(), 1);
}

TEST_F(ChooserTest, ProfilesAreListedByNameWithTheirEscapesUndone) {
  auto list = Make<ProfileSelectList>("APP_ScrollBox_ProfileSelect");
  EXPECT_EQ(list->ItemCount(), 0);
  EXPECT_EQ(list->GetSelectedItem(), nullptr);
  // Written out of order; "+~3f" is the escape of "?".
  for (const char* name : {"charlie", "Bravo+~3f", "Alpha"}) {
    fe_->Put(std::string("Save/") + name + "/" + name + ".PLR", {'x', '\n'});
  }
  list->Refresh();
  EXPECT_EQ(list->ItemTexts(), (std::vector<std::string>{"Alpha", "Bravo?", "charlie"}));
}

TEST_F(ChooserTest, ChoosingAProfileSavesTheCurrentOneAndOpensTheChosenOne) {
  PlayerFile& profile = GetPlayerFile();
  ASSERT_EQ(profile.Create("Alpha"), 0);
  ASSERT_EQ(profile.Create("Bravo"), 0);
  ASSERT_EQ(profile.Open("Alpha"), 0);
  profile.driver.vehicleFile.Set("MARKER.VEH");
  auto list = Make<ProfileSelectList>("APP_ScrollBox_ProfileSelect");
  ASSERT_EQ(list->ItemTexts(), (std::vector<std::string>{"Alpha", "Bravo"}));
  EXPECT_EQ(list->GetSelectedIndex(), 0);

  PressOnItem(*list, 1);
  char name[64] = {};
  profile.GetProfileName(name, sizeof name);
  EXPECT_STREQ(name, "Bravo");
  EXPECT_STRNE(profile.driver.vehicleFile.Get(), "MARKER.VEH");
  EXPECT_EQ(list->GetSelectedIndex(), 1);
  // The profile left was written first.
  const std::string alpha = test_files::ReadText(os::ResolvePath(PlayerFile::ProfileFilePath("Alpha").c_str()));
  EXPECT_NE(alpha.find("MARKER.VEH"), std::string::npos);
}

// A profile whose file went after the list was filled cannot be loaded: the current profile
// stays, and so does its path, so that its next save does not land in the other's place.
TEST_F(ChooserTest, AProfileThatCannotBeLoadedLeavesTheCurrentOne) {
  PlayerFile& profile = GetPlayerFile();
  ASSERT_EQ(profile.Create("Alpha"), 0);
  ASSERT_EQ(profile.Create("Bravo"), 0);
  ASSERT_EQ(profile.Open("Alpha"), 0);
  const std::string alphaPath = profile.GetPath();
  auto list = Make<ProfileSelectList>("APP_ScrollBox_ProfileSelect");
  ASSERT_EQ(list->ItemTexts(), (std::vector<std::string>{"Alpha", "Bravo"}));
  ASSERT_TRUE(std::filesystem::remove(os::ResolvePath(PlayerFile::ProfileFilePath("Bravo").c_str())));
  PressOnItem(*list, 1);
  EXPECT_EQ(profile.GetPath(), alphaPath);
  char name[64] = {};
  profile.GetProfileName(name, sizeof name);
  EXPECT_STREQ(name, "Alpha");
  EXPECT_EQ(list->GetSelectedIndex(), 0);
}

TEST_F(ChooserTest, ATrackIsAppliedOnlyByAPressOnAnItem) {
  const std::string scene = test_files::ReadText(VORTREK_DEMO_PATH("/Tracks/Oval/Oval.scn"));
  ASSERT_FALSE(scene.empty());
  for (const char* name : {"Oval", "Mile"}) {
    fe_->Put(std::string("Tracks/") + name + "/" + name + ".scn", std::vector<uint8_t>(scene.begin(), scene.end()));
  }
  SceneList& scenes = GetSceneList();
  ASSERT_EQ(scenes.LoadFrom((fe_->Folder().Path() + "/Tracks/").c_str()), 2);
  GetGameDatabase().Clear();
  ASSERT_TRUE(GetGameDatabase().LoadText(
      "SeasonRaces\n{\n  Oval\n  {\n    TrackName=Demo Oval\n  }\n  Mile\n  {\n    TrackName=Short Mile\n  }\n}\n",
      "game.gdb"));
  ASSERT_TRUE(scenes.SelectByName("Oval"));
  scenes.ApplyCurrent();
  auto list = Make<TrackSelectList>("APP_ScrollBox_TrackSelect");
  const int mile = IndexOfText(*list, "Short Mile");
  ASSERT_GE(mile, 0);
  EXPECT_EQ(list->GetSelectedItem()->GetText(), "Demo Oval");

  // A press on the item area below the items chooses nothing.
  PressAt(*list, 300, 390);
  EXPECT_STREQ(scenes.GetCurrent()->name, "Oval");
  EXPECT_EQ(list->GetSelectedItem()->GetText(), "Demo Oval");

  PressOnItem(*list, mile);
  EXPECT_STREQ(scenes.GetCurrent()->name, "Mile");
  EXPECT_NE(std::string(GetPlayerFile().scene.sceneFile.Get()).find("Mile"), std::string::npos);
  EXPECT_EQ(SelectedKey(*list), "Mile");
}

// --- The control capture -------------------------------------------------------------------

// A description of one page on a normal layer (shown first) and one popup page on a modal
// layer.
osc::Description PageAndPopup(const osc::Page& page, const osc::Page& popup) {
  osc::Layer normal;
  normal.name = "MAIN";
  normal.pages = {page};
  osc::Layer modal;
  modal.type = "MODAL";
  modal.name = "POPUPS";
  modal.pages = {popup};
  osc::Description d;
  d.layers = {normal, modal};
  d.doPage = page.name;
  return d;
}

// A page with the control list and its query read-out, and the capture popup on a modal
// layer with the read-outs of both lists (the in-race list is absent here).
osc::Description ControlPages() {
  osc::Page controls;
  controls.name = "CONTROLS";
  controls.gizmos.push_back(
      demo_front_end::PlacedGizmo("APP_Unique_SelBox_ControlConfigList", "CONTROL LIST", 100, 100, 400, 300));
  controls.gizmos.push_back(
      demo_front_end::PlacedGizmo("APP_TextValue_ControlConfigQuery", "QUERY", 100, 420, 400, 30));
  osc::Page popup;
  popup.name = kControlSetPopup;
  popup.gizmos.push_back(
      demo_front_end::PlacedGizmo("APP_TextValue_ControlConfigQuery", "POPUP QUERY", 100, 250, 400, 30));
  osc::Gizmo other = demo_front_end::PlacedGizmo("APP_TextValue_ControlConfigQueryRealtime", "OTHER QUERY", 100, 290,
                                                 400, 30);
  other.captions[0] = "as written";
  popup.gizmos.push_back(other);
  return PageAndPopup(controls, popup);
}

class ControlCapture : public screens_test::FrontEndPasses {};

TEST_F(ControlCapture, ARowCapturesTheNextKeyIntoTheProfileAndTheInputLayer) {
  PutDescription(ControlPages());
  Pass(0);
  auto* m = GetFrontEndManager();
  ASSERT_NE(m, nullptr);
  auto* list = dynamic_cast<ControlList*>(m->GetUniqueGizmo(kUniqueControlList));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->RowCount(), kNumControls);
  Gizmo* query = m->FindGizmo("QUERY");
  Gizmo* popupQuery = m->FindGizmo("POPUP QUERY");
  ASSERT_NE(query, nullptr);
  ASSERT_NE(popupQuery, nullptr);

  const struct {
    int control;
    int reservedFirst;  // a key the game keeps, pressed first (0: none)
    int key;
    int storedCode;
  } cases[] = {
      {kControlShiftUp, 0, 30, 30},          // A
      {kControlHorn, 0, 1, kScanNoKey},      // Escape: no key
      {kControlLookLeft, 21, 31, 31},        // Y is the game's: said, and S is taken
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    list->SelectRow(c.control + 1, false);
    EXPECT_EQ(list->GetCaptureState(), ControlList::kStarting);
    Pass(1);
    EXPECT_EQ(CurrentPage(), kControlSetPopup);
    EXPECT_FALSE(m->GetScreenOption());
    EXPECT_EQ(list->GetReturnPage(), "CONTROLS");
    EXPECT_EQ(list->GetQueryText(), ControlList::ControlDisplayName(c.control));
    EXPECT_EQ(query->GetCaptionText(1), ControlList::ControlDisplayName(c.control));
    // The popup's read-out polls while the popup stands, and shows the same text.
    Pass(1);
    EXPECT_EQ(list->GetCaptureState(), ControlList::kPolling);
    EXPECT_EQ(popupQuery->GetCaptionText(1), ControlList::ControlDisplayName(c.control));
    if (c.reservedFirst != 0) {
      ASSERT_TRUE(fe_.PressKey(c.reservedFirst));
      Pass(1);
      EXPECT_EQ(list->GetCaptureState(), ControlList::kPolling);
      EXPECT_EQ(CurrentPage(), kControlSetPopup);
      EXPECT_EQ(m->GetTimedMessage(), readout::Translate(kReservedKeyWord));
    }
    ASSERT_TRUE(fe_.PressKey(c.key));
    Pass(1);
    EXPECT_EQ(list->GetCaptureState(), ControlList::kIdle);
    const KeyValueIntPair& record = GetPlayerFile().controls.bindings[c.control];
    EXPECT_EQ(record.GetFirst(), kBindingKey);
    EXPECT_EQ(record.GetSecond(), c.storedCode);
    EXPECT_EQ(GetHWInput().GetBinding(c.control).kind, kBindingKey);
    EXPECT_EQ(GetHWInput().GetBinding(c.control).scanCode, c.storedCode);
    EXPECT_TRUE(m->GetScreenOption());
    EXPECT_EQ(CurrentPage(), "CONTROLS");
    EXPECT_EQ(RowTexts(*list)[c.control], ControlList::RowText(c.control, BindingSource{kBindingKey, c.storedCode}));
    EXPECT_EQ(list->GetQueryText(), "");
  }
  // The in-race read-out's list does not exist: its text stays as written.
  EXPECT_EQ(m->FindGizmo("OTHER QUERY")->GetCaptionText(1), "as written");
  // The bindings go back to the profile's.
  GetPlayerFile().ResetToDefaults();
  GetHWInput().ApplyAllBindings();
}

TEST(ControlListRows, NamesAndBindingsInTheirColumns) {
  EXPECT_EQ(ControlList::BindingText(BindingSource{kBindingKey, kScanNoKey}), "");
  const std::string a = ControlList::BindingText(BindingSource{kBindingKey, 30});
  EXPECT_FALSE(a.empty());
  std::string upper = ControlList::ControlDisplayName(kControlShiftUp);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(ControlList::RowText(kControlShiftUp, BindingSource{kBindingKey, 30}), upper + "\t" + a);
  EXPECT_EQ(ControlList::RowText(kControlHorn, BindingSource{kBindingKey, kScanNoKey}).back(), '\t');
  // A row's data outside the controls starts nothing.
  ControlList list(FindAppType("APP_Unique_SelBox_ControlConfigList"));
  list.OnRowSelected("x", "", "", "60");
  list.OnRowSelected("x", "", "", "-1");
  list.OnRowSelected("x", "", "", "4x");
  EXPECT_EQ(list.GetCaptureState(), ControlList::kIdle);
  list.OnRowSelected("x", "", "", "4");
  EXPECT_EQ(list.GetCaptureState(), ControlList::kStarting);
  EXPECT_EQ(list.GetCaptureControl(), 4);
}

// --- The race grids --------------------------------------------------------------------------

TEST(RaceGridTexts, LapsSpeedsAndTheSecondRowForm) {
  EXPECT_EQ(RaceGridList::BestLapText(-1.0f), "-:--.---");
  EXPECT_EQ(RaceGridList::BestLapText(0.0f), "-:--.---");
  EXPECT_EQ(RaceGridList::BestLapText(28.5f), "0:28.500");
  EXPECT_EQ(RaceGridList::BestLapText(92.25f), "1:32.250");
  // Seconds that would round up to 60 carry into the minute.
  EXPECT_EQ(RaceGridList::BestLapText(59.9996f), "1:00.000");
  EXPECT_EQ(RaceGridList::LapSpeedText(1.5, 28.5f), "189.474");
  EXPECT_EQ(RaceGridList::LapSpeedText(1.5, 0.0f), "--.---");
  EXPECT_EQ(RaceGridList::LapSpeedText(0.0, 28.5f), "--.---");
  EXPECT_EQ(RaceGridList::TimeRowText(8, 28.5f, -1.0f), "#8\t0:28.500\t");
  EXPECT_EQ(RaceGridList::TimeRowText(24, 30.25f, 1.75f), "#24\t0:30.250\t+0:01.750");
  EXPECT_EQ(RaceGridList::TimeRowText(11, -1.0f, 2.0f), "#11\t--:--.---\t");
  EXPECT_EQ(RaceGridList::TimeRowText(3, 125.0f, 61.5f), "#3\t2:05.000\t+1:01.500");
  EXPECT_EQ(RaceGridList::TimeRowText(-1, 30.25f, -1.0f), "\t0:30.250\t") << "a car without a number";
  const struct {
    const char* text;
    double miles;
  } lengths[] = {{"1.5 miles", 1.5},  {"1.5", 1.5},     {"2 mi", 2.0},       {"1.5 km", 1.5 * 0.621371},
                 {"1609.344 m", 1609.344 * 0.000621371}, {"metres", 0.0}, {"-3 miles", 0.0}, {"", 0.0}};
  for (const auto& l : lengths) EXPECT_NEAR(RaceGridList::LengthToMiles(l.text), l.miles, 1e-9) << l.text;
  EXPECT_STREQ(RaceGridList::LampForState(0), "FTCH14RED.BMP");
  EXPECT_STREQ(RaceGridList::LampForState(1), "FTCH14GRY.BMP");
  EXPECT_STREQ(RaceGridList::LampForState(2), "FTCH14GRN.BMP");
}

// A field of four computer cars of the demo (numbers 8, 11, 42 and 24) on the demo oval, with
// the headless front end's manager; the game's globals are made new afterwards.
class RaceGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fe_ = std::make_unique<HeadlessFrontEnd>();
    manager_ = &fe_->MakeManager<AppGizmoFactory>();
    VehicleList& cars = GetVehicleList();
    ASSERT_GT(cars.LoadFrom(VORTREK_DEMO_PATH("/Vehicles/")), 4);
    ASSERT_GT(GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 0);
    ASSERT_TRUE(GetSceneList().SelectByName("Oval"));
    DynMan& dyn = GetDynMan();
    dyn.ResetSlots();
    const char* numbers[] = {"8", "11", "42", "24"};
    for (int i = 0; i < 4; ++i) dyn.GetSlotById(i)->GetVehicle().SetControlMode(1, 0);
    ASSERT_EQ(dyn.BuildVehicleList(), 4);
    dyn.SetVehicleCount(4);
    for (int i = 0; i < 4; ++i) {
      int definition = -1;
      for (int d = 0; d < cars.GetCount() && definition < 0; ++d)
        if (std::string(cars.GetDefinition(d)->number) == numbers[i] &&
            std::string(cars.GetDefinition(d)->classes).find("DEMO") != std::string::npos)
          definition = d;
      ASSERT_GE(definition, 0) << numbers[i];
      car_[i] = dyn.GetSlotById(i);
      car_[i]->SetDefinition(definition);
      car_[i]->GetStatus().bestLap = -1.0f;
    }
  }
  void TearDown() override {
    fe_.reset();
    harness::RenewGameGlobals();
  }
  void UseLength(const char* length) {
    GetGameDatabase().Clear();
    std::string text = "SeasonRaces\n{\n  Oval\n  {\n    TrackName=Demo Oval\n";
    if (length != nullptr) text += std::string("    Length=") + length + "\n";
    text += "  }\n}\n";
    ASSERT_TRUE(GetGameDatabase().LoadText(text.c_str(), "game.gdb"));
  }
  std::unique_ptr<RaceGridList> Make(const char* typeName, bool host, bool ready) {
    auto list = std::make_unique<RaceGridList>(FindAppType(typeName), host, ready);
    list->SetManager(manager_);
    list->SetRect(100, 400, 100, 500);
    return list;
  }
  std::string FirstForm(int i, const char* lap, const char* speed) const {
    char number[8] = {};
    car_[i]->GetNumberText(number, sizeof number);
    return std::string("#") + number + "\t" + car_[i]->GetDriverName() + "\t" + lap + "\t" + speed;
  }

  std::unique_ptr<HeadlessFrontEnd> fe_;
  AppGizmoFactory* manager_ = nullptr;
  VehicleSlot* car_[4] = {};
};

TEST_F(RaceGridTest, BeforeTheGreenTheGridOrderWithLapsAndSpeeds) {
  // Start places 2, 1, 3, 4; car 42's lap of 0 counts as none.
  const int places[] = {2, 1, 3, 4};
  const float laps[] = {28.5f, -1.0f, 0.0f, 30.25f};
  for (int i = 0; i < 4; ++i) {
    car_[i]->GetStatus().SetStartPlace(places[i]);
    car_[i]->GetStatus().bestLap = laps[i];
  }
  auto grid = Make("APP_Unique_SelBox_RaceGrid", false, true);

  // The database's length in miles.
  UseLength("1.5 miles");
  grid->Bind();
  std::vector<std::string> expected = {FirstForm(1, "-:--.---", "--.---"), FirstForm(0, "0:28.500", "189.474"),
                                       FirstForm(2, "-:--.---", "--.---"), FirstForm(3, "0:30.250", "178.512")};
  EXPECT_EQ(RowTexts(*grid), expected);
  EXPECT_EQ(grid->GetRow(1)->GetRowData(), std::to_string(car_[0]->GetSlotId()));

  // Without the key: the scene's length in metres (one mile here).
  UseLength(nullptr);
  GetAIDatabase().SetTrackValues(1609.344f, 0);
  grid->RebuildNow(StandingsList::kThisRace);
  EXPECT_EQ(RowTexts(*grid)[1], FirstForm(0, "0:28.500", "126.316"));
  // Neither: no speed.
  GetAIDatabase().SetTrackValues(0.0f, 0);
  grid->RebuildNow(StandingsList::kThisRace);
  EXPECT_EQ(RowTexts(*grid)[1], FirstForm(0, "0:28.500", "--.---"));
}

// A car that no definition numbers (a network player's car before its definition arrives)
// shows no number, in either form, rather than a bare "#" or "#0".
TEST_F(RaceGridTest, ACarWithoutANumberShowsNone) {
  for (int i = 0; i < 4; ++i) car_[i]->GetStatus().SetStartPlace(i + 1);
  VehicleList& cars = GetVehicleList();
  for (int d = 0; d < cars.GetCount(); ++d) {
    if (std::string(cars.GetDefinition(d)->number).empty()) {
      car_[3]->SetDefinition(d);
      break;
    }
  }
  char number[8] = {};
  car_[3]->GetNumberText(number, sizeof number);
  ASSERT_STREQ(number, "") << "the demo has a car without a number (the pace car)";
  auto grid = Make("APP_Unique_SelBox_RaceGrid", false, true);
  UseLength("1.5 miles");
  grid->Bind();
  EXPECT_EQ(RowTexts(*grid)[3], std::string("\t") + car_[3]->GetDriverName() + "\t-:--.---\t--.---");
  GetSteward().ApplyGreenFlag(0.0f);
  grid->RebuildNow(StandingsList::kThisRace);
  const std::vector<std::string> rows = RowTexts(*grid);
  ASSERT_EQ(rows.size(), 4u);
  for (const std::string& row : rows) EXPECT_NE(row.rfind("#0", 0), 0u) << row;
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r[0] == '\t'; }), 1);
}

TEST_F(RaceGridTest, AfterTheGreenTheRaceOrderWithTimesAndGaps) {
  UseLength("1.5 miles");
  GetSteward().ApplyGreenFlag(0.0f);
  const float laps[] = {28.5f, -1.0f, -1.0f, 30.25f};
  for (int i = 0; i < 4; ++i) car_[i]->GetStatus().bestLap = laps[i];
  // The running order names three cars; the fourth follows.
  GetSteward().SetRunningOrderEntry(0, car_[0]->GetSlotId());
  GetSteward().SetRunningOrderEntry(1, car_[3]->GetSlotId());
  GetSteward().SetRunningOrderEntry(2, car_[1]->GetSlotId());
  auto grid = Make("APP_Unique_SelBox_RaceGrid", false, true);
  grid->Bind();
  auto row = [&](int i, const char* time, const char* gap) {
    return "#" + std::to_string(car_[i]->GetCarNumber()) + "\t" + car_[i]->GetDriverName() + "\t" + time + "\t" + gap;
  };
  const std::vector<std::string> expected = {row(0, "0:28.500", ""), row(3, "0:30.250", "+0:01.750"),
                                             row(1, "--:--.---", ""), row(2, "--:--.---", "")};
  EXPECT_EQ(RowTexts(*grid), expected);
}

// The post-race grid is the session's results: its headings, then qualifying by best lap
// whatever the grid, with the gaps to the best lap.
TEST_F(RaceGridTest, TheResultsListClassifiesTheSessionUnderItsHeadings) {
  const int saved = GetGame().GetSession();
  GetGame().SetSession(5);
  const float bests[] = {39.283f, 39.262f, -1.0f, 40.5f};
  const int laps[] = {3, 2, 0, 4};
  for (int i = 0; i < 4; ++i) {
    car_[i]->GetStatus().SetStartPlace(i + 1);
    car_[i]->GetStatus().bestLap = bests[i];
    car_[i]->GetStatus().laps = laps[i];
  }
  auto post = Make("APP_Unique_SelBox_PostRaceGrid", false, false);
  post->Bind();
  auto row = [&](int i, const char* best, const char* gap) {
    return "#" + std::to_string(car_[i]->GetCarNumber()) + "\t" + car_[i]->GetDriverName() + "\t" +
           std::to_string(laps[i]) + "\t" + best + "\t" + gap;
  };
  const std::vector<std::string> expected = {RaceGridList::kResultHeadings, row(1, "0:39.262", ""),
                                             row(0, "0:39.283", "+0:00.021"), row(3, "0:40.500", "+0:01.238"),
                                             row(2, "-:--.---", "")};
  EXPECT_EQ(RowTexts(*post), expected);
  for (int i = 0; i < 4; ++i) car_[i]->GetStatus().laps = 0;
  GetGame().SetSession(saved);
}

TEST_F(RaceGridTest, ANetworkGameShowsEachCarsLampAndNoneOutsideOne) {
  UseLength("1.5 miles");
  for (int i = 0; i < 4; ++i) car_[i]->GetStatus().SetStartPlace(i + 1);
  NetComm& net = GetNetComm();
  auto grid = Make("APP_Unique_SelBox_HostRaceGrid", true, true);
  auto post = Make("APP_Unique_SelBox_PostRaceGrid", false, false);
  grid->Bind();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(grid->LampOf(i), "") << i;

  net.SetRoleForTest(true, true, false);
  // Car 0: a ready player; car 1: a player not ready yet; cars 2 and 3: nobody.
  net.SetPlayerForTest(car_[0]->GetSlotId(), 101, car_[0]->GetSlotId(), NetComm::kPlayerReady, "Ready");
  net.SetPlayerForTest(car_[1]->GetSlotId(), 102, car_[1]->GetSlotId(), 0, "Joined");
  grid->Bind();
  post->Bind();
  const char* expected[] = {RaceGridList::kLampGreen, RaceGridList::kLampGrey, RaceGridList::kLampRed,
                            RaceGridList::kLampRed};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(grid->LampOf(i), expected[i]) << i;
    EXPECT_EQ(post->LampOf(i), "") << i;
  }
  net.SetPlayerForTest(car_[0]->GetSlotId(), -1, -1, 0, nullptr);
  net.SetPlayerForTest(car_[1]->GetSlotId(), -1, -1, 0, nullptr);
  net.SetRoleForTest(false, false, false);
}

TEST_F(RaceGridTest, AClickOnARowSelectsItsCar) {
  UseLength("1.5 miles");
  for (int i = 0; i < 4; ++i) car_[i]->GetStatus().SetStartPlace(i + 1);
  // A font gives the rows their height.
  fe_->Put("F1.TGA", WriteTga(PaintBitmapFont(WordFontSheet(1)), 32, false));
  ASSERT_TRUE(manager_->AddFont("F1"));
  AttributeSet set(manager_);
  set.SetFont(1, "F1");
  auto grid = Make("APP_Unique_SelBox_RaceGrid", false, true);
  grid->SetAttributeSet(&set);
  grid->Bind();
  ASSERT_GT(grid->GetRowHeight(), 0);
  manager_->SetMousePosition(200, grid->Top() + grid->RowStep() * 2 + 1);
  grid->OnMouseDown();
  grid->OnMouseUp();
  EXPECT_EQ(grid->GetSelectedIndex(), 2);
  EXPECT_EQ(std::string(grid->GetSelectedData()), std::to_string(car_[2]->GetSlotId()));
  // A rebuild keeps the car selected.
  grid->RebuildNow(StandingsList::kThisRace);
  EXPECT_EQ(grid->GetSelectedIndex(), 2);
}

// The finish-session button over a harness race: the post-race grid, marked for rebuilding,
// completes the race with the simulator when it is next drawn, says so, and lists every car
// in the places the simulation gave.
TEST(RaceGridSession, FinishingTheRaceFillsThePostRaceGridAfterTheSimulation) {
  harness::HarnessOptions options;
  options.virtualController = false;
  options.frameStep = 1.0 / 20.0;
  harness::RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{1, 1, 1, 1}}));
  h.RunFrames(2);
  h.RunFrames(1, [&](harness::RaceHarness&) -> int {
    AppGizmoFactory manager;
    RaceGridList grid(FindAppType("APP_Unique_SelBox_PostRaceGrid"), false, false);
    grid.SetManager(&manager);
    // The button is offered once the race has its green flag.
    GetSteward().ApplyGreenFlag(0.0f);
    AppButton finish(FindAppType("APP_Button_FinishSession"));
    EXPECT_EQ(finish.Click(), -1);
    // What the button asks of the shared gizmo 9.
    grid.MarkForRebuild();
    EXPECT_FALSE(GetSteward().AllCarsFinished());
    int box[4] = {};
    grid.Draw(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_FALSE(grid.IsMarkedForRebuild());
    EXPECT_EQ(manager.GetTimedMessage(), RaceGridList::kSimulatingResults);
    EXPECT_TRUE(GetSteward().AllCarsFinished());
    // The headings, then the cars in their places.
    EXPECT_EQ(grid.RowCount(), GetDynMan().GetVehicleCount() + 1);
    if (grid.RowCount() > 0) {
      EXPECT_STREQ(grid.GetRow(0)->GetCaptionText(1).c_str(), RaceGridList::kResultHeadings);
    }
    for (int n = 1; n < grid.RowCount(); ++n) {
      const VehicleSlot* slot = GetDynMan().GetSlotById(std::stoi(grid.GetRow(n)->GetRowData()));
      EXPECT_NE(slot, nullptr) << n;
      if (slot != nullptr) {
        EXPECT_EQ(slot->GetStatus().GetPlace(), n) << n;
      }
    }
    GetGame().SetPaused(0);
    return harness::RaceHarness::kEndSession;
  });
}

// Start marks the monitor's grid for a rebuild before the race has its green flag: the grid
// then shows the field on its grid spots, and nothing of the race is simulated (a simulated
// race would leave every car finished before the player could drive).
TEST(RaceGridSession, TheMonitorsGridBeforeTheGreenSimulatesNothing) {
  harness::HarnessOptions options;
  options.virtualController = false;
  options.frameStep = 1.0 / 20.0;
  harness::RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{1, 1, 1, 1}}));
  h.RunFrames(1, [&](harness::RaceHarness&) -> int {
    EXPECT_FALSE(GetSteward().IsGreenGiven());
    AppGizmoFactory manager;
    RaceGridList grid(FindAppType("APP_Unique_SelBox_RaceGrid"), false, true);
    grid.SetManager(&manager);
    grid.MarkForRebuild();
    int box[4] = {};
    grid.Draw(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_FALSE(grid.IsMarkedForRebuild());
    EXPECT_EQ(manager.GetTimedMessage(), std::string());
    EXPECT_EQ(grid.RowCount(), GetDynMan().GetVehicleCount());
    for (int i = 0; i < GetDynMan().GetVehicleCount(); ++i) {
      const VehicleStatus& status = GetDynMan().GetSlot(i)->GetStatus();
      EXPECT_EQ(status.laps, 0) << i;
      EXPECT_EQ(status.finishState, VehicleStatus::kRunning) << i;
    }
    EXPECT_FALSE(GetSteward().AllCarsFinished());
    return harness::RaceHarness::kEndSession;
  });
}

// --- The exit confirmation ---------------------------------------------------------------------

// A menu page and the exit popup on a modal layer with the confirmation picture, whose
// RELEASE list drops the popup.
osc::Description ExitPages() {
  osc::Page menu;
  menu.name = "MENU";
  menu.gizmos.push_back(demo_front_end::Button("EXIT", "Exit", 336, 400, {{"DO_PAGE", "EXIT CONFIRM"}}));
  osc::Page popup;
  popup.name = "EXIT CONFIRM";
  osc::Gizmo keys = demo_front_end::PlacedGizmo("APP_Picture_ExitGameConfirm", "EXIT KEYS", 0, 0, 0, 0);
  keys.actions.push_back(osc::ActionBlock{"RELEASE", {{"DROP_POPUPS", ""}}});
  popup.gizmos.push_back(keys);
  return PageAndPopup(menu, popup);
}

class ExitConfirm : public screens_test::FrontEndPasses {
 protected:
  void TearDown() override {
    GetNetComm().SetLaunchDedicatedServer(false);
    FrontEndPasses::TearDown();
  }
  void ShowPopup() {
    ASSERT_NE(GetFrontEndManager(), nullptr);
    GetFrontEndManager()->GoToPage("EXIT CONFIRM", false);
    Pass(1);
  }
};

TEST_F(ExitConfirm, NDropsThePopupAndYEndsTheFrontEndWithTheProfileSaved) {
  PutDescription(ExitPages());
  Pass(0);
  ShowPopup();
  EXPECT_EQ(CurrentPage(), "EXIT CONFIRM");
  ASSERT_TRUE(fe_.PressKey(ExitGameConfirm::kKeyN));
  Pass(1);
  EXPECT_EQ(CurrentPage(), "MENU");
  EXPECT_NE(code_, kFrontEndExitQuit);

  ShowPopup();
  GetPlayerFile().driver.vehicleFile.Set("QUITMARK.VEH");
  GetNetComm().SetLaunchDedicatedServer(true);
  ASSERT_TRUE(fe_.PressKey(ExitGameConfirm::kKeyY));
  EXPECT_EQ(Pass(1), kFrontEndExitQuit);
  EXPECT_EQ(GetFrontEndManager(), nullptr);
  EXPECT_FALSE(GetNetComm().IsDedicatedServer());
  char path[512] = {};
  ASSERT_EQ(GetPlayerFile().GetFilePath(path, sizeof path), 0);
  EXPECT_NE(test_files::ReadText(os::ResolvePath(path)).find("QUITMARK.VEH"), std::string::npos);
}

TEST_F(ExitConfirm, WithQuickEntryAndExitShowingThePopupQuits) {
  PutDescription(ExitPages());
  Pass(0);
  GetPlayerFile().game.quickEntryAndExit.Set(false);
  ShowPopup();
  EXPECT_EQ(CurrentPage(), "EXIT CONFIRM");
  ASSERT_NE(GetFrontEndManager(), nullptr);
  GetFrontEndManager()->GoToPage("MENU", false);
  Pass(1);
  GetPlayerFile().game.quickEntryAndExit.Set(true);
  GetFrontEndManager()->GoToPage("EXIT CONFIRM", false);
  EXPECT_EQ(Pass(1), kFrontEndExitQuit);
  EXPECT_EQ(GetFrontEndManager(), nullptr);
}

TEST(AppListFactory, MakesTheListsBuiltHereAndNothingElse) {
  const struct {
    const char* name;
    bool made;
  } cases[] = {{"APP_ScrollBox_DriverSelect", true},
               {"app_scrollbox_profileselect", true},
               {"APP_ScrollBox_TrackSelect", true},
               {"APP_Unique_SelBox_ControlConfigList", true},
               {"APP_Unique_SelBox_ControlConfigListRealtime", true},
               {"APP_TextValue_ControlConfigQuery", true},
               {"APP_TextValue_ControlConfigQueryRealtime", true},
               {"APP_Unique_SelBox_RaceGrid", true},
               {"APP_Unique_SelBox_HostRaceGrid", true},
               {"APP_Unique_SelBox_ClientRaceGrid", true},
               {"APP_Unique_SelBox_PostRaceGrid", true},
               {"APP_Picture_ExitGameConfirm", true},
               {"APP_Unique_ScrollBox_SeasonEventSelect", false},
               {"APP_Unique_Selbox_ReplayFileList", false},
               {"", false}};
  for (const auto& c : cases) {
    std::unique_ptr<Gizmo> made(CreateAppList(c.name, 1));
    EXPECT_EQ(made != nullptr, c.made) << c.name;
  }
  EXPECT_EQ(CreateAppList(nullptr, 0), nullptr);
  // The grids' switches: the host list, and the ready column on all but the post-race grid.
  const struct {
    const char* name;
    bool host, ready;
  } grids[] = {{"APP_Unique_SelBox_RaceGrid", false, true},
               {"APP_Unique_SelBox_HostRaceGrid", true, true},
               {"APP_Unique_SelBox_ClientRaceGrid", false, true},
               {"APP_Unique_SelBox_PostRaceGrid", false, false}};
  for (const auto& g : grids) {
    std::unique_ptr<Gizmo> made(CreateAppList(g.name, 1));
    auto* grid = dynamic_cast<RaceGridList*>(made.get());
    ASSERT_NE(grid, nullptr) << g.name;
    EXPECT_EQ(grid->IsHost(), g.host) << g.name;
    EXPECT_EQ(grid->HasReadyColumn(), g.ready) << g.name;
    EXPECT_NE(dynamic_cast<StandingsList*>(made.get()), nullptr) << g.name;
  }
}

}  // namespace

// --- The demo installation -------------------------------------------------------------------

namespace dfe = demo_front_end;

class DemoLists : public screens_test::FrontEndPasses {
 protected:
  DemoLists() : screens_test::FrontEndPasses(HeadlessFrontEnd::Installation::kDemoCopy) {}
  void SetUp() override {
    ASSERT_TRUE(fe_.DemoCopied());
    FrontEndPasses::SetUp();
  }
  // The first gizmo of that class on the page, once the page is shown.
  template <class T>
  T* Find(const char* page) {
    AppGizmoFactory* m = GetFrontEndManager();
    if (m == nullptr) return nullptr;
    m->GoToPage(page, false);
    Pass(1);
    EXPECT_EQ(CurrentPage(), page);
    Page* shown = m->FindPage(page);
    if (shown == nullptr) return nullptr;
    for (Gizmo* g : shown->Gizmos()) {
      if (auto* t = dynamic_cast<T*>(g)) return t;
    }
    return nullptr;
  }
};

// What the generator wrote reads back: each page holds its list, the series pictures and
// the lamps come from the options archive, and the dictionary names the reserved key.
TEST_F(DemoLists, ThePagesHoldTheirListsAndTheArchiveTheirPictures) {
  // The game's lists as the game loads them from the installation.
  const VehicleList savedCars = GetVehicleList();
  const SceneList savedScenes = GetSceneList();
  struct PutBack {
    const VehicleList& cars;
    const SceneList& scenes;
    ~PutBack() {
      GetVehicleList() = cars;
      GetSceneList() = scenes;
      GetGameDatabase().Clear();
    }
  } putBack{savedCars, savedScenes};
  ASSERT_GT(GetVehicleList().LoadFrom(VORTREK_DEMO_PATH("/Vehicles/")), 4);
  ASSERT_GT(GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 0);
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  AppGizmoFactory* m = GetFrontEndManager();
  ASSERT_NE(m, nullptr);
  GetPlayerFile().game.settingsType.Set(2);

  auto* cars = Find<DriverSelectList>(dfe::kTeamDriverPage);
  ASSERT_NE(cars, nullptr);
  cars->Refresh();
  int pictured = 0;
  for (int n = 0; n < cars->ItemCount(); ++n) {
    if (const auto* item = dynamic_cast<const SeriesCarItem*>(cars->GetItem(n))) {
      EXPECT_EQ(item->PictureWidth(), dfe::kSeriesPictureWidth);
      EXPECT_EQ(item->PictureHeight(), dfe::kSeriesPictureHeight);
      ++pictured;
    }
  }
  EXPECT_EQ(pictured, 4);
  EXPECT_NE(Find<ProfileSelectList>(dfe::kPlayersPage), nullptr);
  auto* tracks = Find<TrackSelectList>(dfe::kSelectCircuitPage);
  ASSERT_NE(tracks, nullptr);
  tracks->Refresh();
  EXPECT_EQ(tracks->ItemTexts(), std::vector<std::string>{"Demo Oval"});
  EXPECT_NE(Find<ControlList>(dfe::kControlAssignPage), nullptr);
  EXPECT_NE(Find<ControlQueryText>(dfe::kControlAssignPage), nullptr);
  EXPECT_NE(Find<ControlList>(dfe::kMonitorControlsPage), nullptr);
  EXPECT_NE(m->FindPage(dfe::kControlSetPopupPage), nullptr);
  auto* grid = Find<RaceGridList>(dfe::kMonitorPage);
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->HasReadyColumn());
  auto* post = Find<RaceGridList>(dfe::kPostRaceMonitor);
  ASSERT_NE(post, nullptr);
  EXPECT_FALSE(post->HasReadyColumn());
  EXPECT_EQ(m->GetUniqueGizmo(kUniquePostRaceGrid), post);
  EXPECT_NE(Find<ExitGameConfirm>(dfe::kExitConfirmPopup), nullptr);
  for (const char* lamp : dfe::kLampPictures) {
    Surface* surface = m->LoadSurface(lamp, false, true, true);
    ASSERT_NE(surface, nullptr) << lamp;
    EXPECT_EQ(surface->Width(), dfe::kLampSize) << lamp;
    EXPECT_EQ(surface->Height(), dfe::kLampSize) << lamp;
  }
  EXPECT_NE(test_files::ReadText(VORTREK_DEMO_PATH("/Options/GAME.DIC")).find("\"Reserved Key\"=\""), std::string::npos);
}

// The assignment page and the popup of the demo: a key chosen there is stored.
TEST_F(DemoLists, TheDemosControlPagesCaptureAKey) {
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  auto* list = Find<ControlList>(dfe::kControlAssignPage);
  ASSERT_NE(list, nullptr);
  list->SelectRow(kControlHorn + 1, false);
  Pass(1);
  EXPECT_EQ(CurrentPage(), dfe::kControlSetPopupPage);
  Pass(1);
  ASSERT_TRUE(fe_.PressKey(35));  // H
  Pass(1);
  EXPECT_EQ(CurrentPage(), dfe::kControlAssignPage);
  EXPECT_EQ(GetPlayerFile().controls.bindings[kControlHorn].GetSecond(), 35);
  GetPlayerFile().ResetToDefaults();
  GetHWInput().ApplyAllBindings();
}
