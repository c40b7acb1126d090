// The front-end rounds of Setup: which pass results end a round and how, the start and
// direct-session requests, the command line's "skipoptions", and the quit request (window
// close, SIGTERM), which ends the round and the session.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/toolkit/options.h"
#include "frontend/toolkit/tests/fake_options_world.h"

namespace {

// Each row scripts what successive passes return and expects Setup to give 0 when a session starts
// or 1 when the game quits. The first row traces the loop: results 0, 2, 3 and 4 each lead to
// another pass, and 1 ends the round, so five passes run with four message pumps between them. A
// pass that ends the round is not followed by a pump, which is why the one-pass rows expect 0.
TEST(OptionsSetup, RoundsEndOnStartOrQuitOnly) {
  const struct {
    const char* name;
    std::vector<int> passes;
    bool startRequest;
    bool directSession;
    bool quitRequest;
    bool autoFrontEnd;
    int result;
    int passCount;
    int pumps;
  } cases[] = {
      {"nothing, resume, end, restart loop; start returns 0", {0, 2, 3, 4, 1}, false, false, false, false, 0, 5, 4},
      {"quit", {-1}, false, false, false, false, 1, 1, 0},
      {"a start request ends the round after its pass", {0}, true, false, false, false, 0, 1, 0},
      {"a direct session skips the front end", {-1}, false, true, false, false, 0, 0, 0},
      {"a quit request quits", {0, 0}, false, false, true, false, 1, 1, 0},
      {"the auto front end quits", {0, 0}, false, false, false, true, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsOnFakeWorld o;
    o.world.passResults.assign(c.passes.begin(), c.passes.end());
    o.world.quitRequested = c.quitRequest;
    // The request is made before Setup and still lets one pass run. That pass returns 0, which
    // alone would loop, so the ending comes from the request.
    if (c.startRequest) o.options.RequestStart();
    // This is what makes the direct session: Setup returns 0 without running the scripted -1 pass,
    // which would otherwise give 1.
    if (c.directSession) o.options.RequestSessionEnd();
    if (c.autoFrontEnd) o.options.SetAutoFrontEnd(true);
    EXPECT_EQ(o.options.Setup(), c.result);
    EXPECT_EQ(static_cast<int>(o.world.passCounters.size()), c.passCount);
    EXPECT_EQ(o.world.Count("PumpMessages"), c.pumps);
    EXPECT_EQ(o.world.fieldFixed, c.directSession) << "a direct session carries the field over";
    // Each pass is told to quit exactly when the game is quitting.
    for (bool quit : o.world.passQuitFlags) EXPECT_EQ(quit, c.quitRequest || c.autoFrontEnd);
    // The counter the passes get starts at 0 and counts the round's frames.
    for (size_t i = 0; i < o.world.passCounters.size(); ++i) EXPECT_EQ(o.world.passCounters[i], static_cast<int>(i));
    // The direct-session row runs no pass, so these counts do not apply to it. Otherwise the reset
    // comes once per round, while input, speech and the clock are serviced once per pass.
    if (c.passCount > 0) {
      EXPECT_EQ(o.world.Count("AutoLaunchReset"), 1);
      EXPECT_EQ(o.world.Count("PollInput"), c.passCount);
      EXPECT_EQ(o.world.Count("ServiceSpeech"), c.passCount);
      EXPECT_EQ(o.world.Count("AdvanceClock"), c.passCount);
    }
  }
}

// Setup is called three times on one object because the answer depends on the earlier calls: the
// first gives 0 to start the session, and the second and third both give 1, so the quit answer is
// not a one-time result.
TEST(OptionsSetup, SkipOptionsStartsOneSessionThenQuitsWithoutAFrontEnd) {
  OptionsOnFakeWorld o;
  o.options.ParseCommandLine("trace=2 skipoptions");
  ASSERT_TRUE(o.options.IsSkipMode());
  EXPECT_EQ(o.options.Setup(), 0);
  EXPECT_EQ(o.options.Setup(), 1);
  EXPECT_EQ(o.options.Setup(), 1);
  EXPECT_TRUE(o.world.passCounters.empty());
}

// The word counts at the start of the line or after a space. Inside a path or behind other letters
// it must not match, or a configuration file's name could switch the front end off.
TEST(OptionsSetup, SkipOptionsIsAWholeWord) {
  const struct {
    const char* line;
    bool skip;
  } cases[] = {{"skipoptions", true},
               {"trace=2 skipoptions", true},
               {"config=/x/skipoptions.ini", false},
               {"noskipoptions", false},
               {"", false}};
  for (const auto& c : cases) {
    Options options;
    options.ParseCommandLine(c.line);
    EXPECT_EQ(options.IsSkipMode(), c.skip) << c.line;
  }
}

// A restart and a key are pending together with the quit request. The quit must win over both, and
// the start places must stay untouched, since the session is ending rather than starting again.
TEST(OptionsSetup, AQuitRequestEndsTheSessionFirst) {
  OptionsOnFakeWorld o;
  o.options.RequestRestart();
  o.world.quitRequested = true;
  o.world.keys = {21};
  EXPECT_EQ(o.options.GetNextState(), Options::kStateEndSession);
  EXPECT_FALSE(o.world.Called("RestoreStartPlaces"));
}

}  // namespace
