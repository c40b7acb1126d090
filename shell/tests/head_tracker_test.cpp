// HeadTracker with test driver libraries: loading, the call order, the status codes, the
// centred readings, missing entry points, and HWInput opening and closing it.
#include "shell/head_tracker.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/input/input_layer.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "shell/hwinput.h"

namespace {

std::string Calls() {
  const char* v = getenv("FAKE_VFX_CALLS");
  return v != nullptr ? v : "";
}

class HeadTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("FAKE_VFX_CALLS");
    unsetenv("FAKE_VFX_TRACKING");
    unsetenv("FAKE_VFX_VIDEO_MODE");
  }
  void TearDown() override { SetUp(); }
};

TEST_F(HeadTrackerTest, NoLibraryMeansNoTracker) {
  HeadTracker t;
  EXPECT_EQ(t.GetStatus(), HeadTracker::kClosed);
  EXPECT_EQ(t.OpenLibrary("/nonexistent/VFXDrive.so"), HeadTracker::kNotFound);
  EXPECT_FALSE(t.IsLoaded());
  // Only a full path is loaded, never a name the system would search for.
  EXPECT_EQ(t.OpenLibrary("fake_vfxdrive.so"), HeadTracker::kNotFound);
  EXPECT_EQ(t.Read(), HeadTracker::kMissingFunction);
  EXPECT_EQ(t.ZeroSet(), HeadTracker::kMissingFunction);
  EXPECT_EQ(t.Close(), HeadTracker::kNotOpen);
}

TEST_F(HeadTrackerTest, DriverIsOpenedReadZeroedAndClosed) {
  HeadTracker t;
  EXPECT_EQ(t.OpenLibrary(VORTREK_PLUGIN_FAKE_VFXDRIVE), HeadTracker::kWorking);
  EXPECT_TRUE(t.IsLoaded());
  EXPECT_EQ(Calls(), "open;mode 0;");

  // The driver fills 40000, 30000, 32891 into its first, second and third pointer: the
  // first pointer is the record's second value and the second pointer its first.
  EXPECT_EQ(t.Read(), HeadTracker::kWorking);
  EXPECT_EQ(t.GetValue(0), 30000 - 32768);
  EXPECT_EQ(t.GetValue(1), 40000 - 32768);
  EXPECT_EQ(t.GetValue(2), 123);

  EXPECT_EQ(t.ZeroSet(), HeadTracker::kWorking);
  EXPECT_EQ(t.Close(), HeadTracker::kWorking);
  EXPECT_FALSE(t.IsLoaded());
  EXPECT_EQ(Calls(), "open;mode 0;track;zero;close;");
  EXPECT_EQ(t.Close(), HeadTracker::kNotOpen);
}

TEST_F(HeadTrackerTest, DriverAnswersBecomeStatusCodes) {
  struct Case {
    const char* answer;
    int32_t status;
  };
  const Case cases[] = {{"1", 0}, {"2", 7}, {"3", 7}, {"0", 6}, {"4", 6}, {"-1", 6}};
  HeadTracker t;
  ASSERT_EQ(t.OpenLibrary(VORTREK_PLUGIN_FAKE_VFXDRIVE), HeadTracker::kWorking);
  for (const Case& c : cases) {
    setenv("FAKE_VFX_TRACKING", c.answer, 1);
    EXPECT_EQ(t.Read(), c.status) << c.answer;
    EXPECT_EQ(t.GetStatus(), c.status) << c.answer;
  }
  // The status after opening is the driver's answer to the video mode.
  t.Close();
  setenv("FAKE_VFX_VIDEO_MODE", "5", 1);
  EXPECT_EQ(t.OpenLibrary(VORTREK_PLUGIN_FAKE_VFXDRIVE), 5);
}

TEST_F(HeadTrackerTest, MissingEntryPointKeepsTheLibraryUnopened) {
  {
    HeadTracker t;
    EXPECT_EQ(t.OpenLibrary(VORTREK_PLUGIN_FAKE_VFXDRIVE_NO_ZERO_SET), HeadTracker::kMissingFunction);
    EXPECT_TRUE(t.IsLoaded());
    EXPECT_EQ(t.ZeroSet(), HeadTracker::kMissingFunction);
    // A driver that was never opened is not closed either, only unloaded.
    EXPECT_EQ(t.Close(), HeadTracker::kWorking);
    EXPECT_FALSE(t.IsLoaded());
    EXPECT_EQ(Calls(), "");
  }
  {
    HeadTracker t;
    EXPECT_EQ(t.OpenLibrary(VORTREK_PLUGIN_FAKE_VFXDRIVE_NO_CLOSE), HeadTracker::kMissingFunction);
    EXPECT_TRUE(t.IsLoaded());
    EXPECT_EQ(t.Read(), HeadTracker::kWorking);  // the functions it has still answer
    EXPECT_EQ(t.Close(), HeadTracker::kWorking);
    EXPECT_FALSE(t.IsLoaded());
    EXPECT_EQ(Calls(), "track;");
  }
}

TEST_F(HeadTrackerTest, HWInputOpensTheInstalledDriverOnlyWhenTheProfileAsks) {
  namespace fs = std::filesystem;
  char dir[] = "/tmp/vortrek_tracker_XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  // The installation holds the driver under its own name, in any case.
  fs::copy_file(VORTREK_PLUGIN_FAKE_VFXDRIVE, fs::path(dir) / "vfxdrive.SO");
  const std::string previous = os::CurrentDirectory();
  ASSERT_TRUE(os::ChangeDirectory(dir));
  PlayerFile::Controls& s = GetPlayerFile().controls;
  HeadTracker& tracker = GetHeadTracker();

  for (bool option : {false, true}) {
    SCOPED_TRACE(option);
    unsetenv("FAKE_VFX_CALLS");
    s.vfx3DHeadTracking.Set(option ? 1 : 0);
    HWInput hw;
    ASSERT_EQ(hw.Enter(), 0);
    EXPECT_EQ(tracker.IsLoaded(), option);
    EXPECT_EQ(tracker.GetStatus(), option ? HeadTracker::kWorking : HeadTracker::kClosed);
    hw.Exit();
    EXPECT_FALSE(tracker.IsLoaded());
    EXPECT_EQ(tracker.GetStatus(), HeadTracker::kClosed);
    EXPECT_EQ(Calls(), option ? "open;mode 0;close;" : "");
  }
  GetPlayerFile().ResetToDefaults();
  ASSERT_TRUE(os::ChangeDirectory(previous.c_str()));
  fs::remove_all(dir);
}

}  // namespace
