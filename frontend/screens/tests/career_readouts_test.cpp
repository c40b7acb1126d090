// The career's read-outs and lists over a small career: money, ratings and every "N.A." case,
// the lists' columns, and a chosen row changing what the read-outs show.
#include "frontend/screens/career_lists.h"
#include "frontend/screens/career_readouts.h"
#include "frontend/screens/career_spin_boxes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/screens/app_type_table.h"
#include "frontend/screens/tests/career_screens_fixture.h"
#include "player/plrfile.h"
#include "vehicles/vehicle_list.h"

namespace {

// Drives the career's read-outs, lists and spin boxes through the same factories the screens use,
// against one small career rebuilt by the fixture. Widgets are looked up by name, made, filled
// from the career and compared as text, with tabs between list columns. They share the season and
// the career view: a row chosen in a list or a step in a spin box changes the view, and read-outs
// made earlier show it when next asked. Widgets do not see a later change by themselves, so a test
// calls Show, OnFrame or Text again after altering the career.
class CareerReadoutTest : public CareerScreensFixture {
 protected:
  std::string Read(const char* name) {
    std::unique_ptr<Gizmo> made(CreateCareerReadout(name, FindAppType(name)));
    auto* readout = dynamic_cast<CareerReadout*>(made.get());
    if (readout == nullptr) return "<none>";
    readout->ComputeText();
    return readout->GetCaptionText(1);
  }
};

// Runs each case on a career of its own, so a car, sponsor or bank balance arranged for one row
// cannot reach the next.
TEST_F(CareerReadoutTest, ReadoutsOverTheCareer) {
  struct Case {
    const char* what;
    // Left empty for cases that read the career just as the fixture resets it.
    std::function<void(CareerReadoutTest&)> arrange;
    const char* name;
    const char* expected;
  };
  // Ratings follow 50 + 10 x step over the signed byte: -5 gives 0, -2 gives 30, 3 gives 80 and 5
  // gives 100. The overall is the mean cut to a whole number: steps 1, 2, 2, 2 rate 60, 70, 70,
  // 70, and 270 / 4 = 67.5 shows as 67. The break fee fits half of income times the time left:
  // 10,000 x 3 / 2 = 15,000. The season's entry fees sum to $16,500, which a bank of 100,000
  // covers and one of 10,000 does not.
  const std::vector<Case> cases = {
      {"no car: ratings", nullptr, "APP_TextValue_CareerCarShortTrack", "N.A."},
      {"no car: overall", nullptr, "APP_TextValue_CareerCarOverall", "N.A."},
      {"no car: condition", nullptr, "APP_TextValue_CareerCarCondition", "N.A."},
      {"no car: sell value", nullptr, "APP_TextValue_CareerCarSellValue", "N.A."},
      {"no car: build value", nullptr, "APP_TextValue_CareerCarBuildValue", "N.A."},
      {"no car: name", nullptr, "APP_TextValue_CareerCarActiveName", ""},
      {"byte 0 of -5", [](auto& t) { t.AddCar("A", -5, 5, 0, 0); t.career_->SelectCar(0); },
       "APP_TextValue_CareerCarShortTrack", "0"},
      {"byte 1 of 5", [](auto& t) { t.AddCar("A", -5, 5, 0, 0); t.career_->SelectCar(0); },
       "APP_TextValue_CareerCarSpeedway", "100"},
      {"byte 2", [](auto& t) { t.AddCar("A", 0, 0, 3, 0); t.career_->SelectCar(0); },
       "APP_TextValue_CareerCarSuperspeedway", "80"},
      {"byte 3", [](auto& t) { t.AddCar("A", 0, 0, 0, -2); t.career_->SelectCar(0); },
       "APP_TextValue_CareerCarRoadTrack", "30"},
      {"overall of 0s", [](auto& t) { t.AddCar("A", 0, 0, 0, 0); t.career_->SelectCar(0); },
       "APP_TextValue_CareerCarOverall", "50"},
      {"overall truncated", [](auto& t) { t.AddCar("A", 1, 2, 2, 2); t.career_->SelectCar(0); },
       "APP_TextValue_CareerCarOverall", "67"},
      {"condition", [](auto& t) { t.AddCar("A", 0, 0, 0, 0, 50); t.career_->SelectCar(0); },
       "APP_TextValue_CareerCarCondition", "50"},
      {"sell value", [](auto& t) { t.AddCar("A", 0, 0, 0, 0, 50); t.career_->SelectCar(0); },
       "APP_TextValue_CareerCarSellValue", "$45,000"},
      {"repair value", [](auto& t) { t.AddCar("A", 0, 0, 0, 0, 50); t.career_->SelectCar(0); },
       "APP_TextValue_CareerCarRepairValue", "$20,000"},
      {"build value", [](auto& t) { t.AddCar("A", 0, 0, 0, 0, 50); t.career_->SelectCar(0); },
       "APP_TextValue_CareerCarBuildValue", "$150,000"},
      {"car name", [](auto& t) { t.AddCar("Blue Bird", 0, 0, 0, 0); t.career_->SelectCar(0); },
       "APP_TextValue_CareerCarActiveName", "Blue Bird"},
      {"bank", nullptr, "APP_TextValue_CareerBank", "$100,000"},
      {"bank below zero", [](auto& t) { t.career_->SetBank(-2500); }, "APP_TextValue_CareerBank", "-$2,500"},
      {"reputation", nullptr, "APP_TextValue_CareerReputation", "Journeyman"},
      {"next race", nullptr, "APP_TextValue_CareerNextRace", "Harbor 200"},
      {"entry fee", [](auto& t) { t.Season().SetRaceIndex(1); }, "APP_TextValue_CareerNextRaceEntryFee", "$5,500"},
      {"after the last race", [](auto& t) { t.Season().SetRaceIndex(3); }, "APP_TextValue_CareerNextRace", ""},
      {"offer without revenue", [](auto& t) { t.AddSponsor(true, "Zero", 0, 0); },
       "APP_TextValue_CareerSponsorRevenue", "N.A."},
      {"offer without length", [](auto& t) { t.AddSponsor(true, "Zero", 0, 0); },
       "APP_TextValue_CareerSponsorContractLength", "N.A."},
      {"offer revenue", [](auto& t) { t.AddSponsor(true, "Acme", 12000, 6); },
       "APP_TextValue_CareerSponsorRevenue", "$12,000"},
      {"offer length", [](auto& t) { t.AddSponsor(true, "Acme", 12000, 6); },
       "APP_TextValue_CareerSponsorContractLength", "6"},
      {"no offer", nullptr, "APP_TextValue_CareerSponsorRevenue", "N.A."},
      {"interest", [](auto& t) { t.AddSponsor(true, "Acme", 12000, 6)->Reputation = 50; },
       "APP_TextValue_CareerSponsorInterest", "Not Interested"},
      {"offer that fits", [](auto& t) { t.AddSponsor(true, "Acme", 12000, 6); },
       "APP_TextValue_CareerSponsorCannotSignMessage", ""},
      {"offer that does not fit", [](auto& t) { t.AddSponsor(true, "Big Corp", 900000, 6); },
       "APP_TextValue_CareerSponsorCannotSignMessage", "Big Corp is interested but your car has no room for it"},
      {"no sponsor to break", nullptr, "APP_TextValue_CareerSponsorBreakContractFee", "N.A."},
      {"break fee", [](auto& t) { t.AddSponsor(false, "Acme", 10000, 6, 3); },
       "APP_TextValue_CareerSponsorBreakContractFee", "$15,000"},
      {"no research", nullptr, "APP_TextValue_CareerResearchTime", "N.A."},
      {"research of one race", [](auto& t) { t.career_->StartResearch(0, 1, 2, 1, nullptr, nullptr); },
       "APP_TextValue_CareerResearchTime", "1 Race"},
      {"research of three races", [](auto& t) { t.career_->StartResearch(1, 2, 0, 1, nullptr, nullptr); },
       "APP_TextValue_CareerResearchTime", "3 Races"},
      {"bank lasts the season", nullptr, "APP_TextValue_CareerRaceWhenOutOfMoney", "N.A."},
      {"bank runs dry", [](auto& t) { t.career_->SetBank(10000); }, "APP_TextValue_CareerRaceWhenOutOfMoney",
       "Harbor 200"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since the expectation below is the same line for the
    // whole table.
    SCOPED_TRACE(c.what);
    ResetCareer();
    // The test is needed because calling an empty std::function throws.
    if (c.arrange) c.arrange(*this);
    EXPECT_EQ(Read(c.name), c.expected);
  }
}

// Offers the factory every name in the application's type table and counts what it accepts. A
// read-out name added to or dropped from the factory changes the count, so the expected number
// must change with it.
TEST_F(CareerReadoutTest, EveryReadoutNameIsBuiltAndNoOther) {
  int built = 0;
  for (int i = 0; i < kAppTypeCount; ++i) {
    std::unique_ptr<Gizmo> g(CreateCareerReadout(kAppTypes[i].name, i));
    if (g != nullptr) ++built;
  }
  EXPECT_EQ(built, 21);
  // A null name is refused with a null result, like a name the factory does not know.
  EXPECT_EQ(CreateCareerReadout(nullptr, 0), nullptr);
}

// --- Lists ----------------------------------------------------------------------------------

class CareerListTest : public CareerScreensFixture {
 protected:
  void SetUp() override {
    CareerScreensFixture::SetUp();
    savedVehicles_ = GetVehicleList();
  }
  void TearDown() override {
    GetVehicleList() = savedVehicles_;
    CareerScreensFixture::TearDown();
  }
  // Binding fills the rows from the career as it stands, so the career must be arranged before
  // this call. The manager is set first, and the result is null if the name does not give a career
  // list.
  std::unique_ptr<CareerList> List(const char* name) {
    std::unique_ptr<CareerList> list(dynamic_cast<CareerList*>(CreateCareerList(name, FindAppType(name))));
    if (list != nullptr) {
      list->SetManager(manager_);
      list->Bind();
    }
    return list;
  }
  // Copies the texts into strings, so the result outlives a list made only for the one expression.
  static std::vector<std::string> Rows(const Generic_SelectBox& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.RowCount(); ++i) rows.push_back(list.GetChildText(i));
    return rows;
  }
  VehicleList savedVehicles_;
};

TEST_F(CareerListTest, SponsorsAndOffersWithTheirColumns) {
  // The career owns the sponsor; the returned pointer is only used to set placements after it has
  // been added. The signed list shows the time left (4) and not the contract's length (6), while
  // an offer shows its length.
  CareerSponsor* signed1 = AddSponsor(false, "Acme", 12000, 6, 4);
  signed1->placements[0] = 1;
  signed1->placements[2] = 1;
  AddSponsor(true, "Quick", 9000, 8);
  AddSponsor(true, "Free", 0, 0);
  EXPECT_EQ(Rows(*List("APP_Selbox_CareerSponsors")),
            std::vector<std::string>({"Acme\t$12,000\t4\tHood, TVPanel"}));
  EXPECT_EQ(Rows(*List("APP_Selbox_CareerSponsorsPotential")),
            std::vector<std::string>({"Quick\t$9,000\t8", "Free\tN.A.\tN.A."}));
}

TEST_F(CareerListTest, StandingsByPointsWithOrdinalsNobodyAndAtMost199Rows) {
  // With the player there are 205 entrants, six more than the list holds. The player's 0 points
  // sort last, so that row is among those cut.
  for (int i = 0; i < 204; ++i) AddEntrant(("CAR" + std::to_string(i) + ".VEH").c_str(), false, 1000 - i);
  auto list = List("APP_Selbox_CareerStandings");
  const std::vector<std::string> rows = Rows(*list);
  ASSERT_EQ(rows.size(), 199u);
  EXPECT_EQ(rows[0], "1st\tNobody\t1000");
  EXPECT_EQ(rows[1], "2nd\tNobody\t999");
  EXPECT_EQ(rows[2], "3rd\tNobody\t998");
  // Eleven takes "th" although it ends in 1, while 21 goes back to "st".
  EXPECT_EQ(rows[10], "11th\tNobody\t990");
  EXPECT_EQ(rows[20], "21st\tNobody\t980");
  EXPECT_FALSE(list->AreRowsSelectable());
}

// The drivers of the loaded cars; the player (first in the field, driving a car that names no
// driver, as the career's own car) by the profile's name; "Nobody" for a car not loaded.
TEST_F(CareerListTest, StandingsNameTheDriversOfTheLoadedCarsAndThePlayer) {
  ASSERT_GT(GetVehicleList().LoadFrom(VORTREK_DEMO_PATH("/Vehicles/")), 1);
  // Points into the global vehicle list, so that list must not be loaded again while this is in
  // use.
  const VehicleDefinition* first = GetVehicleList().GetDefinition(0);
  AddEntrant(first->filePath.c_str(), false, 30);
  AddEntrant("NO SUCH CAR.VEH", false, 50);
  char profile[64] = {};
  GetPlayerFile().GetProfileName(profile, sizeof profile);
  // An empty profile name would leave the player's expected row without a name to check.
  ASSERT_STRNE(profile, "");
  EXPECT_EQ(Rows(*List("APP_Selbox_CareerStandings")),
            std::vector<std::string>({"1st\tNobody\t50", std::string("2nd\t") + first->driverName + "\t30",
                                      std::string("3rd\t") + profile + "\t0"}));
}

TEST_F(CareerListTest, StatisticsScheduleMessagesResearchAndCars) {
  // The last two columns are the means of the second and third arguments over both races: (2 + 1)
  // / 2 = 1.500 and (3 + 1) / 2 = 2.000.
  CareerYearStats* year = Season().GetPlayerParticipant()->NewestYear();
  year->AddRaceAt(0, 2, 3, 10, 0, 0);
  year->AddRaceAt(1, 1, 1, 20, 0, 0);
  EXPECT_EQ(Rows(*List("APP_Selbox_CareerStatistics")),
            std::vector<std::string>({"2004\t2\t1\t1\t2\t2\t1.500\t2.000"}));

  // The three races share one event and venue, so only the fee tells the rows apart. The selected
  // row follows the season's race index.
  Season().SetRaceIndex(1);
  auto schedule = List("APP_Selbox_CareerSchedule");
  EXPECT_EQ(Rows(*schedule), std::vector<std::string>({"Harbor 200\tHarbor Speedway\t$5,000",
                                                        "Harbor 200\tHarbor Speedway\t$5,500",
                                                        "Harbor 200\tHarbor Speedway\t$6,000"}));
  EXPECT_EQ(schedule->GetSelectedIndex(), 1);

  career_->AddMessage("First");
  career_->AddMessage("Second");
  EXPECT_EQ(Rows(*List("APP_Selbox_CareerMessages")), std::vector<std::string>({"First", "Second"}));

  // Research types are indexed in row order, so 2 is Superspeedway. Having reached level 1 it
  // reads "Complete" and quotes 3 races, where the types still at level 0 quote 2.
  career_->SetResearchLevel(2, 1);
  ASSERT_TRUE(career_->StartResearch(0, 1, 0, 1, nullptr, nullptr));
  EXPECT_EQ(Rows(*List("APP_Selbox_CareerResearch")),
            std::vector<std::string>({"Short Track\tIn Progress\t2 Races", "Speedway\tN.A.\t2 Races",
                                      "Superspeedway\tComplete\t3 Races", "Road Track\tN.A.\t2 Races"}));

  // This list prints the signed steps themselves, not the 0 to 100 ratings the read-outs derive
  // from them.
  AddCar("Blue", 1, 2, 3, 4, 50);
  EXPECT_EQ(Rows(*List("APP_Selbox_CareerCars")), std::vector<std::string>({"Blue\t1\t2\t3\t4\t$60,000"}));
}

TEST_F(CareerListTest, AwardsCountThePlayersDriverOverTheSeason) {
  ASSERT_GT(GetVehicleList().LoadFrom(VORTREK_DEMO_PATH("/Vehicles/")), 0);
  const std::string driver = GetVehicleList().GetDefinition(0)->driverName;
  // Awards are counted by driver name, so the player is given a loaded car whose driver is known.
  Season().GetPlayerParticipant()->VehicleFile.Assign(GetVehicleList().GetDefinition(0)->filePath.c_str());
  for (int race = 0; race < 2; ++race) {
    auto awards = std::make_unique<RaceAwards>();
    awards->Pole.Assign(driver.c_str());
    awards->PoleBonus = 6000;
    // The player's driver takes both poles, 2 x 6,000 = $12,000, but wins only the first race, so
    // the second winner's bonus stays out of the total.
    awards->RaceWinner.Assign(race == 0 ? driver.c_str() : "Someone Else");
    awards->RaceWinnerBonus = 90000;
    Season().AppendAwards(std::move(awards));
  }
  EXPECT_EQ(Rows(*List("APP_Selbox_CareerAwards")),
            std::vector<std::string>({"Pole\t2\t$12,000", "Race Winner\t1\t$90,000", "Front Runner\t0\t$0",
                                      "Best Lap\t0\t$0", "All Charged Up\t0\t$0"}));
}

TEST_F(CareerListTest, ChoosingARowChangesWhatTheReadoutsShow) {
  AddSponsor(false, "Acme", 10000, 6, 3);
  AddSponsor(false, "Bolt", 20000, 6, 1);
  AddSponsor(true, "Quick", 9000, 8);
  AddSponsor(true, "Rapid", 11000, 4);
  AddCar("Blue", 0, 0, 0, 0);
  AddCar("Red", 0, 0, 0, 0);
  career_->SelectCar(0);
  // These three are made once and kept, so the later expectations show that Text works from the
  // current view and not from the moment of creation.
  CareerReadout revenue(0, CareerReadout::kSponsorRevenue);
  CareerReadout breakFee(0, CareerReadout::kSponsorBreakFee);
  CareerReadout carName(0, CareerReadout::kCarName);
  EXPECT_EQ(revenue.Text(), "$9,000");
  EXPECT_EQ(breakFee.Text(), "$15,000");
  EXPECT_EQ(carName.Text(), "Blue");

  // Rows are numbered from 1 here, so 2 is "Rapid". The list is gone at the end of the statement,
  // but the choice stays in the shared view.
  List("APP_Selbox_CareerSponsorsPotential")->SelectRow(2, false);
  EXPECT_EQ(revenue.Text(), "$11,000");
  List("APP_Selbox_CareerSponsors")->SelectRow(2, false);
  // One revenue read-out serves offers and signed sponsors, and shows whichever was chosen last.
  // The break fee moves only with the signed sponsor: 20,000 x 1 / 2 = $10,000.
  EXPECT_EQ(revenue.Text(), "$20,000");
  EXPECT_EQ(breakFee.Text(), "$10,000");
  List("APP_Selbox_CareerCars")->SelectRow(2, false);
  EXPECT_EQ(carName.Text(), "Red");
  // The list shows the car in view chosen when it fills again.
  EXPECT_EQ(List("APP_Selbox_CareerCars")->GetSelectedIndex(), 1);
}

// The list is bound while there are no offers; OnFrame alone has to notice the new one, without a
// second Bind.
TEST_F(CareerListTest, AListFollowsTheCareerFrameByFrame) {
  auto list = List("APP_Selbox_CareerSponsorsPotential");
  EXPECT_EQ(list->RowCount(), 0);
  AddSponsor(true, "Quick", 9000, 8);
  list->OnFrame();
  EXPECT_EQ(Rows(*list), std::vector<std::string>({"Quick\t$9,000\t8"}));
}

}  // namespace

// --- Spin boxes -----------------------------------------------------------------------------

namespace {

class CareerSpinBoxTest : public CareerScreensFixture {
 protected:
  // Show takes the text from the career, so it is called here once and again by tests that change
  // the career behind an open box.
  std::unique_ptr<CareerSpinBox> Box(const char* name) {
    std::unique_ptr<CareerSpinBox> box(dynamic_cast<CareerSpinBox*>(CreateCareerSpinBox(name, FindAppType(name))));
    if (box != nullptr) box->Show();
    return box;
  }
  static std::string Shown(const CareerSpinBox& box) { return box.GetText(); }
};

TEST_F(CareerSpinBoxTest, BoxesStepTheItemInViewAndWrap) {
  auto offers = Box("APP_SpinBox_CareerPotentialSponsors");
  // Nothing to step through: nothing shown and nothing chosen.
  offers->ChangeValue(1);
  EXPECT_EQ(Shown(*offers), "");
  // Stepping through an empty list must leave the view's index at 0, so that the first offer to
  // arrive is the one shown.
  EXPECT_EQ(GetCareerView().offer, 0);

  AddSponsor(true, "Quick", 9000, 8);
  AddSponsor(true, "Rapid", 11000, 4);
  CareerReadout revenue(0, CareerReadout::kSponsorRevenue);
  offers->Show();
  EXPECT_EQ(Shown(*offers), "Quick");
  // An argument of 1 steps forward and 0 steps back. With two offers, the second step forward
  // wraps round to "Quick".
  offers->ChangeValue(1);
  EXPECT_EQ(Shown(*offers), "Rapid");
  EXPECT_EQ(revenue.Text(), "$11,000");
  offers->ChangeValue(1);
  EXPECT_EQ(Shown(*offers), "Quick");

  AddCar("Blue", 0, 0, 0, 0);
  AddCar("Red", 0, 0, 0, 0);
  career_->SelectCar(0);
  CareerReadout carName(0, CareerReadout::kCarName);
  auto cycle = Box("APP_SpinBox_CareerCycleCars");
  EXPECT_EQ(Shown(*cycle), "Blue");
  cycle->ChangeValue(0);
  EXPECT_EQ(Shown(*cycle), "Red");
  EXPECT_EQ(carName.Text(), "Red");
  // Cycling changes only the car in view; the career still drives "Blue". The box made next starts
  // from the driven car and moves both.
  EXPECT_STREQ(career_->GetCurrentCar()->Name.CStr(), "Blue");
  auto drive = Box("APP_SpinBox_CareerSetCurrentCar");
  EXPECT_EQ(Shown(*drive), "Blue");
  drive->ChangeValue(1);
  EXPECT_STREQ(career_->GetCurrentCar()->Name.CStr(), "Red");
  EXPECT_EQ(carName.Text(), "Red");
}

TEST_F(CareerSpinBoxTest, ResearchBoxesShowTheTypeAndTheQuotedCostOfEachLevel) {
  auto type = Box("APP_SpinBox_CareerNewResearchType");
  auto cost = Box("APP_SpinBox_CareerNewResearchCost");
  EXPECT_EQ(Shown(*type), "Short Track");
  EXPECT_EQ(Shown(*cost), "$20,000");
  cost->ChangeValue(1);
  EXPECT_EQ(Shown(*cost), "$40,000");
  EXPECT_EQ(ResearchLevelInView(), 2);
  // Stepping back from the first type wraps to the last, index 3, which is the one whose level is
  // raised below.
  type->ChangeValue(0);
  EXPECT_EQ(Shown(*type), "Road Track");
  // A new type starts again one level above its own.
  cost->Show();
  EXPECT_EQ(Shown(*cost), "$20,000");
  // The box quotes the level above the type's own, and at level 5 there is no further cost to
  // quote.
  career_->SetResearchLevel(3, 5);
  cost->Show();
  EXPECT_EQ(Shown(*cost), "N.A.");
}

TEST_F(CareerSpinBoxTest, TheSeasonLengthIsTheProfilesOption) {
  // A reference into the profile, so reading it after the step shows that the box wrote the option
  // itself. The old value is kept because the profile is shared with other tests.
  KeyValueInt& length = GetPlayerFile().game.careerSeasonLength;
  const int saved = length.Get();
  length.Set(0);
  // This name yields an option box and not a career spin box, so the Box helper would return null
  // for it. It takes its value through BindValue instead of Show.
  std::unique_ptr<OptionSpinBox> box(
      dynamic_cast<OptionSpinBox*>(CreateCareerSpinBox("APP_SpinBox_CareerSeasonLength", FindAppType("APP_SpinBox_CareerSeasonLength"))));
  ASSERT_NE(box, nullptr);
  box->BindValue();
  EXPECT_STREQ(box->GetText(), "Short");
  box->ChangeValue(1);
  EXPECT_EQ(length.Get(), 1);
  EXPECT_STREQ(box->GetText(), "Medium");
  length.Set(saved);
}

}  // namespace
