// VidMan on OpenGL draws the message log's lines and the frame-rate read-out over the
// finished frame, over the whole screen whatever viewport the frame's last view left, and
// before the present, so an F12 screenshot holds them too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/texture/texture.h"
#include "player/plrfile.h"
#include "shell/frame_rate_display.h"
#include "shell/message_log.h"
#include "shell/tests/vidman_test_fixture.h"

namespace {

class VidManOverlayTest : public VidManTest {
 protected:
  void SetUp() override {
    VidManTest::SetUp();
    GraphicsDevice::Global().SetSystemFactory([]() { return gpu::CreateGlSystem(); });
    GetConfig().SetVideoMode(1);  // 800 x 600
    savedLevel_ = GetPlayerFile().game.messageCenterDetail.Get();
    GetPlayerFile().game.messageCenterDetail.Set(3);
  }
  void TearDown() override {
    GetMessageLog().Clear();
    GetFrameRateDisplay().SetMode(FrameRateDisplay::kOff);
    GetPlayerFile().game.messageCenterDetail.Set(savedLevel_);
    VidManTest::TearDown();
  }
  int savedLevel_ = 3;
};

// Pixels of a colour inside a rectangle of a 24-bit bottom-up BMP file.
int CountInBmp(const std::string& file, int x0, int y0, int x1, int y1, uint32_t rgb) {
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 54) return -1;
  auto word = [&](size_t at) { return int(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24); };
  const int width = word(18), height = word(22);
  const size_t stride = size_t(width * 3 + 3) & ~size_t(3);
  if (bytes.size() < 54 + stride * size_t(height)) return -1;
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    const unsigned char* row = &bytes[54 + stride * size_t(height - 1 - y)];
    for (int x = x0; x < x1; ++x) {
      const unsigned char* p = row + x * 3;
      if ((uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) == rgb) ++n;
    }
  }
  return n;
}

TEST_F(VidManOverlayTest, MessageLinesAndTheFrameRateAreOnTheSavedScreen) {
  if (vid().Enter() != 0) GTEST_SKIP() << "no OpenGL here: " << EngineCore::LastErrorText();
  EngineCore::AddSearchPath(VORTREK_DEMO_DIR);  // FONT.MAS
  ASSERT_EQ(vid().Init(), 0);
  vid().Restart();
  vid().StopLoadingScreen();
  ScratchFolder user;
  GetConfig().SetUserDataDir((user.path + "/").c_str());
  Texture::ResetScreenshotCounter();

  // A frame whose last view drew into a corner: the overlays still cover the screen.
  gpu::Viewport corner;
  corner.width = 100;
  corner.height = 100;
  GraphicsDevice::Global().Device()->SetViewport(corner);
  GetMessageLog().Clear();
  GetMessageLog().AddMessage("Black flag", 1);
  ctx_.frameRatePressed = true;
  ctx_.keyEvents = {VidMan::kScreenshotKey};
  clock_.Advance(0.02);
  vid().Update();
  EXPECT_EQ(vid().GetFrameRateMode(), FrameRateDisplay::kShown);
  const std::string grab = user.File("GRAB_000.BMP");
  ASSERT_TRUE(std::ifstream(grab).good());
  // The red line sits centred near the top; the read-out's white text at the bottom right,
  // clear of the gauge cluster in the bottom left corner.
  EXPECT_GT(CountInBmp(grab, 300, 30, 500, 80, 0xFF0000), 20);
  EXPECT_EQ(CountInBmp(grab, 0, 30, 250, 80, 0xFF0000), 0);
  EXPECT_GT(CountInBmp(grab, 600, 552, 800, 600, 0xFFFFFF), 20);
  EXPECT_EQ(CountInBmp(grab, 0, 552, 400, 600, 0xFFFFFF), 0);
}

}  // namespace
