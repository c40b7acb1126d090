// OSMan::Enter and Exit: single instance, the disk and memory checks with their messages,
// and the screen saver switched off for the run and restored only when Enter did it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/os_instance.h"
#include "platform/window/window.h"
#include "shell/config.h"
#include "shell/osman.h"
#include "shell/tests/osman_fake_context.h"

namespace {

constexpr char kDiskMessage[] =
    "Not enough disk space.: You must have 256 MB disk space free to run this application.\n";
constexpr char kSwapMessage[] =
    "Low system resources.: System resources low (swap space).  The application may not run "
    "properly.\n";
constexpr char kInstanceMessage[] =
    "Error: Another instance of Korvan Vortrek TM 2004 Demo is already running.\n";

class OSManStartTest : public ::testing::Test, protected OSManTestBase {
 protected:
  void SetUp() override { InstallContext(); }
  void TearDown() override { RemoveContext(); }
  // Runs Enter with stderr captured (the unattended message route).
  int EnterCapturing(std::string* messages) {
    testing::internal::CaptureStderr();
    const int result = GetOSMan().Enter();
    *messages = testing::internal::GetCapturedStderr();
    return result;
  }
};

TEST_F(OSManStartTest, DiskAndMemoryChecks) {
  constexpr uint64_t kMB = 1ull << 20;
  struct Case {
    const char* name;
    uint64_t freeDisk;
    uint64_t available;
    uint64_t freeSwap;
    int result;
    std::string messages;
  };
  const Case cases[] = {
      {"exactly 256 MB free", 268435456, 4096 * kMB, 0, 0, ""},
      {"one byte less", 268435455, 4096 * kMB, 0, 1, kDiskMessage},
      {"no swap, plenty of memory", 1ull << 40, 8192 * kMB, 0, 0, ""},
      {"low memory, low swap", 1ull << 40, 100 * kMB, 40 * kMB, 0, kSwapMessage},
      {"low memory, enough swap", 1ull << 40, 100 * kMB, 50 * kMB, 0, ""},
      {"both low: warns, then stops", 1000, 10 * kMB, 0, 1, std::string(kSwapMessage) + kDiskMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context_.freeDisk = c.freeDisk;
    context_.memory = FakeOSManContext::MakeMemory(c.available, c.freeSwap);
    std::string messages;
    EXPECT_EQ(EnterCapturing(&messages), c.result);
    EXPECT_EQ(messages, c.messages);
    EXPECT_FALSE(GetOSMan().IsSecondInstance());
    GetOSMan().Exit();
  }
}

TEST_F(OSManStartTest, FiguresThatCannotBeReadSkipTheirChecks) {
  context_.haveDisk = false;
  context_.freeDisk = 0;
  context_.haveMemory = false;
  context_.memory = FakeOSManContext::MakeMemory(0, 0);
  std::string messages;
  EXPECT_EQ(EnterCapturing(&messages), 0);
  // No message box; only the trace's error lines, which also reach stderr.
  EXPECT_EQ(messages, "vortrek: Could not read the memory status\nvortrek: Could not read the free disk space\n");
}

TEST_F(OSManStartTest, SecondInstanceStopsUntilTheFirstIsGone) {
  os::InstanceLock first;
  ASSERT_EQ(first.Acquire(GetOSMan().GetInstanceLockPath(), nullptr), os::InstanceLockResult::kAcquired);
  std::string messages;
  EXPECT_EQ(EnterCapturing(&messages), 1);
  EXPECT_EQ(messages, kInstanceMessage);
  EXPECT_TRUE(GetOSMan().IsSecondInstance());
  GetOSMan().Exit();

  first.Release();
  EXPECT_EQ(EnterCapturing(&messages), 0);
  EXPECT_EQ(messages, "");
  EXPECT_FALSE(GetOSMan().IsSecondInstance());
  // Now this OSMan holds the lock: another holder is refused.
  os::InstanceLock other;
  EXPECT_EQ(other.Acquire(GetOSMan().GetInstanceLockPath(), nullptr), os::InstanceLockResult::kHeld);
  GetOSMan().Exit();
  EXPECT_EQ(other.Acquire(GetOSMan().GetInstanceLockPath(), nullptr), os::InstanceLockResult::kAcquired);
}

TEST_F(OSManStartTest, LockThatCannotBeTakenIsNoSecondInstance) {
  context_.lockFolder = "/proc/vortrek-no-such-folder/";
  std::string messages;
  EXPECT_EQ(EnterCapturing(&messages), 0);
  EXPECT_EQ(messages.rfind("vortrek: Single-instance lock not taken, going on without it", 0), 0u) << messages;
  EXPECT_FALSE(GetOSMan().IsSecondInstance());
}

TEST_F(OSManStartTest, ScreenSaverIsRestoredOnlyWhenEnterSwitchedItOff) {
  ASSERT_TRUE(wnd::InitVideo());
  for (bool enabledBefore : {true, false}) {
    SCOPED_TRACE(enabledBefore);
    wnd::SetScreenSaverEnabled(enabledBefore);
    ASSERT_EQ(GetOSMan().Enter(), 0);
    EXPECT_FALSE(wnd::IsScreenSaverEnabled());
    EXPECT_EQ(GetOSMan().IsScreenSaverSwitchedOff(), enabledBefore);
    GetOSMan().Exit();
    EXPECT_EQ(wnd::IsScreenSaverEnabled(), enabledBefore);
  }
  // A dedicated server leaves it alone.
  context_.dedicated = true;
  wnd::SetScreenSaverEnabled(true);
  ASSERT_EQ(GetOSMan().Enter(), 0);
  EXPECT_TRUE(wnd::IsScreenSaverEnabled());
  GetOSMan().Exit();
}

}  // namespace

// The default context's start checks: the free space is that of the per-user data folder
// (where the game writes), and a display-less SDL driver nobody asked for is no display.
TEST(OSManDefaultContext, FreeSpaceOfTheDataFolderAndNoUnchosenOffscreenDisplay) {
  OSManContext context;
  const std::string saved = GetConfig().GetUserDataDir();
  uint64_t bytes = 0;
  GetConfig().SetUserDataDir("/nonexistent-vortrek-data-folder/");
  EXPECT_FALSE(context.GetFreeDiskBytes(&bytes)) << "the current folder was looked at instead";
  GetConfig().SetUserDataDir("/tmp/");
  EXPECT_TRUE(context.GetFreeDiskBytes(&bytes));
  GetConfig().SetUserDataDir(saved.c_str());

  // The tests run SDL on its offscreen driver, chosen on purpose.
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen == nullptr || std::strcmp(chosen, "offscreen") != 0) GTEST_SKIP() << "not on the offscreen driver";
  std::string why;
  EXPECT_TRUE(context.HasUsableDisplay(&why)) << why;
  const std::string keep = chosen;
  ::unsetenv("SDL_VIDEODRIVER");
  EXPECT_FALSE(context.HasUsableDisplay(&why));
  EXPECT_NE(why.find("no display"), std::string::npos) << why;
  ::setenv("SDL_VIDEODRIVER", keep.c_str(), 1);
}
