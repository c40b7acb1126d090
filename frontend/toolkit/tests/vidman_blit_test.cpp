// VidMan and the front end's blit buffers: made at Enter, freed at Exit, never on a
// dedicated server; the front end's present goes through VidMan's (F12 screenshots).
#include <gtest/gtest.h>

#include <fstream>

#include "engine/gfx/texture/texture.h"
#include "frontend/toolkit/blit.h"
#include "shell/tests/vidman_test_fixture.h"

namespace {

class VidManBlitTest : public VidManTest {};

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
  Texture::ResetScreenshotCounter();
  ASSERT_EQ(vid().Enter(), 0);
  ctx_.keyEvents = {VidMan::kScreenshotKey};
  PresentFrontEndFrame(0);
  EXPECT_EQ(ctx_.messages, (std::vector<std::string>{"Screen Saved@3"}));
  EXPECT_TRUE(std::ifstream(user.File("GRAB_000.BMP")).good());
  EXPECT_FALSE(std::ifstream(user.File("GRAB_001.BMP")).good());
}
