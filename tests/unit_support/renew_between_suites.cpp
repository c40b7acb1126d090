// Linked into every unit-test program: after each test suite the game's globals are made new
// (harness::RenewGameGlobals), so that what a suite set up in the game's managers without
// starting a game (a field, race control's state, the profile's settings, the sound manager's
// speech) never reaches the next suite, whichever order the suites run in. A suite's own
// set-up (SetUpTestSuite) stays in place until its last test has run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/harness/game_globals.h"

namespace {

class RenewBetweenSuites : public ::testing::EmptyTestEventListener {
  void OnTestSuiteEnd(const ::testing::TestSuite& /*suite*/) override { harness::RenewGameGlobals(); }
};

const bool kRegistered = [] {
  // A game started by a test without the harness publishes its telemetry page under a name
  // of this process, so test programs running side by side never share one.
  if (std::getenv("VORTREK_TELEMETRY_PAGE") == nullptr) {
    const std::string page = "/vortrek-test-" + std::to_string(::getpid());
    ::setenv("VORTREK_TELEMETRY_PAGE", page.c_str(), 0);
  }
  ::testing::UnitTest::GetInstance()->listeners().Append(new RenewBetweenSuites);
  return true;
}();

}  // namespace
