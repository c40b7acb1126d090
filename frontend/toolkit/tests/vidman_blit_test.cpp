// VidMan and the front end's blit buffers: made at Enter, freed at Exit, never on a
// dedicated server; the front end's present goes through VidMan's (F12 screenshots).
#include <gtest/gtest.h>

#include <fstream>

#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "frontend/toolkit/blit.h"
#include "shell/tests/vidman_test_fixture.h"
#include "tools/lib/image_writer.h"

// Runs VidMan from the shared fixture and checks the results through Blit's static accessors, so
// the tests see process-wide buffers, not members of their own. Settings such as the dedicated
// flags, the folders and the blitter are put in place before Enter. The later tests then present a
// frame or show a picture, and judge it by the files written, the messages, or the pixels and quad
// left behind.
class VidManBlitTest : public VidManTest {};

namespace {

// True if even one of the three exists, so a false result proves all of them absent; a true one
// would not prove all were made, hence the separate checks after Enter.
bool AnyBuffer() { return Blit::SourceBuffer() != nullptr || Blit::AlphaBuffer() != nullptr || Blit::Quad() != nullptr; }

}  // namespace

TEST_F(VidManBlitTest, EnterMakesTheBuffersAndExitFreesThem) {
  ASSERT_EQ(vid().Enter(), 0);
  EXPECT_NE(Blit::SourceBuffer(), nullptr);
  EXPECT_NE(Blit::AlphaBuffer(), nullptr);
  EXPECT_NE(Blit::Quad(), nullptr);
  vid().Exit();
  EXPECT_FALSE(AnyBuffer());
}

TEST_F(VidManBlitTest, ADedicatedServerMakesNone) {
  ctx_.dedicated = true;
  context_.dedicated = true;
  ASSERT_EQ(vid().Enter(), 0);
  EXPECT_FALSE(AnyBuffer());
  vid().Exit();
  EXPECT_FALSE(AnyBuffer());
}

TEST_F(VidManBlitTest, TheFrontEndsPresentSavesAScreenshotOnF12) {
  ScratchFolder user;
  GetConfig().SetUserDataDir((user.path + "/").c_str());
  // The counter outlives a single test, so it restarts here for the file name to be GRAB_000.
  Texture::ResetScreenshotCounter();
  ASSERT_EQ(vid().Enter(), 0);
  ctx_.keyEvents = {VidMan::kScreenshotKey};
  PresentFrontEndFrame(0);
  EXPECT_EQ(ctx_.messages, (std::vector<std::string>{"Screen Saved@3"}));
  EXPECT_TRUE(std::ifstream(user.File("GRAB_000.BMP")).good());
  // One key event must give one file, not a second grab.
  EXPECT_FALSE(std::ifstream(user.File("GRAB_001.BMP")).good());
}

TEST_F(VidManBlitTest, VidMansOwnBlitterDrawsPicturesThroughTheQuad) {
  ScratchFolder options;
  {
    // Without alpha: the copy is drawn opaque.
    const std::vector<uint8_t> bmp = WriteBmp(ArgbPicture(64, 32, 0xFF2080C0), 24);
    std::ofstream(options.File("Splash.bmp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
  }
  GetConfig().SetOptionsDir((options.path + "/").c_str());
  vid().SetBlitter(nullptr);
  ASSERT_EQ(vid().Enter(), 0);
  ASSERT_NE(Blit::Quad(), nullptr);
  // Each pump moves the test clock by 0.5, past the 0.2 given to ShowPicture.
  ctx_.onPump = [this] { clock_.Advance(0.5); };
  EXPECT_EQ(vid().ShowPicture("Splash.bmp", 0.2, false), 0);
  // The picture went through "SBUF", and the quad covered the screen.
  uint32_t texel = 0;
  ASSERT_EQ(Blit::SourceBuffer()->bitmap.ReadPixel(0, 0, &texel), 0);
  // The mask drops the alpha byte, which a 24-bit BMP does not carry: 0xFF2080C0 is compared as
  // 0x2080C0.
  EXPECT_EQ(texel & 0xFFFFFF, 0x2080C0u);
  EXPECT_EQ(Blit::Quad()->BlendFlagsA(), uint32_t(Blit::kBlendOpaque));
  float x = 0, y = 0;
  // Vertex 2 is the corner farthest from the origin, so its position gives the quad's full extent.
  Blit::Quad()->GetVertex(2, &x, &y, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(x, float(vid().GetWidth()));
  EXPECT_EQ(y, float(vid().GetHeight()));
}
