// The front end's error boxes and the hook that tests replace.
#include "frontend/toolkit/error_box.h"

#include <cstdlib>

#include "platform/window/message_box.h"
#include "shell/trace_log.h"

namespace frontend {
namespace {

// Routes each error box to the installed hook, or to a message box and a trace line when none is
// set, then ends the process if the error was fatal.
void ProgramErrorBox(const char* title, const char* text, bool fatal) {
  wnd::ShowMessageBox(title, text, wnd::MessageBoxKind::kError);
  TRACE(1, "%s: %s%s", title, text, fatal ? " (the program ends)" : "");
}

ErrorBoxHook g_hook = nullptr;

}  // namespace

void SetErrorBoxHook(ErrorBoxHook hook) { g_hook = hook; }
ErrorBoxHook GetErrorBoxHook() { return g_hook; }

void ShowErrorBox(const char* title, const char* text, bool fatal) {
  // Both texts reach a %s in the default handler's trace line, where a null pointer would be
  // undefined behaviour.
  if (title == nullptr) title = "";
  if (text == nullptr) text = "";
  (g_hook != nullptr ? g_hook : ProgramErrorBox)(title, text, fatal);
  if (fatal) std::exit(1);
}

}  // namespace frontend
