// The career season's calendar and race weekend: the calendar's races, fees and purses, the
// entry fees, the sessions, the race's awards, results and standings, and the season's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/util/tests/temp_folder.h"
#include "player/career.h"
#include "player/career_season.h"
#include "player/create_a_car.h"
#include "player/plrfile.h"
#include "player/season_race_control.h"
#include "player/tests/career_race_fakes.h"
#include "player/tests/career_test_data.h"
#include "race/race_control.h"
#include "race/vehicle_status.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/game_session.h"
#include "presentation/vehgfx.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The purse multipliers and the award bonuses are shares of the race's purse: with 100000 for the
// first race, P1 gives 20000 and the pole 2000. The end-of-season amounts are plain money.
const char kSeason[] = R"(SeasonRaces
{
  Race1 = Oval
  Race2 = Speedway
}
SeasonRacesEntryCost
{
  Race1 = 5000
  Race2 = 6000
}
SeasonRacesPurse
{
  Race1 = 100000
  Race2 = 200000
}
RacePurseMultiplier
{
  P1 = 0.2
  P2 = 0.1
  P3 = 0.05
}
PolePositionBonus = 0.02
MostLapsLedBonus = 0.03
BestLapBonus = 0.01
MostImprovementBonus = 0.015
EndOfSeasonBonus
{
  S1 = 50000
  S2 = 30000
  S3 = 10000
}
ReputationBonusPoints
{
  PolePosition = 2
}
SponsorValues
{
  Hood = 1000
}
SponsorEndContractPenaltyMultiplier = 1
)";

// Race control whose most laps led are the slots with the largest count above 0.
class MostLapsControl : public LapsLedControl {
 public:
  // The largest count is found anew at each call, so a test may change lapsLed at any time. Slots
  // that tie for it all answer true, and a race in which nobody led gives no slot the award.
  bool HasMostLapsLed(int slot) const override {
    int most = 0;
    for (int n : lapsLed) most = std::max(most, n);
    return slot >= 0 && slot < 10 && most > 0 && lapsLed[slot] == most;
  }
};

// A field of twenty computer cars to choose from.
class FieldControl : public MostLapsControl {
 public:
  // What the season last asked for, kept so that a test can check it; -1 means that no field was
  // requested yet.
  int asked = -1;
  std::string classes;
  int SelectField(int count, const char* /*excluded*/, const char* filter) override {
    asked = count;
    classes = filter;
    // The answer is how many cars can be had, capped at the 20 entries that GetFieldEntry knows.
    return std::min(count, 20);
  }
  // An entry outside 0..19 is refused before `out` is touched. For a valid one `out` must not be
  // null.
  bool GetFieldEntry(int n, SeasonFieldEntry* out) const override {
    if (n < 0 || n >= 20) return false;
    out->vehicleFile = "Vehicles\\Stock\\OPP" + std::to_string(n) + ".veh";
    return true;
  }
};

class CareerWeekendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This resets the season as well as filling it, so it has to come before any participant is
    // added.
    SeasonWithRecords(kSeason);
    GetGameDatabase().Clear();
    ASSERT_TRUE(GetGameDatabase().LoadText("SeasonScoringInfo\n{\n  Place1=40\n  Place2=35\n  Place3=34\n}\n", "g.gdb"));
    // The career's files go beside the player file: the skin path and "Career.ini" are both
    // expected in this folder, which keeps the tests away from real player data.
    GetPlayerFile().SetPath((tmp_ / "Player.PLR").c_str());
    // The season and the game are given addresses of fixture members, so TearDown has to take them
    // back before the fixture is destroyed.
    SetSeasonRaceControl(&control_);
    GetGame().SetSessionCalls(&calls_);
    GetDynMan().ResetSlots();  // slot ids 0..10
    for (int slot = 0; slot < 10; ++slot) {
      VehicleSlot* s = GetDynMan().GetSlotById(slot);
      // Slots are shared between tests. An empty status and the unused mode make sure that a race
      // holds only the cars a test puts into it.
      s->GetStatus() = VehicleStatus();
      s->GetVehicle().SetControlMode(kModeUnused, 0);
    }
  }
  void TearDown() override {
    for (int slot = 0; slot < 10; ++slot) {
      VehicleSlot* s = GetDynMan().GetSlotById(slot);
      s->GetStatus() = VehicleStatus();
      s->GetVehicle().SetControlMode(kModeUnused, 0);
      s->SetVehicleFile("");
    }
    GetDynMan().ResetSlots();
    // The vehicle count is worked out again after the slots are emptied, as it would otherwise
    // still tell of the last test's cars.
    GetDynMan().SetVehicleCount(GetDynMan().BuildVehicleList());
    SetSeasonRaceControl(nullptr);
    GetGame().SetSessionCalls(nullptr);
    GetGameDatabase().Clear();
    GetPlayerFile().SetPath("");
    TestSeason().Reset();
  }
  // A participant with its vehicle file and a year record; the player has a career.
  CareerParticipant* Add(const char* file, bool player) {
    // The season's records must be loaded first: the new career reads them, and the year record is
    // sized by the number of races. Loading records later would reset the season and drop the
    // participant.
    auto p = std::make_unique<CareerParticipant>();
    p->VehicleFile.Assign(file);
    p->IsPlayer = player ? 1 : 0;
    if (player) {
      p->career = CreateCareer(0);
      p->career->StartNewCareer();
    }
    auto year = std::make_unique<CareerYearStats>();
    year->Init(TestSeason().GetYear(), TestSeason().GetRaceCount());
    p->years.Append(std::move(year));
    // The season takes over ownership in the next line, so the address is saved before the move.
    // It is good until the season lets go of its participants, for instance in Reset.
    CareerParticipant* raw = p.get();
    TestSeason().AppendParticipant(std::move(p));
    return raw;
  }
  // The car in `slot` with its driver and result.
  void Car(int slot, const char* file, const char* driver, int start, int place, float bestLap, int lapsLed) {
    VehicleSlot* s = GetDynMan().GetSlotById(slot);
    // Slot 0 is the player's car and gets mode 0; the others get mode 1.
    s->GetVehicle().SetControlMode(slot == 0 ? 0 : 1, 0);
    s->SetVehicleFile(file);
    s->SetDriverName(driver);
    s->GetStatus().SetStartPlace(start);
    s->GetStatus().SetPlace(place);
    s->GetStatus().bestLap = bestLap;
    // Each car has the same lap count, so the places and lap times given by the test are what sets
    // them apart.
    s->GetStatus().laps = 10;
    control_.lapsLed[slot] = lapsLed;
  }
  // A player has to be added before this is called. The cast down holds because Add gets the
  // career from CreateCareer(0).
  Career* PlayerCareer() { return static_cast<Career*>(TestSeason().GetPlayerParticipant()->career.get()); }

  TempFolder tmp_;
  FieldControl control_;
  QuietSessionCalls calls_;
};

TEST_F(CareerWeekendTest, TheCalendarAndItsMoney) {
  CareerSeason& season = TestSeason();
  EXPECT_EQ(season.GetRaceCount(), 2);
  EXPECT_STREQ(season.GetRaceName(1), "Speedway");
  EXPECT_EQ(season.GetRaceName(2), nullptr);
  EXPECT_EQ(season.GetRaceEntryCost(1), 6000);
  EXPECT_EQ(season.GetRacePurse(0), 100000);
  EXPECT_EQ(season.GetRacePurse(5), 0);
  PtrListOf<DynString> names;
  EXPECT_TRUE(season.ListRaceNames(&names));
  ASSERT_EQ(names.Count(), 2);
  EXPECT_STREQ(names.At(0)->CStr(), "Oval");
  char path[256] = "keep";
  // Without a player participant there is no car whose skin could be named.
  EXPECT_FALSE(season.GetPlayerCarSkinPath(path, sizeof path));
  // No record has this name; the value equals the share for first place, 0.2 x 100000, in the
  // current race, which is race 0.
  EXPECT_EQ(season.GetAwardBonus("RaceWinnerBonus"), 20000);
  EXPECT_EQ(season.GetAwardBonus("MostImprovementBonus"), 1500);
  EXPECT_EQ(season.GetAwardBonus("Missing"), 0);

  Add("CAREER.VEH", true);
  ASSERT_TRUE(season.GetPlayerCarSkinPath(path, sizeof path));
  // The file is named after the current car, which a new career calls "Default".
  EXPECT_EQ(std::string(path), tmp_ / "Default.skn");
  PlayerCareer()->SetBank(5500);
  EXPECT_TRUE(season.ChargeEntryFees());
  // 5500 less the first race's 5000 leaves 500. The second call finds too little money and still
  // reports success.
  EXPECT_EQ(PlayerCareer()->GetBank(), 500);
  EXPECT_TRUE(season.ChargeEntryFees());  // not affordable: nothing charged
  EXPECT_EQ(PlayerCareer()->GetBank(), 500);

  auto awards = std::make_unique<RaceAwards>();
  awards->Track.Assign("Oval");
  season.AppendAwards(std::move(awards));
  // Tracks are matched without regard to case.
  EXPECT_NE(season.FindAwards("OVAL"), nullptr);
  EXPECT_EQ(season.FindAwards("Road"), nullptr);
}

TEST_F(CareerWeekendTest, SessionsAdvanceOnlyFromTheSeasonsOwn) {
  CareerSeason& season = TestSeason();
  Add("CAREER.VEH", true);
  season.SetSession(4);
  GetGame().SetSession(5);
  // The game stands at 5 and the season at 4, so the call is refused and the season keeps its
  // place. Once both agree, each call moves the two on together, which is why the loop needs no
  // SetSession.
  EXPECT_FALSE(season.AdvanceSession());
  EXPECT_EQ(season.GetSession(), 4);
  GetGame().SetSession(4);
  for (int session = 5; session <= 7; ++session) {
    EXPECT_TRUE(season.AdvanceSession());
    EXPECT_EQ(season.GetSession(), session);
    EXPECT_EQ(GetGame().GetSession(), session);
  }
}

TEST_F(CareerWeekendTest, TheRaceGivesAwardsPointsEarningsAndStandings) {
  CareerSeason& season = TestSeason();
  CareerParticipant* player = Add("CAREER.VEH", true);
  CareerParticipant* a = Add("A.VEH", false);
  CareerParticipant* b = Add("B.VEH", false);
  CareerParticipant* absent = Add("C.VEH", false);
  // Starting from 0 makes the final balance exactly what this race brought in.
  PlayerCareer()->SetBank(0);
  // Player: from 3rd to 1st (gain 2), fastest lap. A: pole, 2nd, led every lap. B: 2nd to
  // 3rd, no lap time. C is not in the race.
  Car(0, "career.veh", "Pat Player", 3, 1, 30.5f, 0);
  Car(1, "A.VEH", "Al A", 1, 2, 31.0f, 6);
  Car(2, "B.VEH", "Bo B", 2, 3, 0.0f, 0);
  // The count has to be rebuilt after the cars are placed and before the session advances, so that
  // the race sees them.
  GetDynMan().SetVehicleCount(GetDynMan().BuildVehicleList());
  GetGame().SetSession(race::kRace);
  season.SetSession(race::kRace);
  ASSERT_TRUE(season.AdvanceSession());

  ASSERT_EQ(season.GetAwardsCount(), 1);
  const RaceAwards& awards = *season.GetAwards(0);
  EXPECT_STREQ(awards.Track.CStr(), "Oval");
  EXPECT_STREQ(awards.Pole.CStr(), "Al A");
  EXPECT_EQ(awards.PoleBonus, 2000);
  // The winner's participant was added as "CAREER.VEH" and races as "career.veh"; the points below
  // still reach it, so vehicle files are matched without regard to case.
  EXPECT_STREQ(awards.RaceWinner.CStr(), "Pat Player");
  EXPECT_EQ(awards.RaceWinnerBonus, 20000);
  EXPECT_STREQ(awards.LedMostLaps.CStr(), "Al A");
  EXPECT_EQ(awards.LedMostLapsBonus, 3000);
  // A best lap of 0 means no time was set. It is passed over, or B would win with it.
  EXPECT_STREQ(awards.BestLap.CStr(), "Pat Player");
  EXPECT_EQ(awards.BestLapBonus, 1000);
  EXPECT_STREQ(awards.MostImprovement.CStr(), "Pat Player");
  EXPECT_EQ(awards.MostImprovementBonus, 1500);
  EXPECT_STREQ(awards.BestRookie.CStr(), "");

  // Points: place points, 5 for a lap led, 5 more for the most laps led.
  EXPECT_EQ(player->NewestYear()->Points, 40);
  EXPECT_EQ(a->NewestYear()->Points, 35 + 5 + 5);
  EXPECT_EQ(b->NewestYear()->Points, 34);
  EXPECT_EQ(absent->NewestYear()->Points, 0);
  EXPECT_EQ(player->NewestYear()->finishing[0], 1);
  // A participant who was not in the race is entered as 43rd in both lists and gets no points.
  EXPECT_EQ(absent->NewestYear()->finishing[0], 43);
  EXPECT_EQ(absent->NewestYear()->qualifying[0], 43);
  EXPECT_EQ(player->NewestYear()->Earnings, 20000);
  // Earnings are the place's share of the purse alone, 0.1 x 100000. A's 2000 for the pole and
  // 3000 for laps led are not in this figure.
  EXPECT_EQ(a->NewestYear()->Earnings, 10000);
  EXPECT_EQ(a->NewestYear()->LapsLed, 6);
  // Standings by points: A, player, B, the absent one.
  EXPECT_EQ(a->NewestYear()->Standing, 1);
  EXPECT_EQ(player->NewestYear()->Standing, 2);
  EXPECT_EQ(b->NewestYear()->Standing, 3);
  EXPECT_EQ(absent->NewestYear()->Standing, 4);
  // The player's bank: winner, fastest lap and most improvement bonuses and the earnings.
  EXPECT_EQ(PlayerCareer()->GetBank(), 20000 + 1000 + 1500 + 20000);
}

TEST_F(CareerWeekendTest, TiesKeepTheirOrder) {
  CareerSeason& season = TestSeason();
  Add("CAREER.VEH", true);
  CareerParticipant* a = Add("A.VEH", false);
  CareerParticipant* b = Add("B.VEH", false);
  // A and B both gain one place; A comes first in the race's cars: A wins most improvement.
  Car(0, "CAREER.VEH", "Pat Player", 1, 3, 0.0f, 0);
  Car(1, "A.VEH", "Al A", 2, 1, 0.0f, 0);
  Car(2, "B.VEH", "Bo B", 3, 2, 0.0f, 0);
  GetDynMan().SetVehicleCount(GetDynMan().BuildVehicleList());
  GetGame().SetSession(race::kRace);
  ASSERT_TRUE(season.AdvanceSession());
  // A goes from 2nd to 1st and B from 3rd to 2nd. With equal gains the earlier car keeps the
  // award, so a later one needs a strictly larger gain.
  EXPECT_STREQ(season.GetAwards(0)->MostImprovement.CStr(), "Al A");
  // Equal points keep the field's order: 50 + 34, 44 + 40 and 49 + 35 are all 84.
  season.GetPlayerParticipant()->NewestYear()->Points = 50;
  // The first race's points are overwritten with values picked to tie after the same places are
  // scored again. Nobody led a lap, so place points are all that is added.
  a->NewestYear()->Points = 44;
  b->NewestYear()->Points = 49;
  // Advancing has moved the game past the race, so it is put back to score the same result a
  // second time.
  GetGame().SetSession(race::kRace);
  ASSERT_TRUE(season.AdvanceSession());
  EXPECT_EQ(season.GetPlayerParticipant()->NewestYear()->Points, 84);
  EXPECT_EQ(season.GetPlayerParticipant()->NewestYear()->Standing, 1);
  EXPECT_EQ(a->NewestYear()->Standing, 2);
  EXPECT_EQ(b->NewestYear()->Standing, 3);
}

TEST_F(CareerWeekendTest, TheLastRaceEndsTheSeason) {
  CareerSeason& season = TestSeason();
  CareerParticipant* player = Add("CAREER.VEH", true);
  CareerParticipant* second = Add("A.VEH", false);
  // A season can only end from its last race.
  EXPECT_FALSE(season.EndSeason());  // race 0 of 2
  GetGame().SetSession(4);
  season.SetSession(4);
  EXPECT_TRUE(season.AdvanceRace());
  EXPECT_EQ(season.GetRaceIndex(), 1);
  // Moving to the next race leaves the season without a session. The next AdvanceRace works after
  // setting only the game's session.
  EXPECT_EQ(season.GetSession(), -1);
  GetGame().SetSession(4);
  EXPECT_TRUE(season.AdvanceRace());
  EXPECT_EQ(season.GetRaceIndex(), 1);  // the last race is kept

  struct Case {
    int standing;
    int32_t paid;
  };
  for (const Case& c : {Case{1, 50000}, Case{2, 30000}, Case{3, 0}, Case{0, 0}}) {
    SCOPED_TRACE(c.standing);
    // EndSeason goes back to race 0, so each round has to return to the last race before it can
    // end a season again.
    season.SetRaceIndex(1);
    PlayerCareer()->SetBank(0);
    // The standing goes into the newest record, which is a different one each round because every
    // ended season appends another.
    player->NewestYear()->Standing = static_cast<uint8_t>(c.standing);
    const int year = season.GetYear();
    const int records = player->years.Count();
    ASSERT_TRUE(season.EndSeason());
    EXPECT_EQ(PlayerCareer()->GetBank(), c.paid);
    EXPECT_EQ(season.GetYear(), year + 1);
    EXPECT_EQ(season.GetRaceIndex(), 0);
    EXPECT_EQ(season.GetAwardsCount(), 0);
    ASSERT_EQ(player->years.Count(), records + 1);
    EXPECT_EQ(player->NewestYear()->Year, year + 1);
    EXPECT_EQ(player->NewestYear()->NumRaces, 2);
    // Computer drivers get a record for the new year too, not just the player.
    EXPECT_EQ(second->NewestYear()->Year, year + 1);
  }
  // Booted sponsors may come back next season.
  CareerSponsor* s = PlayerCareer()->AppendSponsor(std::make_unique<CareerSponsor>());
  s->Name.Assign("Gone");
  s->placements[0] = 1;
  // The sponsor's name goes on the booted list when the contract ends, and the cost may be null
  // when the caller does not need it.
  ASSERT_TRUE(PlayerCareer()->EndSponsorContract(s, 1, nullptr));
  EXPECT_EQ(PlayerCareer()->GetBootedSponsorCount(), 1);
  season.SetRaceIndex(1);
  ASSERT_TRUE(season.EndSeason());
  EXPECT_EQ(PlayerCareer()->GetBootedSponsorCount(), 0);
}

TEST_F(CareerWeekendTest, ANewSeasonFromTheGameData) {
  GetConfig().SetSeasonDir(VORTREK_DEMO_PATH("/Season04/"));
  GetPlayerFile().driver.vehicleFile.Set("Vehicles\\Stock\\PLAYER.veh");
  CareerSeason& season = TestSeason();
  struct Case {
    int type, races;
  };
  // The same season is started anew three times. The participant count staying at 10 shows that
  // the earlier field is dropped and not added to.
  for (const Case& c : {Case{0, 3}, Case{1, 6}, Case{5, 10}}) {
    SCOPED_TRACE(c.type);
    ASSERT_TRUE(season.NewSeason(c.type));
    EXPECT_TRUE(season.IsActive());
    EXPECT_EQ(season.GetSeasonType(), c.type);
    EXPECT_EQ(season.GetRaceCount(), c.races);
    // Nine opponents and the player make the field of ten.
    EXPECT_EQ(control_.asked, 9);
    EXPECT_EQ(control_.classes, "AND: Korvan ClosedWheel 2003");
    ASSERT_EQ(season.GetParticipantCount(), 10);
    const CareerParticipant* player = season.GetParticipant(0);
    EXPECT_EQ(player, season.GetPlayerParticipant());
    EXPECT_STREQ(player->VehicleFile.CStr(), "Vehicles\\Stock\\PLAYER.veh");
    // The player is first in the list but last in place, behind the opponents, whose places 1 to 9
    // equal their index.
    EXPECT_EQ(player->Place, 10);
    ASSERT_NE(player->career, nullptr);
    EXPECT_EQ(player->career->GetBank(), 250000);
    ASSERT_NE(player->career->GetCurrentCar(), nullptr);
    EXPECT_STREQ(player->career->GetCurrentCar()->Name.CStr(), "Default");
    for (int i = 0; i < season.GetParticipantCount(); ++i) {
      const CareerParticipant* p = season.GetParticipant(i);
      if (i > 0) {
        EXPECT_EQ(p->Place, i);
        EXPECT_EQ(p->career, nullptr);
      }
      ASSERT_NE(p->NewestYear(), nullptr);
      EXPECT_EQ(p->NewestYear()->Year, season.GetYear());
      EXPECT_EQ(p->NewestYear()->NumRaces, c.races);
    }
    EXPECT_TRUE(std::ifstream(tmp_ / "Career.ini").good());
    EXPECT_STREQ(GetCareerVehicleFile(), "Vehicles\\Stock\\PLAYER.veh");
  }
  // No "NumberOfOpponents": still nine opponents at most.
  GetConfig().SetSeasonDir((tmp_.Path() + "/").c_str());
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before NewSeason reads it.
  std::ofstream(tmp_ / "Career.gdb") << "StartingBank = 7\n";
  ASSERT_TRUE(season.NewSeason(0));
  EXPECT_EQ(control_.asked, 9);
  EXPECT_EQ(season.GetParticipantCount(), 10);
  season.Reset();
  EXPECT_STREQ(GetCareerVehicleFile(), "");
  // TearDown does not restore the driver's vehicle file, so it is cleared here for the tests that
  // follow.
  GetPlayerFile().driver.vehicleFile.Reset();
}

TEST_F(CareerWeekendTest, PrepareRacePutsTheFieldIntoTheSlots) {
  const std::string folder = tmp_.Path() + "/Vehicles";
  for (int i = 0; i < 3; ++i) {
    const std::string dir = folder + "/CAR" + std::to_string(i);
    ASSERT_TRUE(std::filesystem::create_directories(dir));
    std::ofstream(dir + "/CAR" + std::to_string(i) + ".veh")
        << "Number=" << i << "\nDriver=\"D, " << i << "\"\nClasses=\"DEMO\"\n";
  }
  ASSERT_EQ(GetVehicleList().LoadFrom(folder.c_str()), 3);
  // One track is loaded, which serves the first race. The second race has no scene, and the
  // refusal at the end depends on that.
  ASSERT_EQ(GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 1);
  CareerSeason& season = TestSeason();
  CreateACar::Skin skin;
  skin.model = "Korvan";
  skin.words.emplace_back("43");
  // The skin has to be set before Add, because the new career takes its number, 43, from the
  // lettering.
  GetCreateACar().SetSkin(skin);
  auto sponsor = std::make_unique<CareerSponsor>();
  sponsor->Name.Assign("Hoodie");
  sponsor->placements[0] = 1;
  // The records are loaded again with the sponsor locations. This resets the season, so it must
  // come before the participants and the sponsor are added.
  SeasonWithRecords(std::string(kSeason) + "SponsorLocations\n{\n  Hood\n}\n");
  CareerParticipant* player = Add("Vehicles\\CAR1\\CAR1.veh", true);
  player->Place = 3;
  PlayerCareer()->AppendSponsor(std::move(sponsor));
  // This one is named by its bare file name and the others with folders; both forms find their
  // vehicle.
  Add("CAR0.veh", false)->Place = 1;
  Add("Vehicles\\CAR2\\CAR2.veh", false)->Place = 2;

  ASSERT_TRUE(season.PrepareRace());
  // No session was set for the weekend, so preparing the race opens it at session 4 for season and
  // game alike.
  EXPECT_EQ(season.GetSession(), 4);
  EXPECT_EQ(GetGame().GetSession(), 4);
  DynMan& dyn = GetDynMan();
  EXPECT_EQ(dyn.GetVehicleCount(), 3);
  const int modes[] = {kModeFullModel, kModeSimplified, kModeSimplified, kModeUnused};
  const int places[] = {3, 1, 2};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    VehicleSlot* slot = dyn.GetSlotById(i);
    EXPECT_EQ(slot->GetVehicle().GetControlMode(), modes[i]);
    // Slot 3 has no participant: it is only checked for being unused, and going on would read past
    // the end of the list and of `places`.
    if (i == 3) break;
    EXPECT_TRUE(SameVehicleFile(slot->GetVehicleFile(), season.GetParticipant(i)->VehicleFile.CStr()));
    // Slots follow the order of the participants and places are kept separately, so the player
    // sits in slot 0 with place 3.
    EXPECT_EQ(slot->GetStatus().GetPlace(), places[i]);
    // The player's slot carries the number lettered on the car; the others their own.
    EXPECT_EQ(slot->GetCarNumber(), i == 0 ? 43 : i == 1 ? 0 : 2);
  }
  // The picture's name joins the sponsor's name and the location it paid for: placement 0 is the
  // first entry of "SponsorLocations", "Hood".
  EXPECT_STREQ(GetCreateACar().GetSponsor(0), "HoodieHood.tga");
  const PartSet& paint = dyn.GetSlotById(0)->GetVehicle().GetGraphics().GetPartSet();
  EXPECT_EQ(paint.model, "Korvan");
  EXPECT_EQ(paint.sponsors, std::vector<std::string>{"HoodieHood.tga"});
  // The slot's graphics outlive the test, so the paint is taken off again.
  dyn.GetSlotById(0)->GetVehicle().GetGraphics().SetPartSet(nullptr);

  // Later in the weekend the session stays; a race missing from the scene list is refused.
  GetGame().SetSession(5);
  season.SetSession(5);
  ASSERT_TRUE(season.PrepareRace());
  EXPECT_EQ(season.GetSession(), 5);
  season.SetRaceIndex(1);
  EXPECT_FALSE(season.PrepareRace());

  GetCreateACar().ClearSkin();
  // The lists are shared and TearDown leaves them alone. Loading from folders that do not exist
  // empties them.
  GetVehicleList().LoadFrom((tmp_.Path() + "/none").c_str());
  GetSceneList().LoadFrom("/nonexistent/");
}

}  // namespace
