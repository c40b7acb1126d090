// Key-name tables and the translation of key events into characters.
#include "shell/key_names.h"

#include <cstring>

#include "platform/input/input_layer.h"

namespace {

// Scan codes become names through two constant tables, a dense one indexed by the code and a
// sparse one searched entry by entry. The functions that name keys share one lookup over both;
// they differ in where the extended range starts and in how they report a code without a name.
// Characters take a separate path: a shifted key of the main block is answered from a fixed US
// table, other keys by the platform's layout, whose result is then moved to code page 850. Nothing
// is remembered between calls.
constexpr int kMainLast = 89;
constexpr int kExtendedFirst = 128;
constexpr int kExtendedLast = 215;

// The scan code is the index, so an unused place needs its "N.A." entry, or every later name would
// shift. For example, 2 gives "1", 30 gives "A" and 57 gives "SPACE".
constexpr const char* kMainNames[kMainLast + 1] = {
    "PAUSE", "ESC", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "BACKSPACE",
    "TAB", "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "ENTER", "CTRL",
    "A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'", "`", "LEFT SHIFT", "\\",
    "Z", "X", "C", "V", "B", "N", "M", ",", ".", "/", "RIGHT SHIFT", "KEYPAD *", "LEFT ALT",
    "SPACE", "CAPSLOCK", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
    "NUM LOCK", "SCROLL LOCK", "KEYPAD 7", "KEYPAD 8", "KEYPAD 9", "KEYPAD -", "KEYPAD 4",
    "KEYPAD 5", "KEYPAD 6", "KEYPAD +", "KEYPAD 1", "KEYPAD 2", "KEYPAD 3", "KEYPAD 0",
    "KEYPAD .", "N.A.", "N.A.", "OEM_102", "F11", "F12", "N.A."};

struct ExtendedName {
  int code;
  const char* name;
};
// The extended table; every other code from 128 to 215 is "N.A.".
constexpr ExtendedName kExtendedNames[] = {
    {156, "KEYPAD ENTER"}, {157, "CTRL"},        {181, "KEYPAD /"},   {183, "PRINT SCREEN"},
    {184, "RIGHT ALT"},    {185, "SPACE"},       {186, "CAPS"},       {187, "F1"},
    {188, "F2"},           {189, "F3"},          {190, "F4"},         {191, "F5"},
    {192, "F6"},           {193, "F7"},          {194, "F8"},         {195, "F9"},
    {196, "F10"},          {197, "NUM LOCK"},    {198, "SCROLL LOCK"}, {199, "HOME"},
    {200, "UP ARROW"},     {201, "PAGE UP"},     {203, "LEFT ARROW"}, {205, "RIGHT ARROW"},
    {207, "END"},          {208, "DOWN ARROW"},  {209, "PAGE DOWN"},  {210, "INSERT"},
    {211, "DELETE"},       {212, "LEFT WIN"},    {213, "RIGHT WIN"},  {214, "APPS"},
};

const char* ExtendedName(int code) {
  for (const auto& e : kExtendedNames) {
    if (e.code == code) return e.name;
  }
  return "N.A.";
}

// Name lookup shared by the tables: nullptr when the code has no entry.
const char* TableName(int code, int extendedFirst) {
  // Negative codes, 90 to 127 and those above 215 lie outside both tables and give nullptr. That
  // differs from "N.A.", which marks an unused place inside a table.
  if (code >= 0 && code <= kMainLast) return kMainNames[code];
  if (code >= extendedFirst && code <= kExtendedLast) return ExtendedName(code);
  return nullptr;
}

// Shifted characters of the US layout for scan codes 2..53; 0 where the layout's own
// character stays (Backspace, Tab, Enter, Ctrl, left Shift).
constexpr char kUsShifted[54] = {
    0,   0,   '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 0,   0,
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 0,   0,   'A', 'S',
    'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V',
    'B', 'N', 'M', '<', '>', '?'};

// Code page 850 places of the code page 1252 characters 161..255 (all of Latin-1).
constexpr uint8_t kCp850FromLatin1[95] = {
    0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3,
    0xA8, 0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6,
    0xD7, 0xD8, 0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A,
    0xED, 0xE8, 0xE1, 0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89,
    0x8D, 0xA1, 0x8C, 0x8B, 0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3,
    0x96, 0x81, 0xEC, 0xE7, 0x98};

constexpr int kCp1252Florin = 131;
constexpr int kCp850Florin = 0x9F;

}  // namespace

int Cp1252ToCp850(int c) {
  if (c == kCp1252Florin) return kCp850Florin;
  // The table starts at character 161, hence the offset: 228 reads entry 67, which is 0x84.
  // Characters outside the table, other than 131 handled above, come back unchanged.
  if (c >= 161 && c <= 255) return kCp850FromLatin1[c - 161];
  return c;
}

const char* KeyScanCodeName(int scanCode) {
  // Starting the extended range at 129 makes code 128 give the empty string here, while
  // BindingSourceName gives "N.A." for it.
  const char* name = TableName(scanCode, kExtendedFirst + 1);
  return name != nullptr ? name : "";
}

const char* BindingSourceName(const BindingSource& source) {
  if (source.kind == kBindingKey) {
    const char* name = TableName(source.code, kExtendedFirst);
    return name != nullptr ? name : "";
  }
  if (source.kind == kBindingDigital) return InputElementName(source.code);
  // Callers must be ready for nullptr here; a key without a name gives an empty string instead.
  return nullptr;
}

bool FirstKeyEvent(const KeyboardDevice& keyboard, char nameOut[kKeyNameSize], int* scanCodeOut) {
  if (!keyboard.IsEnabled()) return false;
  for (int i = 0; i < keyboard.GetEventCount(); ++i) {
    // The low byte is the scan code; the modifier bits above it are dropped, so a shifted key has
    // the same name as the plain one.
    int code = keyboard.GetEvent(i) & 0xFF;
    if (code == 0) continue;  // an event taken back by BlockKey
    *scanCodeOut = code;
    const char* name = TableName(code, kExtendedFirst + 1);
    // The search ends at the first event not taken back, even if it has no name; later events are
    // not tried.
    if (name == nullptr) return false;
    std::strncpy(nameOut, name, kKeyNameSize - 1);
    // strncpy adds no terminator when the name fills the space, so the last byte is set here.
    nameOut[kKeyNameSize - 1] = '\0';
    return true;
  }
  return false;
}

int ScanCodeToChar(uint16_t event) {
  constexpr uint16_t kShiftSpace = kKeyModShift | 57;
  if (event == kShiftSpace) event = 57;
  int code = event & 0xFF;
  bool shift = (event & kKeyModShift) != 0;
  // Shift with code 2 gives '!'. Shift with code 14 finds 0 in the table and falls through to the
  // layout's own character. The table holds plain ASCII, so its characters need no code page
  // change.
  if (shift && code >= 2 && code <= 53 && kUsShifted[code] != 0) return kUsShifted[code];
  int c = input::LayoutChar(code);
  if (c > 130) c = Cp1252ToCp850(c);
  return c;
}
