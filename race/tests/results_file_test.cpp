// The race results file is never seen cut short under its name: a process killed while it
// writes, or a write that fails, leaves either no file or the whole file with its check block.
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/util/lasting_file.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/gizmo_action.h"
#include "net/netcomm.h"
#include "player/create_a_car.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "race/steward.h"
#include "race/tests/race_event_fixture.h"
#include "race/tests/results_check.h"
#include "race/vehicle_status.h"
#include "shell/config.h"
#include "shell/game.h"
#include "vehicles/dynman.h"

namespace {

class ResultsFileTest : public RaceEventTest {
 protected:
  void SetUp() override {
    RaceEventTest::SetUp();
    folder_ = std::filesystem::path(::testing::TempDir()) / ("vortrek_results_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    savedFolder_ = GetConfig().GetUserDataDir();
    GetConfig().SetUserDataDir(folder_.string().c_str());
    GetPlayerFile().game.outputRaceStatistics.Set(true);
    GetSteward().SetResultsEligible();
  }
  void TearDown() override {
    SetLastingFileFault(LastingFileFault::kNone);
    GetSteward().SetLocalTimeSource({});
    GetPlayerFile().game.outputRaceStatistics.Reset();
    GetConfig().SetUserDataDir(savedFolder_.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    RaceEventTest::TearDown();
  }

  // The files under a results name (".txt") in the Results folder.
  std::vector<std::filesystem::path> ResultsFiles() const {
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(folder_ / "Results", ignored)) {
      if (e.path().extension() == ".txt") files.push_back(e.path());
    }
    return files;
  }

  // Every write gets a time of its own, so each lands under a name of its own.
  static void DistinctTimes() {
    GetSteward().SetLocalTimeSource([n = 0]() mutable {
      const std::time_t t = 1700000000 + n++;
      std::tm out = {};
      gmtime_r(&t, &out);
      return out;
    });
  }

  std::filesystem::path folder_;
  std::string savedFolder_;
};

// A child process writes results files one after another and is killed at a few delays
// after its first file is complete: every file under a results name is whole and verifies.
TEST_F(ResultsFileTest, AKillDuringTheWriteNeverLeavesACutFile) {
  for (int delayMs : {0, 2, 9, 31}) {
    SCOPED_TRACE(delayMs);
    std::filesystem::remove_all(folder_ / "Results");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      DistinctTimes();
      for (int n = 0; n < 100000; ++n) {
        if (GetSteward().WriteResultsFile().empty()) ::_exit(2);
        if (n == 0 && ::write(ready[1], "1", 1) != 1) ::_exit(3);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (delayMs > 0) ::usleep(static_cast<useconds_t>(delayMs) * 1000);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(started) << "the child wrote no results file";
    const std::vector<std::filesystem::path> files = ResultsFiles();
    ASSERT_FALSE(files.empty());
    for (const std::filesystem::path& file : files) {
      SCOPED_TRACE(file.string());
      const std::string text = results_check::ReadFile(file.string());
      ASSERT_NE(text.find("[SCS]\n"), std::string::npos) << "cut after " << text.size() << " bytes";
      results_check::ExpectCheckBlockMatches(text);
    }
  }
}

// A write that fails at any step leaves no results file and reports none; the next one
// writes the whole file.
TEST_F(ResultsFileTest, AFailedWriteLeavesNoFile) {
  DistinctTimes();
  for (LastingFileFault fault : {LastingFileFault::kWrite, LastingFileFault::kFlush, LastingFileFault::kSync,
                                 LastingFileFault::kRename}) {
    SCOPED_TRACE(static_cast<int>(fault));
    SetLastingFileFault(fault);
    EXPECT_EQ(GetSteward().WriteResultsFile(), "");
    EXPECT_TRUE(ResultsFiles().empty());
  }
  SetLastingFileFault(LastingFileFault::kNone);
  const std::string path = GetSteward().WriteResultsFile();
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(ResultsFiles().size(), 1u);
  results_check::ExpectCheckBlockMatches(results_check::ReadFile(os::ResolvePath(path.c_str())));
}

// A slot's DNF and its reason go together: a car that finished, still runs or was disqualified
// shows no reason even when its tank ran dry on the way (its out reason set), a retired car
// shows the reason it was retired for.
TEST_F(ResultsFileTest, TheDNFReasonGoesWithTheDNF) {
  struct Case {
    const char* name;
    int finishState;
    const char* shown;
  };
  const Case kCases[] = {
      {"running", VehicleStatus::kRunning, "DNF=0\nDNF Reason=0\n"},
      {"finished", VehicleStatus::kFinished, "DNF=0\nDNF Reason=0\n"},
      {"retired", VehicleStatus::kRetired, "DNF=1\nDNF Reason=8\n"},
      {"disqualified", VehicleStatus::kDisqualified, "DNF=0\nDNF Reason=0\n"},
  };
  DistinctTimes();
  VehicleStatus& status = GetDynMan().GetSlotById(1)->GetStatus();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    status.finishState = c.finishState;
    status.outReason = 8;
    const std::string path = GetSteward().WriteResultsFile();
    ASSERT_FALSE(path.empty());
    const std::string text = results_check::ReadFile(os::ResolvePath(path.c_str()));
    std::string block;
    for (const std::string& b : results_check::SlotBlocks(text)) {
      if (b.find("SlotID=1\n") != std::string::npos) block = b;
    }
    EXPECT_NE(block.find(c.shown), std::string::npos) << block;
  }
  status.finishState = VehicleStatus::kRunning;
  status.outReason = 0;
}

// A race the player leaves for the menus from its monitor (Back to Main ends the event while
// the session still runs): the session's Post writes the results file with every car of the
// field, the pace car's included.
TEST_F(ResultsFileTest, BackToMainFromARunningRaceKeepsItsCarsForTheResults) {
  DistinctTimes();
  const int32_t phase = GetGame().GetPhase();
  GetGame().SetPhase(kPhaseFrame);
  GetOptions().ExitToMenu(true);
  const std::string path = GetSteward().WriteResultsFile();
  GetGame().SetPhase(phase);
  GetCreateACar().Unload();
  SetFrontEndExitCode(kFrontEndExitNothing);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(results_check::SlotBlocks(results_check::ReadFile(os::ResolvePath(path.c_str()))).size(), 5u);
}

// A field may hold more loaded cars than the session races (a quick race against three
// opponents keeps the whole field's slots filled): the file lists the session's cars and the
// pace car only.
TEST_F(ResultsFileTest, OnlyTheSessionsCarsAndThePaceCarAreListed) {
  DistinctTimes();
  DynMan& dyn = GetDynMan();
  for (int id : {4, 5, 6}) dyn.GetSlotById(id)->GetVehicle().SetControlMode(kModeSimplified, 0);
  dyn.BuildVehicleList();
  dyn.SetVehicleCount(4);
  const std::string path = GetSteward().WriteResultsFile();
  ASSERT_FALSE(path.empty());
  std::vector<std::string> ids;
  for (const std::string& block : results_check::SlotBlocks(results_check::ReadFile(os::ResolvePath(path.c_str())))) {
    const size_t at = block.find("SlotID=");
    if (at != std::string::npos) ids.push_back(block.substr(at + 7, block.find('\n', at) - at - 7));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"0", "1", "2", "3", "10"}));
}

// A network race's results are written once its whole field is in, finished or retired, and
// list every car then: a player leaving afterwards (its car unloaded) is not dropped from
// them, and the session's end writes no second file.
TEST_F(ResultsFileTest, ANetworkRaceWritesItsResultsOnceTheFieldIsIn) {
  DistinctTimes();
  GetNetComm().SetRoleForTest(true, true, false);
  DynMan& dyn = GetDynMan();
  const int cars = dyn.GetVehicleCount();
  for (int i = 0; i < cars; ++i) dyn.GetListEntry(i)->GetStatus().finishState = VehicleStatus::kFinished;
  VehicleStatus& last = dyn.GetSlotById(1)->GetStatus();
  last.finishState = VehicleStatus::kRunning;
  GetSteward().WriteNetworkRaceResults();
  EXPECT_TRUE(ResultsFiles().empty()) << "a car still races";
  last.finishState = VehicleStatus::kRetired;
  GetSteward().WriteNetworkRaceResults();
  GetSteward().WriteNetworkRaceResults();
  ASSERT_EQ(ResultsFiles().size(), 1u);
  dyn.GetSlotById(2)->GetVehicle().SetControlMode(kModeUnused, 0);
  dyn.SetVehicleCount(dyn.BuildVehicleList());
  GetSteward().Post();
  GetNetComm().SetRoleForTest(false, false, false);
  const std::vector<std::filesystem::path> files = ResultsFiles();
  ASSERT_EQ(files.size(), 1u) << "the session's end wrote the results again";
  EXPECT_EQ(results_check::SlotBlocks(results_check::ReadFile(files[0].string())).size(), 5u)
      << "the four cars and the pace car";
}

}  // namespace
