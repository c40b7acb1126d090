// Message boxes for errors and warnings the player must see, with an unattended route:
// when the environment says the run is unattended (VORTREK_UNATTENDED=1) or there is no
// display, the caption and text go to stderr instead, since a modal box that nobody can
// click would never return.
#pragma once

namespace wnd {

enum class MessageBoxKind { kError, kWarning, kInformation };

// True when VORTREK_UNATTENDED is "1" or no display is available.
bool IsUnattended();

// Shows a modal box with an OK button (no owner window), or writes "caption: text" to
// stderr when unattended or when the box cannot be shown. True when a box was shown.
bool ShowMessageBox(const char* caption, const char* text, MessageBoxKind kind);

}  // namespace wnd
