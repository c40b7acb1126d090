// The front end answers a quit request (window close, SIGTERM) by quitting: Setup returns
// 1 and the next state ends the session.
#include <gtest/gtest.h>

#include "frontend/toolkit/options.h"
#include "shell/quit_request.h"

namespace {

TEST(OptionsQuit, OneSessionThenQuitAndAQuitRequestWins) {
  ClearQuitRequest();
  {
    Options options;
    EXPECT_EQ(options.Setup(), 0);  // starts a session
    EXPECT_EQ(options.GetNextState(), Options::kStateRun);
    EXPECT_EQ(options.Setup(), 1);  // then quits
  }
  {
    Options options;
    RequestQuit();
    EXPECT_EQ(options.GetNextState(), Options::kStateEndSession);
    EXPECT_EQ(options.Setup(), 1);
  }
  ClearQuitRequest();
}

TEST(OptionsQuit, CommandLineSwitches) {
  Options options;
  options.ParseCommandLine("trace=2 skipoptions");
  EXPECT_TRUE(options.IsSkipMode());
  EXPECT_FALSE(options.UsesAlternateScreens());
  Options other;
  other.ParseCommandLine("altosc");
  EXPECT_TRUE(other.UsesAlternateScreens());
  EXPECT_FALSE(other.IsSkipMode());
}

}  // namespace
