// Key names for the binding screen, profiles and replay event files, names of binding
// sources, and the characters of queued key events for text entry.
#pragma once

#include <cstdint>

#include "shell/controls.h"
#include "shell/input_devices.h"

constexpr int kKeyNameSize = 16;

// Main-table name for 0..89, extended-table name for 129..215, "" otherwise.
const char* KeyScanCodeName(int scanCode);
// Kind 0: the key's name (main table 0..89, extended table 128..215, else ""); kind 1: the
// input element's name; nullptr for any other kind.
const char* BindingSourceName(const BindingSource& source);

// The first key event of this frame: its scan code and name. False when the keyboard is
// disabled or nothing was queued, or when the code has no name (the code is still given).
// Entries cleared by KeyboardDevice::BlockKey are skipped.
bool FirstKeyEvent(const KeyboardDevice& keyboard, char nameOut[kKeyNameSize], int* scanCodeOut);

// The character of a queued key event (scan code plus modifier bits) in code page 850,
// 0 when the key gives none. Shift with the main block's keys follows the US layout.
int ScanCodeToChar(uint16_t event);
// Characters above 130 go from code page 1252 to code page 850, the page the game's fonts
// and texts use; 132..160 have no counterpart there and stay as they are.
int Cp1252ToCp850(int c);
