// The race-setup choosers and the garage on the headless front end: profiles in the save
// folder, the demo's cars, a two-scene track folder, the demo car's setup and the setup
// files of a profile of the test's own.
#include "frontend/screens/selection_spin_boxes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/app_type_table.h"
#include "frontend/screens/garage_files.h"
#include "frontend/screens/garage_spin_boxes.h"
#include "frontend/screens/run_front_end.h"
#include "frontend/screens/text_inputs.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/trace_log.h"
#include "tests/harness/headless_front_end.h"
#include "tests/unit_support/test_files.h"
#include "tests/unit_support/test_paths.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/setup_manager.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_setup.h"
#include "vehicles/vehicle_slot.h"

namespace {

using VS = VehicleSetup;

// A manager whose unique entries the test fills.
class UniqueScreenManager : public TestScreenManager {
 public:
  Gizmo* GetUniqueGizmo(int index) override { return index >= 0 && index < 64 ? unique[index] : nullptr; }
  Gizmo* unique[64] = {};
};

// The headless front end with the garage's pages, the demo's cars, two scenes ("Oval" and
// "Road", their event and track names in their own databases), the player's car in a
// one-car field and the profile "Player" in the save folder. Every global it touches is put
// back.
class SelectionScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = &fe_.MakeManager<UniqueScreenManager>();
    AddLayerWithPages(*manager_, "GARAGE", {"GARAGE SETUP", kGarageSavePage});
    auto* modal = new Layer(Layer::kModal);
    modal->SetName("MODAL");
    modal->SetRect(0, 599, 0, 799);
    manager_->AddLayer(modal);
    for (const char* name : {kGarageLoadConfirmPage, kGarageSaveConfirmPage, kGarageDeleteConfirmPage}) {
      auto* page = new Page;
      page->SetName(name);
      page->SetManager(manager_);
      modal->AddPage(page);
    }
    ASSERT_EQ(manager_->GoToPage("GARAGE SETUP", false), 1);

    // The demo cars name physics files of the installation's vehicles folder; what the trace
    // says of them is not this test's.
    errors_ = std::tmpfile();
    GetTraceLog().SetErrorStream(errors_);
    root_ = fe_.Folder().Path();
    save_ = root_ + "/Save/";
    savedSetup_ = GetVehicleSetup();
    savedFiles_ = GetSetupFileList();
    savedBuffers_ = GetFrontEndTextBuffers();
    savedExit_ = GetFrontEndExitCode();
    GetGameDatabase().Clear();
    GetGameDatabase().LoadText("RaceOrder\n{\n  Oval=1\n  Road=2\n}\n", "game.gdb");
    GetGame().SetSession(7);
    Write("Tracks/Oval/Oval.scn", "x");
    Write("Tracks/Oval/Oval.gdb", "Oval\n{\n  EventName=Harvest 300\n  TrackName=Demo Oval\n  SettingsFolder=Oval\n}\n");
    Write("Tracks/Road/Road.scn", "x");
    Write("Tracks/Road/Road.gdb", "Road\n{\n  TrackName=Demo Road\n  Track Type=Road Course\n}\n");
    ASSERT_EQ(GetSceneList().LoadFrom((root_ + "/Tracks/").c_str()), 2);
    ASSERT_TRUE(GetSceneList().SelectByName("Oval"));
    ASSERT_GT(GetVehicleList().LoadFrom(VORTREK_DEMO_PATH("/Vehicles/")), 0);
    ASSERT_EQ(GetPlayerFile().Create("Player"), 0);
    GetSceneList().ApplyCurrent();
    GetSetupManager().Reset();
    DynMan& dyn = GetDynMan();
    dyn.ResetSlots();
    dyn.GetSlotById(0)->GetVehicle().SetControlMode(0, 0);
    dyn.SetVehicleCount(dyn.BuildVehicleList());
    dyn.SetPlayerVehicleBySlot(0);
    dyn.GetSlotById(0)->SetDefinitionByPrefix("CAR03");
    const VehicleDefinition* car = GetVehicleList().GetDefinition(dyn.GetSlotById(0)->GetDefinitionIndex());
    ASSERT_NE(car, nullptr);
    physics_ = car->physicsFile;
    LoadDemoCar();
  }
  void TearDown() override {
    for (auto& g : gizmos_) g.reset();
    GetVehicleSetup() = savedSetup_;
    GetSetupFileList() = savedFiles_;
    GetFrontEndTextBuffers() = savedBuffers_;
    SetFrontEndExitCode(savedExit_);
    GetSetupManager().Reset();
    GetGameDatabase().Clear();
    GetSceneList().LoadFrom((root_ + "/none/").c_str());
    GetPlayerFile().ResetToDefaults();
    GetPlayerFile().SetPath("");
    GetDynMan().Post();
    GetDynMan().ResetSlots();
    GetDynMan().SetVehicleCount(0);
    GetVehicleList().LoadFrom((root_ + "/none/").c_str());
    os::FlushPathCache();
    GetTraceLog().SetErrorStream(nullptr);
    if (errors_ != nullptr) std::fclose(errors_);
  }

  std::string Write(const std::string& relative, const std::string& text) {
    const std::string path = root_ + "/" + relative;
    os::MakeDirectories(path.substr(0, path.find_last_of('/')).c_str());
    std::ofstream(path, std::ios::binary) << text;
    os::FlushPathCache();
    return path;
  }

  // The demo car's physics file read into the global setup (its own defaults).
  void LoadDemoCar() {
    ASSERT_EQ(GetVehicleDescription().Load(physics_.c_str(), GetVehicleSetup(), VehicleDescription::kVehicleFile), 0);
    GetVehicleSetup().modified = false;
  }

  // The gizmo of that type name as the application factory makes it, given the manager and
  // bound; the test owns it.
  template <class T>
  T& Make(const char* typeName) {
    Gizmo* g = CreateSelectionScreenGizmo(typeName, FindAppType(typeName));
    auto* typed = dynamic_cast<T*>(g);
    EXPECT_NE(typed, nullptr) << typeName;
    if (typed == nullptr) {
      delete g;
      static T* none = nullptr;
      return *none;
    }
    gizmos_.emplace_back(g);
    g->SetManager(manager_);
    g->Bind();
    return *typed;
  }

  std::string Settings() const { return GetSetupFileList().GetBaseFolder(); }
  static std::string ProfileName() {
    char name[128];
    GetPlayerFile().GetProfileName(name, sizeof name);
    return name;
  }
  static std::string Shown(const SpinBox& box) { return box.GetText() != nullptr ? box.GetText() : ""; }

  HeadlessFrontEnd fe_;
  UniqueScreenManager* manager_ = nullptr;
  std::string root_;
  std::string save_;
  std::string physics_;
  VehicleSetup savedSetup_;
  SetupFileList savedFiles_;
  FrontEndTextBuffers savedBuffers_;
  int savedExit_ = 0;
  std::FILE* errors_ = nullptr;
  std::vector<std::unique_ptr<Gizmo>> gizmos_;
};

// --- Profiles --------------------------------------------------------------------------------

TEST_F(SelectionScreensTest, ProfileChooserWrapsSavesTheOldProfileAndOpensTheNew) {
  // Three profiles, each with its own music volume; "Alpha" current.
  const char* names[] = {"Charlie", "Bravo", "Alpha"};
  const float volumes[] = {0.3f, 0.2f, 0.1f};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(GetPlayerFile().Create(names[i]), 0);
    GetPlayerFile().sound.musicVolume.Set(volumes[i]);
    ASSERT_EQ(GetPlayerFile().Save(), 0);
  }
  auto& box = Make<ProfileSelectSpinBox>("APP_SpinBox_ProfileSelect");
  ASSERT_EQ(box.GetItemCount(), 4);  // with "Player"
  EXPECT_EQ(box.ItemAt(0)->GetText(), "Alpha");
  EXPECT_EQ(box.ItemAt(3)->GetText(), "Player");
  EXPECT_EQ(box.GetSelected(), 0);
  EXPECT_EQ(Shown(box), "Alpha");

  // Down from the first: the last, after the first was saved with its change.
  GetPlayerFile().game.settingsType.Set(3);
  box.ChangeValue(0);
  EXPECT_EQ(box.GetSelected(), 3);
  EXPECT_EQ(ProfileName(), "Player");
  EXPECT_EQ(Shown(box), "Player");
  EXPECT_FLOAT_EQ(GetPlayerFile().sound.musicVolume.Get(), 0.2f);  // Player's default
  box.ChangeValue(1);
  EXPECT_EQ(ProfileName(), "Alpha");
  EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), 3);
  EXPECT_FLOAT_EQ(GetPlayerFile().sound.musicVolume.Get(), 0.1f);
  box.ChangeValue(7);  // neither up nor down
  EXPECT_EQ(box.GetSelected(), 0);

  // Another gizmo opens a profile: the next update follows it.
  ASSERT_EQ(GetPlayerFile().Open((save_ + "Charlie/Charlie.PLR").c_str()), 0);
  box.OnFrame();
  EXPECT_EQ(box.GetSelected(), 2);
  EXPECT_EQ(Shown(box), "Charlie");
  // A profile without an item keeps the selection.
  GetPlayerFile().SetPath((save_ + "Zulu/Zulu.PLR").c_str());
  box.OnFrame();
  EXPECT_EQ(box.GetSelected(), 2);
}

TEST_F(SelectionScreensTest, ProfileChooserWithoutFilesStillSavesAndShowsTheProfile) {
  GetPlayerFile().SetPath((save_ + "Ghost/Ghost.PLR").c_str());
  ASSERT_TRUE(os::MakeDirectories((save_ + "Ghost").c_str()));
  std::filesystem::remove(save_ + "Player/Player.PLR");
  os::FlushPathCache();
  auto& box = Make<ProfileSelectSpinBox>("APP_SpinBox_ProfileSelect");
  EXPECT_EQ(box.GetItemCount(), 0);
  box.ChangeValue(1);
  EXPECT_EQ(box.GetSelected(), -1);
  EXPECT_EQ(ProfileName(), "Ghost");
  EXPECT_EQ(Shown(box), "Ghost");
  os::FlushPathCache();
  EXPECT_TRUE(os::FileExists((save_ + "Ghost/Ghost.PLR").c_str()));
  // Entering the page saves the profile too.
  std::filesystem::remove(save_ + "Ghost/Ghost.PLR");
  os::FlushPathCache();
  box.OnRefresh();
  os::FlushPathCache();
  EXPECT_TRUE(os::FileExists((save_ + "Ghost/Ghost.PLR").c_str()));
}

// --- Cars ------------------------------------------------------------------------------------

TEST_F(SelectionScreensTest, CarItemTexts) {
  struct Case {
    const char* classes;
    const char* number;
    const char* expected;
  };
  const Case cases[] = {
      {"Stock Harlo Legend", "7", "B007 Driver"},   // the first word tested wins
      {"stock PREMIERCUP", "42", "A042 Driver"},    // case ignored
      {"Legend", "100", "C100 Driver"},
      {"Stock", "3", "003 Driver"},                 // no series letter
      {"", "", "000 Driver"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DriverSelectSpinBox::ItemText(c.classes, c.number, "Driver"), c.expected) << c.classes;
  }
}

TEST_F(SelectionScreensTest, CarChooserFollowsTheFilterAndTheVehicleFile) {
  PlayerFile& profile = GetPlayerFile();
  profile.game.settingsType.Set(2);
  profile.game.allowedVehicles[2].Set("AND: Harlo");
  profile.driver.vehicleFile.Set("Vehicles\\Nowhere.veh");
  auto& box = Make<DriverSelectSpinBox>("APP_SpinBox_DriverSelect");
  ASSERT_EQ(box.GetItemCount(), 2);  // the demo's two Harlo cars
  for (int i = 0; i < box.GetItemCount(); ++i) EXPECT_EQ(box.ItemAt(i)->GetText()[0], 'B');
  // No item has the profile's car: item 0 shown, the key untouched.
  EXPECT_EQ(box.GetSelected(), 0);
  EXPECT_EQ(Shown(box), box.ItemAt(0)->GetText());
  EXPECT_STREQ(profile.driver.vehicleFile.Get(), "Vehicles\\Nowhere.veh");

  // A step writes the car and makes it the list's current one.
  box.ChangeValue(1);
  const std::string second = box.ItemAt(1)->path;
  EXPECT_EQ(profile.driver.vehicleFile.Get(), second);
  ASSERT_NE(GetVehicleList().GetCurrent(), nullptr);
  EXPECT_EQ(GetVehicleList().GetCurrent()->filePath, second);
  EXPECT_EQ(Shown(box), box.ItemAt(1)->GetText());

  // Changed elsewhere (another case): the update follows.
  std::string first = box.ItemAt(0)->path;
  for (char& ch : first) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  profile.driver.vehicleFile.Set(first.c_str());
  box.OnFrame();
  EXPECT_EQ(box.GetSelected(), 0);
}

// The page's other gizmos are refreshed once the new choice is in place, so they show it.
TEST_F(SelectionScreensTest, ChoosersRefreshThePageAfterTheChoiceIsMade) {
  struct Probe : Gizmo {
    bool Refresh() override {
      char name[128];
      GetPlayerFile().GetProfileName(name, sizeof name);
      seen.push_back(std::string(GetPlayerFile().driver.vehicleFile.Get()) + "|" + name);
      return true;
    }
    std::vector<std::string> seen;
  } probe;
  manager_->AddToRefreshList(&probe);
  GetPlayerFile().game.settingsType.Set(2);
  GetPlayerFile().game.allowedVehicles[2].Set("");
  auto& cars = Make<DriverSelectSpinBox>("APP_SpinBox_DriverSelect");
  ASSERT_GT(cars.GetItemCount(), 1);
  cars.ChangeValue(1);
  ASSERT_EQ(probe.seen.size(), 1u);
  EXPECT_EQ(probe.seen[0], cars.Selected()->path + "|Player");
  cars.ChangeValue(5);  // no step: no refresh
  EXPECT_EQ(probe.seen.size(), 1u);

  ASSERT_EQ(GetPlayerFile().Create("Other"), 0);
  auto& profiles = Make<ProfileSelectSpinBox>("APP_SpinBox_ProfileSelect");
  ASSERT_EQ(profiles.GetSelected(), 0);
  profiles.ChangeValue(1);
  ASSERT_EQ(probe.seen.size(), 2u);
  EXPECT_EQ(probe.seen[1].substr(probe.seen[1].find('|')), "|Player");
  manager_->ForgetGizmo(&probe);
}

// --- Events and tracks -----------------------------------------------------------------------

TEST_F(SelectionScreensTest, EventAndTrackChoosersApplyAndFollowTheScene) {
  auto& events = Make<SceneSelectSpinBox>("APP_SpinBox_EventSelect");
  auto& tracks = Make<SceneSelectSpinBox>("APP_SpinBox_TrackSelect");
  ASSERT_EQ(events.GetItemCount(), 2);
  EXPECT_EQ(events.ItemAt(0)->GetText(), "Harvest 300");
  EXPECT_EQ(events.ItemAt(1)->GetText(), "Road");  // no "EventName": the scene's name
  EXPECT_EQ(tracks.ItemAt(0)->GetText(), "Demo Oval");
  EXPECT_EQ(tracks.ItemAt(1)->GetText(), "Demo Road");
  EXPECT_EQ(events.GetSelected(), 0);
  EXPECT_EQ(tracks.GetSelected(), 0);

  // A change applies the scene.
  events.ChangeValue(1);
  EXPECT_STREQ(GetSceneList().GetCurrentName(), "Road");
  EXPECT_NE(std::string(GetPlayerFile().scene.sceneFile.Get()).find("Road"), std::string::npos);
  EXPECT_EQ(Shown(events), "Road");
  // The track chooser follows by the current track's name.
  tracks.OnFrame();
  EXPECT_EQ(tracks.GetSelected(), 1);
  EXPECT_EQ(Shown(tracks), "Demo Road");

  // And the event chooser follows the profile's scene when another gizmo changed it.
  tracks.ChangeValue(0);
  EXPECT_STREQ(GetSceneList().GetCurrentName(), "Oval");
  events.OnFrame();
  EXPECT_EQ(events.GetSelected(), 0);
  EXPECT_EQ(Shown(events), "Harvest 300");
}

// --- Paint schemes ---------------------------------------------------------------------------

// The box lists the schemes of the profile's car, wherever the vehicle list's current entry
// stands (a replay's loading leaves it on the pace car).
TEST_F(SelectionScreensTest, PaintSchemeBoxWritesTheIndexAndShowsTheDescription) {
  VehicleList& list = GetVehicleList();
  const VehicleDefinition* car = list.GetDefinition(GetDynMan().GetSlotById(0)->GetDefinitionIndex());
  ASSERT_NE(car, nullptr);
  GetPlayerFile().driver.vehicleFile.Set(car->filePath.c_str());
  const int paceCar = list.FindByDescription("pace car");
  ASSERT_GE(paceCar, 0);
  ASSERT_NE(list.GetDefinition(paceCar), car);
  list.SetCurrentIndex(paceCar);
  GetPlayerFile().graphics.paintSchemeIndex.Set(0);
  auto& box = Make<PaintSchemeSpinBox>("APP_SpinBox_VehicleSkinSelect");
  ASSERT_EQ(box.GetItemCount(), static_cast<int>(car->paintSchemes.size()));
  ASSERT_GT(box.GetItemCount(), 0);
  box.ChangeValue(0);  // wraps to the last scheme
  const int last = box.GetItemCount() - 1;
  EXPECT_EQ(GetPlayerFile().graphics.paintSchemeIndex.Get(), last);
  char description[128];
  ASSERT_TRUE(car->GetPaintSchemeDescription(last, description, sizeof description));
  EXPECT_EQ(Shown(box), description);
}

// --- The garage's setting boxes --------------------------------------------------------------

TEST_F(SelectionScreensTest, GarageSettingNamesGiveTheirRecords) {
  struct Case {
    const char* name;
    int number, kind, wheel;
  };
  const Case cases[] = {
      {"APP_SpinBox_Garage_RRSlowRebound", GarageSettingSpinBox::kWheelNumber, 7, 3},
      {"app_spinbox_garage_flcamber", GarageSettingSpinBox::kWheelNumber, 0, 0},
      {"APP_SpinBox_Garage_FRBrakePad", GarageSettingSpinBox::kWheelNumber, 10, 1},
      {"APP_SpinBox_Garage_TireCompound", 0, GarageSettingSpinBox::kCarKind, VS::kGeneralGroup},
      {"APP_SpinBox_Garage_BrakeBalance", VS::kRearBrake, GarageSettingSpinBox::kCarKind, VS::kGeneralGroup},
      {"APP_SpinBox_Garage_PitStopThree", 54, GarageSettingSpinBox::kCarKind, VS::kGeneralGroup},
  };
  VehicleSetup& setup = GetVehicleSetup();
  for (const Case& c : cases) {
    auto& box = Make<GarageSettingSpinBox>(c.name);
    EXPECT_EQ(box.GetNumber(), c.number) << c.name;
    EXPECT_EQ(box.GetKind(), c.kind) << c.name;
    EXPECT_EQ(box.GetGroup(), c.wheel) << c.name;
    const VehicleSetupValue* expected =
        c.number == GarageSettingSpinBox::kWheelNumber ? &setup.Wheel(c.wheel, c.kind) : &setup.general[c.number];
    EXPECT_EQ(box.Record(), expected) << c.name;
  }
  int n = 0, k = 0, w = 0;
  for (const char* none : {"APP_SpinBox_Garage_Symmetric", "APP_SpinBox_Garage_XXCamber", "APP_SpinBox_Garage_FL",
                           "APP_SpinBox_Garage_", "APP_SpinBox_FLCamber"}) {
    EXPECT_FALSE(FindGarageSetting(none, &n, &k, &w)) << none;
  }
  // Every name of the table's garage settings is one of the 99.
  int settings = 0;
  for (int i = 0; i < kAppTypeCount; ++i) settings += FindGarageSetting(kAppTypes[i].name, &n, &k, &w) ? 1 : 0;
  EXPECT_EQ(settings, 99);
}

TEST_F(SelectionScreensTest, GarageSettingBoxesStepWithinTheRangeAndFollowTheSetup) {
  VehicleSetup& setup = GetVehicleSetup();
  auto& spring = Make<GarageSettingSpinBox>("APP_SpinBox_Garage_FLSpring");
  VehicleSetupValue& record = setup.Wheel(0, VS::kSpring);
  ASSERT_GT(record.count, 1);
  EXPECT_EQ(Shown(spring), setup.FormatWheelSetting(0, VS::kSpring));
  EXPECT_FALSE(spring.IsDisabled());

  // No wrap: the ends hold.
  setup.SetWheelSettingIndex(0, VS::kSpring, record.count - 1);
  spring.ChangeValue(1);
  EXPECT_EQ(record.index, record.count - 1);
  setup.SetWheelSettingIndex(0, VS::kSpring, 0);
  spring.ChangeValue(0);
  EXPECT_EQ(record.index, 0);
  spring.ChangeValue(1);
  EXPECT_EQ(record.index, 1);
  EXPECT_TRUE(spring.WasChanged());
  EXPECT_EQ(Shown(spring), setup.FormatWheelSetting(0, VS::kSpring));

  // Symmetric: front-left camber moves the front right, whose box shows it at its next show.
  auto& left = Make<GarageSettingSpinBox>("APP_SpinBox_Garage_FLCamber");
  auto& right = Make<GarageSettingSpinBox>("APP_SpinBox_Garage_FRCamber");
  ASSERT_GT(setup.Wheel(0, VS::kCamber).count, 1);
  setup.symmetric = 1;
  const int before = setup.Wheel(1, VS::kCamber).index;
  const std::string shownBefore = Shown(right);
  left.ChangeValue(setup.Wheel(0, VS::kCamber).index == 0 ? 1 : 0);
  EXPECT_NE(setup.Wheel(1, VS::kCamber).index, before);
  EXPECT_EQ(Shown(right), shownBefore);
  right.Show();
  EXPECT_EQ(Shown(right), setup.FormatWheelSetting(1, VS::kCamber));

  // A setting with a single value: its text, disabled, and a step changes nothing.
  setup.general[VS::kRadiator].count = 1;
  setup.general[VS::kRadiator].index = 0;
  auto& radiator = Make<GarageSettingSpinBox>("APP_SpinBox_Garage_Radiator");
  EXPECT_TRUE(radiator.IsDisabled());
  EXPECT_EQ(Shown(radiator), setup.FormatCarSetting(VS::kRadiator));
  radiator.ChangeValue(1);
  EXPECT_EQ(setup.general[VS::kRadiator].index, 0);
}

TEST_F(SelectionScreensTest, SymmetricSwitchFlipsTheSetupsFlag) {
  GetVehicleSetup().symmetric = 0;
  auto& box = Make<SymmetricSpinBox>("APP_SpinBox_Garage_Symmetric");
  EXPECT_EQ(Shown(box), "No");
  box.ChangeValue(1);
  EXPECT_EQ(GetVehicleSetup().symmetric, 1);
  EXPECT_EQ(Shown(box), "Yes");
  box.ChangeValue(0);
  EXPECT_EQ(GetVehicleSetup().symmetric, 0);
  EXPECT_EQ(Shown(box), "No");
}

// --- Setup files -----------------------------------------------------------------------------

TEST_F(SelectionScreensTest, SetupChooserLoadsFilesAndHasAnEmptyPosition) {
  SetupManager& setups = GetSetupManager();
  setups.GetFileList().Scan();
  VehicleSetup& setup = GetVehicleSetup();
  const int defaultSpring = setup.Wheel(0, VS::kSpring).index;
  // Two files in the base folder: "Soft" with another spring, "Hard" as the car comes.
  setup.SetWheelSettingIndex(0, VS::kSpring, defaultSpring == 0 ? 1 : 0);
  const int softSpring = setup.Wheel(0, VS::kSpring).index;
  ASSERT_EQ(setups.Save((Settings() + "Soft.svm").c_str(), false), 0);
  LoadDemoCar();
  ASSERT_EQ(setups.Save((Settings() + "Hard.svm").c_str(), true), 0);
  os::FlushPathCache();

  auto& box = Make<SetupSelectSpinBox>("APP_SpinBox_Garage_SetupSelect");
  ASSERT_EQ(box.GetItemCount(), 2);
  EXPECT_EQ(box.ItemAt(0)->GetText(), "Hard");
  EXPECT_EQ(box.GetSelected(), 0);  // the current setup
  EXPECT_EQ(Shown(box), "Hard");

  box.ChangeValue(1);
  EXPECT_EQ(Shown(box), "Soft");
  EXPECT_EQ(setup.Wheel(0, VS::kSpring).index, softSpring);
  EXPECT_EQ(SetupSelectSpinBox::CurrentSetupName(), "Soft");
  box.OnFrame();  // the load was its own: the same item stays
  EXPECT_EQ(box.GetSelected(), 1);

  // The extra position loads nothing; past it the first again.
  box.ChangeValue(1);
  EXPECT_EQ(box.GetSelected(), 2);
  EXPECT_EQ(Shown(box), "");
  EXPECT_EQ(SetupSelectSpinBox::CurrentSetupName(), "Soft");
  box.ChangeValue(1);
  EXPECT_EQ(box.GetSelected(), 0);
  box.ChangeValue(0);
  EXPECT_EQ(box.GetSelected(), 2);

  // A load from elsewhere makes it list and select again.
  ASSERT_EQ(setups.Load((Settings() + "Hard.svm").c_str(), true), 0);
  box.OnFrame();
  EXPECT_EQ(box.GetSelected(), 0);
  EXPECT_EQ(Shown(box), "Hard");
  // So does another profile.
  ASSERT_EQ(GetPlayerFile().Create("Other"), 0);
  box.OnFrame();
  EXPECT_EQ(box.GetItemCount(), 0);
  EXPECT_EQ(Settings(), save_ + "Other\\Settings\\");
}

TEST_F(SelectionScreensTest, GarageFilesSaveAskBeforeReplacingLoadDeleteAndSetAsDefault) {
  SetupManager& setups = GetSetupManager();
  setups.GetFileList().Scan();
  auto& folders = Make<GarageFolderList>("APP_Unique_Selbox_GarageSettingsFolderList");
  auto& files = Make<GarageFileList>("APP_Unique_Selbox_GarageSettingsFolderContentDisplay");
  manager_->unique[kUniqueGarageFolders] = &folders;
  manager_->unique[kUniqueGarageFiles] = &files;
  auto& save = Make<GarageFileButton>("APP_Button_Garage_SaveSetup");
  auto& saveConfirm = Make<GarageFileButton>("APP_Button_Garage_SaveSetupConfirmation");
  auto& load = Make<GarageFileButton>("APP_Button_Garage_LoadSetup");
  auto& loadConfirm = Make<GarageFileButton>("APP_Button_Garage_LoadSetupConfirm");
  auto& toDelete = Make<GarageFileButton>("APP_Button_Garage_ToDeleteSetup");
  auto& remove = Make<GarageFileButton>("APP_Button_Garage_DeleteSetup");
  auto& byDefault = Make<GarageFileButton>("APP_Button_Garage_SetSetupAsDefault");
  VehicleSetup& setup = GetVehicleSetup();
  FrontEndTextBuffers& typed = GetFrontEndTextBuffers();

  // A new name: written with the typed notes and made current; the list shows it.
  CopyToTextBuffer(typed.setupName, "Fast");
  CopyToTextBuffer(typed.setupDescription, "late apex");
  EXPECT_EQ(save.Click(), 0);
  const std::string fast = Settings() + "Fast.svm";
  os::FlushPathCache();
  ASSERT_TRUE(os::FileExists(fast.c_str()));
  const std::string written = test_files::ReadText(os::ResolvePath(fast.c_str()));
  EXPECT_NE(written.find("late apex"), std::string::npos);
  EXPECT_EQ(setups.GetCurrentFile(), fast);
  ASSERT_EQ(files.RowCount(), 1);
  EXPECT_STREQ(files.GetRow(0)->GetCaptionText(1).c_str(), "Fast");

  // The same name again: the popup first, the file unchanged until confirmed.
  const int spring = setup.Wheel(0, VS::kSpring).index;
  setup.SetWheelSettingIndex(0, VS::kSpring, spring == 0 ? 1 : 0);
  const int changedSpring = setup.Wheel(0, VS::kSpring).index;
  EXPECT_EQ(save.Click(), -1);
  EXPECT_STREQ(manager_->GetCurrentPageName(), kGarageSaveConfirmPage);
  EXPECT_EQ(test_files::ReadText(os::ResolvePath(fast.c_str())), written);
  EXPECT_EQ(saveConfirm.Click(), -1);
  EXPECT_STREQ(manager_->GetCurrentPageName(), "GARAGE SETUP");
  EXPECT_NE(test_files::ReadText(os::ResolvePath(fast.c_str())), written);

  // Loading with a modified setup asks first.
  ASSERT_EQ(files.SelectRow(1, false), 0);
  LoadDemoCar();
  setup.modified = true;
  EXPECT_EQ(load.Click(), -1);
  EXPECT_STREQ(manager_->GetCurrentPageName(), kGarageLoadConfirmPage);
  EXPECT_EQ(setup.Wheel(0, VS::kSpring).index, spring);
  EXPECT_EQ(loadConfirm.Click(), -1);
  EXPECT_EQ(setup.Wheel(0, VS::kSpring).index, changedSpring);
  EXPECT_FALSE(setup.modified);

  // "Set as default": the file the next session loads here.
  EXPECT_EQ(byDefault.Click(), 0);
  char rule[512];
  ASSERT_EQ(setups.FindRule(rule, sizeof rule), 0);
  EXPECT_EQ(std::string(rule), fast);

  // Deleting removes the file and its rule.
  EXPECT_EQ(toDelete.Click(), -1);
  EXPECT_STREQ(manager_->GetCurrentPageName(), kGarageDeleteConfirmPage);
  EXPECT_EQ(remove.Click(), -1);
  os::FlushPathCache();
  EXPECT_FALSE(os::FileExists(fast.c_str()));
  EXPECT_NE(setups.FindRule(rule, sizeof rule), 0);
  EXPECT_EQ(files.RowCount(), 0);
  // Nothing chosen: the buttons do nothing.
  EXPECT_EQ(load.Click(), 0);
  EXPECT_EQ(toDelete.Click(), 0);
}

// Before a session pointed the setup browser anywhere, the garage lists and saves in the
// profile's "Settings\" folder (never a path relative to the program's folder).
TEST_F(SelectionScreensTest, AnUnpreparedBrowserStartsAtTheProfilesSettings) {
  GetSetupFileList() = SetupFileList();
  auto& files = Make<GarageFileList>("APP_Unique_Selbox_GarageSettingsFolderContentDisplay");
  manager_->unique[kUniqueGarageFiles] = &files;
  auto& save = Make<GarageFileButton>("APP_Button_Garage_SaveSetup");
  CopyToTextBuffer(GetFrontEndTextBuffers().setupName, "Loose");
  EXPECT_EQ(save.Click(), 0);
  EXPECT_EQ(GetSetupManager().GetCurrentFile(), save_ + "Player\\Settings\\Loose.svm");
  EXPECT_EQ(files.RowCount(), 1);
  EXPECT_FALSE(std::filesystem::exists("Loose.svm"));

  // A typed name is a file of the current folder, never a path to another one.
  for (const char* name : {"..\\..\\Escape", "../Escape", "sub/Escape", "C:Escape"}) {
    CopyToTextBuffer(GetFrontEndTextBuffers().setupName, name);
    EXPECT_EQ(save.Click(), 0) << name;
    EXPECT_EQ(GetSetupManager().GetCurrentFile(), save_ + "Player\\Settings\\Loose.svm") << name;
  }
  EXPECT_EQ(files.RowCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(save_ + "Escape.svm"));
}

TEST_F(SelectionScreensTest, FolderListEntersAndLeavesFoldersAndTheFileListFollows) {
  SetupManager& setups = GetSetupManager();
  setups.GetFileList().Scan();
  ASSERT_EQ(setups.Save((Settings() + "Base.svm").c_str(), false), 0);
  ASSERT_TRUE(os::MakeDirectories((Settings() + "Oval").c_str()));
  ASSERT_EQ(setups.Save((Settings() + "Oval\\Race.svm").c_str(), false), 0);
  os::FlushPathCache();
  setups.GetFileList().Refresh();
  auto& folders = Make<GarageFolderList>("APP_Unique_Selbox_GarageSettingsFolderList");
  auto& files = Make<GarageFileList>("APP_Unique_Selbox_GarageSettingsFolderContentDisplay");
  manager_->unique[kUniqueGarageFolders] = &folders;
  manager_->unique[kUniqueGarageFiles] = &files;
  auto rows = [](const Generic_SelectBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.RowCount(); ++i) out.push_back(list.GetRow(i)->GetCaptionText(1));
    return out;
  };
  EXPECT_EQ(rows(folders), std::vector<std::string>({"Oval"}));
  EXPECT_EQ(rows(files), std::vector<std::string>({"Base"}));
  ASSERT_EQ(folders.SelectRow(1, false), 0);
  EXPECT_EQ(rows(folders), std::vector<std::string>({".."}));
  EXPECT_EQ(rows(files), std::vector<std::string>({"Race"}));
  ASSERT_EQ(folders.SelectRow(1, false), 0);
  EXPECT_EQ(rows(folders), std::vector<std::string>({"Oval"}));
  EXPECT_EQ(rows(files), std::vector<std::string>({"Base"}));

  // The current-setup box: its name without the folder.
  ASSERT_EQ(setups.Load((Settings() + "Oval\\Race.svm").c_str(), true), 0);
  auto& current = Make<GarageCurrentSetupBox>("APP_SelectBox_GarageCurrentSetup");
  EXPECT_EQ(rows(current), std::vector<std::string>({"CURRENT SETUP", "Race"}));
  GetVehicleSetup().modified = true;
  current.OnFrame();
  EXPECT_EQ(rows(current), std::vector<std::string>({"CURRENT SETUP", "Race*"}));
}

TEST_F(SelectionScreensTest, InTheGameLeavesWithTheSetupInTheTemporaryFile) {
  GetVehicleSetup().modified = true;
  auto& button = Make<InTheGameButton>("APP_Button_InTheGame");
  SetFrontEndExitCode(5);
  EXPECT_EQ(button.BeforeReleaseActions(), -1);
  EXPECT_EQ(GetFrontEndExitCode(), 2);
  os::FlushPathCache();
  EXPECT_TRUE(os::FileExists(SetupManager::TemporaryPath().c_str()));
  EXPECT_TRUE(GetVehicleSetup().modified);
}

}  // namespace
