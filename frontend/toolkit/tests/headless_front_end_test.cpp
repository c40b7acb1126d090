// The headless front end the front-end tests run on: scripted input reaches the mouse and
// the key queue where the game reads them, frames step the fake clock, and the fixture
// leaves no manager live.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <filesystem>
#include <string>

#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "shell/input_devices.h"
#include "tests/harness/headless_front_end.h"

TEST(HeadlessFrontEnd, ScriptedInputReachesTheMouseAndTheKeyQueue) {
  HeadlessFrontEnd fe(1024, 768);
  TestScreenManager& manager = fe.MakeManager<TestScreenManager>();
  EXPECT_EQ(GetScreenManager(), &manager);

  const MouseState& mouse = GetHWInput().GetMouse();
  fe.MousePress(400, 300);
  EXPECT_EQ(mouse.GetX(), 512);
  EXPECT_EQ(mouse.GetY(), 384);
  EXPECT_TRUE(mouse.IsLeftDown());
  fe.MouseRelease(799, 599);
  EXPECT_EQ(mouse.GetX(), 1022);
  EXPECT_EQ(mouse.GetY(), 766);
  EXPECT_FALSE(mouse.IsLeftDown());
  fe.MouseWheel(100, 100, -2);
  EXPECT_EQ(GetHWInput().GetMouse().TakeWheel(), -2);

  ASSERT_TRUE(fe.PressKey(30, {HeadlessFrontEnd::kScanLeftShift}));
  fe.Step();
  const std::vector<uint16_t> keys = fe.KeyQueue();
  // The Shift key itself is queued too, by its scan code after the letter's.
  EXPECT_EQ(keys, (std::vector<uint16_t>{kKeyModShift | 30, kKeyModShift | HeadlessFrontEnd::kScanLeftShift}));
  fe.Step();  // let go after its frame
  EXPECT_TRUE(fe.KeyQueue().empty());
}

TEST(HeadlessFrontEnd, StepAdvancesTheClockAndRunUntilFailsAtItsLimit) {
  const int savedW = View::ScreenWidth();
  {
    HeadlessFrontEnd fe;
    fe.MakeManager<TestScreenManager>();
    fe.SetFrameTime(0.05);
    int frames = 0;
    fe.SetFrame([&] { ++frames; });
    const uint64_t before = fe.Clock().ticks;
    fe.Step(4);
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(fe.Clock().ticks - before, 200000u);  // 0.2 s at 1 MHz

    EXPECT_TRUE(fe.RunUntil([&] { return frames >= 10; }, 20));
    EXPECT_EQ(frames, 10);
    EXPECT_NONFATAL_FAILURE(fe.RunUntil([] { return false; }, 3), "within 3 frames");
  }
  // At the end no manager is live and the screen is as it was.
  EXPECT_EQ(GetScreenManager(), nullptr);
  EXPECT_EQ(View::ScreenWidth(), savedW);
}

// A copy of the demo installation serves the manager its default font and widget sounds,
// and a file the test writes over a copied one leaves the shared installation untouched.
TEST(HeadlessFrontEnd, StartsFromACopyOfTheDemoInstallation) {
  const std::string shared = std::string(VORTREK_DEMO_DIR) + "/Options/GAME.DIC";
  const auto sharedSize = std::filesystem::file_size(shared);
  {
    HeadlessFrontEnd fe(800, 600, HeadlessFrontEnd::Installation::kDemoCopy);
    ASSERT_TRUE(fe.DemoCopied());
    TestScreenManager& manager = fe.MakeManager<TestScreenManager>();
    EXPECT_STREQ(manager.GetDefaultFont(), "2003Tri14");
    if (fe.AudioStarted()) {
      EXPECT_TRUE(manager.LoadSound("Click"));
    }

    fe.Put("Options/GAME.DIC", {'x'});
    EXPECT_EQ(std::filesystem::file_size(fe.OptionsPath("GAME.DIC")), 1u);
  }
  EXPECT_EQ(std::filesystem::file_size(shared), sharedSize);
  EXPECT_EQ(GetScreenManager(), nullptr);
}
