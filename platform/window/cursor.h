// Mouse cursors and pointer modes: cursor objects made from decoded pictures, the current
// cursor, showing and hiding the pointer, and relative mouse mode.
#pragma once

#include "platform/window/cursor_file.h"

namespace wnd {

struct CursorObject;
using CursorHandle = CursorObject*;

// Makes a cursor from a picture. The picture is kept, so a cursor exists (and can be made
// current) even where the video driver shows no pointer; the on-screen cursor is made when
// the driver supports one. Null when the picture is empty or inconsistent.
CursorHandle CreateCursor(const CursorImage& image);
// Destroys a cursor; when it is the current one, the default arrow takes its place.
void DestroyCursor(CursorHandle cursor);
// Makes a cursor current; null means the system's default arrow.
void SetCursor(CursorHandle cursor);
CursorHandle GetCursor();
// The picture a cursor was made from (null for an unknown handle).
const CursorImage* GetCursorImage(CursorHandle cursor);

// Shows or hides the pointer: a switch, not a counter.
void ShowCursor(bool shown);
bool IsCursorShown();

// Relative mouse mode: the pointer is hidden and held, and motion arrives as movement
// (kMsgMouseDelta) instead of positions. Never warps the pointer.
void SetRelativeMouseMode(bool on);
bool IsRelativeMouseMode();

// Drops the on-screen cursors (video is stopping); the cursor objects stay valid.
void ReleaseSdlCursors();

}  // namespace wnd
