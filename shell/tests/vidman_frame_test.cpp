// VidMan's frame: the pause control and "PAUSED", the frame time and its cap, the present
// held back while the front end pauses the race, device-lost recovery, the control-return
// countdown, the session's restart, and the visibility-group bits by profile and session.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/gfx/texture/texture.h"
#include "shell/frame_rate_display.h"
#include "shell/message_log.h"
#include "shell/tests/vidman_test_fixture.h"

namespace {

class VidManFrameTest : public VidManTest {
 protected:
  void SetUp() override {
    VidManTest::SetUp();
    GetConfig().SetVideoMode(6);  // 800 x 600, the desktop's depth
    ASSERT_EQ(vid().Enter(), 0);
    ASSERT_EQ(vid().Init(), 0);
    vid().Restart();
    vid().StopLoadingScreen();
  }
  // One frame that took `seconds`.
  void Frame(double seconds) {
    clock_.Advance(seconds);
    vid().Update();
  }
  size_t Presents() { return system_->Log().Count(gpu::Op::kPresent); }
};

TEST_F(VidManFrameTest, ThePauseControlTogglesOnlyInSinglePlayerOutsideReplaysAndTheFrontEnd) {
  struct Case {
    const char* name;
    bool network, replay, optionsPaused;
    bool toggles;
  };
  const Case cases[] = {
      {"single player", false, false, false, true},
      {"network game", true, false, false, false},
      {"replay", false, true, false, false},
      {"front end holds the race", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx_ = FakeVidManContext{};
    ctx_.network = c.network;
    ctx_.replay = c.replay;
    ctx_.optionsPaused = c.optionsPaused;
    ctx_.pausePressed = true;
    Frame(0.01);
    EXPECT_EQ(ctx_.gamePaused, c.toggles);
    EXPECT_EQ(ctx_.soundPauses, c.toggles ? 1 : 0);
    Frame(0.01);  // pressed again: back to running
    EXPECT_FALSE(ctx_.gamePaused);
    EXPECT_EQ(ctx_.soundResumes, c.toggles ? 1 : 0);
  }
}

TEST_F(VidManFrameTest, PausedFramesShowPausedAndHaveNoTime) {
  ctx_.gamePaused = true;
  Frame(0.02);
  Frame(0.02);
  EXPECT_EQ(ctx_.messages, (std::vector<std::string>{"PAUSED@3", "PAUSED@3"}));
  EXPECT_EQ(vid().GetFrameTime(), 0.0);
  EXPECT_NEAR(vid().GetFrameDelta(), 0.02, 1e-9);
  ctx_.gamePaused = false;
  ctx_.messages.clear();
  Frame(0.02);
  EXPECT_TRUE(ctx_.messages.empty());
  EXPECT_NEAR(vid().GetFrameTime(), 0.02, 1e-9);
}

TEST_F(VidManFrameTest, FrameTimeIsScaledAndCappedAtHalfASecond) {
  struct Case {
    double scale, seconds, frameTime;
  };
  const Case cases[] = {
      {1.0, 0.2, 0.2}, {1.0, 0.5, 0.5}, {1.0, 3.0, 0.5},  // a stall of 3 s counts as 0.5
      {2.0, 0.1, 0.2}, {2.0, 0.3, 0.5}, {0.5, 0.4, 0.2},
  };
  double gameTime = vid().GetGameTime();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scale) + " x " + std::to_string(c.seconds));
    vid().SetTimeScale(c.scale);
    Frame(c.seconds);
    EXPECT_NEAR(vid().GetFrameTime(), c.frameTime, 1e-9);
    gameTime += c.frameTime;
    EXPECT_NEAR(vid().GetGameTime(), gameTime, 1e-9);
  }
  vid().SetTimeScale(1.0);
  clock_.Advance(0.01);
  EXPECT_NEAR(vid().GetPreciseTime(), gameTime + 0.01, 1e-9);
}

TEST_F(VidManFrameTest, TheFrontEndsPauseHoldsThePresentBack) {
  const size_t before = Presents();
  Frame(0.01);
  EXPECT_EQ(Presents(), before + 1);
  ctx_.optionsPaused = true;
  Frame(0.01);
  EXPECT_EQ(Presents(), before + 1);
  EXPECT_EQ(vid().GetFrameCounter(), 2u);
}

TEST_F(VidManFrameTest, EveryF12PressOfTheFrameSavesTheWholeScreen) {
  ScratchFolder user;
  GetConfig().SetUserDataDir((user.path + "/").c_str());
  Texture::ResetScreenshotCounter();
  // F12 twice in one frame (a held key repeats), Ctrl+F12 and another key.
  ctx_.keyEvents = {88, 88 | 0x1000, 87, 88};
  Frame(0.01);
  EXPECT_EQ(ctx_.messages, (std::vector<std::string>{"Screen Saved@3", "Screen Saved@3"}));
  for (const char* name : {"GRAB_000.BMP", "GRAB_001.BMP"}) {
    std::ifstream file(user.File(name), std::ios::binary | std::ios::ate);
    ASSERT_TRUE(file.good()) << name;
    // 800 x 600 at 24 bits: rows of 2400 bytes after the 54-byte headers.
    EXPECT_EQ(static_cast<long>(file.tellg()), 54 + 2400 * 600) << name;
  }
  EXPECT_FALSE(std::ifstream(user.File("GRAB_002.BMP")).good());
  // The keys of a frame are not seen again by the frames of a loading screen.
  ASSERT_EQ(vid().Init(), 0);
  vid().StopLoadingScreen();
  EXPECT_FALSE(std::ifstream(user.File("GRAB_002.BMP")).good());
  ctx_.keyEvents.clear();
  Frame(0.01);
  EXPECT_FALSE(std::ifstream(user.File("GRAB_002.BMP")).good());
}

TEST_F(VidManFrameTest, ALostDeviceIsRebuiltAndTheGameToldOnce) {
  system_->LastDevice()->Lose(true);
  Frame(0.01);
  EXPECT_EQ(ctx_.recoveries, 1);
  EXPECT_FALSE(vid().IsDeviceLost());
  Frame(0.01);
  EXPECT_EQ(ctx_.recoveries, 1);
  EXPECT_EQ(system_->Log().Count(gpu::Op::kReset), 1u);
}

TEST_F(VidManFrameTest, TheCountdownShowsWholeSecondsAndReturnsTheControlsOnce) {
  vid().StartControlCountdown(2.5);
  struct Step {
    double seconds;
    std::vector<std::string> added;
    std::vector<std::string> removed;
    int returned;
  };
  const Step steps[] = {
      {0.6, {"... 2 ...@3"}, {}, 0},         // 1.9 left
      {0.6, {}, {}, 0},                       // 1.3
      {0.6, {"... 1 ...@3"}, {"... 2 ..."}, 0},  // 0.7
      {0.6, {}, {}, 0},                       // 0.1
      {0.6, {}, {"... 1 ..."}, 1},            // done
      {0.6, {}, {}, 1},
  };
  for (const Step& s : steps) {
    ctx_.messages.clear();
    ctx_.removed.clear();
    Frame(s.seconds);
    EXPECT_EQ(ctx_.messages, s.added);
    EXPECT_EQ(ctx_.removed, s.removed);
    EXPECT_EQ(ctx_.controlsReturned, s.returned);
  }
  // Restart clears a countdown that was still running.
  vid().StartControlCountdown(5.0);
  vid().Restart();
  Frame(0.6);
  EXPECT_EQ(vid().GetControlCountdown(), 0.0);
  EXPECT_EQ(ctx_.controlsReturned, 1);
}

TEST_F(VidManFrameTest, RestartUnpausesAndPausesAFrontEndHeldRaceAgain) {
  struct Case {
    const char* name;
    int session;
    bool optionsPaused, replay, autoLaunch, network;
    bool paused;
  };
  const Case cases[] = {
      {"race held by the front end", 7, true, false, false, false, true},
      {"race not held", 7, false, false, false, false, false},
      {"qualifying held", 5, true, false, false, false, false},
      {"replay", 7, true, true, false, false, false},
      {"auto-launched", 7, true, false, true, false, false},
      {"network race", 7, true, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx_ = FakeVidManContext{};
    ctx_.gamePaused = true;
    ctx_.session = c.session;
    ctx_.optionsPaused = c.optionsPaused;
    ctx_.replay = c.replay;
    ctx_.autoLaunchLocal = c.autoLaunch;
    ctx_.network = c.network;
    vid().Restart();
    EXPECT_EQ(ctx_.gamePaused, c.paused);
    EXPECT_EQ(vid().GetFrameCounter(), 0u);
  }
}

TEST_F(VidManFrameTest, TheFrameRateReadOutIsPlacedToggledAndCountsEachSession) {
  FrameRateDisplay& readOut = GetFrameRateDisplay();
  readOut.SetMode(FrameRateDisplay::kOff);
  ctx_.frameRatePressed = true;
  Frame(0.01);
  EXPECT_TRUE(vid().SessionFlagsDone());
  EXPECT_EQ(vid().GetFrameRateY(), 600 - 48);
  EXPECT_EQ(vid().GetFrameRateMode(), 2);
  Frame(0.01);
  EXPECT_EQ(vid().GetFrameRateMode(), 0);
  Frame(0.01);
  EXPECT_EQ(vid().GetFrameRateMode(), 2);
  ctx_.frameRatePressed = false;
  Frame(0.02);
  EXPECT_STREQ(readOut.Line(0), "Ins: 50.00");
  // A new session counts from zero; the read-out stays shown.
  vid().Restart();
  EXPECT_STREQ(readOut.Line(1), "Ovr: 0");
  EXPECT_EQ(vid().GetFrameRateMode(), 2);
  EXPECT_TRUE(vid().SessionFlagsDone());  // only Init starts a new session's first frame
  readOut.SetMode(FrameRateDisplay::kOff);
}

// The message log's lines live five seconds of real time, paused or not.
TEST_F(VidManFrameTest, MessageLinesExpireWithRealTimeEvenWhilePaused) {
  MessageLog& log = GetMessageLog();
  log.Clear();
  log.AddMessage("Screen Saved", 3);
  ctx_.gamePaused = true;
  Frame(4.0);
  EXPECT_NE(log.FindLine("Screen Saved"), nullptr);
  Frame(1.5);
  EXPECT_EQ(log.FindLine("Screen Saved"), nullptr);
  log.Clear();
}

// Shadow detail decides which shadow instances load (bits 1..16); the session type which
// groups are drawn (bits 64, 128, 256).
TEST_F(VidManFrameTest, VisibilityGroupBitsByShadowDetailAndSession) {
  struct Case {
    bool load;  // load-time bits by shadow detail, else draw-time bits by session
    int value;
    uint32_t set, clear;
  };
  const Case cases[] = {
      {true, 0, 0x10, 0x0F},
      {true, 1, 0x0C, 0x13},
      {true, 2, 0x0E, 0x11},
      {true, 3, 0x0F, 0x10},
      {true, 4, 0x10, 0x0F},
      {true, -1, 0x10, 0x0F},
      {false, 0, 0x180, 0x40},
      {false, 4, 0x180, 0x40},
      {false, 5, 0x140, 0x80},
      {false, 6, 0x0C0, 0x100},
      {false, 7, 0x0C0, 0x100},
      {false, 8, 0x000, 0x1C0},
      {false, -1, 0x000, 0x1C0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.load ? "shadow detail " : "session ") + std::to_string(c.value));
    const VisGroupBits expected{c.set, c.clear};
    if (c.load) {
      EXPECT_EQ(LoadVisGroupBits(c.value), expected);
      // "Shadows" keeps 0..3: a value beyond is clamped before VidMan reads it.
      GetPlayerFile().graphics.shadows.Set(c.value);
      vid().Post();
      ASSERT_EQ(vid().Init(), 0);
      vid().StopLoadingScreen();
      EXPECT_EQ(EngineCore::LoadVisGroupMask() & 0x1F,
                LoadVisGroupBits(std::clamp(c.value, 0, 3)).set);
    } else {
      EXPECT_EQ(DrawVisGroupBits(c.value), expected);
      ctx_.session = c.value;
      vid().Restart();
      EXPECT_EQ(EngineCore::VisGroupMask() & 0x1C0, c.set);
    }
  }
}

}  // namespace
