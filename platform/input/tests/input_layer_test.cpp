#include "platform/input/input_layer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

class InputLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(input::Open());
    input::ResetKeyboard();
  }
  void TearDown() override {
    input::DiscardPendingEvents();
    input::ResetKeyboard();
  }
};

TEST(InputScanCodes, KeysMapToTheGameNumbering) {
  struct Case {
    SDL_Scancode sdl;
    int game;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 1},   {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_0, 11},
      {SDL_SCANCODE_EQUALS, 13},  {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},
      {SDL_SCANCODE_Q, 16},       {SDL_SCANCODE_P, 25},         {SDL_SCANCODE_RETURN, 28},
      {SDL_SCANCODE_LCTRL, 29},   {SDL_SCANCODE_A, 30},         {SDL_SCANCODE_L, 38},
      {SDL_SCANCODE_LSHIFT, 42},  {SDL_SCANCODE_Z, 44},         {SDL_SCANCODE_M, 50},
      {SDL_SCANCODE_RSHIFT, 54},  {SDL_SCANCODE_LALT, 56},      {SDL_SCANCODE_SPACE, 57},
      {SDL_SCANCODE_CAPSLOCK, 58}, {SDL_SCANCODE_F1, 59},       {SDL_SCANCODE_F10, 68},
      {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70},
      {SDL_SCANCODE_KP_7, 71},    {SDL_SCANCODE_KP_PERIOD, 83},
      {SDL_SCANCODE_NONUSBACKSLASH, 86}, {SDL_SCANCODE_F11, 87}, {SDL_SCANCODE_F12, 88},
      {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157}, {SDL_SCANCODE_KP_DIVIDE, 181},
      {SDL_SCANCODE_PRINTSCREEN, 183}, {SDL_SCANCODE_RALT, 184}, {SDL_SCANCODE_PAUSE, 197},
      {SDL_SCANCODE_HOME, 199},   {SDL_SCANCODE_UP, 200},       {SDL_SCANCODE_PAGEUP, 201},
      {SDL_SCANCODE_LEFT, 203},   {SDL_SCANCODE_RIGHT, 205},    {SDL_SCANCODE_END, 207},
      {SDL_SCANCODE_DOWN, 208},   {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_INSERT, 210},
      {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_MUTE, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(input::GameScanCodeFromSdl(c.sdl), c.game) << SDL_GetScancodeName(c.sdl);
    if (c.game != 0) {
      EXPECT_EQ(input::SdlScancodeFromGame(c.game), c.sdl) << c.game;
    }
  }
}

TEST(InputScanCodes, EveryGameCodeIsAUsableKey) {
  // No SDL key may produce 0 or the "no key" code, and the reverse table must agree.
  std::set<int> seen;
  for (int sdl = 1; sdl < SDL_NUM_SCANCODES; ++sdl) {
    int game = input::GameScanCodeFromSdl(sdl);
    if (game == 0) continue;
    EXPECT_NE(game, 89);
    EXPECT_LT(game, input::kNumKeys);
    EXPECT_EQ(input::GameScanCodeFromSdl(input::SdlScancodeFromGame(game)), game);
    seen.insert(game);
  }
  EXPECT_GT(seen.size(), 100u);
}

TEST_F(InputLayerTest, PushedKeyEventsReachTheKeyArray) {
  uint8_t keys[input::kNumKeys];
  ASSERT_TRUE(input::PushKeyEvent(30, true));
  ASSERT_TRUE(input::PushKeyEvent(200, true));
  ASSERT_TRUE(input::ReadKeyboard(keys));
  EXPECT_EQ(keys[30], input::kKeyDown);
  EXPECT_EQ(keys[200], input::kKeyDown);
  EXPECT_EQ(keys[31], 0);
  ASSERT_TRUE(input::PushKeyEvent(30, false));
  ASSERT_TRUE(input::ReadKeyboard(keys));
  EXPECT_EQ(keys[30], 0);
  EXPECT_EQ(keys[200], input::kKeyDown);
  EXPECT_FALSE(input::PushKeyEvent(89, true));  // no key carries it
}

// A key pressed and released between two reads reads as down once, then as up; a held
// key's repeats are not new presses.
TEST_F(InputLayerTest, ATapBetweenTwoReadsIsSeenOnce) {
  uint8_t keys[input::kNumKeys];
  ASSERT_TRUE(input::ReadKeyboard(keys));
  ASSERT_TRUE(input::PushKeyEvent(88, true));  // F12
  ASSERT_TRUE(input::PushKeyEvent(88, false));
  ASSERT_TRUE(input::ReadKeyboard(keys));
  EXPECT_EQ(keys[88], input::kKeyDown);
  ASSERT_TRUE(input::ReadKeyboard(keys));
  EXPECT_EQ(keys[88], 0);
}

TEST_F(InputLayerTest, FocusLossStopsReadsSoTheReleaseOfEveryKeyStaysHidden) {
  uint8_t keys[input::kNumKeys];
  ASSERT_TRUE(input::PushKeyEvent(57, true));
  // On focus loss SDL first releases every held key, then reports the focus change; both
  // arrive within one pump, so no read can see the releases while still focused.
  ASSERT_TRUE(input::PushKeyEvent(57, false));
  ASSERT_TRUE(input::PushFocusEvent(false));
  EXPECT_FALSE(input::ReadKeyboard(keys));
  ASSERT_TRUE(input::PushFocusEvent(true));
  ASSERT_TRUE(input::ReadKeyboard(keys));
  EXPECT_EQ(keys[57], 0);
}

// Typed text comes in the order typed, however many characters one frame takes ("1970-01-01"
// typed within one read must not come back in key-code order).
TEST_F(InputLayerTest, TypedTextComesInTheOrderTyped) {
  char text[input::kTypedCapacity + 8];
  for (const char* c : {"1", "9", "7", "0", "-", "0", "1", "-", "0", "1"}) ASSERT_TRUE(input::PushTextEvent(c));
  int n = input::TakeTypedText(text, sizeof text);
  EXPECT_EQ(std::string(text, static_cast<size_t>(n)), "1970-01-01");
  EXPECT_EQ(input::TakeTypedText(text, sizeof text), 0) << "taken text is gone";

  // Characters of code page 1252 arrive in it; control characters, characters the page
  // lacks and broken UTF-8 are left out.
  const struct {
    const char* utf8;
    std::string typed;
  } cases[] = {
      {"Ab c", "Ab c"},
      {"\xC3\xA9", "\xE9"},           // e acute
      {"\xE2\x82\xAC", "\x80"},       // the euro sign, in 1252's own range
      {"\xE6\x97\xA5", ""},           // not in the page
      {"\t\r\x7F", ""},               // control characters
      {"\xC3", ""},                   // cut short
      {"\x80x", "x"},                 // a stray continuation byte
      {"\xF0\x9F\x98\x80z", "z"},     // four bytes, not in the page
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(input::PushTextEvent(c.utf8));
    n = input::TakeTypedText(text, sizeof text);
    EXPECT_EQ(std::string(text, static_cast<size_t>(n)), c.typed) << c.utf8;
  }

  // At most kTypedCapacity characters wait; a focus loss drops what waits.
  for (int i = 0; i < input::kTypedCapacity + 5; ++i) ASSERT_TRUE(input::PushTextEvent("x"));
  EXPECT_EQ(input::TakeTypedText(text, sizeof text), input::kTypedCapacity);
  ASSERT_TRUE(input::PushTextEvent("y"));
  ASSERT_TRUE(input::PushFocusEvent(false));
  ASSERT_TRUE(input::PushTextEvent("z"));  // typed into another window
  ASSERT_TRUE(input::PushFocusEvent(true));
  EXPECT_EQ(input::TakeTypedText(text, sizeof text), 0);
}

TEST(InputLayout, DefaultLookupUsesSdlsKeymap) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  input::SetLayoutLookup(nullptr);
  struct Case {
    int code;
    int ch;
  };
  // The offscreen driver carries the US keymap.
  const Case cases[] = {{30, 'a'}, {3, '2'}, {12, '-'}, {14, 8}, {15, 9}, {28, 13},
                        {57, ' '}, {29, 0},  {59, 0},   {42, 0}, {200, 0}, {89, 0}};
  for (const Case& c : cases) EXPECT_EQ(input::LayoutChar(c.code), c.ch) << c.code;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(InputLayout, ReplacementLookupIsUsed) {
  input::SetLayoutLookup([](int code) { return code == 3 ? 233 : 0; });
  EXPECT_EQ(input::LayoutChar(3), 233);
  EXPECT_EQ(input::LayoutChar(30), 0);
  input::SetLayoutLookup(nullptr);
}

TEST(InputLayout, UnicodeToCp1252) {
  struct Case {
    uint32_t cp;
    int out;
  };
  const Case cases[] = {{'a', 'a'},    {0xE9, 0xE9},   {0xFF, 0xFF},  {0x20AC, 0x80},
                        {0x0192, 0x83}, {0x0178, 0x9F}, {0x85, 0},     {0x81, 0},
                        {0x0100, 0},   {0x1F600, 0},   {0x2122, 0x99}};
  for (const Case& c : cases) EXPECT_EQ(input::UnicodeToCp1252(c.cp), c.out) << c.cp;
}

TEST_F(InputLayerTest, VirtualControllerReadsInTheGameRanges) {
  input::VirtualJoystick* v = input::AttachVirtualJoystick(3, 4, 1);
  ASSERT_NE(v, nullptr) << SDL_GetError();
  int n = input::CountJoysticks();
  ASSERT_GE(n, 1);
  input::Joystick* j = input::OpenJoystick(n - 1);
  ASSERT_NE(j, nullptr);
  input::JoystickCaps caps;
  ASSERT_TRUE(input::GetJoystickCaps(j, &caps));
  EXPECT_EQ(caps.axes, 3);
  EXPECT_EQ(caps.buttons, 4);
  EXPECT_EQ(caps.hats, 1);

  input::SetVirtualAxis(v, 0, -32768);
  input::SetVirtualAxis(v, 1, 32767);
  input::SetVirtualAxis(v, 2, 0);
  input::SetVirtualButton(v, 2, true);
  input::SetVirtualHat(v, 0, 13500);
  input::Update();
  input::JoystickState s;
  ASSERT_TRUE(input::ReadJoystick(j, &s));
  EXPECT_EQ(s.axes[0], 0);
  EXPECT_EQ(s.axes[1], 65535);
  EXPECT_EQ(s.axes[2], 32768);
  for (int a = 3; a < input::kMaxAxes; ++a) EXPECT_EQ(s.axes[a], input::kAxisCentre) << a;
  EXPECT_EQ(s.buttons[2], 1);
  EXPECT_EQ(s.buttons[0], 0);
  EXPECT_EQ(s.hats[0], 13500);
  EXPECT_EQ(s.hats[1], input::kHatCentred);

  input::SetVirtualHat(v, 0, input::kHatCentred);
  input::Update();
  ASSERT_TRUE(input::ReadJoystick(j, &s));
  EXPECT_EQ(s.hats[0], input::kHatCentred);

  input::CloseJoystick(j);
  input::DetachVirtualJoystick(v);
}

// With the video running, the window's event pumping leaves the controllers alone: they are
// read once a frame, by input::Update, which still brings every change in.
TEST_F(InputLayerTest, ControllersAreReadOnlyByTheFramesUpdate) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  input::VirtualJoystick* v = input::AttachVirtualJoystick(2, 2, 0);
  ASSERT_NE(v, nullptr) << SDL_GetError();
  input::Joystick* j = input::OpenJoystick(input::CountJoysticks() - 1);
  ASSERT_NE(j, nullptr);
  input::JoystickState s;
  for (int16_t value : {int16_t{32767}, int16_t{-32768}, int16_t{0}}) {
    input::SetVirtualAxis(v, 0, value);
    input::SetVirtualButton(v, 1, value > 0);
    ASSERT_TRUE(input::ReadJoystick(j, &s));
    const int32_t before = s.axes[0];
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
    }
    ASSERT_TRUE(input::ReadJoystick(j, &s));
    EXPECT_EQ(s.axes[0], before) << "the window's pump read the controller";
    input::Update();
    ASSERT_TRUE(input::ReadJoystick(j, &s));
    EXPECT_EQ(s.axes[0], value + 32768);
    EXPECT_EQ(s.buttons[1], value > 0 ? 1 : 0);
  }
  input::CloseJoystick(j);
  input::DetachVirtualJoystick(v);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(InputLayerTest, LostControllerIsReopenedByItsGuid) {
  input::VirtualJoystick* v = input::AttachVirtualJoystick(2, 2, 0);
  ASSERT_NE(v, nullptr);
  input::Joystick* j = input::OpenJoystick(input::CountJoysticks() - 1);
  ASSERT_NE(j, nullptr);
  input::JoystickGuid guid = input::GetJoystickGuid(j);
  // A device the game has open is not handed out a second time.
  EXPECT_EQ(input::OpenJoystickByGuid(guid), nullptr);

  input::DetachVirtualJoystick(v);
  input::Update();
  input::JoystickState s;
  EXPECT_FALSE(input::ReadJoystick(j, &s));
  input::CloseJoystick(j);
  EXPECT_EQ(input::OpenJoystickByGuid(guid), nullptr);  // nothing with that GUID attached

  // Plugged in again: the same kind of device comes back under a new instance.
  v = input::AttachVirtualJoystick(2, 2, 0);
  ASSERT_NE(v, nullptr);
  j = input::OpenJoystickByGuid(guid);
  ASSERT_NE(j, nullptr);
  input::SetVirtualAxis(v, 1, 32767);
  input::Update();
  ASSERT_TRUE(input::ReadJoystick(j, &s));
  EXPECT_EQ(s.axes[1], 65535);
  input::CloseJoystick(j);
  input::DetachVirtualJoystick(v);
}

}  // namespace
