// OSMan's windows, window procedure and pump, driven by SDL events pushed into the queue
// as the window system would deliver them.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/window/window.h"
#include "platform/window/window_sdl.h"
#include "shell/hwinput.h"
#include "shell/mouse_state.h"
#include "shell/osman.h"
#include "shell/quit_request.h"
#include "shell/tests/osman_fake_context.h"

namespace {

// Runs the global OSMan through its windows: a test pushes an SDL event, pumps once, and reads the
// effect from the fake context, the window layer, the quit request or the mouse record. Create
// comes first, because SDL events are addressed by the render window's id. The message queue, the
// quit request and the mouse record outlive a single test, so SetUp and TearDown clear the first
// two and end capture. Destroying a window posts a quit message, so a test that goes on with new
// windows takes or clears it first.
class OSManWindowTest : public ::testing::Test, protected OSManTestBase {
 protected:
  void SetUp() override {
    InstallContext();
    wnd::ClearMessages();
    ClearQuitRequest();
  }
  void TearDown() override {
    ClearQuitRequest();
    GetHWInput().GetMouse().SetCaptured(false);
    RemoveContext();
  }
  OSMan& os() { return GetOSMan(); }
  // Looked up at each use, since the id changes when a test recreates its windows; a virtual
  // window has no SDL window behind it.
  uint32_t SdlId() { return SDL_GetWindowID(wnd::GetSdlWindow(os().GetRenderWindow())); }
  // Creates the windows and drains what their creation queued.
  void Create(int width = 640, int height = 480) {
    ASSERT_EQ(os().CreateWindows(width, height), 0) << wnd::LastError();
    Pump();
  }
  // Returns 0 while the program should go on and -1 once a quit message was taken.
  int Pump() { return os().PumpMessages(); }
  void PushWindowEvent(uint8_t event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SdlId();
    e.window.event = event;
    SDL_PushEvent(&e);
  }
  // Focus change as the window system reports it; a virtual window gets the message.
  void SetFocus(bool gained) {
    if (wnd::GetSdlWindow(os().GetRenderWindow()) != nullptr) {
      PushWindowEvent(gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
    } else {
      wnd::PostMessage(os().GetRenderWindow(), wnd::kMsgActivate, gained ? 1 : 0, 0);
    }
    Pump();
  }
};

TEST_F(OSManWindowTest, WindowedModeMakesOneTitledWindow) {
  // Counts are compared with this start value, so windows that exist already do not matter.
  const int before = wnd::CountWindows();
  Create(800, 600);
  wnd::WindowHandle w = os().GetRenderWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(os().GetFrameWindow(), w);  // one SDL window is frame and render window
  EXPECT_EQ(wnd::CountWindows(), before + 1);
  EXPECT_EQ(wnd::GetWindowTitle(w), "Korvan Vortrek TM 2004 Demo");
  EXPECT_STREQ(wnd::GetWindowClassName(w), "TOLKApp");
  EXPECT_EQ(wnd::GetWindowKind(w), wnd::WindowKind::kFramed);
  EXPECT_TRUE(wnd::IsWindowVisible(w));
  EXPECT_TRUE(os().IsActive());
  EXPECT_EQ(os().GetRenderRect().right - os().GetRenderRect().left, 800);
  EXPECT_EQ(os().GetRenderRect().bottom - os().GetRenderRect().top, 600);

  // Both classes are taken while the windows exist.
  EXPECT_EQ(os().CreateWindows(800, 600), 1);

  os().DestroyWindows();
  EXPECT_FALSE(wnd::IsWindow(w));
  EXPECT_EQ(os().GetRenderWindow(), nullptr);
  EXPECT_EQ(wnd::CountWindows(), before);
  EXPECT_EQ(Pump(), -1);  // destroying posted the quit message
  // The classes are free again.
  Create();
}

TEST_F(OSManWindowTest, FullScreenAndDedicatedServerWindows) {
  context_.windowed = false;
  Create();
  EXPECT_STREQ(wnd::GetWindowClassName(os().GetRenderWindow()), "TOLKRealtime");
  EXPECT_EQ(wnd::GetWindowKind(os().GetRenderWindow()), wnd::WindowKind::kFullScreen);
  os().DestroyWindows();
  // Drops the quit message posted by DestroyWindows, which would still be queued when Create
  // pumps.
  wnd::ClearMessages();

  context_.dedicated = true;
  context_.inactiveSleep = -1;
  Create();
  wnd::WindowHandle w = os().GetRenderWindow();
  EXPECT_EQ(wnd::GetWindowKind(w), wnd::WindowKind::kVirtual);
  EXPECT_EQ(wnd::GetSdlWindow(w), nullptr);
  EXPECT_FALSE(wnd::IsWindowVisible(w));
  EXPECT_FALSE(os().IsActive());
  // Create has pumped already and may have asked for the sleep; from zero, the count covers just
  // the next pump.
  context_.inactiveSleepAsked = 0;
  EXPECT_EQ(Pump(), 0);
  EXPECT_EQ(context_.inactiveSleepAsked, 1);  // asked, and -1 means no sleep
}

TEST_F(OSManWindowTest, CloseRequestsQuitButDestroysDuringExit) {
  Create();
  // While a race runs, closing only sets the quit request: the pump returns 0 and the window
  // stays.
  context_.phase = kPhaseFrame;
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(Pump(), 0);
  EXPECT_TRUE(IsQuitRequested());
  EXPECT_NE(os().GetRenderWindow(), nullptr);  // the lifecycle ends the game, not the window

  // The same event in the exit phase destroys the window, and the quit message this posts makes
  // the same pump return -1.
  context_.phase = kPhaseExit;
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(Pump(), -1);
  EXPECT_EQ(os().GetRenderWindow(), nullptr);
}

TEST_F(OSManWindowTest, DeactivationPausesOnlyASinglePlayerRace) {
  struct Case {
    const char* name;
    int phase;
    bool network, replay, dedicated, pausedBefore;
    bool pausedWhileAway, soundPausedWhileAway;
    bool pausedAfter, soundPausedAfter;
  };
  // The second row shows why the source of a pause is remembered: the player had paused before the
  // focus went, so its return resumes the sound but leaves the game paused. In the first row the
  // deactivation made the pause, so the return lifts it.
  const Case cases[] = {
      {"single-player race", kPhaseFrame, false, false, false, false, true, true, false, false},
      {"player's own pause stays", kPhaseFrame, false, false, false, true, true, false, true, false},
      {"front end: only the sound", kPhaseSetup, false, false, false, false, false, true, false, false},
      {"network game", kPhaseFrame, true, false, false, false, false, false, false, false},
      {"replay playback", kPhaseFrame, false, true, false, false, false, false, false, false},
      {"dedicated server", kPhaseFrame, false, false, true, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning keeps the object's address, so the pointer held by OSMan stays valid and needs no
    // new SetContext. The lock folder is wiped with the rest and has to be set again.
    context_ = FakeOSManContext();
    context_.lockFolder = dir_ + "/";
    // Set before Create because it decides the kind of window; the fields after Create matter only
    // once the focus changes.
    context_.dedicated = c.dedicated;
    Create();
    context_.phase = c.phase;
    context_.network = c.network;
    context_.replay = c.replay;
    context_.paused = c.pausedBefore;

    SetFocus(false);
    EXPECT_EQ(context_.paused, c.pausedWhileAway);
    EXPECT_EQ(context_.soundPaused, c.soundPausedWhileAway);
    EXPECT_FALSE(os().IsActive());

    SetFocus(true);
    EXPECT_EQ(context_.paused, c.pausedAfter);
    EXPECT_EQ(context_.soundPaused, c.soundPausedAfter);
    // A dedicated server's window does not become active even when it is told so.
    EXPECT_EQ(os().IsActive(), !c.dedicated);
    EXPECT_FALSE(os().IsPausedByDeactivation());

    // The next row can create its windows only when the window classes are free and no quit
    // message is left over.
    os().DestroyWindows();
    wnd::ClearMessages();
  }
}

TEST_F(OSManWindowTest, FocusFlagAndSleepWhileInactive) {
  Create();
  context_.inactiveSleep = 0;
  // Clears what the pump inside Create may have counted, so 0 and then 1 below belong to this
  // test's own pumps.
  context_.inactiveSleepAsked = 0;
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  Pump();
  EXPECT_TRUE(os().HasFocus());
  EXPECT_EQ(context_.inactiveSleepAsked, 0);  // active: no sleep
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  Pump();
  EXPECT_FALSE(os().HasFocus());
  EXPECT_EQ(context_.inactiveSleepAsked, 1);
}

TEST_F(OSManWindowTest, MouseEventsReachTheMouseRecord) {
  Create();
  MouseState& mouse = GetHWInput().GetMouse();
  mouse.SetRange(0, 0, 640, 480);
  // Discards wheel steps an earlier test may have left in the shared mouse record.
  mouse.TakeWheel();
  auto push = [this](SDL_Event e) {
    SDL_PushEvent(&e);
    Pump();
  };
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SdlId();
  e.motion.x = -20;
  e.motion.y = 100;
  push(e);
  EXPECT_EQ(mouse.GetX(), 0);  // left of the window: the left edge
  EXPECT_EQ(mouse.GetY(), 100);

  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = SdlId();
  e.button.button = SDL_BUTTON_RIGHT;
  push(e);
  EXPECT_TRUE(mouse.IsRightDown());

  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = SdlId();
  e.wheel.y = -1;
  // Two events in two pumps before one read: the steps add up to -2 across pumps.
  push(e);
  push(e);
  EXPECT_EQ(mouse.TakeWheel(), -2);
  EXPECT_EQ(mouse.TakeWheel(), 0);
  e.wheel.y = 0;
  e.wheel.x = 1;  // sideways only
  push(e);
  EXPECT_EQ(mouse.TakeWheel(), 0);

  mouse.SetCaptured(true);
  // Drops the movement counted by the absolute move above, so the sums below come from the
  // relative event alone.
  mouse.ResetMovement();
  e = SDL_Event{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SdlId();
  // Only the relative fields are filled in. The event's x and y are 0, so a position of 320, 240
  // shows that they were ignored while captured.
  e.motion.xrel = 12;
  e.motion.yrel = -7;
  push(e);
  EXPECT_EQ(mouse.GetMoveX(), 12);
  EXPECT_EQ(mouse.GetMoveY(), -7);
  EXPECT_EQ(mouse.GetX(), 320);  // held at the centre
  EXPECT_EQ(mouse.GetY(), 240);
}

// A press is taken where the pointer is, also when no move came since the position was set
// elsewhere (a session's restart centres it in the front end's range); a held pointer stays.
TEST_F(OSManWindowTest, AButtonPressIsTakenAtThePointer) {
  Create(800, 600);
  MouseState& mouse = GetHWInput().GetMouse();
  mouse.SetRange(0, 0, 800, 600);
  ASSERT_EQ(mouse.GetX(), 400);
  ASSERT_EQ(mouse.GetY(), 300);
  auto press = [this](uint8_t button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SdlId();
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
    Pump();
  };
  // No motion event comes first, so the change from 300 to 266 can come only from the press's own
  // coordinates.
  press(SDL_BUTTON_LEFT, true, 400, 266);
  EXPECT_TRUE(mouse.IsLeftDown());
  EXPECT_EQ(mouse.GetX(), 400);
  EXPECT_EQ(mouse.GetY(), 266);
  press(SDL_BUTTON_LEFT, false, 410, 270);
  EXPECT_FALSE(mouse.IsLeftDown());
  EXPECT_EQ(mouse.GetX(), 410);
  EXPECT_EQ(mouse.GetY(), 270);
  press(SDL_BUTTON_RIGHT, true, 900, -5);  // outside the window: kept at the range's edge
  EXPECT_EQ(mouse.GetX(), 800);
  EXPECT_EQ(mouse.GetY(), 0);
  // Releases the button again, since the mouse record is shared with later tests.
  press(SDL_BUTTON_RIGHT, false, 900, -5);

  mouse.SetCaptured(true);
  mouse.ResetMovement();
  // Read after SetCaptured, so the comparison holds whether or not capturing itself moves the
  // pointer from 800, 0.
  const int heldX = mouse.GetX(), heldY = mouse.GetY();
  // Far from the held position on purpose: treated as a move, this press would show up in both
  // movement sums.
  press(SDL_BUTTON_MIDDLE, true, 10, 20);
  EXPECT_TRUE(mouse.IsMiddleDown());
  EXPECT_EQ(mouse.GetMoveX(), 0);  // no movement for the free-look camera
  EXPECT_EQ(mouse.GetMoveY(), 0);
  EXPECT_EQ(mouse.GetX(), heldX);
  EXPECT_EQ(mouse.GetY(), heldY);
  press(SDL_BUTTON_MIDDLE, false, 10, 20);
}

}  // namespace
