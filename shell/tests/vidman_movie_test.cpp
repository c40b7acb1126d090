// VidMan's full-screen movie and picture: the frames drawn over the whole screen, the
// gamma fades around them, a key ending either early, and the cursor, sound and gamma put
// back afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "platform/gpu/gl/gl_backend.h"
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

// --- On OpenGL under the virtual display: what the window shows -----------------------

// The window's frames reduced, one by one, to the mean of each channel and the share of
// dark pixels, so that a whole movie's frames need little memory.
struct ShownFrame {
  double red = 0.0, green = 0.0, blue = 0.0;
  double dark = 0.0;  // share of pixels with every channel below 16
};

class VidManGlMovieTest : public VidManMovieTest {
 protected:
  std::vector<ShownFrame> shown;

  void SetUp() override {
    VidManMovieTest::SetUp();
    // The engine's own gamma fades, on the device: no sink.
    Render::SetGammaFadeSink(nullptr);
    GraphicsDevice::Global().SetSystemFactory([]() { return gpu::CreateGlSystem(); });
    vid().SetBlitter(nullptr);  // VidMan's own: through the blit quad once Enter made it
    GetConfig().SetVideoMode(0);
  }
  void TearDown() override {
    if (gpu::Device* d = GraphicsDevice::Global().Device()) gpu::SetGlFrameCapture(d, false);
    VidManMovieTest::TearDown();
  }
  gpu::Device* Device() { return GraphicsDevice::Global().Device(); }
  // Reduces the frames the window showed since the last call.
  void TakeFrames() {
    for (const gpu::GlShownFrame& f : gpu::TakeGlShownFrames(Device())) {
      ShownFrame r;
      const double n = double(f.pixels.size());
      if (n == 0) continue;
      for (uint32_t p : f.pixels) {
        const int cr = int(p >> 16 & 0xFF), cg = int(p >> 8 & 0xFF), cb = int(p & 0xFF);
        r.red += cr / n;
        r.green += cg / n;
        r.blue += cb / n;
        if (cr < 16 && cg < 16 && cb < 16) r.dark += 1.0 / n;
      }
      shown.push_back(r);
    }
  }
  // Captures the window's frames for the whole of `run`, reducing them at every pump.
  void Watch(const std::function<void()>& run) {
    shown.clear();
    gpu::SetGlFrameCapture(Device(), true);
    auto previous = ctx_.onPump;
    ctx_.onPump = [this, previous] {
      if (previous) previous();
      TakeFrames();
    };
    run();
    TakeFrames();
    gpu::SetGlFrameCapture(Device(), false);
    ctx_.onPump = previous;
  }
  // Clears the back buffer to white and shows it: the colour the window shows then is the
  // gamma ramp in force.
  ShownFrame WhiteFrame() {
    GraphicsDevice& device = GraphicsDevice::Global();
    device.BeginScene(1);
    device.Device()->Clear(0, nullptr, gpu::kClearTarget, 0xFFFFFFFFu, 1.0f, 0);
    device.EndScene(1);
    shown.clear();
    gpu::SetGlFrameCapture(Device(), true);
    EngineCore::PresentFrame(VidMan::kPresentWindowed);
    TakeFrames();
    gpu::SetGlFrameCapture(Device(), false);
    return shown.empty() ? ShownFrame{} : shown.back();
  }
};

// The demo's Intro.bik: a dark blue field a stripe sweeps across, stretched over the
// whole window. The window shows the movie filling it, then the fade out to black;
// afterwards the normal gamma, the cursor and the sound are back. A key ends it after a
// few steps.
TEST_F(VidManGlMovieTest, TheDemoMovieReachesTheWindowBetweenFadesAndAKeyEndsIt) {
  if (vid().Enter() != 0) GTEST_SKIP() << "no OpenGL here: " << EngineCore::LastErrorText();
  const std::string movie = std::string(VORTREK_DEMO_DIR) + "/Options/Movies/Intro.bik";
  Watch([&] { EXPECT_EQ(vid().PlayMovie(movie.c_str()), 0); });
  ASSERT_GE(shown.size(), 10u);
  // Some frame is the movie over the whole window: blue over red, no black bars. After it
  // the fade out reaches black, and the last frame shows the movie's last picture again at
  // the normal gamma. (How much of the fade in the window shows depends on how long the
  // first frame takes; the order of the blends is checked above.)
  size_t movieAt = shown.size();
  for (size_t i = 0; i < shown.size() && movieAt == shown.size(); ++i) {
    if (shown[i].blue > 100.0 && shown[i].blue > shown[i].red + 40.0 && shown[i].dark < 0.01) movieAt = i;
  }
  ASSERT_LT(movieAt, shown.size());
  bool black = false;
  for (size_t i = movieAt; i < shown.size(); ++i) black |= shown[i].dark > 0.99;
  EXPECT_TRUE(black);
  EXPECT_NEAR(shown.back().blue, shown[movieAt].blue, 15.0);
  EXPECT_EQ(ctx_.soundPauses, 1);
  EXPECT_EQ(ctx_.soundResumes, 1);
  EXPECT_TRUE(wnd::IsCursorShown());
  const ShownFrame white = WhiteFrame();
  EXPECT_NEAR(white.red, 254.0, 2.0);  // the normal ramp: 256 x i, entry 255 = 65280

  // A key at the third pump ends it: three steps at most, then all is put back.
  ctx_.pumps = 0;
  KeyAtPump(3);
  Watch([&] { EXPECT_EQ(vid().PlayMovie(movie.c_str()), 0); });
  EXPECT_EQ(ctx_.pumps, 3);
  EXPECT_EQ(ctx_.soundResumes, 2);
  EXPECT_TRUE(wnd::IsCursorShown());
  EXPECT_NEAR(WhiteFrame().red, 254.0, 2.0);
}

// A picture the test writes into the front end's folder: shown over the whole window for
// its time (on VidMan's clock), faded out to black at the end, the normal gamma back
// afterwards; without a fade it shows at once, and a key ends it.
TEST_F(VidManGlMovieTest, APictureFromTheFrontEndFolderReachesTheWindow) {
  if (vid().Enter() != 0) GTEST_SKIP() << "no OpenGL here: " << EngineCore::LastErrorText();
  GetConfig().SetOptionsDir((scratch_.path + "/").c_str());
  {
    // 4 x 4 pixels of orange (255, 128, 0), 24 bits, rows padded to 4 bytes.
    std::FILE* f = std::fopen(scratch_.File("Splash.bmp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const uint8_t header[54] = {'B', 'M', 102, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0,
                                4, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 48, 0, 0, 0};
    std::fwrite(header, 1, sizeof header, f);
    for (int i = 0; i < 16; ++i) {
      const uint8_t bgr[3] = {0, 128, 255};
      std::fwrite(bgr, 1, 3, f);
    }
    std::fclose(f);
  }
  ctx_.onPump = [this] { clock_.Advance(0.1); };
  Watch([&] { EXPECT_EQ(vid().ShowPicture("Splash.bmp", 1.0, true), 0); });
  ASSERT_GE(shown.size(), 5u);
  auto isOrange = [](const ShownFrame& f) {
    return f.red > 240.0 && f.green > 100.0 && f.blue < 20.0 && f.dark < 0.01;
  };
  size_t orangeAt = shown.size();
  for (size_t i = 0; i < shown.size() && orangeAt == shown.size(); ++i) {
    if (isOrange(shown[i])) orangeAt = i;
  }
  ASSERT_LT(orangeAt, shown.size());
  bool black = false;
  for (size_t i = orangeAt; i < shown.size(); ++i) black |= shown[i].dark > 0.99;
  EXPECT_TRUE(black);                 // faded out to black
  EXPECT_TRUE(isOrange(shown.back()));  // then the normal gamma again
  EXPECT_NEAR(WhiteFrame().red, 254.0, 2.0);

  // No fade, for as long as it takes, ended by a key at the fourth pump.
  ctx_.pumps = 0;
  ctx_.onPump = nullptr;
  KeyAtPump(4);
  Watch([&] { EXPECT_EQ(vid().ShowPicture("Splash.bmp", 1000.0, false), 0); });
  EXPECT_EQ(ctx_.pumps, 4);
  ASSERT_FALSE(shown.empty());
  for (const ShownFrame& f : shown) EXPECT_TRUE(isOrange(f));  // shown at once, no fade
}

}  // namespace
