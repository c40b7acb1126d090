// The front end's error boxes: a message box with a title and a text, and for a fatal error
// the end of the program (exit code 1) after the box and one trace line. Tests and fuzz
// targets install a hook that throws instead, so that they see the box and live on.
#pragma once

namespace frontend {

// Receives every front-end error box; `fatal` says the program ends after it.
using ErrorBoxHook = void (*)(const char* title, const char* text, bool fatal);

// Null restores the program's own: wnd::ShowMessageBox (stderr when unattended or without a
// display), one trace line, and std::exit(1) when fatal.
void SetErrorBoxHook(ErrorBoxHook hook);
ErrorBoxHook GetErrorBoxHook();

// Shows the box through the hook. A fatal error whose hook returns still ends the program.
void ShowErrorBox(const char* title, const char* text, bool fatal);

}  // namespace frontend
