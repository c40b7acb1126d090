// The career walked through on the headless front end with scripted clicks: a new season of
// the chosen length, an offer refused and one signed after its confirmation, research and
// spending refused without the money, a car bought, sold, repaired and renamed, the race's
// fee charged once when the bank covers it and the race weekend started, a race finished by
// the session simulator and paid, the walk from race to race and into the next season.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/screens/app_lists.h"
#include "frontend/screens/career_buttons.h"
#include "frontend/screens/career_view.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "frontend/screens/text_inputs.h"
#include "player/career.h"
#include "player/career_season.h"
#include "player/tests/career_race_fakes.h"
#include "player/tests/paint_shop_fixture.h"
#include "player/season_race_control.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

using screens_test::FrontEndPasses;

const char* const kPages[] = {"START", career_pages::kMain, career_pages::kPostSeason, career_pages::kErrorFunds,
                              career_pages::kErrorSponsor};

const char* const kButtons[] = {
    "APP_Button_CareerStart",           "APP_Button_CareerSponsorSign",
    "APP_Button_CareerSponsorSignAccept", "APP_Button_CareerSponsorBoot",
    "APP_Button_CareerSponsorBootAccept", "APP_Button_CareerGotoNewResearchSettings",
    "APP_Button_CareerNewResearchBegin", "APP_Button_CareerGotoNewCarSettings",
    "APP_Button_CareerNewCarBegin",     "APP_Button_CareerGotoSellCarSettings",
    "APP_Button_CareerSellCar",         "APP_Button_CareerGotoRepairCarSettings",
    "APP_Button_CareerRepairCar",       "APP_Button_CareerRenameCarSettings",
    "APP_Button_CareerRenameCarAccept", "APP_Button_CareerLoadTrack",
    "APP_Button_CareerPostRace",        "APP_Button_CareerPostSeason",
    "APP_Button_CareerDeleteAccept",    "APP_Button_CareerResume",
};
constexpr int kButtonCount = static_cast<int>(sizeof kButtons / sizeof kButtons[0]);

// Where button n lies: two columns of buttons 100 x 12, 16 apart.
int ButtonX(int n) { return (n / 12) * 200 + 10; }
int ButtonY(int n) { return (n % 12) * 16 + 10; }

osc::Description CareerDescription() {
  osc::Layer layer;
  layer.name = "SCREENS";
  for (const char* name : kPages) {
    osc::Page page;
    page.name = name;
    if (std::strcmp(name, "START") == 0) {
      for (int n = 0; n < kButtonCount; ++n)
        page.gizmos.push_back(demo_front_end::PlacedGizmo(kButtons[n], kButtons[n], ButtonX(n), ButtonY(n), 100, 12));
    }
    layer.pages.push_back(page);
  }
  osc::Description d;
  d.layers = {layer};
  d.doPage = "START";
  return d;
}

class CareerWalk : public FrontEndPasses {
 protected:
  void SetUp() override {
    FrontEndPasses::SetUp();
    savedSeasonDir_ = GetConfig().GetSeasonDir();
    savedLength_ = GetPlayerFile().game.careerSeasonLength.Get();
    PutDescription(CareerDescription());
    Pass(0);
    ASSERT_NE(GetScreenManager(), nullptr);
    folders_ = std::make_unique<PaintShopFolders>();
    GetConfig().SetSeasonDir(VORTREK_DEMO_PATH("/Season04/"));
    GetCareerView() = CareerView{};
    GetGame().SetSessionCalls(&calls_);
  }
  void TearDown() override {
    DynMan& dyn = GetDynMan();
    for (int slot = 0; slot < 10; ++slot) {
      VehicleSlot* s = dyn.GetSlotById(slot);
      if (s == nullptr) continue;
      s->GetStatus() = VehicleStatus();
      s->GetVehicle().SetControlMode(kModeUnused, 0);
      s->GetVehicle().GetGraphics().SetPartSet(nullptr);
      s->SetVehicleFile("");
    }
    dyn.ResetSlots();
    dyn.SetVehicleCount(dyn.BuildVehicleList());
    dyn.SetFieldFixed(false);
    GetSteward().Restart();
    GetGame().SetPaused(0);
    GetGame().SetSession(0);
    GetGame().SetSessionCalls(nullptr);
    GetCareerView() = CareerView{};
    // An inactive season writes no save file when the front end's end saves the profile.
    static_cast<CareerSeason&>(GetCareerSeason()).Reset();
    GetPlayerFile().game.careerSeasonLength.Set(savedLength_);
    GetConfig().SetSeasonDir(savedSeasonDir_.c_str());
    GetSceneList() = SceneList();
    GetVehicleList().LoadFrom((folders_->tmp.Path() + "/none").c_str());
    folders_.reset();
    FrontEndPasses::TearDown();
  }

  // A scripted click on the button; the pass's exit code.
  int Click(const char* name) {
    for (int n = 0; n < kButtonCount; ++n) {
      if (std::strcmp(kButtons[n], name) != 0) continue;
      GetScreenManager()->GoToPage("START", false);
      SetFrontEndExitCode(5);
      return ClickAt(ButtonX(n) + 50, ButtonY(n) + 6);
    }
    ADD_FAILURE() << "no button " << name;
    return 0;
  }
  static Career& Team() { return GetCareer(); }
  // The race weekend at its race, for the game and for the season.
  static void ReachTheRace() {
    GetGame().SetSession(race::kRace);
    Season().SetSession(race::kRace);
  }
  static CareerSeason& Season() { return static_cast<CareerSeason&>(GetCareerSeason()); }
  CareerSponsor* Offer(const char* name, int32_t income) {
    auto s = std::make_unique<CareerSponsor>();
    s->Name.Assign(name);
    s->Income = income;
    s->ContractLength = 4;
    return Team().AppendOffer(std::move(s));
  }
  static int IndexOfOffer(const char* name) {
    for (int i = 0; i < Team().GetOfferCount(); ++i)
      if (std::strcmp(Team().GetOffer(i)->Name.CStr(), name) == 0) return i;
    return -1;
  }

  std::unique_ptr<PaintShopFolders> folders_;
  std::string savedSeasonDir_;
  int savedLength_ = 0;
  QuietSessionCalls calls_;
};

TEST_F(CareerWalk, StartMakesASeasonOfTheChosenLengthInCareerMode) {
  for (int length : {0, 1}) {
    SCOPED_TRACE(length);
    GetPlayerFile().game.careerSeasonLength.Set(length);
    GetPlayerFile().game.settingsType.Set(2);
    Click("APP_Button_CareerStart");
    EXPECT_TRUE(Season().IsActive());
    EXPECT_EQ(Season().GetRaceCount(), length == 0 ? 3 : 6);
    EXPECT_EQ(CurrentPage(), career_pages::kMain);
    EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), CareerButton::kCareerMode);
    EXPECT_EQ(Team().GetBank(), 250000);
  }
  // Deleting ends the season; Resume then has nothing to resume.
  Click("APP_Button_CareerDeleteAccept");
  EXPECT_FALSE(Season().IsActive());
  Click("APP_Button_CareerResume");
  EXPECT_EQ(CurrentPage(), "START");
}

TEST_F(CareerWalk, AnOfferIsSignedOnlyAfterItsConfirmationAndOneThatDoesNotFitIsRefused) {
  GetPlayerFile().game.careerSeasonLength.Set(0);
  Click("APP_Button_CareerStart");
  Offer("Too Big", 900000);
  Offer("Fits", 5000);
  const int sponsors = Team().GetSponsorCount();
  const int32_t bank = Team().GetBank();

  GetCareerView().offer = IndexOfOffer("Too Big");
  Click("APP_Button_CareerSponsorSign");
  EXPECT_EQ(CurrentPage(), career_pages::kErrorSponsor);
  Click("APP_Button_CareerSponsorSignAccept");
  EXPECT_EQ(Team().GetSponsorCount(), sponsors);

  GetCareerView().offer = IndexOfOffer("Fits");
  Click("APP_Button_CareerSponsorSign");
  EXPECT_EQ(CurrentPage(), "START");
  EXPECT_EQ(Team().GetSponsorCount(), sponsors);
  EXPECT_NE(IndexOfOffer("Fits"), -1);
  Click("APP_Button_CareerSponsorSignAccept");
  ASSERT_EQ(Team().GetSponsorCount(), sponsors + 1);
  EXPECT_STREQ(Team().GetSponsor(sponsors)->Name.CStr(), "Fits");
  EXPECT_EQ(IndexOfOffer("Fits"), -1);
  EXPECT_EQ(Team().GetBank(), bank);
  // The signed sponsor is in view: booting it costs its penalty.
  Click("APP_Button_CareerSponsorBoot");
  EXPECT_EQ(Team().GetSponsorCount(), sponsors + 1);
  Click("APP_Button_CareerSponsorBootAccept");
  EXPECT_EQ(Team().GetSponsorCount(), sponsors);
  EXPECT_LT(Team().GetBank(), bank);
}

TEST_F(CareerWalk, SpendingTheBankDoesNotCoverOpensTheFundsPage) {
  GetPlayerFile().game.careerSeasonLength.Set(0);
  Click("APP_Button_CareerStart");
  Team().SetBank(0);
  for (const char* name : {"APP_Button_CareerGotoNewResearchSettings", "APP_Button_CareerNewResearchBegin",
                           "APP_Button_CareerGotoNewCarSettings", "APP_Button_CareerNewCarBegin"}) {
    SCOPED_TRACE(name);
    Click(name);
    EXPECT_EQ(CurrentPage(), career_pages::kErrorFunds);
  }
  EXPECT_FALSE(Team().GetCurrentResearch(nullptr, nullptr));
  EXPECT_EQ(Team().GetCarCount(), 1);

  Team().SetBank(1000000);
  GetCareerView().researchType = 1;
  Click("APP_Button_CareerGotoNewResearchSettings");
  EXPECT_EQ(CurrentPage(), "START");
  EXPECT_FALSE(Team().GetCurrentResearch(nullptr, nullptr));
  Click("APP_Button_CareerNewResearchBegin");
  int type = -1, level = 0;
  ASSERT_TRUE(Team().GetCurrentResearch(&type, &level));
  EXPECT_EQ(type, 1);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(Team().GetBank(), 1000000 - 20000);
}

TEST_F(CareerWalk, ACarIsBoughtUnderTheProposedNameSoldRepairedAndRenamed) {
  GetPlayerFile().game.careerSeasonLength.Set(0);
  Click("APP_Button_CareerStart");
  Team().SetBank(1000000);
  const std::string proposed = ProposeCareerCarName();
  ASSERT_FALSE(proposed.empty());
  CopyToTextBuffer(GetFrontEndTextBuffers().careerNewCarName, proposed.c_str());
  Click("APP_Button_CareerGotoNewCarSettings");
  EXPECT_EQ(Team().GetCarCount(), 1);
  Click("APP_Button_CareerNewCarBegin");
  ASSERT_EQ(Team().GetCarCount(), 2);
  EXPECT_EQ(std::string(Team().GetCurrentCar()->Name.CStr()), proposed);
  EXPECT_EQ(Team().GetBank(), 1000000 - 150000);

  // The bought car is the current one and so the car in view: sold for its value.
  Click("APP_Button_CareerSellCar");
  EXPECT_EQ(Team().GetCarCount(), 1);
  EXPECT_EQ(Team().GetBank(), 1000000 - 150000 + 90000);

  Team().GetCar(0)->Condition = 50;
  const int32_t bank = Team().GetBank();
  Click("APP_Button_CareerGotoRepairCarSettings");
  EXPECT_EQ(Team().GetCar(0)->Condition, 50);
  Click("APP_Button_CareerRepairCar");
  EXPECT_EQ(Team().GetCar(0)->Condition, 100);
  EXPECT_EQ(Team().GetBank(), bank - 20000);

  CopyToTextBuffer(GetFrontEndTextBuffers().careerCarNewName, "Bluebird");
  Click("APP_Button_CareerRenameCarAccept");
  EXPECT_STREQ(Team().GetCar(0)->Name.CStr(), "Bluebird");
  // A name that is no file name is refused.
  CopyToTextBuffer(GetFrontEndTextBuffers().careerCarNewName, "a/b");
  Click("APP_Button_CareerRenameCarAccept");
  EXPECT_STREQ(Team().GetCar(0)->Name.CStr(), "Bluebird");
}

TEST_F(CareerWalk, LoadTrackChargesTheFeeOnceAndResultsPayTheRace) {
  ASSERT_GT(GetVehicleList().LoadFrom(VORTREK_DEMO_PATH("/Vehicles/")), 0);
  GetPlayerFile().driver.vehicleFile.Set(GetVehicleList().GetDefinition(0)->filePath.c_str());
  GetPlayerFile().game.careerSeasonLength.Set(0);
  Click("APP_Button_CareerStart");
  const int32_t fee = Season().GetRaceEntryCost(0);
  ASSERT_GT(fee, 0);

  // A race that cannot be prepared (its track is not installed) costs nothing.
  Team().SetBank(fee + 100);
  EXPECT_NE(Click("APP_Button_CareerLoadTrack"), 1);
  EXPECT_EQ(Team().GetBank(), fee + 100);
  ASSERT_GT(GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 0);

  Team().SetBank(fee - 1);
  EXPECT_NE(Click("APP_Button_CareerLoadTrack"), 1);
  EXPECT_EQ(CurrentPage(), career_pages::kErrorFunds);
  EXPECT_EQ(Team().GetBank(), fee - 1);

  Team().SetBank(fee + 100);
  EXPECT_EQ(Click("APP_Button_CareerLoadTrack"), 1);
  EXPECT_EQ(Team().GetBank(), 100);
  EXPECT_GE(Season().GetSession(), 0);

  // The race run: the player's car (slot 0) wins from pole. Results pays the race and
  // walks on to the next one.
  LapsLedControl laps;
  laps.lapsLed[0] = 10;
  SetSeasonRaceControl(&laps);
  VehicleSlot* car = GetDynMan().GetSlotById(0);
  ASSERT_NE(car, nullptr);
  car->GetStatus().SetStartPlace(1);
  car->GetStatus().SetPlace(1);
  car->GetStatus().bestLap = 30.5f;
  car->GetStatus().laps = 10;
  GetGame().SetSession(race::kRace);
  Season().SetSession(race::kRace);
  const int reputation = Team().GetReputation();
  Click("APP_Button_CareerPostRace");
  SetSeasonRaceControl(nullptr);
  EXPECT_GT(Team().GetBank(), 100);
  EXPECT_GT(Team().GetReputation(), reputation);
  EXPECT_EQ(Season().GetRaceIndex(), 1);
  EXPECT_EQ(CurrentPage(), career_pages::kMain);
  const CareerParticipant* player = Season().GetPlayerParticipant();
  EXPECT_GT(player->NewestYear()->Points, 0);
  EXPECT_EQ(player->NewestYear()->Standing, 1);
  EXPECT_EQ(player->NewestYear()->CountWins(), 1);
  GetPlayerFile().driver.vehicleFile.Reset();
}

// One career race run to its end by the session simulator, as the results grid completes a
// race whose cars have not all finished, and paid by Results: every car of the field the
// race prepared gets a place, and each participant's season record holds the place its car
// took, with the standings ranked by the points that gave.
TEST_F(CareerWalk, ARaceTheSimulatorFinishesIsPaidByResults) {
  // The season's scoring and purse come from the game database, as the game loads it.
  struct Database {
    Database() {
      GetGameDatabase().Clear();
      loaded = GetGameDatabase().Load(VORTREK_DEMO_PATH("/Season04/game.gdb"));
    }
    ~Database() { GetGameDatabase().Clear(); }
    bool loaded = false;
  } database;
  ASSERT_TRUE(database.loaded);
  ASSERT_GT(GetVehicleList().LoadFrom(VORTREK_DEMO_PATH("/Vehicles/")), 0);
  ASSERT_GT(GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 0);
  GetPlayerFile().driver.vehicleFile.Set(GetVehicleList().GetDefinition(0)->filePath.c_str());
  GetPlayerFile().game.careerSeasonLength.Set(0);
  Click("APP_Button_CareerStart");
  const int32_t fee = Season().GetRaceEntryCost(0);
  Team().SetBank(fee + 100);
  ASSERT_EQ(Click("APP_Button_CareerLoadTrack"), 1);
  DynMan& dyn = GetDynMan();
  const int field = dyn.GetVehicleCount();
  ASSERT_GE(field, 2);
  ASSERT_NE(dyn.GetPlayerSlot(), nullptr);

  // The weekend at its race, the green flag given, no car over the line; the results grid,
  // marked as the end of a session marks it, simulates the race when it is drawn.
  ReachTheRace();
  for (int i = 0; i < field; ++i) dyn.GetSlot(i)->GetStatus().Reset();
  GetSteward().Restart();
  GetSteward().ApplyGreenFlag(0.0f);
  RaceGridList results(FindAppType("APP_Unique_SelBox_PostRaceGrid"), false, false);
  results.SetManager(GetFrontEndManager());
  results.MarkForRebuild();
  ASSERT_FALSE(GetSteward().AllCarsFinished());
  int box[4] = {};
  results.Draw(&box[0], &box[1], &box[2], &box[3]);
  ASSERT_TRUE(GetSteward().AllCarsFinished());
  EXPECT_EQ(results.RowCount(), field + 1);  // the headings and the cars
  std::vector<bool> placed(static_cast<size_t>(field), false);
  for (int i = 0; i < field; ++i) {
    const int place = dyn.GetSlot(i)->GetStatus().GetPlace();
    ASSERT_GE(place, 1) << i;
    ASSERT_LE(place, field) << i;
    EXPECT_FALSE(placed[static_cast<size_t>(place - 1)]) << place;
    placed[static_cast<size_t>(place - 1)] = true;
  }
  const int playerPlace = dyn.GetPlayerSlot()->GetStatus().GetPlace();

  const int32_t bank = Team().GetBank();
  Click("APP_Button_CareerPostRace");
  EXPECT_EQ(Season().GetRaceIndex(), 1);
  EXPECT_EQ(CurrentPage(), career_pages::kMain);
  const CareerYearStats* year = Season().GetPlayerParticipant()->NewestYear();
  ASSERT_NE(year, nullptr);
  ASSERT_FALSE(year->finishing.empty());
  EXPECT_EQ(year->finishing[0], playerPlace);
  EXPECT_EQ(year->CountStarts(), 1);
  EXPECT_EQ(year->CountWins(), playerPlace == 1 ? 1 : 0);
  EXPECT_GT(year->Points, 0);
  EXPECT_GT(year->Earnings, 0);
  EXPECT_NE(Team().GetBank(), bank) << "the race was paid";
  // Every racing participant's record holds its car's place; the standings follow the points.
  int raced = 0;
  for (int i = 0; i < Season().GetParticipantCount(); ++i) {
    const CareerParticipant* p = Season().GetParticipant(i);
    const CareerYearStats* stats = p->NewestYear();
    ASSERT_NE(stats, nullptr) << i;
    for (int n = 0; n < field; ++n) {
      const VehicleSlot* car = dyn.GetSlot(n);
      if (std::strcmp(car->GetVehicleFile(), p->VehicleFile.CStr()) != 0) continue;
      ++raced;
      ASSERT_FALSE(stats->finishing.empty()) << i;
      EXPECT_EQ(stats->finishing[0], car->GetStatus().GetPlace()) << i;
    }
    for (int j = 0; j < Season().GetParticipantCount(); ++j) {
      const CareerYearStats* other = Season().GetParticipant(j)->NewestYear();
      if (other != nullptr && other->Standing < stats->Standing) {
        EXPECT_GE(other->Points, stats->Points) << i << " " << j;
      }
    }
  }
  EXPECT_EQ(raced, field);
  GetPlayerFile().driver.vehicleFile.Reset();
}

TEST_F(CareerWalk, PostRaceWalksToTheNextRaceAndAfterTheLastToTheSeasonsEnd) {
  GetPlayerFile().game.careerSeasonLength.Set(0);
  Click("APP_Button_CareerStart");
  const int year = Season().GetYear();
  // Before the last race the season cannot end.
  Click("APP_Button_CareerPostSeason");
  EXPECT_EQ(Season().GetYear(), year);
  // Before the weekend reached its race, Results skips nothing.
  Click("APP_Button_CareerPostRace");
  EXPECT_EQ(Season().GetRaceIndex(), 0);
  EXPECT_EQ(CurrentPage(), "START");

  Gizmo* results = GetScreenManager()->FindGizmo("APP_Button_CareerPostRace");
  ASSERT_NE(results, nullptr);
  EXPECT_FALSE(results->IsVisible());
  ReachTheRace();
  Pass(1);
  EXPECT_TRUE(results->IsVisible());
  Click("APP_Button_CareerPostRace");
  EXPECT_EQ(Season().GetRaceIndex(), 1);
  EXPECT_EQ(CurrentPage(), career_pages::kMain);
  // A second click has no race to pay.
  Click("APP_Button_CareerPostRace");
  EXPECT_EQ(Season().GetRaceIndex(), 1);
  Season().SetRaceIndex(2);
  ReachTheRace();
  Click("APP_Button_CareerPostRace");
  EXPECT_EQ(CurrentPage(), career_pages::kPostSeason);
  Click("APP_Button_CareerPostSeason");
  EXPECT_EQ(CurrentPage(), career_pages::kMain);
  EXPECT_EQ(Season().GetYear(), year + 1);
  EXPECT_EQ(Season().GetRaceIndex(), 0);
}

}  // namespace
