// Linked into every unit-test program: after each test suite the game's globals are made new
// (harness::RenewGameGlobals), so that what a suite set up in the game's managers without
// starting a game (a field, race control's state, the profile's settings, the sound manager's
// speech) never reaches the next suite, whichever order the suites run in. A suite's own
// set-up (SetUpTestSuite) stays in place until its last test has run.
#include <gtest/gtest.h>

#include "tests/harness/game_globals.h"

namespace {

class RenewBetweenSuites : public ::testing::EmptyTestEventListener {
  void OnTestSuiteEnd(const ::testing::TestSuite& /*suite*/) override { harness::RenewGameGlobals(); }
};

const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new RenewBetweenSuites);
  return true;
}();

}  // namespace
