// The front end on an OpenGL window without vertical sync (VSYNC 0, the default): a page that
// does not change is drawn no faster than the display's refresh, so a player idling on the
// menus costs a frame a refresh at most. The bound cannot fail on a slow machine: slow passes
// only lower the rate.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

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

TEST(FrontEndPacing, AStillPageIsDrawnNoFasterThanTheDisplayRefreshes) {
  harness::HarnessOptions options;
  options.openGlWindow = true;
  options.commandLine = "trace=1";
  harness::RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(harness::GreenRace(1)));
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

}  // namespace
