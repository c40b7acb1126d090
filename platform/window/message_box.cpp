// Message boxes over SDL's simple message box.
#include "platform/window/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/window/window.h"

namespace wnd {
namespace {

void WriteToStderr(const char* caption, const char* text) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
}

}  // namespace

bool IsUnattended() {
  const char* env = std::getenv("VORTREK_UNATTENDED");
  if (env != nullptr && std::strcmp(env, "1") == 0) return true;
  return !HasDisplay();
}

bool ShowMessageBox(const char* caption, const char* text, MessageBoxKind kind) {
  if (caption == nullptr) caption = "";
  if (text == nullptr) text = "";
  // Written to stderr first in every case: a game started from a terminal says there why
  // it stops, even while its box waits for a click.
  WriteToStderr(caption, text);
  if (IsUnattended()) return false;
  Uint32 flags = SDL_MESSAGEBOX_ERROR;
  if (kind == MessageBoxKind::kWarning) flags = SDL_MESSAGEBOX_WARNING;
  if (kind == MessageBoxKind::kInformation) flags = SDL_MESSAGEBOX_INFORMATION;
  return SDL_ShowSimpleMessageBox(flags, caption, text, nullptr) == 0;
}

}  // namespace wnd
