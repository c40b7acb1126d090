// MAIN MENU on a race harness's OpenGL window: the menus as a start opens them (without the
// title, the movies or the reading floor), reached from a frame callback on the game's
// thread, which owns the GL context.
#pragma once

#include <functional>
#include <string>

#include "tests/harness/race_harness.h"

class AppGizmoFactory;

namespace harness {

// In the next frame of `h` (started with an OpenGL window, its session begun): the front end
// built on `installation` (its path, ending without a slash) and shown on MAIN MENU, `onMenu`
// called with its manager, then the front end quit and the game's phase put back. False, and
// `onMenu` not called, when the device is not OpenGL or MAIN MENU could not be shown.
bool OnMainMenu(RaceHarness& h, const std::string& installation,
                const std::function<void(AppGizmoFactory&)>& onMenu);

}  // namespace harness
