// The results list's classification: practice and qualifying by best lap, a race by laps and
// the order the cars completed their last lap, gaps to the leader in the same terms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "race/session_results.h"
#include "race/vehicle_status.h"

namespace {

// Builds small fields of cars by hand, classifies each one as a race or as a timed session, and
// compares the finishing order and gap texts with a written-out table. No game objects or fixture
// are involved: each row carries its whole input, so rows share no state and can be added or
// reordered freely. The short names below keep the table's rows readable.
constexpr int kRunning = VehicleStatus::kRunning;
constexpr int kFinished = VehicleStatus::kFinished;
constexpr int kRetired = VehicleStatus::kRetired;
constexpr int kDisqualified = VehicleStatus::kDisqualified;

// A best lap of zero or less stands for no lap set. The lap ends are running session times, not
// lap lengths: 40, 80, 120.5 means a last lap of 40.5 s. They may hold more entries than the laps
// counted, as for the penalised car with 5 laps and 6 crossings, which ranks by its fifth at 199 s
// against 200 s.
ResultLine Car(int id, int finish, int laps, float best, int start, std::vector<float> lapEnds) {
  ResultLine c;
  c.id = id;
  c.finishState = finish;
  c.laps = laps;
  c.bestLap = best;
  c.startPlace = start;
  c.lapEnds = std::move(lapEnds);
  return c;
}

// An empty gap is expected for the leader and for cars with no lap to compare.
struct Row {
  const char* what;
  bool race;
  std::vector<ResultLine> field;
  std::vector<std::pair<int, std::string>> expected;  // car id and gap, first place first
};

TEST(SessionResults, OrderAndGapsFollowTheSessionsTerms) {
  // Times are picked so that a wrong rule changes the result: 179.9999 - 60 is 119.9999 s, which
  // must read +2:00.000 and not +1:60.000.
  const std::vector<Row> rows = {
      {"qualifying by best lap, whatever the grid or the laps run",
       false,
       {Car(1, kRunning, 3, 39.283f, 1, {}), Car(2, kRunning, 2, 39.262f, 2, {}), Car(3, kRunning, 4, 40.5f, 3, {}),
        Car(4, kRunning, 0, -1.0f, 4, {})},
       {{2, ""}, {1, "+0:00.021"}, {3, "+0:01.238"}, {4, ""}}},
      {"qualifying: cars without a lap by grid order, a disqualified car last",
       false,
       {Car(1, kDisqualified, 2, 38.0f, 1, {}), Car(2, kRunning, 0, -1.0f, 3, {}), Car(3, kRunning, 0, 0.0f, 2, {}),
        Car(4, kRunning, 1, 41.0f, 4, {})},
       {{4, ""}, {3, ""}, {2, ""}, {1, "DQ"}}},
      {"a race by laps, then by the crossing of the last lap, not by best lap",
       true,
       {Car(1, kFinished, 3, 40.0f, 1, {40.0f, 80.0f, 120.5f}), Car(2, kFinished, 3, 39.0f, 2, {41.0f, 80.5f, 120.0f}),
        Car(3, kRunning, 2, 38.0f, 3, {42.0f, 81.0f})},
       {{2, ""}, {1, "+0:00.500"}, {3, "+1 Lap"}}},
      {"cars laps down behind a slower car on the lead lap, a gap at the same lap, a retired car "
       "behind the cars still running",
       true,
       {Car(1, kRunning, 5, 40.0f, 2, {40, 80, 120, 160, 200}), Car(2, kRunning, 4, 39.0f, 1, {39, 78, 117, 156}),
        Car(3, kRunning, 5, 41.0f, 3, {41, 82, 123, 164, 205.25f}), Car(4, kRetired, 4, 45.0f, 4, {45, 90, 135, 180}), Car(5, kRunning, 3, 45.0f, 5, {45, 90, 135})},
       {{1, ""}, {3, "+0:05.250"}, {2, "+1 Lap"}, {5, "+2 Laps"}, {4, "+1 Lap"}}},
      {"a penalised car, a lap taken at its finish, ranks behind the lead lap; a disqualified "
       "car last whatever its laps",
       true,
       {Car(1, kFinished, 5, 40.0f, 1, {40, 80, 120, 160, 200}), Car(2, kFinished, 5, 40.0f, 2, {39, 79, 119, 159, 199, 239}),
        Car(3, kFinished, 6, 40.0f, 3, {41, 81, 121, 161, 201, 241}), Car(4, kDisqualified, 6, 38.0f, 4, {38, 76, 114, 152, 190, 228})},
       {{3, ""}, {2, "+1 Lap"}, {1, "+1 Lap"}, {4, "DQ"}}},
      {"a race left before the green: no laps, the grid order, no gaps, the car that left (retired) "
       "last",
       true,
       {Car(1, kRunning, 0, -1.0f, 3, {}), Car(2, kRetired, 0, -1.0f, 1, {}), Car(3, kRunning, 0, -1.0f, 2, {})},
       {{3, ""}, {1, ""}, {2, ""}}},
      {"minutes in a gap, carried when the seconds round up",
       true,
       {Car(1, kRunning, 1, 60.0f, 1, {60.0f}), Car(2, kRunning, 1, 60.0f, 2, {179.9999f})},
       {{1, ""}, {2, "+2:00.000"}}},
  };
  for (const Row& row : rows) {
    const std::vector<ClassifiedLine> got = ClassifySession(row.field, row.race);
    // The field is passed in car id order, so a row whose expected order differs also proves the
    // sorting.
    std::vector<std::pair<int, std::string>> seen;
    for (const ClassifiedLine& line : got) seen.emplace_back(line.id, line.gap);
    // Comparing whole vectors also catches a dropped or repeated car, and a failing row does not
    // stop the later ones.
    EXPECT_EQ(seen, row.expected) << row.what;
  }
}

}  // namespace
