// Access to the SDL window behind a window handle, for the other platform layers (the
// render device creates its OpenGL context on it). Not for use outside platform/.
#pragma once

#include "platform/window/window.h"

struct SDL_Window;

namespace wnd {

// The SDL window, or null for a virtual window or an unknown handle.
SDL_Window* GetSdlWindow(WindowHandle window);

}  // namespace wnd
