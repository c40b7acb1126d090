// Key names, binding-source names, the first key event and key characters.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/input/input_layer.h"
#include "shell/key_names.h"

namespace {

TEST(KeyNames, ScanCodeAndBindingSourceNames) {
  struct Case {
    int code;
    const char* keyName;      // KeyScanCodeName
    const char* sourceName;   // BindingSourceName of (0, code)
  };
  const Case cases[] = {
      {0, "PAUSE", "PAUSE"},          {1, "ESC", "ESC"},
      {14, "BACKSPACE", "BACKSPACE"}, {43, "\\", "\\"},
      {55, "KEYPAD *", "KEYPAD *"},   {86, "OEM_102", "OEM_102"},
      {88, "F12", "F12"},             {89, "N.A.", "N.A."},
      {90, "", ""},                   {127, "", ""},
      {128, "", "N.A."},              {129, "N.A.", "N.A."},
      {156, "KEYPAD ENTER", "KEYPAD ENTER"}, {157, "CTRL", "CTRL"},
      {183, "PRINT SCREEN", "PRINT SCREEN"}, {184, "RIGHT ALT", "RIGHT ALT"},
      {196, "F10", "F10"},            {197, "NUM LOCK", "NUM LOCK"},
      {200, "UP ARROW", "UP ARROW"},  {202, "N.A.", "N.A."},
      {211, "DELETE", "DELETE"},      {214, "APPS", "APPS"},
      {215, "N.A.", "N.A."},          {216, "", ""},
      {-1, "", ""},                   {300, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(KeyScanCodeName(c.code), c.keyName) << c.code;
    EXPECT_STREQ(BindingSourceName(BindingSource{0, c.code}), c.sourceName) << c.code;
  }
  EXPECT_STREQ(BindingSourceName(BindingSource{1, 1}), "JOY1 X+");
  EXPECT_STREQ(BindingSourceName(BindingSource{1, 158}), "");
  EXPECT_EQ(BindingSourceName(BindingSource{2, 1}), nullptr);
}

TEST(KeyNames, FirstKeyEventOfTheFrame) {
  ASSERT_TRUE(input::Open());
  input::ResetKeyboard();
  KeyboardDevice kb;
  ASSERT_EQ(kb.Create(KeyboardDevice::kModeImmediate), 0);
  KeyboardFrameContext ctx;
  char name[kKeyNameSize] = {};
  int code = -1;
  kb.Update(0.1, ctx);
  EXPECT_FALSE(FirstKeyEvent(kb, name, &code));

  struct Case {
    int key;
    bool found;
    const char* name;
  };
  const Case cases[] = {{203, true, "LEFT ARROW"}, {42, true, "LEFT SHIFT"}, {221, false, ""}};
  for (const Case& c : cases) {
    ASSERT_TRUE(input::PushKeyEvent(c.key, true));
    kb.Update(0.1, ctx);
    code = -1;
    EXPECT_EQ(FirstKeyEvent(kb, name, &code), c.found) << c.key;
    EXPECT_EQ(code, c.key);
    if (c.found) {
      EXPECT_STREQ(name, c.name);
    }
    ASSERT_TRUE(input::PushKeyEvent(c.key, false));
    kb.Update(0.1, ctx);
  }

  // A key taken back by BlockKey is not reported; the next event is.
  ASSERT_TRUE(input::PushKeyEvent(30, true));
  ASSERT_TRUE(input::PushKeyEvent(31, true));
  kb.Update(0.1, ctx);
  kb.BlockKey(30, 1.0f);
  ASSERT_TRUE(FirstKeyEvent(kb, name, &code));
  EXPECT_EQ(code, 31);
  EXPECT_STREQ(name, "S");
  input::DiscardPendingEvents();
  input::ResetKeyboard();
}

int TestLayout(int code) {
  // A layout whose "2" key gives e-acute and whose letters are as usual.
  switch (code) {
    case 3: return 233;
    case 30: return 'a';
    case 14: return 8;
    case 15: return 9;
    case 28: return 13;
    case 40: return 0xA3;  // pound sign
    case 41: return 131;   // florin
    case 12: return 0x96;  // en dash: no code page 850 counterpart, kept
    case 57: return ' ';
    default: return 0;
  }
}

TEST(KeyNames, ScanCodeToChar) {
  input::SetLayoutLookup(TestLayout);
  struct Case {
    uint16_t event;
    int ch;
  };
  const Case cases[] = {
      {3, 130},             // e-acute in code page 850
      {0x8000 | 3, '@'},    // Shift+2 follows the US layout on every layout
      {0x8000 | 2, '!'},
      {0x8000 | 13, '+'},
      {0x8000 | 30, 'A'},
      {0x8000 | 41, '~'},
      {0x8000 | 43, '|'},
      {0x8000 | 53, '?'},
      {30, 'a'},
      {40, 0x9C},           // pound sign
      {41, 0x9F},           // florin
      {12, 0x96},
      {0x8000 | 14, 8},     // Shift keeps the layout's own character here
      {0x8000 | 15, 9},
      {0x8000 | 28, 13},
      {0x8000 | 29, 0},
      {0x8000 | 42, 0},
      {0x8000 | 57, ' '},   // Shift+Space is a plain space
      {0x1000 | 30, 'a'},
      {200, 0},
      {0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanCodeToChar(c.event), c.ch) << std::hex << c.event;
  input::SetLayoutLookup(nullptr);
}

}  // namespace
