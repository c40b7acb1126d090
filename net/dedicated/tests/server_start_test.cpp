// "+dedicated" on the command line and the first front-end pass's question that runs the
// server's life.
#include <gtest/gtest.h>

#include "net/dedicated/dedicated_server_window.h"
#include "net/netcomm.h"

namespace {

class ServerStartTest : public ::testing::Test {
 protected:
  void TearDown() override {
    GetNetComm().SetDedicatedServerRequest(false);
    GetNetComm().SetDedicatedServerRunner(nullptr);
  }
};

TEST_F(ServerStartTest, DedicatedIsReadAsAWholeArgumentOutsideValues) {
  struct Case {
    const char* line;
    bool found;
  };
  for (const Case& c : std::vector<Case>{{"vortrek +dedicated +gamename \"Demo\" +password \"pw\"", true},
                                         {"vortrek +gamename \"Demo\" +dedicated", true},
                                         {"vortrek \"+dedicated\"", true},
                                         {"vortrek +dedicatedx", false},
                                         {"vortrek +gamename +dedicated", false},
                                         {"vortrek +password \"+dedicated\" +host", false},
                                         {"", false}}) {
    SCOPED_TRACE(c.line);
    TearDown();
    EXPECT_EQ(DedicatedServerWindow::ParseCommandLine(c.line), c.found);
    EXPECT_EQ(GetNetComm().IsDedicatedServer(), c.found);
  }
  EXPECT_FALSE(DedicatedServerWindow::ParseCommandLine(nullptr));
}

TEST_F(ServerStartTest, TheStartQueryRunsTheServerOnceWhenAsked) {
  NetComm& net = GetNetComm();
  int runs = 0;
  // Not asked: the runner stays unrun.
  net.SetDedicatedServerRunner([&runs] { return ++runs > 0; });
  EXPECT_FALSE(net.DedicatedStartQuery());
  EXPECT_EQ(runs, 0);
  // Asked: it runs to its end, once.
  net.SetDedicatedServerRequest(true);
  EXPECT_TRUE(net.DedicatedStartQuery());
  EXPECT_EQ(runs, 1);
  // Asked, but nothing left to run.
  EXPECT_FALSE(net.DedicatedStartQuery());
  EXPECT_EQ(runs, 1);
}

}  // namespace
