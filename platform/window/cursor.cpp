// Cursors over SDL color cursors, the pointer's visibility and relative mouse mode.
#include "platform/window/cursor.h"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/window/window.h"

namespace wnd {

// Pairs the kept picture with the SDL cursor built from it. The picture outlives `sdl`, which can
// be dropped and built again; there is no destructor for it, so whoever erases the object must
// free `sdl` first.
struct CursorObject {
  CursorImage image;
  SDL_Cursor* sdl = nullptr;
};

namespace {

// Handles are the raw addresses of these objects, so they are held by pointer and do not move when
// the vector grows. `current` is null or one of them.
struct CursorState {
  std::vector<std::unique_ptr<CursorObject>> cursors;
  CursorHandle current = nullptr;
  bool shown = true;
  bool relative = false;
};

CursorState& State() {
  static CursorState state;
  return state;
}

// Compares addresses only and never looks into the handle, so an unknown pointer can be asked
// about.
bool IsCursor(CursorHandle cursor) {
  if (cursor == nullptr) return false;
  for (auto& c : State().cursors) {
    if (c.get() == cursor) return true;
  }
  return false;
}

// Makes the on-screen cursor when video runs and the driver has pointers; headless
// drivers have none, which leaves the cursor without one.
void EnsureSdlCursor(CursorObject* c) {
  if (c->sdl != nullptr || !IsVideoStarted()) return;
  // The surface borrows the pixels from the picture instead of copying them; the pitch is 4 bytes
  // a pixel, 128 for a width of 32.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      c->image.rgba.data(), c->image.width, c->image.height, 32, c->image.width * 4,
      SDL_PIXELFORMAT_RGBA32);
  // On failure `sdl` stays null, and the next ApplyCurrent with this cursor tries again.
  if (surface == nullptr) return;
  c->sdl = SDL_CreateColorCursor(surface, c->image.hotX, c->image.hotY);
  SDL_FreeSurface(surface);
}

void ApplyCurrent() {
  if (!IsVideoStarted()) return;
  CursorObject* c = State().current;
  if (c != nullptr) EnsureSdlCursor(c);
  // A current cursor without an SDL one shows as the default arrow, yet stays current.
  SDL_Cursor* sdl = (c != nullptr && c->sdl != nullptr) ? c->sdl : SDL_GetDefaultCursor();
  if (sdl != nullptr) SDL_SetCursor(sdl);
}

}  // namespace

CursorHandle CreateCursor(const CursorImage& image) {
  // The pixel count must match exactly, as SDL later reads the buffer by width and height alone:
  // 32 by 32 needs 4096 bytes. The hot spot must lie on a pixel of the picture.
  if (image.width <= 0 || image.height <= 0 || image.width > kMaxCursorSide ||
      image.height > kMaxCursorSide ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4 ||
      image.hotX < 0 || image.hotY < 0 || image.hotX >= image.width || image.hotY >= image.height) {
    return nullptr;
  }
  auto c = std::make_unique<CursorObject>();
  c->image = image;
  EnsureSdlCursor(c.get());
  State().cursors.push_back(std::move(c));
  return State().cursors.back().get();
}

void DestroyCursor(CursorHandle cursor) {
  if (!IsCursor(cursor)) return;
  CursorState& s = State();
  // The arrow is put on screen before the SDL cursor behind it is freed.
  if (s.current == cursor) {
    s.current = nullptr;
    ApplyCurrent();
  }
  if (cursor->sdl != nullptr) SDL_FreeCursor(cursor->sdl);
  s.cursors.erase(std::remove_if(s.cursors.begin(), s.cursors.end(),
                                 [cursor](const std::unique_ptr<CursorObject>& c) { return c.get() == cursor; }),
                  s.cursors.end());
}

void SetCursor(CursorHandle cursor) {
  // An unknown handle counts as null and selects the default arrow.
  State().current = IsCursor(cursor) ? cursor : nullptr;
  ApplyCurrent();
}

CursorHandle GetCursor() { return State().current; }

const CursorImage* GetCursorImage(CursorHandle cursor) {
  return IsCursor(cursor) ? &cursor->image : nullptr;
}

void ShowCursor(bool shown) {
  // The wish is recorded even without video, so IsCursorShown answers from here and not from SDL.
  State().shown = shown;
  if (IsVideoStarted()) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

bool IsCursorShown() { return State().shown; }

void SetRelativeMouseMode(bool on) {
  State().relative = on;
  if (IsVideoStarted()) SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

bool IsRelativeMouseMode() { return State().relative; }

void ReleaseSdlCursors() {
  if (IsVideoStarted()) {
    // Takes the screen off our cursors before they are freed, which is why this has to run while
    // video is still up.
    SDL_Cursor* def = SDL_GetDefaultCursor();
    if (def != nullptr) SDL_SetCursor(def);
  }
  for (auto& c : State().cursors) {
    if (c->sdl != nullptr) SDL_FreeCursor(c->sdl);
    // Null lets EnsureSdlCursor build the cursor again from its picture; `current` is left as it
    // was.
    c->sdl = nullptr;
  }
}

}  // namespace wnd
