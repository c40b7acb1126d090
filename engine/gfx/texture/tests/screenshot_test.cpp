// Screenshots: file names through a run and past files already there, the BMP headers and
// row layout, the pixel conversions per format.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/gfx/texture/tests/texture_fixture.h"
#include "tests/unit_support/test_files.h"

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Paints the back buffer: red on the top half, blue below.
void PaintBackBuffer(TextureFixture& f) {
  gpu::Device* dev = f.gfx.device.Device();
  gpu::SurfaceHandle back;
  ASSERT_EQ(dev->GetBackBuffer(0, &back), gpu::kOk);
  gpu::LockedRect lr;
  ASSERT_EQ(dev->LockSurface(back, nullptr, 0, &lr), gpu::kOk);
  for (int y = 0; y < 480; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch);
    for (int x = 0; x < 640; ++x) row[x] = y < 240 ? 0xFFFF0000 : 0xFF0000FF;
  }
  dev->UnlockSurface(back);
}

}  // namespace

TEST(Screenshots, NumberedThroughTheRunAndPastEarlierRuns) {
  TextureFixture f;
  PaintBackBuffer(f);
  Texture back;
  TextureDevice::Global().GetBackBufferTexture(&back);
  ASSERT_EQ(back.Width(), 640);
  const std::string prefix = f.folder.Path() + "/";
  Texture::ResetScreenshotCounter();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(back.SaveScreenshot(0, 0, 640, 480, prefix.c_str()), 0);
  for (const char* name : {"GRAB_000.BMP", "GRAB_001.BMP", "GRAB_002.BMP"}) {
    EXPECT_EQ(test_files::ReadBytes(f.folder / name).size(), 54u + 640u * 3u * 480u) << name;
  }
  // A new run counts from 0 again but never writes over an earlier run's pictures.
  Texture::ResetScreenshotCounter();
  ASSERT_EQ(back.SaveScreenshot(0, 0, 64, 32, prefix.c_str()), 0);
  EXPECT_EQ(test_files::ReadBytes(f.folder / "GRAB_003.BMP").size(), 54u + 64u * 3u * 32u);
  EXPECT_EQ(test_files::ReadBytes(f.folder / "GRAB_000.BMP").size(), 54u + 640u * 3u * 480u);

  // The rows go bottom-up: the first stored row is the frame's bottom one (blue).
  const std::vector<uint8_t> bmp = test_files::ReadBytes(f.folder / "GRAB_000.BMP");
  EXPECT_EQ(bmp[54], 0xFF);  // blue
  EXPECT_EQ(bmp[55], 0x00);
  EXPECT_EQ(bmp[56], 0x00);
  const size_t lastRow = 54 + size_t(640) * 3 * 479;
  EXPECT_EQ(bmp[lastRow], 0x00);
  EXPECT_EQ(bmp[lastRow + 2], 0xFF);  // red
  EXPECT_EQ(f.Rec()->LiveTextures(), 0u);

  // A folder that cannot be written reports the file.
  Texture::ResetScreenshotCounter();
  EXPECT_EQ(back.SaveScreenshot(0, 0, 8, 8, "/nonexistent-folder/"), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Error opening bitmap file /nonexistent-folder/GRAB_000.BMP");
}

// A write cut by the file-size limit (SIGXFSZ ignored, as the game does) fails cleanly:
// -1, the reason named, and no partial picture left.
TEST(Screenshots, ACutWriteLeavesNoPartialFile) {
  TextureFixture f;
  PaintBackBuffer(f);
  Texture back;
  TextureDevice::Global().GetBackBufferTexture(&back);
  const std::string prefix = f.folder.Path() + "/";
  Texture::ResetScreenshotCounter();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool failed = back.SaveScreenshot(0, 0, 640, 480, prefix.c_str()) == -1;
    const bool named = std::string(EngineCore::LastErrorText()).find("Error writing bitmap file") == 0;
    ::_exit(failed && named ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the write ended the process";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(test_files::ReadBytes(f.folder / "GRAB_000.BMP").empty());
  EXPECT_NE(::access((f.folder / "GRAB_000.BMP").c_str(), F_OK), 0) << "a partial picture was left";
}

TEST(Screenshots, HeadersRowsAndFormats) {
  TextureFixture f;
  const std::string prefix = f.folder.Path() + "/";
  struct Case {
    int format;
    uint32_t color;          // filled
    uint8_t blue, green, red;  // stored
  } cases[] = {
      {Texture::kFormatArgb, 0xFF102030, 0x30, 0x20, 0x10},
      {Texture::kFormatRgb, 0x00102030, 0x30, 0x20, 0x10},
      {Texture::kFormat565, 0x00FF8040, 0x40, 0x80, 0xF8},
      {Texture::kFormat1555, 0x00FF8040, 0x40, 0x80, 0xF8},
      {Texture::kFormat4444, 0x00FF8040, 0, 0, 0},  // no rule: black rows, never stale memory
  };
  int number = 0;
  Texture::ResetScreenshotCounter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Texture t;
    ASSERT_EQ(t.Init(641, 2, c.format, 1, Texture::kSystemTexture), 0);
    t.FillRect(0, 0, 641, 2, c.color);
    ASSERT_EQ(t.SaveScreenshot(0, 0, 641, 2, prefix.c_str()), 0);
    char name[32];
    std::snprintf(name, sizeof(name), "GRAB_%.3d.BMP", number++);
    const std::vector<uint8_t> bmp = test_files::ReadBytes(f.folder / name);
    ASSERT_EQ(bmp.size(), 54u + 1924u * 2u);  // 641 x 3 = 1923, padded to 1924
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), 54u + 1924u * 2u);
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), 641u);
    EXPECT_EQ(Le32(bmp, 22), 2u);
    EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);
    EXPECT_EQ(bmp[28] | bmp[29] << 8, 24);
    EXPECT_EQ(Le32(bmp, 30), 0u);
    EXPECT_EQ(Le32(bmp, 34), 0u);
    EXPECT_EQ(Le32(bmp, 38), 3700u);
    EXPECT_EQ(Le32(bmp, 42), 3700u);
    EXPECT_EQ(Le32(bmp, 46), 0u);
    const size_t last = 54 + 640 * 3;
    EXPECT_EQ(bmp[last], c.blue);
    EXPECT_EQ(bmp[last + 1], c.green);
    EXPECT_EQ(bmp[last + 2], c.red);
    EXPECT_EQ(bmp[last + 3], 0);  // row padding
  }
}
