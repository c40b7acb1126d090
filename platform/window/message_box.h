// Message boxes for errors and warnings the player must see, with an unattended route:
// when the environment says the run is unattended (VORTREK_UNATTENDED=1) or there is no
// display, the caption and text go to stderr instead, since a modal box that nobody can
// click would never return.
#pragma once

namespace wnd {

enum class MessageBoxKind { kError, kWarning, kInformation };

// True when VORTREK_UNATTENDED is "1" or no display is available.
bool IsUnattended();

// Writes "caption: text" to stderr, then shows a modal box with an OK button (no owner
// window) unless the run is unattended. The box ends early, and the call returns, when the
// program's stop check (os::StopRequested: its quit request) turns true; a box never
// outlives the program, even one killed outright. True when a box was shown and clicked
// away.
bool ShowMessageBox(const char* caption, const char* text, MessageBoxKind kind);

}  // namespace wnd
