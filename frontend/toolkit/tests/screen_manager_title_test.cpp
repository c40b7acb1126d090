// The game-title picture: "Title.jpg" of the options folder, full screen for 4.5 s of the
// video clock between a fade in and a fade out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "presentation/render.h"
#include "shell/tests/vidman_test_fixture.h"

namespace {

class ToolkitTitleTest : public VidManTest {
 protected:
  std::vector<float> fades;  // seconds of each gamma blend

  void SetUp() override {
    VidManTest::SetUp();
    Render::SetGammaFadeSink([this](const uint16_t*, const uint16_t*, float seconds, int) { fades.push_back(seconds); });
    GetConfig().SetOptionsDir("OPTIONS\\");
  }
  void TearDown() override {
    Render::SetGammaFadeSink(nullptr);
    VidManTest::TearDown();
  }
};

TEST_F(ToolkitTitleTest, TitlePictureIsShownFullScreenForItsTimeWithTheFade) {
  blitter_.available = {"OPTIONS\\Title.jpg"};
  ctx_.onPump = [this] { clock_.Advance(0.1); };
  TestScreenManager manager;
  manager.ShowTitle();
  // 4.5 s at 0.1 s a frame.
  EXPECT_NEAR(blitter_.frames, 45, 1);
  ASSERT_FALSE(blitter_.draws.empty());
  EXPECT_EQ(blitter_.draws.front(), "OPTIONS\\Title.jpg 0 0 800 600");
  EXPECT_EQ(blitter_.Live(), 0);
  EXPECT_EQ(fades.size(), 2u);  // in and out
}

TEST_F(ToolkitTitleTest, AnyKeyEndsTheTitleAndAMissingPictureShowsNothing) {
  TestScreenManager manager;
  manager.ShowTitle();  // no picture
  EXPECT_EQ(blitter_.frames, 0);
  EXPECT_TRUE(fades.empty());

  blitter_.available = {"OPTIONS\\Title.jpg"};
  const int start = ctx_.pumps;
  ctx_.onPump = [this, start] {
    clock_.Advance(0.1);
    if (ctx_.pumps == start + 5) ctx_.keyEvents = {57};
  };
  manager.ShowTitle();
  EXPECT_LT(blitter_.frames, 10);
  EXPECT_EQ(blitter_.Live(), 0);
}

}  // namespace
