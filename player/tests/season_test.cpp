// The championship season against a game database built here: events in race order, points
// from the cars' race status, standings with their tie-breaks, the walk through a race's
// sessions, the field drawn at the start and the vehicle labels' points.
#include "player/season.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/util/tests/temp_folder.h"
#include "player/plrfile.h"
#include "player/season_race_control.h"
#include "race/vehicle_status.h"
#include "shell/config.h"
#include "shell/game_database.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

// Race control answering from the test: a field of vehicles and the laps each slot led.
class FakeRaceControl : public SeasonRaceControl {
 public:
  // Entries are handed out in this order, which is also the order in which the season fills its
  // opponents.
  std::vector<SeasonFieldEntry> field;
  // Must not exceed the size of `field`: GetFieldEntry checks its index against this number and
  // then reads `field` without a further check.
  int supplied = -1;  // entries SelectField reports (-1: all it has)
  int lapsLed[10] = {};
  // Keeps the vehicle the season asked to leave out. The fake does not filter by it, so a test can
  // offer the player's own car.
  std::string excluded;
  int cleared = 0;

  int SelectField(int count, const char* excludedVehicle, const char* /*classes*/) override {
    excluded = excludedVehicle;
    const int have = supplied >= 0 ? supplied : static_cast<int>(field.size());
    return std::min(count, have);
  }
  bool GetFieldEntry(int n, SeasonFieldEntry* out) const override {
    const int have = supplied >= 0 ? supplied : static_cast<int>(field.size());
    if (n < 0 || n >= have) return false;
    *out = field[static_cast<size_t>(n)];
    return true;
  }
  void ClearField() override { ++cleared; }
  // A slot outside 0 to 9 counts as having led no laps.
  int GetLapsLed(int slot) const override { return slot >= 0 && slot < 10 ? lapsLed[slot] : 0; }
};

// Five races listed in "SeasonRaces" in one order and run in another; points for three
// places.
constexpr char kDatabase[] =
    "SeasonRaces\n{\n"
    "  Alpha\n  {\n    QualifyLaps=4\n    RaceLaps=50\n  }\n"
    "  Bravo\n  {\n    RaceTime=30\n  }\n"
    "  Charlie\n  {\n  }\n"
    "  Delta\n  {\n    QualifyTime=12\n  }\n"
    "  Echo\n  {\n  }\n"
    "}\n"
    "RaceOrder\n{\n  Delta=1\n  Bravo=2\n  Echo=3\n  Alpha=4\n  Charlie=5\n}\n"
    "SeasonScoringInfo\n{\n  Place1=40\n  Place2=35\n  Place3=34\n}\n";

// Gives each test the five-race calendar, a profile named Tester and a fake race control. Results
// are fed in by writing the status of the shared vehicle slots, which the season reads back, so
// slots, database and profile are reset on both sides of a test.
class SeasonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadDatabase(kDatabase);
    profile().ResetToDefaults();
    // No such file is written. The path only gives the profile its name, which becomes the player
    // entrant's name.
    profile().SetPath((tmp_.Path() + "/Tester/Tester.PLR").c_str());
    profile().driver.vehicleFile.Set("Vehicles\\Stock\\PLAYER.veh");
    profile().game.opponents[4].Set(2);
    SetSeasonRaceControl(&control_);
    for (int slot = 0; slot < 10; ++slot) Status(slot) = VehicleStatus();
  }
  void TearDown() override {
    // The fake is a member of the fixture and is destroyed with it, so the registered pointer must
    // not outlive the test.
    SetSeasonRaceControl(nullptr);
    GetGameDatabase().Clear();
    profile().ResetToDefaults();
    profile().SetPath("");
    for (int slot = 0; slot < 10; ++slot) Status(slot) = VehicleStatus();
  }
  static void LoadDatabase(const char* text) {
    GetGameDatabase().Clear();
    ASSERT_TRUE(GetGameDatabase().LoadText(text, "game.gdb"));
  }
  static PlayerFile& profile() { return GetPlayerFile(); }
  // Returns a reference to the live status of a car, so assigning through it changes what the
  // season sees. The slot is dereferenced unchecked; the tests stay within 0 to 9.
  static VehicleStatus& Status(int slot) { return GetDynMan().GetSlotById(slot)->GetStatus(); }
  // The car in `slot` finished the race in `place` (finish status 1 unless retired).
  static void Finish(int slot, int place, int laps = 20, bool retired = false) {
    Status(slot).SetPlace(place);
    Status(slot).laps = laps;
    Status(slot).finishState = retired ? VehicleStatus::kOutOfRace : 1;
  }
  // A season of the given events with `opponents` computer drivers (OPP0, OPP1 ...).
  void StartSeason(Season& season, std::vector<const char*> events, int opponents = 2) {
    control_.field.clear();
    for (int i = 0; i < opponents; ++i) {
      control_.field.push_back({"Vehicles\\Stock\\OPP" + std::to_string(i) + ".veh", "Driver " + std::to_string(i)});
    }
    // The key and the fake's field agree, so the draw takes every entry. Both must be set before
    // the first AddEvent, because the field is already drawn when this helper returns.
    profile().game.opponents[4].Set(opponents);
    for (const char* e : events) season.AddEvent(e);
  }

  TempFolder tmp_;
  FakeRaceControl control_;
};

TEST_F(SeasonTest, EventsRunInRaceOrder) {
  Season season;
  // A name that is not in the database is not added, and neither is null. The season still counts
  // as running, with no current race.
  season.AddEvent("Nowhere");
  EXPECT_EQ(season.GetEventCount(), 0);
  season.AddEvent(nullptr);
  EXPECT_EQ(season.GetStatus(), Season::kStatusRunning);
  EXPECT_EQ(season.GetCurrentRace(), -1);

  // Added Alpha, Delta, Charlie; the calendar runs Delta (0), Alpha (3), Charlie (4).
  for (const char* name : {"alpha", "Delta", "CHARLIE"}) season.AddEvent(name);
  ASSERT_EQ(season.GetEventCount(), 3);
  // Names match in any case, but the event keeps the spelling it was added with.
  EXPECT_STREQ(season.GetEventName(0), "alpha");
  EXPECT_EQ(season.GetEventName(3), nullptr);
  // Takes an event's index in the order of adding and returns its place in the calendar, counted
  // from 0: "alpha" was added first but runs fourth, so 0 gives 3. An index past the last event
  // gives -1.
  EXPECT_EQ(season.FindRaceInOrder(0), 3);
  EXPECT_EQ(season.FindRaceInOrder(1), 0);
  EXPECT_EQ(season.FindRaceInOrder(2), 4);
  EXPECT_EQ(season.FindRaceInOrder(3), -1);

  struct Step {
    int currentRace, nextRace, eventIndex;
  };
  // Race numbers are calendar places and event indexes follow the order of adding. Delta is race 0
  // but event 1, and the race after it is 3, because Bravo and Echo are not in this season.
  const Step steps[] = {{0, 3, 1}, {3, 4, 0}, {4, -1, 2}};
  for (const Step& s : steps) {
    EXPECT_EQ(season.GetCurrentRace(), s.currentRace);
    EXPECT_EQ(season.FindNextRace(), s.nextRace);
    EXPECT_EQ(season.FindCurrentEventIndex(), s.eventIndex);
    // Four advances cover one race: three through its sessions and one more that moves on to the
    // next race.
    for (int i = 0; i < 4; ++i) season.AdvanceSession();
  }
  EXPECT_EQ(season.GetCurrentRace(), -1);
  EXPECT_EQ(season.GetStatus(), Season::kStatusFinished);
  EXPECT_EQ(season.FindCurrentEventIndex(), -1);
}

TEST_F(SeasonTest, RacePointsFromTheCarsResult) {
  // The recording goes by the profile's session, not by the season's own, so it has to be set
  // here.
  profile().game.raceSession.Set(Season::kRace);
  struct Case {
    const char* what;
    int place;
    bool retired;
    int ownLapsLed, otherLapsLed;
    int points, finishResult;
  };
  // Points are those of the place, 5 for leading a lap and 5 for leading the most. A win with 10
  // laps led gives 40 + 5 + 5 = 50, one lap led behind a rival's 10 gives 35 + 5, and a tie for
  // the most still earns both bonuses. Place 9 is not in the list and adds 0. A retired car keeps
  // its place points but gets finish result 0.
  const Case cases[] = {
      {"a win after leading the most laps", 1, false, 10, 5, 40 + 10, 1},
      {"led a lap, not the most", 2, false, 1, 10, 35 + 5, 1},
      {"tied for the most laps led", 2, false, 7, 7, 35 + 10, 1},
      {"retired without leading", 3, true, 0, 5, 34, 0},
      {"a place beyond the list", 9, false, 10, 2, 0 + 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeasonEntrant entrant;
    // The original grid position is also the slot whose status is read, which is why the results
    // go to slot 0.
    entrant.originalGridPosition = 0;
    // Starts away from 0, so the return to the slot order after the race can be seen.
    entrant.currentGridPosition = 4;
    Finish(0, c.place, 20, c.retired);
    control_.lapsLed[0] = c.ownLapsLed;
    control_.lapsLed[1] = c.otherLapsLed;
    Season season;
    season.RecordEntrantResult(entrant, 2);
    EXPECT_EQ(entrant.finishPoints[2], c.points);
    EXPECT_EQ(entrant.seasonPoints, c.points);
    EXPECT_EQ(entrant.finishResult[2], c.finishResult);
    EXPECT_EQ(entrant.finishPosition[2], c.place);
    EXPECT_EQ(entrant.lapsLead, c.ownLapsLed);
    EXPECT_EQ(entrant.lapsCompleted, 20);
    EXPECT_EQ(entrant.currentGridPosition, 0);  // back to the slot order
    EXPECT_EQ(season.IsFinished(entrant, 2), c.finishResult == 1);
  }

  // Qualifying gives the grid and counts the pole; other sessions change nothing; an
  // entrant whose slot is not one of the ten records nothing.
  SeasonEntrant entrant;
  profile().game.raceSession.Set(Season::kQualifying);
  // Places count from 1 and grid positions from 0, so place 1 gives grid position 0 and a pole.
  Finish(0, 1);
  Season season;
  season.RecordEntrantResult(entrant, 0);
  EXPECT_EQ(entrant.currentGridPosition, 0);
  EXPECT_EQ(entrant.polesTaken, 1);
  // Place 4 moves the entrant to grid position 3, and the pole count stays at 1.
  Status(0).SetPlace(4);
  season.RecordEntrantResult(entrant, 0);
  EXPECT_EQ(entrant.currentGridPosition, 3);
  EXPECT_EQ(entrant.polesTaken, 1);
  // Any change made in the warmup would show against the 3 left by qualifying.
  profile().game.raceSession.Set(Season::kWarmup);
  season.RecordEntrantResult(entrant, 0);
  EXPECT_EQ(entrant.currentGridPosition, 3);
  profile().game.raceSession.Set(Season::kRace);
  // Slot 12 does not exist, so the race result keeps its initial -1.
  entrant.originalGridPosition = 12;
  season.RecordEntrantResult(entrant, 0);
  EXPECT_EQ(entrant.finishPosition[0], -1);
}

TEST_F(SeasonTest, StandingsWithTieBreaks) {
  struct Record {
    int points;
    std::vector<int> places;  // finishing places of races 0, 1, ...
  };
  struct Case {
    const char* what;
    Record player, first, second;
    // Positions count from 0 and are listed as player, first opponent, second opponent.
    int positions[3];
  };
  // In the second case the player's two wins beat one. In the third both have one win, and the
  // first opponent's second place decides, with the 100 points ahead of both. In the last, {2, 1}
  // and {1, 2} hold the same places in another order and share position 0; the third entrant has
  // two ahead and gets 2, so no position 1 is given.
  const Case cases[] = {
      {"more points ahead", {100, {2}}, {120, {1}}, {90, {3}}, {1, 0, 2}},
      {"equal points: more wins", {90, {1, 3, 1}}, {90, {1, 2, 2}}, {10, {3, 3, 3}}, {0, 1, 2}},
      {"equal wins: more second places", {90, {1, 3, 3}}, {90, {1, 2, 3}}, {100, {2, 1, 1}}, {2, 1, 0}},
      {"identical records share a place", {90, {2, 1}}, {90, {1, 2}}, {90, {3, 3}}, {0, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Season season;
    StartSeason(season, {"Delta", "Bravo", "Echo"});
    ASSERT_EQ(season.CountActiveOpponents(), 2);
    SeasonEntrant* entrants[3] = {season.GetPlayerEntrant(), season.GetOpponent(0), season.GetOpponent(1)};
    const Record* records[3] = {&c.player, &c.first, &c.second};
    for (int e = 0; e < 3; ++e) {
      // The records are written straight into the entrants, so the cars play no part in these
      // standings.
      entrants[e]->seasonPoints = records[e]->points;
      for (size_t r = 0; r < records[e]->places.size(); ++r) entrants[e]->finishPosition[r] = records[e]->places[r];
    }
    // The standings of race 2 (races 0..2 run); no result is taken from the cars.
    season.SetCurrentRace(2);
    season.SetRaceSession(Season::kRace);
    // The two sessions differ on purpose. The season's own makes this the end of a race, while the
    // profile's warmup keeps RecordEntrantResult from overwriting the records set above.
    profile().game.raceSession.Set(Season::kWarmup);
    season.ComputeStandings();
    for (int e = 0; e < 3; ++e) EXPECT_EQ(entrants[e]->pointsPosition, c.positions[e]) << e;
    EXPECT_TRUE(season.IsRaceOver());
  }
}

TEST_F(SeasonTest, SessionsWalkEachRaceAndRecordItOnce) {
  Season season;
  StartSeason(season, {"Delta", "Alpha"});
  struct Step {
    int session, race;
  };
  // The state expected after each advance. Leaving session 7 moves to the next race and back to
  // session 4, so Delta (race 0) is followed by Alpha (race 3). After Alpha no race is left and
  // the number is -1.
  const Step walk[] = {{5, 0}, {6, 0}, {7, 0}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {4, -1}};
  // Left at the race for the whole walk, so advancing through the other sessions must not record
  // anything by itself.
  profile().game.raceSession.Set(Season::kRace);
  for (const Step& s : walk) {
    if (season.GetRaceSession() == Season::kRace) {
      Finish(2, 1);  // the player (slot 2, after two opponents) wins
      Finish(0, 2);
      Finish(1, 3);
      // Standings first, as the session's end computes them; the walk does not record the
      // race a second time.
      season.ComputeStandings();
      EXPECT_TRUE(season.IsRaceOver());
    }
    season.AdvanceSession();
    // Moving on clears the mark that the standings set, which lets the next race be recorded in
    // its turn.
    EXPECT_FALSE(season.IsRaceOver());
    EXPECT_EQ(season.GetRaceSession(), s.session);
    EXPECT_EQ(season.GetCurrentRace(), s.race);
  }
  EXPECT_EQ(season.GetStatus(), Season::kStatusFinished);
  const SeasonEntrant& player = *season.GetPlayerEntrant();
  // Opponents take the slots from 0 up and the player the one after them, so with two opponents
  // the player drives slot 2.
  EXPECT_EQ(player.originalGridPosition, 2);
  EXPECT_EQ(player.seasonPoints, 2 * (40 + 5));  // no car led a lap: every car led the most
  EXPECT_EQ(player.finishPosition[0], 1);
  EXPECT_EQ(player.finishPosition[3], 1);
  // Place 2 in both races: 35 plus the 5 for the most laps led, which all cars share at zero laps.
  // The 5 for leading a lap is not given.
  EXPECT_EQ(season.GetOpponent(0)->seasonPoints, 2 * (35 + 5));
  EXPECT_EQ(season.GetOpponent(1)->seasonPoints, 2 * (34 + 5));
  EXPECT_EQ(season.GetPointsLeader(), &player);

  // A session before qualifying moves to qualifying; a season without a race does not move on.
  Season idle;
  idle.SetRaceSession(2);
  idle.AdvanceSession();
  EXPECT_EQ(idle.GetRaceSession(), Season::kQualifying);
  // Without events there is no next race, and asking for one must not turn the season into a
  // finished one.
  idle.NextRace();
  EXPECT_EQ(idle.GetStatus(), Season::kStatusNone);
}

TEST_F(SeasonTest, AVenueTwiceKeepsBothVisits) {
  // The order lists Oval first and third, so two events make three races, and results have to be
  // kept by race and not by event.
  LoadDatabase(
      "SeasonRaces\n{\n  Oval\n  {\n  }\n  Road\n  {\n  }\n}\n"
      "RaceOrder\n{\n  Oval=1\n  Road=2\n  Oval=3\n}\n"
      "SeasonScoringInfo\n{\n  Place1=10\n  Place2=8\n}\n");
  profile().scene.sceneDescription.Set("Oval");
  Season season;
  StartSeason(season, {"Oval", "Road"}, 1);
  ASSERT_EQ(season.GetEventCount(), 2);
  profile().game.raceSession.Set(Season::kRace);
  const int playerPlaces[] = {1, 2, 1};
  for (int race = 0; race < 3; ++race) {
    ASSERT_EQ(season.GetCurrentRace(), race);
    // Jumps straight to the race, so the single advance at the end of the loop already leads to
    // the next one.
    season.SetRaceSession(Season::kRace);
    Finish(1, playerPlaces[race]);
    // With two cars the places are 1 and 2, so 3 minus the player's place is the opponent's. One
    // opponent puts the player in slot 1.
    Finish(0, 3 - playerPlaces[race]);
    season.ComputeStandings();
    season.AdvanceSession();
  }
  const SeasonEntrant& player = *season.GetPlayerEntrant();
  EXPECT_EQ(player.finishPosition[0], 1);
  EXPECT_EQ(player.finishPosition[1], 2);
  EXPECT_EQ(player.finishPosition[2], 1);
  // The forward lookup returns the first visit and FindLastInRaceOrder the last one, ignoring
  // case.
  EXPECT_EQ(season.FindRaceInOrder(0), 0);
  EXPECT_EQ(Season::FindLastInRaceOrder("oval"), 2);

  // With equal points the two visits' wins count in the tie-break.
  season.GetPlayerEntrant()->seasonPoints = season.GetOpponent(0)->seasonPoints = 50;
  season.SetCurrentRace(2);
  season.SetRaceSession(Season::kRace);
  profile().game.raceSession.Set(Season::kWarmup);
  season.ComputeStandings();
  // The player won races 0 and 2 and the opponent only race 1, so two wins against one decide.
  // Counting Oval once would leave them level on wins.
  EXPECT_EQ(player.pointsPosition, 0);
  EXPECT_EQ(season.GetOpponent(0)->pointsPosition, 1);
}

TEST_F(SeasonTest, RacesBeyondTheResultArraysRecordNothing) {
  std::string db = "SeasonRaces\n{\n  R47\n  {\n  }\n  R48\n  {\n  }\n}\nRaceOrder\n{\n";
  // Fills the calendar with races 0 to 49; race number r is listed with order value r + 1. Only
  // the two around the end of the arrays have a "SeasonRaces" entry and can be added.
  for (int r = 0; r < 50; ++r) db += "  R" + std::to_string(r) + "=" + std::to_string(r + 1) + "\n";
  db += "}\nSeasonScoringInfo\n{\n  Place1=10\n}\n";
  LoadDatabase(db.c_str());
  Season season;
  StartSeason(season, {"R47", "R48"}, 0);
  profile().game.raceSession.Set(Season::kRace);
  // Without opponents the player takes slot 0.
  Finish(0, 1);
  for (int race : {47, 48}) {
    ASSERT_EQ(season.GetCurrentRace(), race);
    season.SetRaceSession(Season::kRace);
    season.ComputeStandings();
    season.AdvanceSession();
  }
  EXPECT_EQ(season.GetPlayerEntrant()->finishPosition[47], 1);
  // 10 for the win and 5 for the most laps led, since a lone car ties with itself at zero. Race 48
  // is outside the arrays, and recording it as well would give 30.
  EXPECT_EQ(season.GetPlayerEntrant()->seasonPoints, 10 + 5);  // race 47 only
  // A race that cannot be stored still counts as run, so the season reaches its end.
  EXPECT_EQ(season.GetStatus(), Season::kStatusFinished);
}

TEST_F(SeasonTest, RaceInfoOfEarlierAndLaterRaces) {
  Season season;
  StartSeason(season, {"Delta", "Bravo", "Alpha"});
  profile().game.raceSession.Set(Season::kRace);
  Finish(2, 3);
  // Three advances lead from qualifying to the race. The standings then record Delta, and one more
  // advance makes Bravo the current race.
  for (int i = 0; i < 3; ++i) season.AdvanceSession();
  season.ComputeStandings();
  season.AdvanceSession();
  ASSERT_EQ(season.GetCurrentRace(), 1);

  struct Case {
    int race;
    int qualifyLaps, qualifyTime, raceLaps, raceTime, playerPosition;
  };
  // A key the database does not give reads as -1, and so does the player's position in a race not
  // yet run.
  const Case cases[] = {
      {0, -1, 12, -1, -1, 3},  // Delta, run: the player's place
      {1, -1, -1, -1, 30, -1},  // Bravo, the current race
      {3, 4, -1, 50, -1, -1},  // Alpha, later
  };
  for (const Case& c : cases) {
    // The argument is the place in the calendar: Alpha is 3, although it was added third and is
    // event 2.
    const Season::RaceInfo& info = season.GetRaceInfo(c.race);
    EXPECT_EQ(info.qualifyLaps, c.qualifyLaps) << c.race;
    EXPECT_EQ(info.qualifyTime, c.qualifyTime) << c.race;
    EXPECT_EQ(info.raceLaps, c.raceLaps) << c.race;
    EXPECT_EQ(info.raceTime, c.raceTime) << c.race;
    EXPECT_EQ(info.playerPosition, c.playerPosition) << c.race;
  }
  // A season without events has no current race to prepare.
  EXPECT_FALSE(Season().PrepareCurrentRace());
}

TEST_F(SeasonTest, RestartDrawsTheField) {
  struct Case {
    const char* what;
    int opponents;  // the championship's "Opponents" (42: never read, the key's default)
    int available;  // entries the field selection supplies
    int drawn;
  };
  const Case cases[] = {
      {"the player alone", 0, 9, 0},
      {"a full field", 9, 9, 9},
      {"the unread default", 42, 9, 9},
      {"three of five supplied", 5, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control_.field.clear();
    for (int i = 0; i < 9; ++i) control_.field.push_back({"Vehicles\\OPP" + std::to_string(i) + ".veh", "D" + std::to_string(i)});
    control_.supplied = c.available;
    // Set would clamp the number to 9, so the only way to get 42 is to reset the key to its
    // default. The draw must then hold itself to the nine opponent places.
    if (c.opponents > 9) {
      profile().game.opponents[4].Reset();
      ASSERT_EQ(profile().game.opponents[4].Get(), c.opponents);
    } else {
      profile().game.opponents[4].Set(c.opponents);
    }
    Season season;
    // Draws the field without any event having been added.
    season.Restart();
    EXPECT_EQ(season.CountActiveOpponents(), c.drawn);
    for (int i = 0; i < c.drawn; ++i) {
      const SeasonEntrant& o = *season.GetOpponent(i);
      EXPECT_EQ(o.name, "D" + std::to_string(i));
      // Drawn opponents are numbered without gaps from 0, and the player follows at the number
      // drawn, also when fewer were supplied than asked for.
      EXPECT_EQ(o.originalGridPosition, i);
      EXPECT_EQ(o.controlType, 1);
      EXPECT_TRUE(o.modFile.empty() && o.rcdFile.empty());
    }
    const SeasonEntrant& player = *season.GetPlayerEntrant();
    EXPECT_EQ(player.name, "Tester");
    EXPECT_EQ(player.vehFile, "Vehicles\\Stock\\PLAYER.veh");
    EXPECT_EQ(player.originalGridPosition, c.drawn);
    EXPECT_EQ(player.currentGridPosition, c.drawn);
    EXPECT_EQ(player.controlType, 0);
    EXPECT_TRUE(player.active);
    // The player's vehicle is passed on even when no opponents are wanted. In the first case
    // nothing could have set this text before.
    EXPECT_EQ(control_.excluded, "Vehicles\\Stock\\PLAYER.veh");
    if (c.drawn == 0) {
      EXPECT_EQ(season.GetPointsLeader(), &player);
    }
  }
  // One clearing for each of the four cases, so a draw must not leave its selection behind.
  EXPECT_EQ(control_.cleared, 4);
  // Opponents have indexes 0 to 8, and anything outside gives null.
  EXPECT_EQ(Season().GetOpponent(9), nullptr);
  EXPECT_EQ(Season().GetOpponent(-1), nullptr);

  // A selection that repeats vehicles never gives an opponent the player's car.
  control_.supplied = -1;
  // The first entry is in another folder and another case, yet it counts as the player's car
  // because the file names match. It is skipped, so "D1" moves up to index 0 and the player to
  // slot 1.
  control_.field = {{"VEHICLES\\OTHER\\player.VEH", "Copy"}, {"Vehicles\\OPP1.veh", "D1"}};
  profile().game.opponents[4].Set(2);
  Season season;
  season.Restart();
  EXPECT_EQ(season.CountActiveOpponents(), 1);
  EXPECT_EQ(season.GetOpponent(0)->name, "D1");
  EXPECT_EQ(season.GetPlayerEntrant()->originalGridPosition, 1);
}

TEST_F(SeasonTest, LabelPointsAndPositions) {
  // Three makes: the player's Apex, an opponent's Bolt and two opponents' Crest.
  const std::string folder = tmp_.Path() + "/Vehicles";
  const char* makes[] = {"Apex", "Bolt", "Crest", "Crest"};
  for (int i = 0; i < 4; ++i) {
    const std::string dir = folder + "/CAR" + std::to_string(i);
    ASSERT_TRUE(std::filesystem::create_directories(dir));
    // The label lookup reaches a make through the vehicle list, so the cars need real files with a
    // manufacturer.
    std::ofstream(dir + "/CAR" + std::to_string(i) + ".veh")
        << "Number=" << i << "\nDriver=\"D, " << i << "\"\nManufacturer=\"" << makes[i] << "\"\nClasses=\"DEMO\"\n";
  }
  ASSERT_EQ(GetVehicleList().LoadFrom(folder.c_str()), 4);
  Season season;
  SeasonEntrant* entrants[4] = {season.GetPlayerEntrant(), season.GetOpponent(0), season.GetOpponent(1),
                                season.GetOpponent(2)};
  const int points[] = {60, 100, 30, 30};
  for (int i = 0; i < 4; ++i) {
    // Only the file name is given, without a folder, and that is enough to find the car in the
    // list.
    entrants[i]->vehFile = "CAR" + std::to_string(i) + ".veh";
    entrants[i]->seasonPoints = points[i];
    entrants[i]->active = true;
  }
  struct Case {
    const char* text;
    int points, position;
  };
  // A label's points are the sum over its cars, so Crest has 30 + 30 = 60. Its position counts
  // from 1 and is one more than the number of makes with more points. Apex and Crest both have
  // only Bolt ahead and share 2, while an unknown label has 0 points, three makes ahead and
  // position 4. Null gives -1 for both.
  const Case cases[] = {
      {"bolt", 100, 1}, {"Apex", 60, 2}, {"CREST", 60, 2}, {"Nothing", 0, 4}, {nullptr, -1, -1},
  };
  for (const Case& c : cases) {
    // Streaming a null character pointer is undefined, so the null case prints a word instead.
    EXPECT_EQ(season.GetLabelPoints(c.text), c.points) << (c.text ? c.text : "null");
    EXPECT_EQ(season.GetLabelPosition(c.text), c.position) << (c.text ? c.text : "null");
  }
  // The vehicle list is shared by the process and TearDown leaves it alone, so it is reloaded here
  // from a folder that the test never made.
  GetVehicleList().LoadFrom((tmp_.Path() + "/none").c_str());
}

}  // namespace
