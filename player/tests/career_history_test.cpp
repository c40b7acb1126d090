// The championship history: "Championship.bch" written and read back (plain and gzip), the
// reader's handling of odd files, the lap and race statistics of the player's sessions, new
// seasons, the championship's end-of-session step and the session change's grid record.
#include "player/career_history.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/util/lasting_file.h"
#include "engine/util/tests/temp_folder.h"
#include "player/plrfile.h"
#include "player/season_race_control.h"
#include "player/tests/career_race_fakes.h"
#include "player/tests/profile_test_files.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/game_session.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The code under test reads process-wide objects (game database, profile, game, replay, vehicle
// slots), so SetUp brings each to a known state and TearDown undoes it. A test that changes
// something TearDown does not cover, such as the game's session or the save folder, has to restore
// it itself.
class CareerHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetGameDatabase().Clear();
    // The calendar and points that later expectations rest on: two races in the order Oval, Road,
    // and points for the first two places only, so a third place scores nothing.
    ASSERT_TRUE(GetGameDatabase().LoadText(
        "SeasonRaces\n{\n  Oval\n  {\n  }\n  Road\n  {\n  }\n}\nRaceOrder\n{\n  Oval=1\n  Road=2\n}\n"
        "SeasonScoringInfo\n{\n  Place1=40\n  Place2=35\n}\n",
        "game.gdb"));
    profile().ResetToDefaults();
    // Only the path is set here. The folder "Tester" does not exist yet, so a test that saves the
    // profile creates it first.
    profile().SetPath((tmp_.Path() + "/Tester/Tester.PLR").c_str());
    // Lap statistics are filed under this scene; the statistics test looks its record up by the
    // same path in capitals.
    profile().scene.sceneFile.Set("Tracks\\Oval\\Oval.scn");
    // Race control and the session calls are now answered by members of this fixture, so both
    // pointers must be taken back before the fixture is destroyed.
    SetSeasonRaceControl(&control_);
    GetGame().SetSessionCalls(&calls_);
    // No scene list: Save adds a record for every listed scene.
    GetSceneList().LoadFrom(Path("no-tracks").c_str());
    // Statuses and control modes outlive a test in the shared slots; without this, places or laps
    // of an earlier test would count in the next one.
    for (int slot = 0; slot < 10; ++slot) {
      VehicleSlot* s = GetDynMan().GetSlotById(slot);
      s->GetStatus() = VehicleStatus();
      s->GetVehicle().SetControlMode(kModeUnused, 0);
    }
  }
  void TearDown() override {
    // Null brings the game's own race control back; the pointer would otherwise outlive control_.
    SetSeasonRaceControl(nullptr);
    GetGameDatabase().Clear();
    GetReplay().SetState(0);
    GetGame().SetSessionCalls(nullptr);
    profile().ResetToDefaults();
    profile().SetPath("");
    GetDynMan().GetSlotById(0)->GetVehicle().SetControlMode(kModeUnused, 0);
    GetDynMan().GetSlotById(0)->GetStatus() = VehicleStatus();
  }
  static PlayerFile& profile() { return GetPlayerFile(); }
  std::string Path(const char* name) const { return tmp_.Path() + "/" + name; }
  // A history read from `text`.
  void LoadText(CareerHistory& h, const std::string& text) {
    WriteBytes(Path("in.bch"), text);
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's checks
    // still run.
    ASSERT_TRUE(h.Load(Path("in.bch").c_str()));
  }

  TempFolder tmp_;
  LapsLedControl control_;
  QuietSessionCalls calls_;
};

// Fills a season with its events and two entrants with results.
void FillSeason(Season& s, const char* event, int points) {
  // The values differ between the two entrants and mostly from the defaults, so a field lost or
  // swapped on the way to the file and back changes the text.
  s.AppendEvent(event);
  s.AppendEvent("Road");
  s.SetStatus(Season::kStatusRunning);
  // Race numbers count from 0, so with these two events the current race is "Road".
  s.SetCurrentRace(1);
  s.SetRaceSession(6);
  s.SetRaceOver(true);
  SeasonEntrant& player = *s.GetPlayerEntrant();
  player.name = "Tester";
  player.vehFile = "Vehicles\\Stock\\Player Car.veh";
  player.modFile = "Mods\\x.mod";
  player.active = true;
  player.controlType = 0;
  player.originalGridPosition = player.currentGridPosition = 2;
  // The arrays are indexed by race: element 0 is the first event, written to the file as
  // FinishResult00, FinishPosition00 and FinishPoints00.
  player.finishResult[0] = 1;
  player.finishPosition[0] = 1;
  player.finishPoints[0] = points;
  player.seasonPoints = points;
  player.polesTaken = 1;
  player.lapsLead = 12;
  player.lapsCompleted = 20;
  SeasonEntrant& opponent = *s.GetOpponent(1);
  opponent.name = "Dale Lane";
  opponent.vehFile = "Vehicles\\Stock\\CAR07.veh";
  opponent.rcdFile = "Drivers.rcd";
  opponent.active = true;
  opponent.controlType = 1;
  opponent.originalGridPosition = 1;
  opponent.finishResult[0] = 0;
  opponent.finishPosition[0] = 2;
  opponent.finishPoints[0] = 35;
  opponent.seasonPoints = 35;
  opponent.pointsPosition = 1;
}

// Saves a history, loads it, saves the loaded one and compares the two texts. This covers every
// written field at once, without a check for each, but a field the writer leaves out would go
// unnoticed here.
TEST_F(CareerHistoryTest, RoundTripKeepsTheCurrentSeason) {
  CareerHistory h;
  // The season appended last is the current one, so "Bravo" with its 10 points must be missing
  // from the file and "Oval" with 50 present.
  FillSeason(h.AppendSeason(), "Bravo", 10);
  FillSeason(h.AppendSeason(), "Oval", 50);
  h.AddTrackStat({"Oval", "Tracks\\Oval\\Oval.scn", 120, 31.25f});
  h.AddTrackStat({"Road", "Tracks\\Road\\Road.scn", 7, 0.0f});
  // Kept in step with the track records: 120 + 7 laps.
  h.totalLaps = 127;
  h.totalRaces = 4;
  h.totalWins = 2;
  h.avgFinishPosition = 2.5f;
  h.avgOpponentStrength = 101.25f;
  ASSERT_TRUE(h.Save(Path("a.bch").c_str()));
  const std::string first = ReadBytes(Path("a.bch"));
  EXPECT_EQ(first.find("Event=Bravo"), std::string::npos) << "only the current season is written";
  // The header's keys are compared in one piece, so their order is fixed too. The events follow
  // CurrentRace directly.
  EXPECT_NE(first.find("[CAREERSEASON]\nSeasonStatus=2\nRaceSession=6\nRaceOver=1\nCurrentRace=1\nEvent=Oval\n"),
            std::string::npos);
  // Opponent 1 gets a two-digit number in its header, and its name is quoted, which keeps the case
  // and the space.
  EXPECT_NE(first.find("[OPPONENT01]\nName=\"Dale Lane\"\n"), std::string::npos);
  EXPECT_NE(first.find("FinishResult00=1\nFinishPosition00=1\nFinishPoints00=50\nSeasonPoints=50\n"),
            std::string::npos);
  // Two blank lines part the last entrant from the track records. The last block is an active one:
  // the unused opponents after number 1 write none.
  EXPECT_NE(first.find("Active=1\n\n\n[PLAYERTRACKSTAT]\nTrackName=Oval\n"), std::string::npos);

  CareerHistory loaded;
  ASSERT_TRUE(loaded.Load(Path("a.bch").c_str()));
  EXPECT_EQ(loaded.GetSeasonCount(), 1);
  ASSERT_TRUE(loaded.Save(Path("b.bch").c_str()));
  // The reader turns unquoted words into capitals and leaves quoted ones alone, so the second text
  // is the first with just these words changed. Names and vehicle files are not in the list and
  // must come back in their own case.
  std::string expected = first;
  for (auto [from, to] : {std::pair{"Event=Oval", "Event=OVAL"}, {"Event=Road", "Event=ROAD"},
                          {"TrackName=Oval", "TrackName=OVAL"}, {"TrackName=Road", "TrackName=ROAD"},
                          {"Oval\\Oval.scn", "OVAL\\OVAL.SCN"}, {"Road\\Road.scn", "ROAD\\ROAD.SCN"},
                          {"TrackFile=Tracks", "TrackFile=TRACKS"}}) {
    // The search goes on one character after each hit. The replaced text is in capitals and no
    // longer matches, so the loop ends.
    for (size_t at = expected.find(from); at != std::string::npos; at = expected.find(from, at + 1)) {
      expected.replace(at, std::string(from).size(), to);
    }
  }
  const std::string second = ReadBytes(Path("b.bch"));
  EXPECT_EQ(second, expected);

  // A gzip copy reads the same.
  gzFile gz = gzopen(Path("c.bch").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, second.data(), static_cast<unsigned>(second.size()));
  gzclose(gz);
  CareerHistory zipped;
  ASSERT_TRUE(zipped.Load(Path("c.bch").c_str()));
  // Compared with the second text, not the first: its words are in capitals already, so one more
  // reading and writing changes nothing.
  ASSERT_TRUE(zipped.Save(Path("d.bch").c_str()));
  EXPECT_EQ(ReadBytes(Path("d.bch")), second);
}

// Each case is a file's text and a check of the history read from it. A new reader rule needs only
// a new row.
TEST_F(CareerHistoryTest, ReaderCases) {
  struct Case {
    const char* what;
    std::string text;
    std::function<void(CareerHistory&)> check;
  };
  // No blank line at the end, so the season block is still open and a case can go on with events
  // or entrants of that season.
  const std::string season = "[CAREERSEASON]\nSeasonStatus=2\nCurrentRace=0\n";
  std::vector<Case> cases = {
      {"one record per track file, the first kept",
       "[PLAYERTRACKSTAT]\nTrackName=Oval\nTrackFile=T\\OVAL.SCN\nTotalNumLaps=5\n"
       "[PLAYERTRACKSTAT]\nTrackName=Again\nTrackFile=t\\oval.scn\nTotalNumLaps=9\n\n",
       [](CareerHistory& h) {
         // The two paths differ only in case and count as one file. The second record is dropped
         // whole: its 9 laps are neither added nor taken over.
         ASSERT_EQ(h.GetTrackStats().size(), 1u);
         EXPECT_EQ(h.GetTrackStats()[0].totalNumLaps, 5);
       }},
      {"opponent numbers outside the slots are dropped",
       season + "[OPPONENT09]\nName=\"Nine\"\nActive=1\n\n[OPPONENT-1]\nName=\"Minus\"\nActive=1\n\n"
                "[OPPONENT]\nName=\"None\"\nActive=1\n\n[OPPONENT08]\nName=\"Eight\"\nActive=1\n\n\n",
       [](CareerHistory& h) {
         ASSERT_EQ(h.GetSeasonCount(), 1);
         Season& s = *h.GetCurrentSeason();
         // 09, -1 and a header without a number are dropped, while 08 is the highest number
         // accepted here.
         EXPECT_EQ(s.CountActiveOpponents(), 1);
         EXPECT_EQ(s.GetOpponent(8)->name, "Eight");
         // A dropped block's lines must not land in the player's entry either.
         EXPECT_EQ(s.GetPlayerEntrant()->name, "");
       }},
      {"race numbers beyond the arrays are ignored",
       season + "[PLAYER]\nFinishPosition48=3\nFinishPosition47=4\nFinishPoints=9\nFinishResult1x=1\nActive=1\n\n\n",
       [](CareerHistory& h) {
         const SeasonEntrant& p = *h.GetCurrentSeason()->GetPlayerEntrant();
         // 47 is the last race index and 48 is ignored.
         EXPECT_EQ(p.finishPosition[47], 4);
         // "FinishPoints" without a number and "FinishResult1x" name no race, so the elements keep
         // their starting values, -1 for points and 0 for results.
         EXPECT_EQ(p.finishPoints[0], -1);
         EXPECT_EQ(p.finishResult[1], 0);
         // Active comes after the ignored lines: a bad key is skipped without ending the block.
         EXPECT_TRUE(p.active);
       }},
      {"blocks end at the next header and at the end of the file",
       "TotalWins=3\n" + season + "Event=\"Road\"\n[PLAYER]\nName=\"A\"\n[OPPONENT00]\nName=\"B\"\nActive=1\n"
           "[PLAYERTRACKSTAT]\nTrackFile=X\nTotalLaps=8\n[CAREERSEASON]\nSeasonStatus=3\n[OPPONENT02]\nActive=1",
       [](CareerHistory& h) {
         EXPECT_EQ(h.totalWins, 3);
         EXPECT_EQ(h.totalLaps, 8);  // a total met inside a track record
         ASSERT_EQ(h.GetSeasonCount(), 2);
         Season& first = *h.GetSeason(0);
         EXPECT_STREQ(first.GetEventName(0), "Road");  // quoted: its case kept
         EXPECT_EQ(first.GetPlayerEntrant()->name, "A");
         // The player's block has no blank line after it; the opponent's header alone closes it,
         // so "B" does not overwrite "A".
         EXPECT_EQ(first.GetOpponent(0)->name, "B");
         EXPECT_EQ(h.GetTrackStats().size(), 1u);
         EXPECT_EQ(h.GetCurrentSeasonStatus(), 3);
         // The text stops right after "Active=1" without a line end, and that last line still
         // counts.
         EXPECT_TRUE(h.GetCurrentSeason()->GetOpponent(2)->active);
       }},
      {"comments, braces and an empty season block",
       "// a comment\n}\n[CAREERSEASON]\n\nAvgFinishPosition=2.5\n",
       [](CareerHistory& h) {
         // A season header with nothing in its block adds no season, and the total after it is
         // still read.
         EXPECT_EQ(h.GetSeasonCount(), 0);
         EXPECT_FLOAT_EQ(h.avgFinishPosition, 2.5f);
       }},
  };
  std::string many;
  // Each season carries its own number as the current race, so the check can tell which one ended
  // up current.
  for (int n = 0; n < 20; ++n) many += "[CAREERSEASON]\nCurrentRace=" + std::to_string(n) + "\n\n";
  // The blank line before these events has closed the last season, so they belong to none.
  for (int n = 0; n < 300; ++n) many += "Event=E" + std::to_string(n) + "\n";
  for (int n = 0; n < CareerHistory::kMaxTrackStats + 5; ++n) many += "[PLAYERTRACKSTAT]\nTrackFile=T" + std::to_string(n) + "\n";
  cases.push_back({"what one file may add is bounded", many, [](CareerHistory& h) {
                     EXPECT_EQ(h.GetSeasonCount(), CareerHistory::kMaxSeasonsRead);
                     // 19 is the number of the last season in the text: the bound on seasons must
                     // not cost the newest one.
                     EXPECT_EQ(h.GetCurrentRaceIndex(), 19);
                     // Events outside a season block are not added to the season read before them.
                     EXPECT_EQ(h.GetCurrentSeason()->GetEventCount(), 0);
                     EXPECT_EQ(static_cast<int>(h.GetTrackStats().size()), CareerHistory::kMaxTrackStats);
                   }});
  std::string events = "[CAREERSEASON]\n";
  // Here the events follow the header directly, so they do belong to the season and meet the
  // calendar's own limit: 300 offered, 256 kept.
  for (int n = 0; n < 300; ++n) events += "Event=E" + std::to_string(n) + "\n";
  cases.push_back({"a calendar of at most 256 events", events, [](CareerHistory& h) {
                     EXPECT_EQ(h.GetCurrentSeason()->GetEventCount(), Season::kMaxEvents);
                   }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CareerHistory h;
    // None of the texts names TotalRaces, so a 99 still there after loading would be left from
    // before.
    h.totalRaces = 99;
    LoadText(h, c.text);
    EXPECT_EQ(h.totalRaces, 0);  // cleared before reading
    c.check(h);
  }

  // A missing file leaves an empty history.
  CareerHistory h;
  // Filled first, so the checks below show that a failed load empties the history and does not
  // keep the old one.
  FillSeason(h.AppendSeason(), "Oval", 1);
  h.totalWins = 4;
  EXPECT_FALSE(h.Load(Path("missing.bch").c_str()));
  EXPECT_EQ(h.GetSeasonCount(), 0);
  EXPECT_EQ(h.totalWins, 0);
  EXPECT_EQ(h.GetCurrentSeason(), nullptr);
  // Without a season there is no race index, and the calls that need a season refuse instead of
  // reaching into one.
  EXPECT_EQ(h.GetCurrentRaceIndex(), -1);
  EXPECT_FALSE(h.PrepareCurrentRace());
  EXPECT_EQ(h.GetRaceInfo(0), nullptr);
}

// Each case runs its races one after another into a fresh history and compares the totals after
// the last one, so averages over several races are covered too.
TEST_F(CareerHistoryTest, LapAndRaceStatistics) {
  // The defaults are a counted championship race won from the first place with the most laps led.
  // A case names only what it changes.
  struct Race {
    int mode = 4;
    int session = 7;
    bool counts = true;
    bool playerCar = true;
    bool replay = false;
    int laps = 20;
    float bestLap = 30.0f;
    int start = 1, place = 1;
    int lapsLed = 5, otherLapsLed = 2;
  };
  // The distance is in percent: the race length 0.1 set below is expected as 10. Of the career
  // case, place 12 enters the average as 10 and scores nothing, which leaves only the 10 points
  // for the most laps led.
  struct Expect {
    int trackLaps;
    float bestLap;
    int races, racesWithAI, poles, wins, points;
    float avgStart, avgFinish, avgDistance, avgStrength;
  };
  struct Case {
    const char* what;
    std::vector<Race> races;
    Expect expect;
  };
  const Case cases[] = {
      {"a first championship race sets the averages", {Race{}}, {20, 30.0f, 1, 1, 1, 1, 40 + 10, 1, 1, 10, 110}},
      {"no timed lap: laps - 1, the best lap kept",
       {Race{.bestLap = 29.0f}, Race{.bestLap = -1.0f}},
       {20 + 19, 29.0f, 2, 2, 2, 2, 100, 1, 1, 10, 110}},
      {"a worse lap does not replace the best",
       {Race{.bestLap = 29.0f}, Race{.bestLap = 31.0f, .start = 3, .place = 3, .lapsLed = 0}},
       {40, 29.0f, 2, 2, 1, 1, 50, 2, 2, 10, 110}},
      {"a quick race is not the championship's: nothing counts, its laps neither",
       {Race{.mode = 2, .start = 1, .place = 1}},
       {0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a grand prix weekend neither", {Race{.mode = 3}}, {0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"the career's strength", {Race{.mode = 8, .start = 2, .place = 12}}, {20, 30.0f, 1, 1, 0, 0, 10, 2, 10, 10, 90}},
      {"not counted: only the lap statistics", {Race{.counts = false}}, {20, 30.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"counted, but not a race", {Race{.session = 5}}, {20, 30.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"driving school: nothing", {Race{.mode = 6}}, {0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"no player car: nothing", {Race{.playerCar = false}}, {0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a replay playing: nothing", {Race{.replay = true}}, {0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  PlayerFile::Game& g = profile().game;
  // Three different strengths, so the average shows which setting was read: 110 for the
  // championship, 90 for the career. The 80 must turn up in no result.
  g.aiDriverStrengthChampionship.Set(110);
  g.aiDriverStrengthCareer.Set(90);
  g.aiDriverStrength.Set(80);
  g.raceLength[0].Set(0.1f);
  g.opponents[0].Set(0);
  DynMan& dyn = GetDynMan();
  dyn.SetPlayerVehicleBySlot(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CareerHistory h;
    for (const Race& r : c.races) {
      // Every race sets all of these globals again, so nothing carries over from the race or case
      // before.
      g.settingsType.Set(r.mode);
      GetGame().SetSession(r.session);
      GetReplay().SetState(r.replay ? Replay::kStatePlayingBack : 0);
      VehicleSlot& car = *dyn.GetSlotById(0);
      car.GetVehicle().SetControlMode(r.playerCar ? kModeFullModel : kModeUnused, 0);
      VehicleStatus& status = car.GetStatus();
      status.laps = r.laps;
      // A best lap of -1 stands for no timed lap; such a race adds one lap fewer, 20 + 19 in the
      // second case.
      status.bestLap = r.bestLap;
      status.SetStartPlace(r.start);
      status.SetPlace(r.place);
      // Slot 0 led 5 laps against 2 by default, which earns the 10 bonus points; with 0 against 2
      // the bonus is lost.
      control_.lapsLed[0] = r.lapsLed;
      control_.lapsLed[1] = r.otherLapsLed;
      // Set again before each call, because recording a result clears the flag.
      h.SetRaceCounts(r.counts);
      h.RecordRaceResult();
      // The flag is cleared whenever the session was looked at.
      if (r.mode != 6 && r.playerCar && !r.replay) {
        EXPECT_FALSE(h.GetRaceCounts());
      }
    }
    const Expect& e = c.expect;
    // A case that records nothing has no track record, so null is read as zero laps and no best
    // lap.
    const TrackStat* stat = h.FindTrackStat("TRACKS\\OVAL\\OVAL.SCN");
    EXPECT_EQ(stat != nullptr ? stat->totalNumLaps : 0, e.trackLaps);
    EXPECT_FLOAT_EQ(stat != nullptr ? stat->bestLapTime : 0.0f, e.bestLap);
    // All races are on one track, so the overall laps equal that track's laps.
    EXPECT_EQ(h.totalLaps, e.trackLaps);
    EXPECT_EQ(h.totalRaces, e.races);
    EXPECT_EQ(h.totalRacesWithAI, e.racesWithAI);
    EXPECT_EQ(h.totalPoles, e.poles);
    EXPECT_EQ(h.totalWins, e.wins);
    EXPECT_EQ(h.totalPointsScored, e.points);
    EXPECT_FLOAT_EQ(h.avgStartPosition, e.avgStart);
    EXPECT_FLOAT_EQ(h.avgFinishPosition, e.avgFinish);
    EXPECT_FLOAT_EQ(h.avgRaceDistance, e.avgDistance);
    EXPECT_FLOAT_EQ(h.avgOpponentStrength, e.avgStrength);
  }

  // The championship's opponent strength is clamped to its bounds.
  GetReplay().SetState(0);
  CareerHistory h;
  g.settingsType.Set(4);
  g.opponents[0].Set(3);
  // 65 lies below the lower bound and is recorded as 70.
  g.aiDriverStrengthChampionship.Set(65);
  GetGame().SetSession(7);
  dyn.GetSlotById(0)->GetVehicle().SetControlMode(kModeFullModel, 0);
  h.SetRaceCounts(true);
  h.RecordRaceResult();
  EXPECT_EQ(h.totalRacesWithAI, 1);
  EXPECT_FLOAT_EQ(h.avgOpponentStrength, 70.0f);
  // TearDown leaves the session alone, so the test puts it back.
  GetGame().SetSession(0);
}

TEST_F(CareerHistoryTest, NewSeasonsAndTheSessionsEnd) {
  profile().game.opponents[4].Set(0);
  CareerHistory h;
  h.StartNewSeason();
  // A third event on top of the calendar's two; its absence later proves that the season was
  // replaced and not just reset.
  h.GetCurrentSeason()->AddEvent("Oval");
  ASSERT_EQ(h.GetCurrentRaceIndex(), 0);
  // An unfinished season is replaced, so the count stays at 1. A finished one, further down, is
  // kept and the count grows to 2.
  EXPECT_FALSE(h.StartNewSeason());  // the one in progress is given up
  EXPECT_EQ(h.GetSeasonCount(), 1);
  // The new one holds the calendar ("Oval", "Road"), without the event added to the old one.
  ASSERT_EQ(h.GetCurrentSeason()->GetEventCount(), 2);
  EXPECT_STREQ(h.GetCurrentSeason()->GetEventName(0), "Oval");
  EXPECT_STREQ(h.GetCurrentSeason()->GetEventName(1), "Road");
  EXPECT_EQ(h.GetCurrentRaceIndex(), 0) << "a new season starts at its first race";
  h.GetCurrentSeason()->SetStatus(Season::kStatusFinished);
  h.StartNewSeason();
  EXPECT_EQ(h.GetSeasonCount(), 2);
  EXPECT_EQ(h.GetCurrentSeasonStatus(), Season::kStatusRunning);

  // FinishSeasonIfOver: a championship qualifying or race that has run far enough.
  struct Case {
    int session, mode;
    bool complete, computes;
  };
  // Only sessions 5 and 7 in mode 4 with a completed event compute. Keep 5 and 6 from following
  // each other: that session change marks the race over by itself, as the next test shows, and
  // would spoil the case for 6.
  const Case cases[] = {{7, 4, true, true},  {5, 4, true, true},  {1, 4, true, false},
                        {6, 4, true, false}, {7, 3, true, false}, {7, 4, false, false}};
  PlayerFile& p = profile();
  for (const Case& c : cases) {
    // A fresh season for each case, since a race once marked over would stay so.
    p.GetCareerHistory().Clear();
    p.GetCareerHistory().StartNewSeason();
    p.GetCareerHistory().GetCurrentSeason()->AddEvent("Oval");
    GetGame().SetSession(c.session);
    p.game.settingsType.Set(c.mode);
    control_.eventComplete = c.complete;
    p.FinishSeasonIfOver();
    EXPECT_EQ(p.GetCareerHistory().GetCurrentSeason()->IsRaceOver(), c.computes) << c.session << " " << c.mode;
  }
  GetGame().SetSession(0);
  p.GetCareerHistory().Clear();
}

// The session change from qualifying to the warm-up takes the championship's grid and pole.
TEST_F(CareerHistoryTest, QualifyingGivesTheGridOnTheMoveToTheWarmup) {
  PlayerFile& p = profile();
  p.game.settingsType.Set(4);
  p.game.opponents[4].Set(0);
  CareerHistory& h = p.GetCareerHistory();
  h.Clear();
  h.StartNewSeason();
  Season& season = *h.GetCurrentSeason();
  season.AddEvent("Oval");
  season.AdvanceSession();  // qualifying
  // Places count from 1 and grid positions from 0, so place 1 becomes grid position 0 and a pole.
  GetDynMan().GetSlotById(0)->GetStatus().SetPlace(1);
  GetGame().SetSession(5);
  // The result is taken by this change of session itself; the test makes no call to the history
  // for it.
  GetGame().SetSession(6);
  EXPECT_EQ(season.GetPlayerEntrant()->polesTaken, 1);
  EXPECT_EQ(season.GetPlayerEntrant()->currentGridPosition, 0);
  EXPECT_TRUE(season.IsRaceOver());
  // The same change once more must not count the pole twice.
  GetGame().SetSession(5);
  GetGame().SetSession(6);  // RaceOver holds until the season moves on
  EXPECT_EQ(season.GetPlayerEntrant()->polesTaken, 1);
  p.game.settingsType.Set(3);
  // Moving on lifts RaceOver, so in the next change only the mode can keep the pole count at 1.
  season.AdvanceSession();
  GetGame().SetSession(5);
  GetGame().SetSession(6);  // not a championship
  EXPECT_EQ(season.GetPlayerEntrant()->polesTaken, 1);
  GetGame().SetSession(0);
  h.Clear();
}

// The profile's save writes "Championship.bch" beside the profile and its load reads it; a
// history that cannot be written keeps the old file.
TEST_F(CareerHistoryTest, TheProfileSavesAndLoadsItsHistory) {
  PlayerFile& p = profile();
  CareerHistory& h = p.GetCareerHistory();
  h.Clear();
  h.totalWins = 7;
  std::filesystem::create_directories(tmp_.Path() + "/Tester");
  ASSERT_EQ(p.Save(), 0);
  const std::string file = tmp_.Path() + "/Tester/Championship.bch";
  ASSERT_TRUE(std::filesystem::exists(file));
  // Changed in memory only, so the 7 checked below must come from the file.
  h.totalWins = 0;
  ASSERT_EQ(p.Load(), 0);
  EXPECT_EQ(h.totalWins, 7);

  // Makes the save fail at its rename, the step that would put the new text in the old file's
  // place.
  SetLastingFileFault(LastingFileFault::kRename);
  h.totalWins = 9;
  EXPECT_FALSE(h.Save(file.c_str()));
  // The fault holds for every later save until it is switched off, so this comes before the
  // profile is created below.
  SetLastingFileFault(LastingFileFault::kNone);
  EXPECT_NE(ReadBytes(file).find("TotalWins=7\n"), std::string::npos);

  // A profile created now starts with an empty history, not the one loaded before.
  const std::string savedSaveDir = GetConfig().GetSaveDir();
  GetConfig().SetSaveDir((tmp_.Path() + "/Save/").c_str());
  ASSERT_EQ(p.Create("Fresh"), 0);
  GetConfig().SetSaveDir(savedSaveDir.c_str());
  const std::string fresh = ReadBytes(tmp_.Path() + "/Save/Fresh/Championship.bch");
  EXPECT_NE(fresh.find("TotalWins=0\n"), std::string::npos) << fresh;
  EXPECT_EQ(h.totalWins, 0);
  h.Clear();
}

// A kill while the profile saves leaves "Championship.bch" whole: the old text or the new.
TEST_F(CareerHistoryTest, KilledProfileSaveLeavesTheHistoryWhole) {
  const std::string folder = tmp_.Path() + "/Kill";
  std::filesystem::create_directories(folder);
  // Two profiles with the same path, so their saves replace each other's files.
  auto a = std::make_unique<PlayerFile>();
  auto b = std::make_unique<PlayerFile>();
  for (PlayerFile* p : {a.get(), b.get()}) p->SetPath((folder + "/Kill.PLR").c_str());
  a->GetCareerHistory().totalWins = 1;
  b->GetCareerHistory().totalWins = 2;
  // Makes the second text much longer than the first, so a file cut short or mixed from both
  // equals neither.
  FillSeason(b->GetCareerHistory().AppendSeason(), "Oval", 50);
  for (int t = 0; t < 40; ++t) {
    b->GetCareerHistory().AddTrackStat({"Track" + std::to_string(t), "Tracks\\T" + std::to_string(t) + ".scn", t, 30.0f});
  }
  const std::string file = folder + "/Championship.bch";
  // Each profile saves once undisturbed. That gives the two reference texts and makes sure a whole
  // file exists before the first kill.
  ASSERT_EQ(b->Save(), 0);
  const std::string textB = ReadBytes(file);
  ASSERT_EQ(a->Save(), 0);
  const std::string textA = ReadBytes(file);
  ASSERT_NE(textA, textB);
  // The saving function never returns; only the kill ends it. It alternates between the two
  // profiles, so a kill can fall into a change in either direction, and the file is checked after
  // each of the 30 rounds.
  KillWhileSaving(
      30, [&] { for (int i = 0;; ++i) (i % 2 == 0 ? b : a)->Save(); },
      [&](int round) {
        const std::string now = ReadBytes(file);
        EXPECT_TRUE(now == textA || now == textB) << "round " << round;
      });
}

}  // namespace
