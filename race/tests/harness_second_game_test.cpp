// A game started by a harness after an earlier one in the same process races exactly as the
// first game of a fresh process: the harness leaves the game's globals as it found them. The
// race is the computer field under race control, skipped to the green, with a car that stops
// on the track and brings out the caution; the fresh process is this program started anew
// for this one test.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/util/tests/temp_folder.h"
#include "player/plrfile.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "shell/game.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

extern char** environ;

namespace {

using harness::RaceHarness;

// Set in the fresh process: the file its record goes to.
constexpr const char* kRecordVariable = "VORTREK_SECOND_GAME_RECORD";
constexpr int kScanSpace = 57;
constexpr int kStoppedCar = 5;

std::string Hex(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%a", static_cast<double>(v));
  return text;
}

// Every half second: the phases, each car's pose, motion, engine and place.
void Note(std::ostringstream& out, const harness::Snapshot& s) {
  out << "tick " << s.tick << " counter " << s.counter << " phase " << GetGame().GetSessionPhase() << " caution "
      << GetSteward().GetCautionPhase() << "\n";
  for (const harness::CarSnapshot& c : s.cars) {
    out << " car " << c.slotId << " mode " << c.controlMode << " flags " << c.flags;
    for (float v : {c.position.x, c.position.y, c.position.z, c.velocity.x, c.velocity.y, c.velocity.z,
                    c.angularVelocity.x, c.angularVelocity.y, c.angularVelocity.z, c.engineSpeed, c.fuel}) {
      out << ' ' << Hex(v);
    }
    out << " gear " << c.gear;
    if (c.slotId < DynMan::kListSize) {
      const VehicleStatus& status = GetDynMan().GetSlotById(c.slotId)->GetStatus();
      out << " place " << status.GetPlace() << " laps " << status.laps;
    }
    out << "\n";
  }
}

// The race, from the start of the game to 40 s after the green; "" when it did not get there.
std::string RecordRace() {
  harness::HarnessOptions options;
  options.frameStep = 1.0 / 40.0;
  options.seed = 23;
  options.virtualController = false;
  RaceHarness h(options);
  if (!h.Start() || !h.BeginSession(harness::RaceUnderRaceControl())) return "";
  Game& game = GetGame();
  int frame = 0;
  h.RunWhile([&] { return frame++ < 2000 && game.GetSessionPhase() != race::kPhaseFormation; });
  h.RunFrames(1, [](RaceHarness& g) {
    g.PressKey(kScanSpace);
    return RaceHarness::kGoOn;
  });
  h.RunFrames(2);
  if (game.GetSessionPhase() != race::kPhaseGreen) return "";
  std::ostringstream out;
  bool stopped = false;
  h.RunFrames(40 * 40, [&](RaceHarness& g) {
    if (!stopped && g.GetFrame() >= 400) {
      stopped = true;
      harness::StopCarWhereItStands(*GetDynMan().GetSlotById(kStoppedCar));
    }
    if (g.GetFrame() % 20 == 0) Note(out, g.TakeSnapshot());
    return RaceHarness::kGoOn;
  });
  h.EndSession();
  h.Finish();
  return out.str();
}

// This program run anew for this test alone, without the shard it may run in; its record.
std::string RecordInFreshProcess(const std::string& path) {
  const std::string self = "/proc/self/exe";
  const std::string filter = "--gtest_filter=HarnessSecondGame.RacesAsTheFirstGameOfAFreshProcess";
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.rfind("GTEST_", 0) != 0 && v.rfind(kRecordVariable, 0) != 0) variables.push_back(v);
  }
  variables.push_back(std::string(kRecordVariable) + "=" + path);
  std::vector<char*> env;
  for (std::string& v : variables) env.push_back(v.data());
  env.push_back(nullptr);
  std::string arg0 = self, arg1 = filter;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t child = -1;
  if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, env.data()) != 0) return "";
  int status = 0;
  ::waitpid(child, &status, 0);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first line where two records differ, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string l, m;
  for (int n = 1;; ++n) {
    const bool more = static_cast<bool>(std::getline(x, l)), other = static_cast<bool>(std::getline(y, m));
    if (!more && !other) return "";
    if (!more || !other || l != m) return "line " + std::to_string(n) + ":\n  " + l + "\n  " + m;
  }
}

TEST(HarnessSecondGame, RacesAsTheFirstGameOfAFreshProcess) {
  if (const char* path = std::getenv(kRecordVariable)) {
    std::ofstream(path, std::ios::binary) << RecordRace();
    return;
  }
  TempFolder folder;
  const std::string fresh = RecordInFreshProcess(folder.Path() + "/record.txt");
  const std::string first = RecordRace();
  const std::string second = RecordRace();
  ASSERT_FALSE(fresh.empty());
  ASSERT_NE(fresh.find("caution 1"), std::string::npos) << "the stopped car brings out the caution";
  EXPECT_EQ(first, fresh) << FirstDifference(first, fresh);
  EXPECT_EQ(second, fresh) << FirstDifference(second, fresh);
}

}  // namespace
