// The front end on an OpenGL window without vertical sync (VSYNC 0, the default): a page that
// does not change is drawn no faster than the display's refresh, so a player idling on the
// menus costs a frame a refresh at most. The bound cannot fail on a slow machine: slow passes
// only lower the rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/gfx/device/graphics_device.h"
#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/run_front_end.h"
#include "platform/gpu/gl/frame_pacer.h"
#include "platform/gpu/gl/gl_backend.h"
#include "shell/config.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/main_menu_on_window.h"
#include "tests/harness/race_harness.h"
#include "tests/unit_support/test_paths.h"

namespace {

using Clock = std::chrono::steady_clock;

harness::HarnessOptions OnGlWindow() {
  harness::HarnessOptions options;
  options.openGlWindow = true;
  options.commandLine = "trace=1";
  return options;
}

// A one-car session on an OpenGL window, begun.
class FrontEndPacing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.BeginSession(harness::GreenRace(1)));
  }
  harness::RaceHarness h{OnGlWindow()};
};

TEST_F(FrontEndPacing, AStillPageIsDrawnNoFasterThanTheDisplayRefreshes) {
  ASSERT_FALSE(GetConfig().GetVsync()) << "the demo's configuration asks for no vertical sync";

  constexpr int kPaced = 12;  // passes after the first, each presenting one frame
  double period = 0.0;
  double seconds = 0.0;
  int onMenu = 0;
  const bool shown = harness::OnMainMenu(h, VORTREK_DEMO_DIR, [&](AppGizmoFactory& manager) {
    period = gpu::GlPresentPeriod(GraphicsDevice::Global().Device());
    // The clock starts before the first present: the last of kPaced + 1 presents ends at
    // least kPaced paced periods after the first began.
    const auto start = Clock::now();
    for (int pass = 1; pass <= kPaced + 1; ++pass) RunFrontEnd(pass, false);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const char* page = manager.GetCurrentPageName();
    onMenu = page != nullptr && std::string(page) == "MAIN MENU";
  });
  h.EndSession();
  h.Finish();
  ASSERT_TRUE(shown) << "no OpenGL window or no MAIN MENU";
  ASSERT_TRUE(onMenu) << "the page changed while it was being drawn";
  ASSERT_GT(period, 0.0);
  // A present waits out what is left of the period unless less than the pacer's slack is.
  const double fastest = 1.0 / (period - gpu::gl::FramePacer::kSlack);
  EXPECT_LE(kPaced / seconds, fastest) << kPaced << " frames in " << seconds << " s, refresh period " << period
                                       << " s";
}

// A page nobody touches is drawn until two frames came out alike; after that its frames are
// left undrawn (no draw reaches the back buffer, the window gets nothing new), and a page
// that changes is drawn again.
TEST_F(FrontEndPacing, AStillPageIsNotDrawnAgain) {

  auto drawsIntoBackBuffer = [](const std::vector<gpu::GlDrawCapture>& draws) {
    return std::count_if(draws.begin(), draws.end(), [](const gpu::GlDrawCapture& d) { return d.toBackBuffer; });
  };
  long stillDraws = -1, changedDraws = -1;
  uint32_t stillSwaps = 0, changedSwaps = 0;
  std::string changedTo;
  const bool shown = harness::OnMainMenu(h, VORTREK_DEMO_DIR, [&](AppGizmoFactory& manager) {
    gpu::Device* device = GraphicsDevice::Global().Device();
    int pass = 1;
    // Two frames alike, then a third that must already be left undrawn.
    for (; pass <= 3; ++pass) RunFrontEnd(pass, false);
    std::vector<gpu::GlDrawCapture> draws;
    gpu::SetGlDrawCapture(device, &draws);
    uint32_t swaps = gpu::GlSwapCount(device);
    for (; pass <= 9; ++pass) RunFrontEnd(pass, false);
    stillDraws = drawsIntoBackBuffer(draws);
    stillSwaps = gpu::GlSwapCount(device) - swaps;

    manager.GoToPage("OPTIONS", false);
    draws.clear();
    swaps = gpu::GlSwapCount(device);
    for (int more = 0; more < 3; ++more, ++pass) RunFrontEnd(pass, false);
    changedDraws = drawsIntoBackBuffer(draws);
    changedSwaps = gpu::GlSwapCount(device) - swaps;
    gpu::SetGlDrawCapture(device, nullptr);
    const char* page = manager.GetCurrentPageName();
    changedTo = page != nullptr ? page : "";
  });
  h.EndSession();
  h.Finish();
  ASSERT_TRUE(shown) << "no OpenGL window or no MAIN MENU";
  EXPECT_EQ(stillDraws, 0) << "draws of a page that did not change";
  EXPECT_EQ(stillSwaps, 0u) << "frames shown of a page that did not change";
  ASSERT_EQ(changedTo, "OPTIONS");
  EXPECT_GT(changedDraws, 0) << "the new page was not drawn";
  EXPECT_GT(changedSwaps, 0u) << "the new page was not shown";
}

}  // namespace
