// VidMan's full-screen movie and picture: the frames drawn over the whole screen, the
// gamma fades around them, a key ending either early, and the cursor, sound and gamma put
// back afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/cursor.h"
#include "presentation/render.h"
#include "shell/tests/vidman_test_fixture.h"

namespace {

class VidManMovieTest : public VidManTest {
 protected:
  // A blend as "from>to seconds flag", the presets told apart by their entry 255.
  std::vector<std::string> blends;

  void SetUp() override {
    VidManTest::SetUp();
    Render::SetGammaFadeSink([this](const uint16_t* from, const uint16_t* to, float seconds, int flag) {
      blends.push_back(Preset(from) + ">" + Preset(to) + " " + std::to_string(seconds).substr(0, 3) + " " +
                       std::to_string(flag));
    });
    GetConfig().SetOptionsDir("OPTIONS\\");
    wnd::ShowCursor(true);
  }
  void TearDown() override {
    Render::SetGammaFadeSink(nullptr);
    VidManTest::TearDown();
  }
  static std::string Preset(const uint16_t* ramp) {
    if (ramp[255] == 0) return "black";
    if (ramp[255] == 65280) return "normal";
    return std::to_string(ramp[255]);
  }
  // Presses a key at the n-th message pump.
  void KeyAtPump(int n) {
    ctx_.onPump = [this, n] {
      if (ctx_.pumps == n) ctx_.keyEvents = {57};
    };
  }
};

TEST_F(VidManMovieTest, MoviePlaysToItsEndFullScreenBetweenFades) {
  blitter_.movieFrames = 6;
  EXPECT_EQ(vid().PlayMovie("Intro.bik"), 0);
  EXPECT_EQ(blitter_.movieSteps, 6);
  ASSERT_EQ(blitter_.draws.size(), 6u);
  EXPECT_EQ(blitter_.draws.front(), "Intro.bik 0 0 800 600");
  EXPECT_EQ(blitter_.frames, 6);
  EXPECT_EQ(blitter_.Live(), 0);
  EXPECT_EQ(blends, (std::vector<std::string>{"black>normal 0.5 0", "normal>black 0.5 1"}));
  EXPECT_EQ(ctx_.soundPauses, 1);
  EXPECT_EQ(ctx_.soundResumes, 1);
  EXPECT_TRUE(wnd::IsCursorShown());
}

TEST_F(VidManMovieTest, KeyEndsTheMovieEarlyAndEverythingIsPutBack) {
  blitter_.movieFrames = 100;
  KeyAtPump(3);
  wnd::ShowCursor(false);  // hidden before: stays hidden
  EXPECT_EQ(vid().PlayMovie("Intro.bik"), 0);
  EXPECT_EQ(blitter_.movieSteps, 2);
  EXPECT_EQ(blitter_.Live(), 0);
  EXPECT_EQ(blends.size(), 2u);
  EXPECT_EQ(ctx_.soundResumes, 1);
  EXPECT_FALSE(wnd::IsCursorShown());
}

TEST_F(VidManMovieTest, MissingMovieOrPictureChangesNothing) {
  EXPECT_EQ(vid().PlayMovie("Nothing.bik"), 1);
  EXPECT_EQ(vid().PlayMovie(""), 1);
  EXPECT_EQ(vid().ShowPicture("Nothing.bmp", 1.0, true), 1);
  EXPECT_TRUE(blends.empty());
  EXPECT_EQ(ctx_.soundPauses, 0);
  EXPECT_EQ(blitter_.frames, 0);
  EXPECT_TRUE(wnd::IsCursorShown());
}

TEST_F(VidManMovieTest, PictureFromTheFrontEndFolderForItsTime) {
  blitter_.available = {"OPTIONS\\Splash.bmp"};
  ctx_.onPump = [this] { clock_.Advance(0.1); };
  EXPECT_EQ(vid().ShowPicture("Splash.bmp", 1.0, true), 0);
  EXPECT_NEAR(blitter_.frames, 10, 1);
  EXPECT_EQ(blitter_.draws.front(), "OPTIONS\\Splash.bmp 0 0 800 600");
  EXPECT_EQ(blitter_.Live(), 0);
  EXPECT_EQ(blends, (std::vector<std::string>{"black>normal 0.5 0", "normal>black 0.5 1"}));

  // Without fading, and ended by a key.
  blends.clear();
  blitter_.frames = 0;
  KeyAtPump(ctx_.pumps + 4);
  EXPECT_EQ(vid().ShowPicture("Splash.bmp", 1000.0, false), 0);
  EXPECT_EQ(blitter_.frames, 3);
  EXPECT_TRUE(blends.empty());
}

}  // namespace
