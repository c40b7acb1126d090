// The window layer: SDL events become the window messages the game's procedure expects,
// windows and classes behave as their callers rely on, and the unattended message box.
#include "platform/window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/cursor.h"
#include "platform/window/message_box.h"
#include "platform/window/window_sdl.h"

namespace {

// Filled only when the layer calls the window procedure directly, as DestroyWindow and SendMessage
// do. Messages taken out by Drain never arrive here, because Drain does not dispatch them.
std::vector<wnd::Message> g_received;

intptr_t RecordingProc(wnd::WindowHandle w, uint32_t id, uintptr_t wParam, intptr_t lParam) {
  g_received.push_back(wnd::Message{w, id, wParam, lParam});
  return 0;
}

// Gives each test a fresh hidden window and an empty queue. Tests push synthetic SDL events
// carrying that window's id, then call Drain, whose PeekMessage loop translates them into window
// messages. Window, class and queue live in state shared by the whole process, so TearDown has to
// undo what SetUp made.
class WindowLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wnd::InitVideo()) << wnd::LastError();
    wnd::RegisterWindowClass({"TestClass", RecordingProc, wnd::ClassCursor::kArrow});
    wnd::WindowParams p;
    p.className = "TestClass";
    p.title = "Window Layer Test";
    p.width = 320;
    p.height = 200;
    // Without OpenGL, CreateWindow skips loading a driver, which these tests do not need.
    p.openGl = false;
    window_ = wnd::CreateWindow(p);
    ASSERT_NE(window_, nullptr) << wnd::LastError();
    // Creating the window may already have queued events; they would shift the exact counts and
    // indices the tests check.
    Drain();
    g_received.clear();
  }
  // Also runs after a test that destroyed the window itself: window_ is then null and
  // DestroyWindow ignores it. The class must go, or the next SetUp could not register the same
  // name again.
  void TearDown() override {
    wnd::SetRelativeMouseMode(false);
    wnd::DestroyWindow(window_);
    wnd::UnregisterWindowClass("TestClass");
    Drain();
  }
  // Returns the messages in queue order without dispatching them, so the window procedure does not
  // run.
  static std::vector<wnd::Message> Drain() {
    std::vector<wnd::Message> out;
    wnd::Message m;
    while (wnd::PeekMessage(&m)) out.push_back(m);
    return out;
  }
  // The layer finds the target window by this id and drops window and mouse events whose id
  // matches no live window.
  uint32_t SdlId() const { return SDL_GetWindowID(wnd::GetSdlWindow(window_)); }
  void PushWindowEvent(uint8_t event, int d1 = 0, int d2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SdlId();
    e.window.event = event;
    e.window.data1 = d1;
    e.window.data2 = d2;
    SDL_PushEvent(&e);
  }
  // Carries both position and movement; the relative mouse mode at the time of translation, not of
  // the push, decides which pair is reported.
  void PushMotion(int x, int y, int xrel, int yrel) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SdlId();
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    SDL_PushEvent(&e);
  }
  void PushButton(bool down, uint8_t button, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SdlId();
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  void PushWheel(int x, int y, bool flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SdlId();
    e.wheel.x = x;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
  }

  wnd::WindowHandle window_ = nullptr;
};

TEST_F(WindowLayerTest, SdlEventsBecomeWindowMessages) {
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  PushWindowEvent(SDL_WINDOWEVENT_ENTER);
  PushMotion(-5, 10, 0, 0);
  PushButton(true, SDL_BUTTON_LEFT, 1, 2);
  PushButton(false, SDL_BUTTON_LEFT, 1, 2);
  PushButton(true, SDL_BUTTON_MIDDLE, 1, 2);
  PushButton(false, SDL_BUTTON_RIGHT, 1, 2);
  PushButton(true, SDL_BUTTON_X1, 1, 2);  // no message
  PushWheel(0, -1, false);                // one notch towards the user
  PushWheel(0, 1, true);                  // flipped: also towards the user
  PushWheel(3, 0, false);                 // sideways only: no message
  PushWheel(0, 2, false);                 // two notches away in one event

  struct Expect {
    uint32_t id;
    uintptr_t wParam;
  };
  // Fourteen events give fifteen messages: each focus change makes two, the two-notch wheel event
  // makes two, and the X1 button and sideways scroll make none.
  const Expect expected[] = {
      {wnd::kMsgActivate, 1}, {wnd::kMsgSetFocus, 0},   {wnd::kMsgActivate, 0},
      {wnd::kMsgKillFocus, 0}, {wnd::kMsgClose, 0},      {wnd::kMsgSetCursor, 0},
      {wnd::kMsgMouseMove, 0}, {wnd::kMsgLButtonDown, 0}, {wnd::kMsgLButtonUp, 0},
      {wnd::kMsgMButtonDown, 0}, {wnd::kMsgRButtonUp, 0},
      {wnd::kMsgMouseWheel, 0}, {wnd::kMsgMouseWheel, 0}, {wnd::kMsgMouseWheel, 0},
      {wnd::kMsgMouseWheel, 0},
  };
  const std::vector<wnd::Message> got = Drain();
  ASSERT_EQ(got.size(), std::size(expected));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].window, window_);
    EXPECT_EQ(got[i].id, expected[i].id);
    // Only activation is compared here, 1 for gained and 0 for lost; the wheel's wParam holds a
    // notch value that is checked below.
    if (got[i].id == wnd::kMsgActivate) {
      EXPECT_EQ(got[i].wParam, expected[i].wParam);
    }
  }
  // A pointer left of the window keeps its negative coordinate.
  EXPECT_EQ(wnd::PointX(got[6].lParam), -5);
  EXPECT_EQ(wnd::PointY(got[6].lParam), 10);
  // The wheel messages start at index 11. The flipped +1 is negated to -1, and the single event of
  // 2 becomes two messages of +1.
  const int wheel[] = {-1, -1, 1, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(wnd::WheelDelta(got[11 + i].wParam), wheel[i] * wnd::kWheelNotch) << "wheel " << i;
  }
}

TEST_F(WindowLayerTest, RelativeModeReportsMovementNotPosition) {
  wnd::SetRelativeMouseMode(true);
  // The position 100, 100 must not show up in the result; only the movement 7, -3 is packed.
  PushMotion(100, 100, 7, -3);
  const std::vector<wnd::Message> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, wnd::kMsgMouseDelta);
  EXPECT_EQ(wnd::PointX(got[0].lParam), 7);
  EXPECT_EQ(wnd::PointY(got[0].lParam), -3);
}

TEST_F(WindowLayerTest, DestroySendsDestroyAndDropsQueuedMessages) {
  wnd::PostMessage(window_, wnd::kMsgMouseMove, 0, 0);
  // This event is still in SDL's own queue when the window is destroyed, whereas the message
  // posted above is already in the layer's queue. The two are dropped by different steps:
  // DestroyWindow erases the posted one, and translation later finds no window for this one.
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  const int before = wnd::CountWindows();
  wnd::DestroyWindow(window_);
  // The destroy message reaches the procedure by a direct call inside DestroyWindow, so it is
  // recorded without any pumping.
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].id, wnd::kMsgDestroy);
  // IsWindow only compares the handle with the list of live windows, so a stale handle can be
  // asked about without being dereferenced.
  EXPECT_FALSE(wnd::IsWindow(window_));
  EXPECT_EQ(wnd::CountWindows(), before - 1);
  EXPECT_TRUE(Drain().empty());  // neither the posted message nor the late SDL event
  EXPECT_EQ(wnd::DispatchMessage(wnd::Message{window_, wnd::kMsgClose, 0, 0}), 0);
  window_ = nullptr;
}

TEST_F(WindowLayerTest, ClassesTitlesAndQuit) {
  EXPECT_FALSE(wnd::RegisterWindowClass({"TestClass", RecordingProc, wnd::ClassCursor::kNone}));
  EXPECT_FALSE(wnd::RegisterWindowClass({"", RecordingProc, wnd::ClassCursor::kNone}));
  wnd::WindowParams p;
  p.className = "NoSuchClass";
  // A valid size leaves the unknown class as the only reason to refuse.
  p.width = p.height = 10;
  EXPECT_EQ(wnd::CreateWindow(p), nullptr);
  p.className = "TestClass";
  p.width = 0;
  EXPECT_EQ(wnd::CreateWindow(p), nullptr);

  EXPECT_EQ(wnd::GetWindowTitle(window_), "Window Layer Test");
  EXPECT_STREQ(wnd::GetWindowClassName(window_), "TestClass");

  p.width = 10;
  // A virtual window exists only in the layer's records: its title and visibility are kept there,
  // with no SDL window behind it.
  p.kind = wnd::WindowKind::kVirtual;
  p.title = "virtual";
  wnd::WindowHandle v = wnd::CreateWindow(p);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(wnd::GetSdlWindow(v), nullptr);
  EXPECT_EQ(wnd::GetWindowTitle(v), "virtual");
  wnd::ShowWindow(v, wnd::ShowCommand::kShow);
  EXPECT_TRUE(wnd::IsWindowVisible(v));
  EXPECT_EQ(wnd::SendMessage(v, wnd::kMsgEraseBackground, 0, 0), 0);
  wnd::DestroyWindow(v);

  // The queue is empty at this point and PeekMessage appends translated events behind what is
  // already queued, so the quit message comes out first.
  wnd::PostQuitMessage(3);
  wnd::Message m;
  ASSERT_TRUE(wnd::PeekMessage(&m));
  EXPECT_EQ(m.id, wnd::kMsgQuit);
  EXPECT_EQ(m.window, nullptr);
  EXPECT_EQ(m.wParam, 3u);
}

TEST(PointPackingTest, SignedWordsRoundTrip) {
  // Negative values depend on sign extension: -5 is stored as the word 0xFFFB and must read back
  // as -5, not 65531.
  const int cases[][2] = {{0, 0}, {-1, -1}, {-5, 10}, {799, 599}, {32767, -32768}};
  for (const auto& c : cases) {
    const intptr_t l = wnd::PackPoint(c[0], c[1]);
    EXPECT_EQ(wnd::PointX(l), c[0]);
    EXPECT_EQ(wnd::PointY(l), c[1]);
  }
  // Out-of-range values saturate instead of wrapping to the other side.
  EXPECT_EQ(wnd::PointX(wnd::PackPoint(70000, 0)), 32767);
  // Merely cut to 16 bits, -70000 would read back as -4464.
  EXPECT_EQ(wnd::PointY(wnd::PackPoint(0, -70000)), -32768);
}

TEST(ScreenSaverTest, StaysAllowedUntilSwitchedOff) {
  ASSERT_TRUE(wnd::InitVideo());
  EXPECT_TRUE(wnd::IsScreenSaverEnabled());
  wnd::SetScreenSaverEnabled(false);
  EXPECT_FALSE(wnd::IsScreenSaverEnabled());
  // Video stays started between tests, so the setting is put back for those that follow.
  wnd::SetScreenSaverEnabled(true);
  EXPECT_TRUE(wnd::IsScreenSaverEnabled());
}

TEST(MessageBoxTest, UnattendedRunWritesCaptionAndTextToStderr) {
  // Fatal on purpose: with a display and no unattended setting, the call below would open a modal
  // box and wait for a click.
  ASSERT_TRUE(wnd::IsUnattended());  // the test environment says so
  testing::internal::CaptureStderr();
  EXPECT_FALSE(wnd::ShowMessageBox("Error", "Something went wrong.", wnd::MessageBoxKind::kError));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Something went wrong.\n");
}

TEST(CursorLayerTest, ShowIsASwitchAndCurrentCursorFollowsDestroy) {
  // Two hides followed by one show must leave the cursor shown; a counter of hides and shows would
  // still have it hidden.
  wnd::ShowCursor(false);
  wnd::ShowCursor(false);
  wnd::ShowCursor(true);
  EXPECT_TRUE(wnd::IsCursorShown());

  wnd::CursorImage img;
  img.width = img.height = 2;
  // 2 x 2 pixels of 4 bytes each make 16 bytes.
  img.rgba.assign(16, 255);
  wnd::CursorHandle c = wnd::CreateCursor(img);
  ASSERT_NE(c, nullptr);
  wnd::SetCursor(c);
  EXPECT_EQ(wnd::GetCursor(), c);
  wnd::DestroyCursor(c);
  EXPECT_EQ(wnd::GetCursor(), nullptr);
  EXPECT_EQ(wnd::GetCursorImage(c), nullptr);

  // With a width of 2 the valid columns are 0 and 1.
  img.hotX = 2;  // outside the picture
  EXPECT_EQ(wnd::CreateCursor(img), nullptr);
}

}  // namespace
