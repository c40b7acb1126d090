// "Career.ini": its exact text, the round trip, the reader's edge cases, Load, the deletion
// and the career's part of the profile's load and save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "engine/util/tests/temp_folder.h"
#include "player/career.h"
#include "player/career_season.h"
#include "player/plrfile.h"
#include "player/tests/career_test_data.h"
#include "player/tests/profile_test_files.h"
#include "shell/game.h"

namespace {

// A season of two awards and three entrants; the player has two sponsors, two booted
// names, research under way, two cars, messages and two years of statistics.
const char kSaveText[] = R"(SeasonType=1
RaceIndex=2
Session=-1

Awards
{
  Track="Oval"
  Pole="Dale Rivers"
  RaceWinner="Sam Porter"
  LedMostLaps="Sam Porter"
  BestLap="Dale Rivers"
  BestRookie=""
  MostImprovement="Kim Lowe"
  PoleBonus=6000
  RaceWinnerBonus=54000
  LedMostLapsBonus=6000
  BestLapBonus=3000
  BestRookieBonus=0
  MostImprovementBonus=4500
}
Awards
{
  Track="Oval"
  Pole="Kim Lowe"
  RaceWinner="Kim Lowe"
  LedMostLaps="Dale Rivers"
  BestLap="Kim Lowe"
  BestRookie=""
  MostImprovement="Sam Porter"
  PoleBonus=6250
  RaceWinnerBonus=56250
  LedMostLapsBonus=6250
  BestLapBonus=3125
  BestRookieBonus=0
  MostImprovementBonus=4688
}

Participant
{
  VehicleFile=VEHICLES\CAREER.VEH
  IsPlayer=1
  Place=3
  Stats
  {
    Year=2005
    NumRaces=6
    Points=170
    Standing=3
    Earnings=90000
    LapsLed=12
    QualifyingPos=4
    QualifyingPos=2
    FinishPos=1
    FinishPos=7
  }
  Stats
  {
    Year=2004
    NumRaces=3
    Points=400
    Standing=2
    Earnings=210000
    LapsLed=40
    QualifyingPos=1
    QualifyingPos=5
    QualifyingPos=3
    FinishPos=2
    FinishPos=9
    FinishPos=1
  }
  CareerData
  {
    Bank=123456
    Reputation=35
    CarNumber=24
    Message="Your team earned $52,000 from the race purse "
    Message="Your reputation in the garage has improved "

    Sponsor
    {
      Name="Byte.Net Broadband"
      Income=12000
      Reputation=20
      ContractLength=10
      TimeLeftInContract=4
      Level0=1
      Level2=1
    }
    Sponsor
    {
      Name="Harbor Falls Hardware"
      Income=6000
      Reputation=5
      ContractLength=6
      TimeLeftInContract=1
      Level1=1
    }
      BootedSponsor="Redwing Batteries"
      BootedSponsor="Tidewater Freight"
    
    ResearchData
    {
      ResearchLevel0=2
      ResearchLevel1=0
      ResearchLevel2=1
      ResearchLevel3=0
      CurrentType=1
      CurrentLevel=1
      CurrentNumRacesTillBreakthrough=2
      CurrentNumRacesTotal=3
      CurrentCost=60000
    }
    
    CarData
    {
      CurrentCar="Backup"
      Car
      {
        Name="Default"
        Level0=0
        Level1=0
        Level2=0
        Level3=0
        Condition=80
      }
      Car
      {
        Name="Backup"
        Level0=2
        Level1=0
        Level2=1
        Level3=0
        Condition=100
      }
    }
  }
}

Participant
{
  VehicleFile=VEHICLES\APEX.VEH
  Place=1
  Stats
  {
    Year=2005
    NumRaces=6
    Points=190
    Standing=1
    Earnings=120000
    LapsLed=80
    QualifyingPos=1
    QualifyingPos=1
    FinishPos=2
    FinishPos=1
  }
}

Participant
{
  VehicleFile=VEHICLES\BOLT.VEH
  Place=2
}

)";

// Fixture for tests that run against the one shared season. Career.ini is looked for in the folder
// of the player file's path, so pointing that path into tmp_ sends loads and saves there. The
// season outlives each test; whatever a case leaves in it stays until the next Load or Reset.
class CareerSaveTest : public ::testing::Test {
 protected:
  // The path must be set before the first Load or Save, because the season finds Career.ini
  // through it. Player.PLR itself need not exist for that.
  void SetUp() override {
    GetGame().SetPhase(kPhaseEnter);
    SeasonWithDemoData();
    GetPlayerFile().SetPath((tmp_ / "Player.PLR").c_str());
  }
  // The season and the player file outlive the fixture while tmp_ does not, so the season is
  // emptied and the path cleared before the next test runs.
  void TearDown() override {
    TestSeason().Reset();
    GetPlayerFile().SetPath("");
  }
  std::string SavePath() const { return tmp_ / "Career.ini"; }
  // Writes `text` as the profile's Career.ini and loads it.
  bool LoadText(const std::string& text) {
    // The file is overwritten and Load replaces the season's content, so a test can call this
    // repeatedly without participants or awards adding up.
    WriteBytes(SavePath(), text);
    return TestSeason().Load();
  }
  // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed save
  // it therefore still reads whatever file is there.
  std::string SaveAndRead() {
    EXPECT_TRUE(TestSeason().Save());
    return ReadBytes(SavePath());
  }
  // Null when no participant is marked as player, or when that participant has no Career. The
  // participant owns the object, so fetch it again after a Load or Reset instead of keeping the
  // pointer.
  Career* PlayerCareer() {
    CareerParticipant* p = TestSeason().GetPlayerParticipant();
    return p != nullptr ? dynamic_cast<Career*>(p->career.get()) : nullptr;
  }

  // gtest builds a new fixture for each test, so one test's Career.ini is not seen by the next.
  TempFolder tmp_;
};

// The fields are checked before the bytes because the byte comparison alone would miss a value
// that is read into the wrong field and written back from there.
TEST_F(CareerSaveTest, ReadsEveryFieldAndWritesTheSameBytes) {
  ASSERT_TRUE(LoadText(kSaveText));
  CareerSeason& season = TestSeason();
  EXPECT_TRUE(season.IsActive());
  EXPECT_EQ(season.GetSeasonType(), 1);
  EXPECT_EQ(season.GetRaceIndex(), 2);
  EXPECT_EQ(season.GetSession(), -1);
  ASSERT_EQ(season.GetAwardsCount(), 2);
  EXPECT_STREQ(season.GetAwards(0)->MostImprovement.CStr(), "Kim Lowe");
  EXPECT_EQ(season.GetAwards(1)->MostImprovementBonus, 4688);
  EXPECT_STREQ(season.GetAwards(1)->BestRookie.CStr(), "");
  ASSERT_EQ(season.GetParticipantCount(), 3);
  const CareerParticipant* player = season.GetPlayerParticipant();
  ASSERT_EQ(player, season.GetParticipant(0));
  EXPECT_STREQ(player->VehicleFile.CStr(), "VEHICLES\\CAREER.VEH");
  EXPECT_EQ(player->Place, 3);
  ASSERT_EQ(player->years.Count(), 2);
  EXPECT_EQ(player->years.At(0)->Year, 2005);  // newest first, as in the file
  EXPECT_EQ(player->years.At(0)->finishing, (std::vector<int8_t>{1, 7, -1, -1, -1, -1}));
  EXPECT_EQ(player->years.At(1)->qualifying, (std::vector<int8_t>{1, 5, 3}));
  EXPECT_EQ(player->years.At(1)->Earnings, 210000);
  // The career object comes from a CareerData block and the years from Stats blocks. APEX has no
  // CareerData, BOLT has neither.
  EXPECT_EQ(season.GetParticipant(1)->career, nullptr);
  EXPECT_EQ(season.GetParticipant(2)->years.Count(), 0);

  Career* career = PlayerCareer();
  ASSERT_NE(career, nullptr);
  EXPECT_EQ(career->GetBank(), 123456);
  EXPECT_EQ(career->GetReputation(), 35);
  EXPECT_EQ(career->GetCarNumber(), 24);
  ASSERT_GE(career->GetMessageCount(), 2);
  // The trailing space must survive. Quoted text is not trimmed, and its comma and dollar sign are
  // kept.
  EXPECT_STREQ(career->GetMessage(0), "Your team earned $52,000 from the race purse ");
  ASSERT_EQ(career->GetSponsorCount(), 2);
  const CareerSponsor* byte = career->FindSponsor("Byte.Net Broadband");
  ASSERT_NE(byte, nullptr);
  EXPECT_EQ(byte->Income, 12000);
  EXPECT_EQ(byte->TimeLeftInContract, 4);
  // The save lists just the placements a sponsor holds. Level0 and Level2 are present here, so the
  // entries without a line must read as 0.
  const uint8_t placements[6] = {1, 0, 1, 0, 0, 0};
  for (int n = 0; n < 6; ++n) EXPECT_EQ(byte->placements[n], placements[n]) << n;
  int type = 0, level = 0;
  ASSERT_TRUE(career->GetCurrentResearch(&type, &level));
  EXPECT_EQ(type, 1);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(career->GetResearchRacesLeft(), 2);
  EXPECT_EQ(career->GetResearchCost(), 60000);
  EXPECT_EQ(career->GetResearchLevel(0), 2);
  ASSERT_EQ(career->GetCarCount(), 2);
  // CurrentCar is stored by name and stands before the Car blocks, so it can be turned into an
  // index only once the cars are known. "Backup" is the second car, index 1.
  EXPECT_EQ(career->GetCurrentCarIndex(), 1);
  EXPECT_STREQ(career->GetCurrentCar()->Name.CStr(), "Backup");
  EXPECT_EQ(career->GetCar(0)->Condition, 80);
  EXPECT_EQ(career->GetCar(1)->Level[2], 1);

  // The comparison is exact, down to the deeper indent of the BootedSponsor lines and the spaces
  // on the otherwise blank lines in CareerData. A change to the writer's layout needs the same
  // change in kSaveText.
  EXPECT_EQ(SaveAndRead(), kSaveText);
}

// Position lines carry no race number, so a gap between races cannot be saved. The test pins down
// what is lost, the race a position belongs to, and what has to stay the same, the starts and the
// average finish.
TEST_F(CareerSaveTest, PositionsCloseUpAfterARaceWithoutOne) {
  ASSERT_TRUE(LoadText(kSaveText));
  // The opponent's year: a finish in races 1 and 3, none in race 2.
  CareerYearStats* year = TestSeason().GetParticipant(1)->years.At(0);
  // Init discards the positions loaded from the text and gives six empty races.
  year->Init(2005, 6);
  // The first argument is the race counted from 0, the second the qualifying position, the third
  // the finish. After both calls finishing is 2, -1, 4, -1, -1, -1.
  year->AddRaceAt(0, 3, 2, 0, 0, 0);
  year->AddRaceAt(2, 6, 4, 0, 0, 0);
  year->qualifying[1] = 5;  // qualified for race 2 but did not finish it
  // Both figures are taken now because the Load below replaces the participants, and `year` must
  // not be used after it.
  const int starts = year->CountStarts();
  const double average = year->AverageFinish();
  const std::string first = SaveAndRead();
  ASSERT_TRUE(TestSeason().Load());
  // Positions close up once. Saving the loaded season again has to give the same bytes, or the
  // file would keep changing with each round trip.
  EXPECT_EQ(SaveAndRead(), first);
  const CareerYearStats* loaded = TestSeason().GetParticipant(1)->years.At(0);
  EXPECT_EQ(loaded->finishing, (std::vector<int8_t>{2, 4, -1, -1, -1, -1}));
  EXPECT_EQ(loaded->qualifying, (std::vector<int8_t>{3, 5, 6, -1, -1, -1}));
  EXPECT_EQ(loaded->CountStarts(), starts);
  EXPECT_DOUBLE_EQ(loaded->AverageFinish(), average);
}

// A participant block around `body`.
std::string Participant(const std::string& body) { return "Participant\n{\n" + body + "}\n"; }

// Each block loads its own text into the same season object, so the `season` reference stays good
// throughout while participants and careers are replaced. The trace text names the case in a
// failure message.
TEST_F(CareerSaveTest, ReaderEdgeCases) {
  CareerSeason& season = TestSeason();
  {
    SCOPED_TRACE("a lower-case vehicle file comes back upper-cased");
    ASSERT_TRUE(LoadText("Session=-1\n" + Participant("  VehicleFile=vehicles\\car.veh\n  Place=1\n")));
    EXPECT_EQ(season.GetSession(), -1);
    EXPECT_STREQ(season.GetParticipant(0)->VehicleFile.CStr(), "VEHICLES\\CAR.VEH");
    EXPECT_NE(SaveAndRead().find("  VehicleFile=VEHICLES\\CAR.VEH\n"), std::string::npos);
  }
  // The samples cover lower-case letters, a closing brace, a double slash, and spaces with
  // parentheses. The writer has to choose quotes for these, whereas the plain upper-case path
  // above is written without them.
  for (const char* path : {"Cars/Mixed Case.veh", "CARS/ODD}", "CARS//X.VEH", "CARS/A (B C).VEH"}) {
    SCOPED_TRACE(std::string("a quoted vehicle file that an unquoted line would change: ") + path);
    ASSERT_TRUE(LoadText(Participant(std::string("  VehicleFile=\"") + path + "\"\n  Place=1\n")));
    const std::string saved = SaveAndRead();
    EXPECT_NE(saved.find(std::string("  VehicleFile=\"") + path + "\"\n  Place=1\n"), std::string::npos) << saved;
    // Loading the saved text shows that the quotes protect the path on the way back too, not just
    // in the file.
    ASSERT_TRUE(LoadText(saved));
    EXPECT_STREQ(season.GetParticipant(0)->VehicleFile.CStr(), path);
  }
  {
    SCOPED_TRACE("two participants at place 1 are saved as 1 and 2");
    // The participant that comes first keeps the disputed place and the later one moves down, so A
    // stays 1 and B becomes 2.
    ASSERT_TRUE(LoadText(Participant("  VehicleFile=A\n  Place=1\n") + Participant("  VehicleFile=B\n  Place=1\n")));
    const std::string saved = SaveAndRead();
    EXPECT_NE(saved.find("VehicleFile=A\n  Place=1\n"), std::string::npos);
    EXPECT_NE(saved.find("VehicleFile=B\n  Place=2\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("places held once are kept");
    // Places that do not clash are left alone even when they run against the file order, so the
    // writer does not simply number the field.
    ASSERT_TRUE(LoadText(Participant("  VehicleFile=A\n  Place=2\n") + Participant("  VehicleFile=B\n  Place=1\n")));
    EXPECT_NE(SaveAndRead().find("VehicleFile=A\n  Place=2\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("no current car: no line, none read");
    ASSERT_TRUE(LoadText(Participant("  IsPlayer=1\n  CareerData\n  {\n    CarData\n    {\n      Car\n      {\n"
                                     "        Name=\"Spare\"\n      }\n    }\n  }\n")));
    ASSERT_NE(PlayerCareer(), nullptr);
    EXPECT_EQ(PlayerCareer()->GetCurrentCar(), nullptr);
    ASSERT_EQ(PlayerCareer()->GetCarCount(), 1);
    // This car has no Condition line, which means full condition, 100.
    EXPECT_EQ(PlayerCareer()->GetCar(0)->Condition, 100);
    const std::string saved = SaveAndRead();
    EXPECT_EQ(saved.find("CurrentCar"), std::string::npos);
    // Reads the file just written, to show that a missing CurrentCar line again gives no current
    // car rather than the first one.
    ASSERT_TRUE(season.Load());
    EXPECT_EQ(PlayerCareer()->GetCurrentCar(), nullptr);
  }
  {
    SCOPED_TRACE("a car without a name is Car01; CurrentCar matches without regard to case");
    // IsPlayer=7 shows that a value other than 1 marks the player as well. The unnamed car must
    // have received its name before CurrentCar is matched, or "car01" would find nothing.
    ASSERT_TRUE(LoadText(Participant("  IsPlayer=7\n  CareerData\n  {\n    CarData\n    {\n"
                                     "      CurrentCar=\"car01\"\n      Car\n      {\n      }\n    }\n  }\n")));
    ASSERT_NE(PlayerCareer(), nullptr);
    ASSERT_NE(PlayerCareer()->GetCurrentCar(), nullptr);
    EXPECT_STREQ(PlayerCareer()->GetCurrentCar()->Name.CStr(), "Car01");
  }
  {
    SCOPED_TRACE("a sponsor's Level key sets its placement whatever the value");
    ASSERT_TRUE(LoadText(Participant("  IsPlayer=1\n  CareerData\n  {\n    Sponsor\n    {\n      Name=\"S\"\n"
                                     "      Level3=0\n      Level9=1\n    }\n  }\n")));
    // Level3=0 sets placement 3 because the presence of the key counts. Level9 lies beyond the six
    // placements and is ignored.
    const CareerSponsor* s = PlayerCareer()->GetSponsor(0);
    ASSERT_NE(s, nullptr);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(s->placements[n], n == 3 ? 1 : 0) << n;
  }
  {
    SCOPED_TRACE("positions while NumRaces is 0 are ignored, beyond NumRaces dropped");
    // FinishPos=4 arrives while there are no races and is dropped. After NumRaces=2, the values 5
    // and 6 fill both races and 7 finds no room. The single qualifying position leaves -1 behind
    // it.
    ASSERT_TRUE(LoadText(Participant("  Stats\n  {\n    FinishPos=4\n    NumRaces=2\n    FinishPos=5\n"
                                     "    FinishPos=6\n    FinishPos=7\n    QualifyingPos=9\n  }\n")));
    const CareerYearStats* y = season.GetParticipant(0)->years.At(0);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->finishing, (std::vector<int8_t>{5, 6}));
    EXPECT_EQ(y->qualifying, (std::vector<int8_t>{9, -1}));
  }
  {
    SCOPED_TRACE("a NumRaces line after the positions leaves no more entries than races");
    // NumRaces=3 gives 5, 6, -1, and the later NumRaces=1 cuts that down to 5.
    ASSERT_TRUE(LoadText(Participant("  Stats\n  {\n    NumRaces=3\n    FinishPos=5\n    FinishPos=6\n"
                                     "    NumRaces=1\n  }\n")));
    EXPECT_EQ(season.GetParticipant(0)->years.At(0)->finishing, (std::vector<int8_t>{5}));
  }
  {
    SCOPED_TRACE("a NumRaces line raising the count between positions grows the arrays");
    // The first 5 survives the growth to three races, 6 and 7 fill the new entries, and 8 is
    // dropped.
    ASSERT_TRUE(LoadText(Participant("  Stats\n  {\n    NumRaces=1\n    FinishPos=5\n    NumRaces=3\n"
                                     "    FinishPos=6\n    FinishPos=7\n    FinishPos=8\n  }\n")));
    EXPECT_EQ(season.GetParticipant(0)->years.At(0)->finishing, (std::vector<int8_t>{5, 6, 7}));
  }
  {
    SCOPED_TRACE("a block cut off by the end of the file keeps what it read");
    // Neither the Stats nor the Participant block is closed. Load still succeeds, and both blocks
    // are kept with the values read so far.
    ASSERT_TRUE(LoadText("RaceIndex=1\nParticipant\n{\n  VehicleFile=A\n  Place=4\n  Stats\n  {\n    Year=2006\n"));
    ASSERT_EQ(season.GetParticipantCount(), 1);
    EXPECT_EQ(season.GetParticipant(0)->Place, 4);
    EXPECT_EQ(season.GetParticipant(0)->years.At(0)->Year, 2006);
  }
  {
    SCOPED_TRACE("values outside their fields' ranges are limited, not wrapped");
    // Each number overshoots its field. Wrapped into a byte, CarNumber=256 would become 0, and
    // Year=70000 in 16 bits would become 4464; the expected values are the nearest limits, 255 and
    // 65535.
    ASSERT_TRUE(LoadText("RaceIndex=300\nSession=-5\n" +
                         Participant("  Place=-3\n  IsPlayer=1\n  CareerData\n  {\n    Reputation=300\n"
                                     "    CarNumber=256\n    Sponsor\n    {\n      ContractLength=300\n    }\n"
                                     "    ResearchData\n    {\n      CurrentType=9\n      ResearchLevel1=-4\n    }\n"
                                     "    CarData\n    {\n      Car\n      {\n        Condition=250\n      }\n"
                                     "    }\n  }\n  Stats\n  {\n    Year=70000\n    NumRaces=999\n  }\n")));
    EXPECT_EQ(season.GetRaceIndex(), 255);
    EXPECT_EQ(season.GetSession(), -1);
    EXPECT_EQ(season.GetParticipant(0)->Place, 0);
    Career* c = PlayerCareer();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetReputation(), 100);
    EXPECT_EQ(c->GetCarNumber(), 255);
    EXPECT_EQ(c->GetSponsor(0)->ContractLength, 255);
    // A research type out of range is not moved to the nearest one but means that no research is
    // under way. Null may be passed here because just the answer is wanted.
    EXPECT_FALSE(c->GetCurrentResearch(nullptr, nullptr));
    EXPECT_EQ(c->GetResearchLevel(1), 0);
    EXPECT_EQ(c->GetCar(0)->Condition, 100);
    EXPECT_EQ(season.GetParticipant(0)->years.At(0)->Year, 65535);
    EXPECT_EQ(season.GetParticipant(0)->years.At(0)->NumRaces, 255);
  }
  {
    SCOPED_TRACE("a second CareerData replaces the first; the first player marked is the player");
    // Bank=2 shows that the later block wins within a participant, while between two participants
    // marked as player the earlier one wins.
    ASSERT_TRUE(LoadText(Participant("  IsPlayer=1\n  CareerData\n  {\n    Bank=1\n  }\n  CareerData\n  {\n"
                                     "    Bank=2\n  }\n") +
                         Participant("  IsPlayer=1\n  VehicleFile=B\n")));
    EXPECT_EQ(season.GetPlayerParticipant(), season.GetParticipant(0));
    EXPECT_EQ(PlayerCareer()->GetBank(), 2);
  }
}

// The steps build on each other: a failed Load empties the season, a small file brings it back,
// the deletion resets it again, and a second deletion finds nothing.
TEST_F(CareerSaveTest, LoadAndDelete) {
  CareerSeason& season = TestSeason();
  // SetUp had already loaded the demo data, so the missing StartingBank below shows that a failed
  // Load clears the database too.
  EXPECT_FALSE(season.Load());  // no file
  EXPECT_FALSE(season.IsActive());
  EXPECT_EQ(season.GetDatabase().Find("StartingBank"), nullptr);  // reset again
  EXPECT_FALSE(season.Save());  // an inactive season writes nothing
  EXPECT_NE(::access(SavePath().c_str(), F_OK), 0);

  // One line is enough for an active season. The database was empty before this, so the records
  // found below were read by Load itself: the general game data and the file of season type 0.
  ASSERT_TRUE(LoadText("SeasonType=0\n"));
  EXPECT_TRUE(season.IsActive());
  EXPECT_NE(season.GetDatabase().Find("StartingBank"), nullptr);
  ASSERT_NE(season.GetDatabase().Find("SeasonRaces"), nullptr);
  EXPECT_EQ(season.GetDatabase().Find("SeasonRaces")->CountChildren(), 3);  // the short season

  ::chmod(SavePath().c_str(), 0444);
  // The file is read-only at this point, and the deletion must succeed all the same. It also
  // resets the season.
  EXPECT_EQ(season.DeleteSaveFile(), 0);
  EXPECT_FALSE(season.IsActive());
  EXPECT_NE(::access(SavePath().c_str(), F_OK), 0);
  // With no file left the result is -1, not 0.
  EXPECT_EQ(season.DeleteSaveFile(), -1);
}

// The local profile gets the same path as the global player file, so both lead to the same
// Career.ini.
TEST_F(CareerSaveTest, ProfileLoadAndSaveCarryTheCareer) {
  PlayerFile profile;
  profile.ResetToDefaults();
  profile.SetPath((tmp_ / "Player.PLR").c_str());
  // PlayerFile returns 0 for success, unlike the season's Load and Save, which return true.
  ASSERT_EQ(profile.Save(), 0);
  EXPECT_NE(::access(SavePath().c_str(), F_OK), 0);  // no career, no file

  ASSERT_TRUE(LoadText(kSaveText));
  ::unlink(SavePath().c_str());
  // The Career.ini that LoadText wrote has been removed, so the bytes compared next come from this
  // save.
  ASSERT_EQ(profile.Save(), 0);
  EXPECT_EQ(ReadBytes(SavePath()), kSaveText);
  // Empties the season so that the career found below can come only from profile.Load.
  TestSeason().Reset();
  ASSERT_EQ(profile.Load(), 0);
  EXPECT_TRUE(TestSeason().IsActive());
  ASSERT_NE(PlayerCareer(), nullptr);
  EXPECT_EQ(PlayerCareer()->GetBank(), 123456);
}

// A save cut off at an arbitrary moment must leave a complete Career.ini, old or new. The two
// versions differ in the bank, and a file that is missing or half written equals neither.
TEST_F(CareerSaveTest, KilledSaveLeavesOneOfTheTwoVersions) {
  ASSERT_TRUE(LoadText(kSaveText));
  const std::string textA = kSaveText;
  PlayerCareer()->SetBank(999);
  // This also leaves textB on disk, so a child killed before its first save finishes still leaves
  // a valid version.
  const std::string textB = SaveAndRead();
  ASSERT_NE(textA, textB);
  PlayerFile profile;
  profile.ResetToDefaults();
  profile.SetPath((tmp_ / "Player.PLR").c_str());
  // The delay varies to hit different points of a save: 300 microseconds in round 0, 511 in round
  // 1, up to 4098 in round 18, and 309 in round 19, where the remainder starts over.
  for (int round = 0; round < 20; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no exit, so the child never returns into gtest and ends by SIGKILL. Even
      // steps write textA, odd ones textB. Its bank changes stay in its own copy of the memory.
      for (int i = 0;; ++i) {
        PlayerCareer()->SetBank(i % 2 == 0 ? 123456 : 999);
        profile.Save();
      }
    }
    ::usleep(static_cast<useconds_t>(300 + round * 211 % 4000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Read after waitpid has returned, when the child can no longer change the file.
    const std::string now = ReadBytes(SavePath());
    EXPECT_TRUE(now == textA || now == textB) << "round " << round;
  }
}

}  // namespace
