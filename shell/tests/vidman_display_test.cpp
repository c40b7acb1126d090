// VidMan's display set-up: the choice of driver and mode (and when it is written back to
// Config.ini), the device's request flags, windowed or full screen, the dedicated server's
// mode, and the mode helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/device/graphics_device.h"
#include "shell/tests/vidman_test_fixture.h"

namespace {

using gpu::Format;

// Adds nothing to VidManTest; the subclass only gives these tests a suite name of their own.
class VidManDisplayTest : public VidManTest {};

// Default recording adapter: modes 0..4 are 16-bit (640x480 .. 1600x1200), 5..9 the same
// sizes in 24-bit colour; the desktop is 24-bit.
constexpr int k800x600Colour = 6;

TEST_F(VidManDisplayTest, AFreshConfigGetsTheChoiceWrittenAndAMatchingOneIsKept) {
  const std::string guid = GuidText(adapters_[0]);
  GetConfig().SetVideoMode(k800x600Colour);
  ASSERT_EQ(vid().Enter(), 0);
  const std::string written = ConfigText();
  EXPECT_NE(written.find("VIDEOGUID=" + guid + "\n"), std::string::npos) << written;
  EXPECT_NE(written.find("VIDEODRIVER=0\n"), std::string::npos);
  // The newline closes the value, so a written mode of 60 could not pass for 6.
  EXPECT_NE(written.find("VIDEOMODE=6\n"), std::string::npos);
  EXPECT_EQ(vid().GetWidth(), 800);
  EXPECT_EQ(vid().GetHeight(), 600);
  EXPECT_TRUE(vid().IsDeviceReady());
  vid().Exit();

  // The next start finds its own choice and writes nothing.
  std::remove(scratch_.File("Config.ini").c_str());
  // Only the file was deleted; the config object still holds the choice. If Enter wrote again the
  // file would reappear, so empty text below proves that the match was recognised.
  ASSERT_EQ(GetConfig().GetVideoGuid(), guid);
  ASSERT_EQ(vid().Enter(), 0);
  EXPECT_EQ(ConfigText(), "");
  EXPECT_EQ(vid().GetWidth(), 800);
}

TEST_F(VidManDisplayTest, ADriverOrModeThatDoesNotMatchIsReplaced) {
  const std::string guid = GuidText(adapters_[0]);
  struct Case {
    const char* name;
    std::string configGuid;
    int driver;
    int mode;
    bool written;
    int chosenMode;
  };
  // The adapter's modes run from 0 to 9, so an index outside them moves to the nearer end: 99
  // becomes 9 and -3 becomes 0. A wrong identifier or driver number is corrected without losing
  // the valid mode 7. Each correction must also be written to the file.
  const Case cases[] = {
      {"matching", guid, 0, 7, false, 7},
      {"other adapter's identifier", "00000000-0000-0000-0000-000000000000", 0, 7, true, 7},
      {"no such driver", guid, 1, 7, true, 7},
      {"mode past the list", guid, 0, 99, true, 9},
      {"negative mode", guid, 0, -3, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by the previous case would look like a write by this one.
    std::remove(scratch_.File("Config.ini").c_str());
    Config& config = GetConfig();
    config.SetVideoGuid(c.configGuid.c_str());
    config.SetVideoDriver(c.driver);
    config.SetVideoMode(c.mode);
    ASSERT_EQ(vid().Enter(), 0);
    EXPECT_EQ(vid().GetDriver(), 0);
    EXPECT_EQ(config.GetVideoDriver(), 0);
    EXPECT_EQ(config.GetVideoMode(), c.chosenMode);
    EXPECT_EQ(config.GetVideoGuid(), guid);
    EXPECT_EQ(!ConfigText().empty(), c.written);
    vid().Exit();
  }
}

TEST_F(VidManDisplayTest, NoUsableDriverStopsTheStart) {
  // The adapter is still listed but has no mode to offer, which must make Enter return 1 and leave
  // both device and file untouched.
  adapters_[0].modes.clear();
  EXPECT_EQ(vid().Enter(), 1);
  EXPECT_FALSE(vid().IsDeviceReady());
  EXPECT_EQ(ConfigText(), "");
}

TEST_F(VidManDisplayTest, RequestFlagsFollowWindowedModeFsaaAndVsync) {
  struct Case {
    bool windowed;
    int mode;
    int fsaa;
    bool vsync;
    uint32_t flags;
  };
  // Sample counts 2, 3, 4, 6 and 16 each add their own flag, while 8 adds none and the device is
  // requested without multisampling.
  const Case cases[] = {
      {true, k800x600Colour, 0, false, request_flags::kWindowed},
      {false, k800x600Colour, 0, false, request_flags::kFullScreen},
      {true, k800x600Colour, 2, false, request_flags::kWindowed | request_flags::kSamples2},
      {true, k800x600Colour, 3, false, request_flags::kWindowed | request_flags::kSamples3},
      {true, k800x600Colour, 4, true, request_flags::kWindowed | request_flags::kSamples4 | request_flags::kVerticalSync},
      {true, k800x600Colour, 6, false, request_flags::kWindowed | request_flags::kSamples6},
      {true, k800x600Colour, 16, false, request_flags::kWindowed | request_flags::kSamples16},
      {true, k800x600Colour, 8, false, request_flags::kWindowed},  // not a setting
      // A window shows the desktop's depth: a 16-bit mode on a 24-bit desktop runs full screen.
      {true, 1, 0, false, request_flags::kFullScreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("fsaa " + std::to_string(c.fsaa) + " mode " + std::to_string(c.mode));
    Config& config = GetConfig();
    config.SetVideoGuid(GuidText(adapters_[0]).c_str());
    config.SetWindowedMode(c.windowed);
    config.SetVideoMode(c.mode);
    config.SetFsaa(c.fsaa);
    config.SetVsync(c.vsync);
    ASSERT_EQ(vid().Enter(), 0);
    // The whole flag word is compared, so an extra bit fails as surely as a missing one.
    EXPECT_EQ(vid().GetDeviceFlags(), c.flags);
    EXPECT_EQ(vid().IsWindowed(), (c.flags & request_flags::kWindowed) != 0);
    // The device's own present parameters must agree with what VidMan reports, including the case
    // where a window was asked for but full screen was chosen.
    EXPECT_EQ(GraphicsDevice::Global().PresentParams().windowed, vid().IsWindowed());
    vid().Exit();
  }
}

TEST_F(VidManDisplayTest, TheFirstPicturesAreBlack) {
  GetConfig().SetVideoMode(k800x600Colour);
  ASSERT_EQ(vid().Enter(), 0);
  ASSERT_NE(system_, nullptr);
  gpu::CallLog& log = system_->Log();
  // With two buffers, a clear, a present and another clear leave both black. The test pins the
  // counts, not the order of the calls.
  EXPECT_EQ(log.Count(gpu::Op::kClear), 2u);
  EXPECT_EQ(log.Count(gpu::Op::kPresent), 1u);
  // Equal counts mean that no scene is left open, which the InScene check confirms from the
  // device's side.
  EXPECT_EQ(log.Count(gpu::Op::kBeginScene), log.Count(gpu::Op::kEndScene));
  EXPECT_FALSE(GraphicsDevice::Global().InScene());
}

TEST_F(VidManDisplayTest, ADedicatedServerRunsWindowedInTheDesktopDepth) {
  ctx_.dedicated = true;
  context_.dedicated = true;
  // The config asks for full screen, so a windowed result can only come from the dedicated role
  // overriding it.
  GetConfig().SetWindowedMode(false);
  ASSERT_EQ(vid().Enter(), 0);
  EXPECT_TRUE(vid().IsWindowed());
  EXPECT_EQ(vid().GetBitDepth(), 24);
  EXPECT_EQ(vid().GetWidth(), 640);  // the first 24-bit mode
  EXPECT_EQ(ConfigText(), "");       // its display choice is never written
  vid().Exit();

  // This format has 32 bits while the adapter's modes have 16 or 24, so the search for a mode of
  // the desktop's depth finds nothing and Enter fails.
  adapters_[0].currentMode.format = Format::kA8R8G8B8;  // no mode of the desktop's depth
  EXPECT_EQ(vid().Enter(), 1);
  EXPECT_FALSE(vid().IsDeviceReady());
}

TEST_F(VidManDisplayTest, ModeHelpersAndFindModeSearchTheCurrentDriverFirst) {
  gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
  a.modes = {{640, 480, 60, Format::kX8R8G8B8}, {800, 600, 60, Format::kX8R8G8B8}};
  gpu::RecordingAdapter b = gpu::DefaultRecordingAdapter();
  // Both adapters start from the same default, so one identifier must change or the config's GUID
  // could not tell them apart.
  b.identifier.guid.data1 = 0x1234;
  b.modes = {{800, 600, 60, Format::kX8R8G8B8}, {1024, 768, 75, Format::kR5G6B5}};
  adapters_ = {a, b};
  GetConfig().SetVideoGuid(GuidText(a).c_str());
  ASSERT_EQ(vid().Enter(), 0);
  EXPECT_EQ(vid().GetNumDrivers(), 2);
  EXPECT_EQ(vid().GetNumModes(), 2);
  EXPECT_EQ(vid().GetModeWidth(1), 800);
  EXPECT_EQ(vid().GetModeHeight(1), 600);
  EXPECT_EQ(vid().GetModeBitDepth(1), 24);
  EXPECT_EQ(vid().GetModeRefresh(1), 60);
  // The list holds two modes, so 1 is the last valid index; 2 and -1 lie just outside it and yield
  // 0 instead of reading past the list.
  EXPECT_EQ(vid().GetModeWidth(2), 0);
  EXPECT_EQ(vid().GetModeWidth(-1), 0);

  EXPECT_EQ(vid().SelectDriver(2), 2);  // not a driver: the count, nothing changed
  // A successful selection returns 0, so the driver count, here 2, serves as the failure result
  // for a negative index too.
  EXPECT_EQ(vid().SelectDriver(-1), 2);
  EXPECT_EQ(vid().GetDriver(), 0);

  struct Case {
    int current;
    int width, height, depth, refresh;
    // The index counts within the list of the driver that has the mode: 800x600 is 1 on the first
    // driver but 0 on the second. When no driver matches it is -1 and the current driver stays as
    // it was.
    int index;
    int driverAfter;
  };
  const Case cases[] = {
      {0, 800, 600, 24, 60, 1, 0},    // on the current driver
      {1, 800, 600, 24, 60, 0, 1},    // both have it: the current one wins
      {0, 1024, 768, 16, 75, 1, 1},   // only on the other driver, which becomes current
      {0, 1024, 768, 16, 60, -1, 0},  // refresh must match too
      {0, 1024, 768, 24, 75, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on " + std::to_string(c.current));
    // FindMode can switch drivers, as the 1024x768 case at 75 Hz does, so each case selects its
    // starting driver again.
    ASSERT_EQ(vid().SelectDriver(c.current), 0);
    EXPECT_EQ(vid().FindMode(c.width, c.height, c.depth, c.refresh), c.index);
    EXPECT_EQ(vid().GetDriver(), c.driverAfter);
  }
}

TEST_F(VidManDisplayTest, ExitWithoutEnterAndTwiceIsHarmless) {
  // No device has been set up yet, so Exit must cope with having nothing to release.
  vid().Exit();
  vid().Exit();
  // The surplus Exit calls must leave VidMan able to start normally; the pair after this one then
  // checks a repeated Exit once a device has existed.
  ASSERT_EQ(vid().Enter(), 0);
  vid().Exit();
  vid().Exit();
  EXPECT_FALSE(vid().IsDeviceReady());
}

}  // namespace
