/*
 * Borrows one harness frame to open the front end, draw a single page and hand its manager to the
 * caller, closing everything before the game's frame continues.
 */
#include "tests/harness/main_menu_on_window.h"

#include <cstring>

#include "engine/gfx/device/graphics_device.h"
#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/run_front_end.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "platform/gpu/gl/gl_backend.h"
#include "shell/game.h"

namespace harness {

bool OnMainMenu(RaceHarness& h, const std::string& installation,
                const std::function<void(AppGizmoFactory&)>& onMenu) {
  // RunFrames blocks until the game thread is done, so the callback may write this by reference;
  // outside a session it never runs.
  bool shown = false;
  h.RunFrames(1, [&](RaceHarness&) {
    if (!gpu::IsGlDevice(GraphicsDevice::Global().Device())) return RaceHarness::kGoOn;
    QuickFrontEndStarts quick(installation + "/");
    const int phase = GetGame().GetPhase();
    GetGame().SetPhase(kPhaseSetup);
    RunFrontEnd(0, false);
    if (AppGizmoFactory* manager = GetFrontEndManager()) {
      manager->DropPopups();
      manager->GoToPage("MAIN MENU", false);
      manager->Update();
      manager->Draw(false);
      const char* page = manager->GetCurrentPageName();
      if (page != nullptr && std::strcmp(page, "MAIN MENU") == 0) {
        shown = true;
        onMenu(*manager);
      }
    }
    // Runs even when the manager was null or another page came up, so the saved phase still
    // returns.
    RunFrontEnd(1, true);
    GetGame().SetPhase(phase);
    return RaceHarness::kGoOn;
  });
  return shown;
}

}  // namespace harness
