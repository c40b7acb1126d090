// The keyboard record driven by key events injected into SDL's queue, on a fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/input/input_layer.h"
#include "shell/input_devices.h"
#include "shell/key_names.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(input::Open());
    input::ResetKeyboard();
    ASSERT_EQ(kb_.Create(KeyboardDevice::kModeImmediate), 0);
  }
  void TearDown() override {
    input::DiscardPendingEvents();
    input::ResetKeyboard();
  }

  void Key(int code, bool down) { ASSERT_TRUE(input::PushKeyEvent(code, down)); }
  // One frame of `dt` seconds on the fake clock.
  void Step(double dt = 0.1) {
    now_ += dt;
    ctx_.now = now_;
    kb_.Update(dt, ctx_);
  }
  std::vector<uint16_t> Events() const {
    std::vector<uint16_t> out;
    for (int i = 0; i < kb_.GetEventCount(); ++i) out.push_back(kb_.GetEvent(i));
    return out;
  }

  KeyboardDevice kb_;
  KeyboardFrameContext ctx_;
  double now_ = 100.0;
};

TEST_F(KeyboardTest, StatesAndEventsUseTheGameScanCodes) {
  Key(30, true);   // A
  Key(200, true);  // Up arrow
  Step();
  EXPECT_EQ(kb_.GetKeyState(30), kKeyHeld | kKeyEvent);
  EXPECT_EQ(kb_.GetKeyState(200), kKeyHeld | kKeyEvent);
  EXPECT_EQ(Events(), (std::vector<uint16_t>{30, 200}));
  Step();
  EXPECT_EQ(kb_.GetKeyState(30), kKeyHeld);
  EXPECT_TRUE(Events().empty());
  Key(30, false);
  Step();
  EXPECT_EQ(kb_.GetKeyState(30), 0);
  EXPECT_EQ(kb_.GetKeyState(200), kKeyHeld);
}

TEST_F(KeyboardTest, RepeatModesDecideWhenAHeldKeyReports) {
  struct Case {
    uint8_t mode;
    std::vector<double> times;  // seconds after the press with an event
  };
  const Case cases[] = {
      {kRepeatOnce, {0.0}},
      {kRepeatTypematic, {0.0, 0.5, 0.6, 0.7, 0.8, 0.9}},
      {kRepeatEveryFrame, {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}},
  };
  for (const Case& c : cases) {
    kb_.SetRepeatMode(57, c.mode);
    Key(57, true);
    std::vector<double> seen;
    for (int frame = 0; frame < 10; ++frame) {
      Step();
      if (kb_.GetKeyState(57) & kKeyEvent) seen.push_back(frame * 0.1);
    }
    Key(57, false);
    Step();
    ASSERT_EQ(seen.size(), c.times.size()) << "mode " << int(c.mode);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], c.times[i], 1e-9);
  }
}

TEST_F(KeyboardTest, BlockedKeyIsIgnoredUntilItsTimeRunsOut) {
  kb_.SetClock(nullptr);
  Key(28, true);
  Step();
  ASSERT_EQ(Events(), (std::vector<uint16_t>{28}));
  kb_.BlockKey(28, 0.25f);  // from the last update's time
  EXPECT_EQ(kb_.GetKeyState(28), 0);
  EXPECT_EQ(kb_.GetEvent(0), 0);  // taken back from this frame's queue
  Step();
  Step();
  EXPECT_EQ(kb_.GetKeyState(28), 0);
  EXPECT_TRUE(Events().empty());
  Step();  // 0.3 s later: still held, so it counts as a fresh press
  EXPECT_EQ(kb_.GetKeyState(28), kKeyHeld | kKeyEvent);

  kb_.BlockKey(28, 10.0f);
  Step();
  EXPECT_EQ(kb_.GetKeyState(28), 0);
  kb_.BlockKey(28, 0.0f);  // unblocks
  Step();
  EXPECT_EQ(kb_.GetKeyState(28), kKeyHeld | kKeyEvent);
}

TEST_F(KeyboardTest, QueueKeepsTheFirst24EventsOfAFrame) {
  for (int code = 16; code <= 25; ++code) Key(code, true);
  for (int code = 30; code <= 38; ++code) Key(code, true);
  for (int code = 44; code <= 50; ++code) Key(code, true);
  Step();
  ASSERT_EQ(kb_.GetEventCount(), KeyboardDevice::kQueueSize);
  EXPECT_EQ(kb_.GetEvent(23), 48);  // the 24th key in scan-code order; N and M dropped
  EXPECT_EQ(kb_.GetKeyState(50), kKeyHeld | kKeyEvent);  // still pressed, only not queued
}

TEST_F(KeyboardTest, ModifierBitsAndHeldCapsLock) {
  struct Case {
    std::vector<int> held;  // pressed one frame before the key
    int key;
    uint16_t event;
    int ch;
  };
  const Case cases[] = {
      {{}, 30, 30, 'a'},
      {{42}, 30, 0x8000 | 30, 'A'},
      {{58}, 30, 0x8000 | 30, 'A'},        // Caps Lock held: a capital
      {{58, 54}, 30, 30, 'a'},             // and with Shift a small letter again
      {{58}, 3, 3, '2'},                   // digits are not letters
      {{157}, 30, 0x1000 | 30, 'a'},
      {{29, 56, 69}, 44, 0x1000 | 0x2000 | 0x4000 | 44, 'z'},
      {{184}, 44, 44, 'z'},                // right Alt sets no bit
  };
  input::SetLayoutLookup([](int code) {
    return code == 30 ? 'a' : code == 44 ? 'z' : code == 3 ? '2' : 0;
  });
  for (const Case& c : cases) {
    for (int h : c.held) Key(h, true);
    Step();
    Key(c.key, true);
    Step();
    ASSERT_EQ(kb_.GetEventCount(), 1);
    EXPECT_EQ(kb_.GetEvent(0), c.event) << c.key;
    EXPECT_EQ(ScanCodeToChar(kb_.GetEvent(0)), c.ch) << c.key;
    for (int h : c.held) Key(h, false);
    Key(c.key, false);
    Step();
  }
  input::SetLayoutLookup(nullptr);
}

TEST_F(KeyboardTest, UnfocusedWindowQueuesNothingAndKeepsStates) {
  kb_.SetRepeatMode(200, kRepeatEveryFrame);
  Key(30, true);
  Key(200, true);
  Step();
  struct Way {
    const char* name;
    void (*lose)(KeyboardFrameContext&);
    void (*regain)(KeyboardFrameContext&);
  };
  const Way ways[] = {
      {"window procedure", [](KeyboardFrameContext& c) { c.windowFocused = false; },
       [](KeyboardFrameContext& c) { c.windowFocused = true; }},
      {"SDL focus events", [](KeyboardFrameContext&) { input::PushFocusEvent(false); },
       [](KeyboardFrameContext&) { input::PushFocusEvent(true); }},
  };
  for (const Way& w : ways) {
    w.lose(ctx_);
    Key(31, true);  // pressed in another window
    Step();
    EXPECT_EQ(kb_.GetEventCount(), 0) << w.name;
    EXPECT_EQ(kb_.GetKeyState(30), kKeyHeld) << w.name;
    EXPECT_EQ(kb_.GetKeyState(200), kKeyHeld | kKeyEvent) << w.name;
    EXPECT_EQ(kb_.GetKeyState(31), 0) << w.name;
    Step();
    EXPECT_EQ(kb_.GetKeyState(30), kKeyHeld) << w.name;
    w.regain(ctx_);
    Key(31, false);
    Step();
  }
}

TEST_F(KeyboardTest, AOneShotEventDoesNotRepeatWhileUnfocused) {
  kb_.SetRepeatMode(25, kRepeatOnce);  // a Pause key
  Key(25, true);
  Step();
  ASSERT_EQ(kb_.GetKeyState(25), kKeyHeld | kKeyEvent);
  ctx_.windowFocused = false;
  for (int i = 0; i < 3; ++i) {
    Step();
    EXPECT_EQ(kb_.GetKeyState(25), kKeyHeld);
  }
}

TEST_F(KeyboardTest, PlaybackTakesRecordedKeysWithTheLiveEscape) {
  uint8_t recorded[kNumScanCodes] = {};
  recorded[17] = 0x81;  // W held in the recording, as the replay's control table gives it
  kb_.SetRepeatMode(17, kRepeatOnce);
  ctx_.playingBack = true;
  ctx_.recordedKeys = recorded;
  Key(30, true);  // live keys other than Escape are not seen
  Step();
  EXPECT_EQ(Events(), (std::vector<uint16_t>{17}));
  EXPECT_EQ(kb_.GetKeyState(30), 0);
  // ... but the live state stays readable (the instant-replay keys), the recording's is not.
  EXPECT_TRUE(kb_.IsLiveDown(30));
  EXPECT_FALSE(kb_.IsLiveDown(17));
  ctx_.windowFocused = false;
  Step();
  EXPECT_FALSE(kb_.IsLiveDown(30));
  ctx_.windowFocused = true;
  Key(30, false);

  Key(kScanEscape, true);
  Step();
  EXPECT_EQ(Events(), (std::vector<uint16_t>{kScanEscape}));
  Key(kScanEscape, false);
  recorded[kScanEscape] = input::kKeyDown;  // the live Escape replaces the recorded one
  Step();
  EXPECT_EQ(kb_.GetKeyState(kScanEscape), 0);

  // In auto-launch, Space leaves as well, and the recorded Escape stays.
  ctx_.autoLaunchActive = true;
  recorded[kScanEscape] = 0;
  Key(57, true);
  Step();
  EXPECT_EQ(kb_.GetKeyState(kScanEscape), kKeyHeld | kKeyEvent);
  Key(57, false);
  recorded[kScanEscape] = input::kKeyDown;
  Step();
  EXPECT_EQ(kb_.GetKeyState(kScanEscape), kKeyHeld);

  // The Escape-only rule of auto-launched sessions does not apply to played-back input.
  ctx_.onlyEscapeQueued = true;
  recorded[18] = input::kKeyDown;
  Step();
  EXPECT_EQ(Events(), (std::vector<uint16_t>{18}));
}

TEST_F(KeyboardTest, AutoLaunchedLocalModeQueuesOnlyEscape) {
  ctx_.onlyEscapeQueued = true;
  Key(30, true);
  Key(kScanEscape, true);
  Step();
  EXPECT_EQ(Events(), (std::vector<uint16_t>{kScanEscape}));
  EXPECT_EQ(kb_.GetKeyState(30), kKeyHeld | kKeyEvent);
}

TEST_F(KeyboardTest, ResetStateClearsKeysBlocksAndQueue) {
  Key(30, true);
  Step();
  kb_.BlockKey(31, 100.0f);
  kb_.ResetState();
  EXPECT_EQ(kb_.GetKeyState(30), 0);
  EXPECT_EQ(kb_.GetEventCount(), 0);
  Key(31, true);
  Step();
  EXPECT_EQ(kb_.GetKeyState(31), kKeyHeld | kKeyEvent);
  EXPECT_EQ(kb_.GetKeyState(30), kKeyHeld | kKeyEvent);  // held, so pressed anew
}

// Keys are read eight at a time and a group of eight keys at rest is passed over whole: keys
// at either end of a group, in the first group (whose code 0 is no key) and the last, report
// as any other, and a key let go is cleared when the rest of its group is at rest too.
TEST_F(KeyboardTest, KeysAtTheEndsOfEachGroupOfEight) {
  uint8_t recorded[kNumScanCodes] = {};
  // (Code 1, Escape, is read live during playback.)
  const std::vector<uint16_t> codes = {2, 7, 8, 15, 16, 23, 127, 128, 248, 255};
  for (uint16_t c : codes) recorded[c] = input::kKeyDown;
  recorded[0] = input::kKeyDown;  // no key: never reported
  ctx_.playingBack = true;
  ctx_.recordedKeys = recorded;
  Step();
  EXPECT_EQ(Events(), codes);
  EXPECT_EQ(kb_.GetKeyState(0), 0);
  for (uint16_t c : codes) EXPECT_EQ(kb_.GetKeyState(c), kKeyHeld | kKeyEvent) << c;
  for (int c : {3, 6, 9, 14, 17, 126, 129, 247, 254}) EXPECT_EQ(kb_.GetKeyState(c), 0) << c;
  // 8 alone in its group and 255 with 248 still down in its own: both cleared.
  recorded[8] = 0;
  recorded[255] = 0;
  Step();
  EXPECT_EQ(kb_.GetKeyState(8), 0);
  EXPECT_EQ(kb_.GetKeyState(255), 0);
  EXPECT_EQ(kb_.GetKeyState(15), kKeyHeld);
  EXPECT_EQ(kb_.GetKeyState(248), kKeyHeld);
  EXPECT_TRUE(Events().empty());
  // Every group at rest: every state cleared.
  for (uint8_t& k : recorded) k = 0;
  Step();
  for (int c = 0; c < kNumScanCodes; ++c) EXPECT_EQ(kb_.GetKeyState(c), 0) << c;
}

}  // namespace
