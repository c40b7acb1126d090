// The per-frame decision of Options on a fake world: the restart and quit confirmations, the
// end and direct-session requests, the front end over the session, the countdown that leaves
// real-time driving, the check for a session that is over, the end-of-session step, the
// popups and the front end's input context.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/tests/font_fixture.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/tests/fake_options_world.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/demo_display_icons.h"
#include "presentation/camera_manager.h"
#include "presentation/letterbox_fader.h"

namespace {

// Key codes put into the fake world's key list. kShift lies above the low byte, so kShift | kY is
// 0x100 | 21 = 0x115, and the restart table expects that value to confirm exactly as the plain 21
// does.
constexpr int kEscape = 1;
constexpr int kY = 21;
constexpr int kN = 49;
constexpr int kA = 30;
constexpr int kShift = 0x100;  // a modifier in the high byte of a key press

// A row files a restart request in a fresh world and runs a single frame, so the expectations show
// what one GetNextState made of the whole key list. Keys act in order: in {kN, kEscape} the N
// settles the restart question first, and the Escape after it then opens the quit confirmation
// (quit state 2, paused again).
TEST(OptionsFrame, RestartConfirmation) {
  // In the state column 4 is a restart and 5 means the session runs on. Game mode 2 with session 7
  // is a quick race, the one combination here whose start places are restored. Practice (session
  // 2) and multiplayer (mode 5) restart without that.
  const struct {
    const char* name;
    std::vector<int> keys;
    bool cancel;
    int mode;
    int session;
    int controlMode;
    int state;
    bool stillRequested;
    bool paused;
    int quitState;
    bool placesRestored;
    int controlModeAfter;
  } cases[] = {
      {"Y confirms in a race", {kY}, false, 2, 7, 1, 4, false, false, 0, true, 0},
      {"shifted Y confirms", {kShift | kY}, false, 2, 7, 0, 4, false, false, 0, true, 0},
      {"Y confirms in practice", {kY}, false, 1, 2, 1, 4, false, false, 0, false, 0},
      {"N withdraws", {kN}, false, 2, 7, 1, 5, false, false, 0, false, 1},
      {"Escape withdraws and is spent", {kEscape}, false, 2, 7, 0, 5, false, false, 0, false, 0},
      {"another key with the cancel control withdraws", {kA}, true, 2, 7, 0, 5, false, false, 0, false, 0},
      {"another key alone keeps it", {kA}, false, 2, 7, 0, 5, true, true, 0, false, 0},
      {"no key keeps the game paused", {}, false, 2, 7, 0, 5, true, true, 0, false, 0},
      {"keys after N act: Escape opens the quit confirmation", {kN, kEscape}, false, 2, 7, 0, 5, false, true, 2,
       false, 0},
      {"Y after N confirms nothing", {kN, kY}, false, 2, 7, 0, 5, false, false, 0, false, 0},
      {"multiplayer restarts without asking", {}, false, 5, 7, 1, 4, false, false, 0, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.keys = c.keys;
    w.cancelHeld = c.cancel;
    w.gameMode = c.mode;
    w.session = c.session;
    w.controlMode = c.controlMode;
    o.options.RequestRestart();
    EXPECT_EQ(o.options.GetNextState(), c.state);
    EXPECT_EQ(o.options.IsRestartRequested(), c.stillRequested);
    EXPECT_EQ(w.paused, c.paused);
    EXPECT_EQ(o.options.GetQuitState(), c.quitState);
    EXPECT_EQ(w.Called("RestoreStartPlaces"), c.placesRestored);
    // A confirmed restart takes a car driven by the computer (1) back to the player (0).
    // Withdrawing with N leaves it at 1, and so does the multiplayer restart, which goes through
    // without the confirmation.
    EXPECT_EQ(w.controlMode, c.controlModeAfter);
    EXPECT_EQ(w.Called("ResetFader"), c.state == Options::kStateRestart) << "the fader resets on a restart";
    // Once the question is settled, by Y or by a withdrawal, the sounds must run again. Rows that
    // still wait for an answer stay paused, and multiplayer is left out because it never asked.
    if (!c.stillRequested && c.mode != 5) {
      EXPECT_TRUE(w.Called("ResumeAllSounds"));
    }
  }
}

TEST(OptionsFrame, RequestsAndTheFrontEndOverTheSession) {
  // The pass column is what the fake front end returns for its frame, and it counts only with the
  // monitor on. -1 and 3 end the session (state 6), 4 restarts it (state 4), and 0 and 2 let it
  // run on (state 5).
  const struct {
    const char* name;
    bool endRequest;
    bool direct;
    bool monitor;
    int pass;
    bool autoLaunch;
    int state;
  } cases[] = {
      {"nothing", false, false, false, 0, false, 5},
      {"end request", true, false, false, 0, false, 6},
      {"direct session", false, true, false, 0, false, 6},
      {"monitor quits", false, false, true, -1, false, 6},
      {"monitor ends the session", false, false, true, 3, false, 6},
      {"monitor restarts", false, false, true, 4, false, 4},
      {"monitor nothing", false, false, true, 0, false, 5},
      {"monitor resumes", false, false, true, 2, false, 5},
      {"auto-launched session ended by the front end", false, false, true, 3, true, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsOnFakeWorld o;
    if (c.endRequest) o.options.RequestEnd();
    if (c.direct) o.options.RequestSessionEnd();
    o.options.SetMonitorMode(c.monitor);
    o.world.passResults = {c.pass};
    o.world.autoLaunchActive = c.autoLaunch;
    EXPECT_EQ(o.options.GetNextState(), c.state);
    // The fake notes one counter per front end pass, so an empty list shows that the front end was
    // not run at all while the monitor is off.
    EXPECT_EQ(o.world.passCounters.size(), c.monitor ? 1u : 0u);
    EXPECT_FALSE(o.options.IsEndRequested()) << "an end request is spent";
  }
  // The monitor's passes count their frames from 0.
  OptionsOnFakeWorld o;
  o.options.SetMonitorMode(true);
  for (int i = 0; i < 3; ++i) o.options.GetNextState();
  o.options.SetMonitorMode(true);  // no change: the counter goes on
  o.options.GetNextState();
  EXPECT_EQ(o.world.passCounters, (std::vector<int>{0, 1, 2, 3}));
  // Only a real change from off to on starts the count anew. The repeated SetMonitorMode(true)
  // above let the fourth pass get 3, while off and on again gives 0.
  o.options.SetMonitorMode(false);
  o.options.SetMonitorMode(true);
  o.options.GetNextState();
  EXPECT_EQ(o.world.passCounters.back(), 0);
}

TEST(OptionsFrame, LeaveCountdownFadesOnceAndEndsTheSession) {
  OptionsOnFakeWorld o;
  FakeOptionsWorld& w = o.world;
  w.session = 5;
  // A negative delay picks the default of 5 seconds. Without a hand-over the player's input is cut
  // off at once, long before the countdown runs out.
  o.options.ScheduleLeaveRealtime(false, -1.0f);
  EXPECT_FALSE(w.inputEnabled) << "the player's car takes no more input";
  ASSERT_TRUE(o.options.IsLeaveScheduled());
  EXPECT_FLOAT_EQ(o.options.GetLeaveCountdown(), 5.0f);
  int frames = 0;
  // The bound of 100 frames makes a countdown that never falls fail the frame check below instead
  // of hanging the test.
  while (o.options.IsLeaveScheduled() && frames < 100) {
    const float before = o.options.GetLeaveCountdown();
    EXPECT_EQ(o.options.GetNextState(), Options::kStateRun);
    ++frames;
    // One fake frame takes 0.1 s, so before - 0.1f is the countdown after this frame. The margin
    // of 1e-4 leaves out the frame that lands on kFadeAt itself, where float rounding may put it
    // on either side.
    if (before - 0.1f > Options::kFadeAt + 1e-4f) {
      EXPECT_FALSE(w.Called("OpenFader")) << "frame " << frames;
    }
    // From kFadeAt downwards the fader must have been opened exactly once, however many frames
    // follow. The frame that ends the schedule is left to the checks after the loop.
    if (o.options.GetLeaveCountdown() <= Options::kFadeAt && o.options.IsLeaveScheduled()) {
      EXPECT_EQ(w.Count("OpenFader"), 1) << "frame " << frames;
    }
  }
  // 5.0 s at 0.1 s a frame is 50 frames. The tolerance of one is for the rounding of repeated
  // subtraction, which may leave a tiny rest for one more frame.
  EXPECT_NEAR(frames, 50, 1);
  EXPECT_EQ(w.Count("OpenFader"), 1);
  EXPECT_TRUE(o.options.IsMonitorMode()) << "the end-of-session step turned the monitor on";
  EXPECT_TRUE(w.Called("StopAllSounds"));
  EXPECT_EQ(o.options.GetQuitState(), Options::kQuitNone);
  EXPECT_EQ(w.Count("ResetFader"), 1);
}

TEST(OptionsFrame, LeaveCountdownKeepsABusyFaderAndASecondSchedule) {
  OptionsOnFakeWorld o;
  FakeOptionsWorld& w = o.world;
  // A fader value other than 0 stands for a fade already under way. The countdown must pass
  // kFadeAt without opening it again, yet still end the session.
  w.fader = 0.5f;
  o.options.ScheduleLeaveRealtime(false, -1.0f);
  for (int i = 0; i < 10; ++i) o.options.GetNextState();
  EXPECT_NEAR(o.options.GetLeaveCountdown(), 4.0f, 1e-4f);
  // A second schedule hands the car over but keeps the countdown.
  o.options.ScheduleLeaveRealtime(true, 10.0f);
  // Ten frames took the countdown from 5.0 to 4.0. The second call asks for 10 seconds, but a
  // running countdown wins, so the leave is not put off. The hand-over is still carried out:
  // control mode and camera mode both become 1.
  EXPECT_NEAR(o.options.GetLeaveCountdown(), 4.0f, 1e-4f);
  EXPECT_EQ(w.controlMode, 1);
  EXPECT_EQ(w.cameraMode, 1);
  // The remaining 4.0 s need about 40 frames, so 60 is enough to reach the end-of-session step.
  for (int i = 0; i < 60 && o.options.IsLeaveScheduled(); ++i) o.options.GetNextState();
  EXPECT_FALSE(w.Called("OpenFader")) << "a busy fader is left alone";
  EXPECT_TRUE(o.options.IsMonitorMode());
}

TEST(OptionsFrame, ScheduleLeaveRealtime) {
  // A delay of 0 without a hand-over is still scheduled with a countdown of 0.0, so the countdown
  // alone does not tell whether a leave is pending. Without AI control nothing is scheduled,
  // except in a network session whose finish state is 3. In the monitor the car is handed over but
  // the trackside camera is not selected.
  const struct {
    const char* name;
    bool handOver;
    float delay;
    bool autoLaunch;
    bool noAi;
    bool network;
    int finish;
    bool monitor;
    bool player;
    bool scheduled;
    float countdown;
    bool trackside;
    int controlMode;
    bool inputEnabled;
  } cases[] = {
      {"hand-over", true, -1.0f, false, false, false, 0, false, true, true, 5.0f, true, 1, true},
      {"hand-over in the monitor", true, 10.0f, false, false, false, 0, true, true, true, 10.0f, false, 1, true},
      {"no hand-over", false, 0.0f, false, false, false, 0, false, true, true, 0.0f, false, 0, false},
      {"without a player", true, -1.0f, false, false, false, 0, false, false, true, 5.0f, true, 0, true},
      {"no AI control", true, -1.0f, false, true, false, 1, false, true, false, 0.0f, false, 0, true},
      {"no AI control, a network session finished", true, -1.0f, false, true, true, 3, false, true, true, 5.0f, true,
       1, true},
      {"attract mode ends at once", true, -1.0f, true, false, false, 0, false, true, false, 0.0f, false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.autoLaunchActive = c.autoLaunch;
    w.noAiControl = c.noAi;
    w.network = c.network;
    w.finishState = c.finish;
    w.hasPlayer = c.player;
    o.options.SetMonitorMode(c.monitor);
    o.options.ScheduleLeaveRealtime(c.handOver, c.delay);
    EXPECT_EQ(o.options.IsLeaveScheduled(), c.scheduled);
    EXPECT_FLOAT_EQ(o.options.GetLeaveCountdown(), c.countdown);
    EXPECT_EQ(w.Called("SelectTrackside"), c.trackside);
    EXPECT_EQ(w.controlMode, c.controlMode);
    EXPECT_EQ(w.inputEnabled, c.inputEnabled);
    // Attract mode does not wait for a countdown: the call itself moves the phase to 6 through
    // AutoLaunchEnd. In the other rows the phase stays at 5, whether or not a leave is pending.
    EXPECT_EQ(w.phase, c.autoLaunch ? 6 : 5);
    EXPECT_EQ(w.Called("AutoLaunchEnd"), c.autoLaunch);
  }
}

TEST(OptionsFrame, QuitConfirmationInARace) {
  OptionsOnFakeWorld o;
  FakeOptionsWorld& w = o.world;
  // The popup scale follows real frame time, since the game is paused while the question stands.
  // 0.05 s at 6 a second is 0.3 a draw, which gives 0.3, 0.6, 0.9 and then 1.0, where it is held.
  w.realFrameTime = 0.05;
  w.keys = {kEscape};
  EXPECT_EQ(o.options.GetNextState(), Options::kStateRun);
  EXPECT_EQ(o.options.GetQuitState(), Options::kQuitConfirm);
  EXPECT_TRUE(w.paused);
  EXPECT_TRUE(w.Called("PauseAllSounds"));
  // The popup grows by 6 a second of real time while the game stands paused.
  w.keys.clear();
  const float grown[] = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
  for (float scale : grown) {
    o.options.GetNextState();
    o.options.DrawInGamePopups();
    EXPECT_NEAR(o.options.GetQuitPopupScale(), scale, 1e-5f);
  }
  // The two popups keep separate scales, so an open quit question must not make the restart popup
  // grow.
  EXPECT_EQ(o.options.GetRestartPopupScale(), 0.0f);
  // N resumes; the popup shrinks away.
  w.keys = {kN};
  EXPECT_EQ(o.options.GetNextState(), Options::kStateRun);
  EXPECT_EQ(o.options.GetQuitState(), Options::kQuitNone);
  EXPECT_FALSE(w.paused);
  EXPECT_TRUE(w.Called("ResumeAllSounds"));
  EXPECT_FALSE(o.options.IsMonitorMode());
  w.keys.clear();
  // Four draws could take off 4 * 0.3 = 1.2, more than the full 1.0. The exact comparison with 0
  // below therefore also checks that the scale stops there and does not go negative.
  for (int i = 0; i < 4; ++i) o.options.DrawInGamePopups();
  EXPECT_EQ(o.options.GetQuitPopupScale(), 0.0f);
  // Escape, then Y: the session ends into the front end over it.
  w.keys = {kEscape};
  o.options.GetNextState();
  w.keys = {kY};
  // Y does not end the session's phase: the frame still returns the run state, and leaving means
  // that the monitor comes on with its page.
  EXPECT_EQ(o.options.GetNextState(), Options::kStateRun);
  EXPECT_TRUE(o.options.IsMonitorMode());
  EXPECT_EQ(o.options.GetQuitState(), Options::kQuitNone);
  // The list holds a single page, so the quit that N withdrew earlier opened none.
  EXPECT_EQ(w.pages, (std::vector<std::string>{"POST RACE MONITOR"}));
}

TEST(OptionsFrame, EscapeOutsideARaceAndInOtherSessions) {
  // Session 7 is a race and 3 is practice. A network race asks for confirmation but is not paused.
  // Practice goes straight to quit state 1 without a question, and attract mode moves the phase to
  // 6 without using the quit state.
  const struct {
    const char* name;
    int session;
    bool network;
    bool autoLaunch;
    int quitState;
    bool paused;
    int phase;
  } cases[] = {
      {"network race: confirmation, not paused", 7, true, false, 2, false, 5},
      {"practice: leave", 3, false, false, 1, false, 5},
      {"attract mode: the session ends", 7, false, true, 0, false, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.session = c.session;
    w.network = c.network;
    w.autoLaunchActive = c.autoLaunch;
    w.keys = {kEscape};
    EXPECT_EQ(o.options.GetNextState(), c.phase);
    EXPECT_EQ(o.options.GetQuitState(), c.quitState);
    EXPECT_EQ(w.paused, c.paused);
    // In none of these cases does the frame that reads Escape also turn the monitor on. Leaving
    // takes a further frame, as the checks below show.
    EXPECT_FALSE(o.options.IsMonitorMode());
  }
  // Outside a race Escape leaves on the next frame.
  OptionsOnFakeWorld o;
  o.world.session = 3;
  o.world.keys = {kEscape};
  o.options.GetNextState();
  o.world.keys.clear();
  o.options.GetNextState();
  EXPECT_TRUE(o.options.IsMonitorMode());
  EXPECT_EQ(o.options.GetQuitState(), Options::kQuitNone);
  // A confirmation standing outside a race becomes a leave, acted on a frame later.
  OptionsOnFakeWorld q;
  // Session 5 is qualifying, where a confirmation has no place. The first frame turns it into
  // kQuitNow, and the second acts on it and turns the monitor on.
  q.world.session = 5;
  q.options.SetQuitState(Options::kQuitConfirm);
  q.options.GetNextState();
  EXPECT_EQ(q.options.GetQuitState(), Options::kQuitNow);
  EXPECT_FALSE(q.options.IsMonitorMode());
  q.options.GetNextState();
  EXPECT_TRUE(q.options.IsMonitorMode());
}

TEST(OptionsFrame, RestartPopupInARaceOutsideMultiplayer) {
  const struct {
    int mode;
    int session;
    bool shown;
  } cases[] = {{2, 7, true}, {5, 7, false}, {2, 5, false}};
  for (const auto& c : cases) {
    OptionsOnFakeWorld o;
    o.world.gameMode = c.mode;
    o.world.session = c.session;
    o.options.RequestRestart();
    // No GetNextState runs in between, so the popup depends here on the standing request, the game
    // mode and the session. One draw is enough to lift the scale above 0 when the popup is shown.
    o.options.DrawInGamePopups();
    EXPECT_EQ(o.options.GetRestartPopupScale() > 0.0f, c.shown) << c.mode << " " << c.session;
  }
}

TEST(OptionsFrame, CheckSessionOver) {
  // The session ends at 100 s in every row, so a clock of 200 is past it and 50 is before. The
  // clock ends practice and qualifying in phases 5 and 8, but not under yellow (6). A race ignores
  // it and ends by the player's finish state, 1 or 3. A running order field other than -1, such as
  // 2, holds the check back.
  const struct {
    const char* name;
    int session;
    int sessionPhase;
    int finish;
    double clock;
    bool monitor;
    bool noAi;
    bool network;
    int runningOrder;
    bool scheduled;
  } cases[] = {
      {"race, player finished", 7, 5, 1, 0.0, false, false, false, -1, true},
      {"race, player's session over", 7, 5, 3, 0.0, false, false, false, -1, true},
      {"race, player running", 7, 5, 0, 0.0, false, false, false, -1, false},
      {"race past the end time", 7, 5, 0, 200.0, false, false, false, -1, false},
      {"practice past the end time", 2, 5, 0, 200.0, false, false, false, -1, true},
      {"qualifying checkered past the end time", 5, 8, 0, 200.0, false, false, false, -1, true},
      {"practice yellow past the end time", 2, 6, 0, 200.0, false, false, false, -1, false},
      {"practice before the end time", 2, 5, 0, 50.0, false, false, false, -1, false},
      {"in the monitor", 7, 5, 1, 0.0, true, false, false, -1, false},
      {"driving school", 8, 5, 1, 200.0, false, false, false, -1, false},
      {"no AI control", 7, 5, 1, 0.0, false, true, false, -1, false},
      {"no AI control, network, session over", 7, 5, 3, 0.0, false, true, true, -1, true},
      {"running order asked", 7, 5, 1, 0.0, false, false, false, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.session = c.session;
    w.sessionPhase = c.sessionPhase;
    w.finishState = c.finish;
    w.gameClock = c.clock;
    w.sessionEnd = 100.0;
    w.noAiControl = c.noAi;
    w.network = c.network;
    w.runningOrderField = c.runningOrder;
    o.options.SetMonitorMode(c.monitor);
    o.options.CheckSessionOver();
    EXPECT_EQ(o.options.IsLeaveScheduled(), c.scheduled);
    // The leave is scheduled with a hand-over, so the computer drives the car on while the
    // countdown runs.
    if (c.scheduled) {
      EXPECT_EQ(w.controlMode, 1) << "handed to the computer";
    }
  }
}

// In a network race the monitor hands the watching player's car to the computer, and
// driving out gives it back; nothing else changes hands.
TEST(OptionsFrame, TheComputerDrivesAWatchingNetworkPlayersCar) {
  // The car is handed over only when all conditions meet: network, session 7, monitor on, finish
  // state 0, AI control allowed and quit state 0. The other rows break these conditions to show
  // that each one is needed.
  const struct {
    const char* name;
    bool network;
    int session;
    bool monitor;
    int finish;
    bool noAi;
    int quitState;
    bool handed;
  } cases[] = {
      {"network race on the monitor", true, 7, true, 0, false, 0, true},
      {"network race, driving", true, 7, false, 0, false, 0, false},
      {"network qualifying on the monitor", true, 5, true, 0, false, 0, false},
      {"single-player race on the monitor", false, 7, true, 0, false, 0, false},
      {"network race, the car retired", true, 7, true, 2, false, 0, false},
      {"network race, the car finished", true, 7, true, 1, false, 0, false},
      {"network race, no AI control", true, 7, true, 0, true, 0, false},
      {"network race, the session being left", true, 7, true, 0, false, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.network = c.network;
    w.gameMode = c.network ? 5 : 2;
    w.session = c.session;
    w.finishState = c.finish;
    w.noAiControl = c.noAi;
    o.options.SetMonitorMode(c.monitor);
    o.options.SetQuitState(c.quitState);
    o.options.GetNextState();
    EXPECT_EQ(w.controlMode, c.handed ? 1 : 0);
    // PlayEventMovies stands for driving out. In the first row it takes control mode from 1 back
    // to 0; in the others the mode was 0 already and must stay so.
    o.options.PlayEventMovies();
    EXPECT_EQ(w.controlMode, 0) << "driving out, the car is the player's";
  }
  // A car the finish handed to the computer is not taken back by driving out.
  OptionsOnFakeWorld o;
  // Control mode 1 is set on the world directly, not by the monitor's hand-over. PlayEventMovies
  // must leave it alone, whereas it undid the hand-over in the loop's first row.
  o.world.controlMode = 1;
  o.options.PlayEventMovies();
  EXPECT_EQ(o.world.controlMode, 1);
}

TEST(OptionsFrame, OnSessionEndByGameMode) {
  // An unfinished race retires the player: Retire in single-player modes, RetireNow in
  // multiplayer, where the standings are not marked either. Finish state 1 needs no notice.
  // Standings are rebuilt in championship (4) and career (8), and a career alone also gives the
  // entrant a vehicle.
  const struct {
    const char* name;
    int mode;
    int session;
    int finish;
    bool page;
    const char* notice;  // "Retire", "RetireNow" or none
    bool marked;
    bool rebuilt;
    bool careerVehicle;
  } cases[] = {
      {"testing race, running", 1, 7, 0, true, "Retire", true, false, false},
      {"quick race, finished", 2, 7, 1, true, nullptr, true, false, false},
      {"grand prix", 3, 7, 0, true, "Retire", true, false, false},
      {"championship", 4, 7, 0, true, "Retire", true, true, false},
      {"multiplayer", 5, 7, 0, true, "RetireNow", false, false, false},
      {"driving school", 6, 7, 0, false, nullptr, false, false, false},
      {"replay", 7, 7, 0, false, nullptr, false, false, false},
      {"career", 8, 7, 0, true, "Retire", true, true, true},
      {"quick race qualifying: its results, to go on", 2, 5, 0, true, nullptr, true, false, false},
      {"grand prix warm-up", 3, 6, 0, true, nullptr, true, false, false},
      {"the testing day", 1, 0, 0, false, nullptr, false, false, false},
      {"championship qualifying: its own pages", 4, 5, 0, false, nullptr, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.gameMode = c.mode;
    w.session = c.session;
    w.finishState = c.finish;
    // The computer drives and a scripted camera is on before the call, so the zeros checked below
    // are real changes and not just the starting values.
    w.controlMode = 1;
    w.cameraMode = 2;
    o.options.OnSessionEnd();
    EXPECT_EQ(w.pages.size(), c.page ? 1u : 0u);
    if (c.page) {
      EXPECT_EQ(w.pages[0], "POST RACE MONITOR");
    }
    // The null test must come first, because building a std::string from a null pointer is
    // undefined. A null notice demands that neither Retire nor RetireNow was called.
    EXPECT_EQ(w.Called("Retire"), c.notice != nullptr && std::string(c.notice) == "Retire");
    EXPECT_EQ(w.Called("RetireNow"), c.notice != nullptr && std::string(c.notice) == "RetireNow");
    EXPECT_EQ(w.Called("MarkStandings"), c.marked);
    EXPECT_EQ(w.Called("RebuildStandings"), c.rebuilt);
    EXPECT_EQ(w.Called("GiveCareerEntrantVehicle"), c.careerVehicle);
    // Every mode: the monitor on, the car the player's again, the race's sound, speech,
    // fader and scripted cameras put away.
    EXPECT_TRUE(o.options.IsMonitorMode());
    EXPECT_TRUE(w.cursorShown);
    EXPECT_EQ(w.controlMode, 0);
    EXPECT_EQ(w.cameraMode, 0);
    for (const char* call : {"NetworkSessionEnd", "OnPageEnter", "CloseTelemetry", "StopPlayerEngineAndRestart",
                             "StopAllSounds", "AudioEnvironmentOff", "ResetFader", "ApplyRacePaintSchemes",
                             "StopAllSpeech"}) {
      EXPECT_TRUE(w.Called(call)) << call;
    }
  }
  // Without a player's car nothing of a car is touched.
  OptionsOnFakeWorld o;
  // With no player's car the steps for control mode, retiring and the engine are skipped, but the
  // monitor must still come on.
  o.world.hasPlayer = false;
  o.options.OnSessionEnd();
  EXPECT_FALSE(o.world.Called("SetPlayerControlMode"));
  EXPECT_FALSE(o.world.Called("Retire"));
  EXPECT_FALSE(o.world.Called("StopPlayerEngineAndRestart"));
  EXPECT_TRUE(o.options.IsMonitorMode());
}

TEST(OptionsFrame, FrontEndInputContext) {
  // With the monitor off, no manager or no top layer the context is 0, whatever the page. On the
  // MONITOR layer a null, empty or ordinary page gives 1 and "2003_MP_CHAT" gives 3. The layer
  // "the_Garage" gives 2, although its page is "chat".
  const struct {
    bool monitor;
    bool manager;
    const char* layer;
    const char* page;
    int context;
  } cases[] = {
      {false, true, "GARAGE", "X", 0}, {true, false, "GARAGE", "X", 0}, {true, true, nullptr, "X", 0},
      {true, true, "the_Garage", "chat", 2}, {true, true, "MONITOR", nullptr, 1}, {true, true, "MONITOR", "", 1},
      {true, true, "MONITOR", "2003_MP_CHAT", 3}, {true, true, "MONITOR", "MONITORPAGE", 1},
  };
  for (const auto& c : cases) {
    OptionsOnFakeWorld o;
    o.world.hasManager = c.manager;
    o.world.topLayer = c.layer;
    o.world.currentPage = c.page;
    o.options.SetMonitorMode(c.monitor);
    // The message puts "-" in place of a null layer or page, since streaming a null char pointer
    // is undefined.
    EXPECT_EQ(o.options.GetFrontEndInputContext(), c.context)
        << (c.layer ? c.layer : "-") << " / " << (c.page ? c.page : "-");
  }
}

TEST(OptionsFrame, RestartAndPostClearTheSession) {
  OptionsOnFakeWorld o;
  FakeOptionsWorld& w = o.world;
  o.options.SetMonitorMode(true);
  // One monitor pass moves the frame counter on from 0, so the later check for 0 shows that
  // Restart cleared it.
  o.options.GetNextState();
  o.options.RequestRestart();
  o.options.RequestSessionEnd();
  o.options.SetQuitState(Options::kQuitConfirm);
  // Without a hand-over this also cuts the player's input, which Restart must give back. It has to
  // come before auto-launch is made active, because in attract mode the call would end the session
  // at once and leave no countdown to clear.
  o.options.ScheduleLeaveRealtime(false, 3.0f);
  w.autoLaunchActive = true;
  w.autoLaunchMode = 2;
  o.options.Restart();
  EXPECT_FALSE(o.options.IsRestartRequested());
  EXPECT_FALSE(o.options.IsDirectSession());
  EXPECT_EQ(o.options.GetQuitState(), Options::kQuitNone);
  EXPECT_FALSE(o.options.IsLeaveScheduled());
  EXPECT_EQ(o.options.GetLeaveCountdown(), 0.0f);
  EXPECT_EQ(o.options.GetMonitorFrameCounter(), 0u);
  EXPECT_TRUE(w.inputEnabled) << "the player drives the new session";
  EXPECT_TRUE(w.Called("ResetPages")) << "an attract-mode replay starts its pages anew";
}

TEST(OptionsFrame, ASessionLeftFromTheQuitConfirmationDoesNotStayPaused) {
  OptionsOnFakeWorld o;
  o.world.keys = {kEscape};
  o.options.GetNextState();
  o.world.keys = {kY};
  o.options.GetNextState();
  // If the quit did not go through, the pause checks below would say nothing about a session that
  // was left, so the test stops here.
  ASSERT_TRUE(o.options.IsMonitorMode());
  EXPECT_TRUE(o.world.paused) << "the race stands under the front end";
  o.options.Post();
  EXPECT_FALSE(o.world.paused);
}

}  // namespace

namespace {

// The popups come from the generated "ingame.mas": made at Init, sized by their scale when
// drawn, gone at Post; without the archive the session runs on without them.
TEST(OptionsPopups, MadeFromTheGeneratedArchiveSizedByScaleAndFreedAtPost) {
  FontFixture fx;  // a recording device and a search folder without "ingame.mas"
  OptionsOnFakeWorld o;
  o.options.Init();
  EXPECT_FALSE(o.options.HasPopups());
  // Post must also cope with an Init that made no popups.
  o.options.Post();

  // The archive is looked for again at each Init, so adding the folder after the first Init and
  // Post is enough for the second to find it.
  EngineCore::AddSearchPath(VORTREK_DEMO_DIR);
  o.options.Init();
  ASSERT_TRUE(o.options.HasPopups());
  // One draw of 0.1 s at 6 a second gives the scale of 0.6 checked below.
  o.world.realFrameTime = 0.1;
  o.options.SetQuitState(Options::kQuitConfirm);
  o.options.DrawInGamePopups();
  EXPECT_NEAR(o.options.GetQuitPopupScale(), 0.6f, 1e-5f);
  o.options.Post();
  EXPECT_FALSE(o.options.HasPopups());
  EXPECT_EQ(o.options.GetQuitPopupScale(), 0.0f);
  // The search path is set through a static call and outlasts this test, so it is removed again;
  // later tests may count on the archive not being found.
  EngineCore::RemoveSearchPath(VORTREK_DEMO_DIR);
}

}  // namespace

namespace {

// The generated popups carry their question and "Y / N" in the front end's 24-pixel face:
// the question's ink across the upper half as wide as the face sets it, the gold "Y / N"
// in the lower half, with the face's smoothed edges (partly covered pixels).
TEST(OptionsPopups, GeneratedPicturesShowTheQuestionAndYesNoInTheFrontEndFace) {
  // The pictures are matched to the questions by index: the quit popup comes first and the restart
  // popup second.
  const std::vector<DisplayIconPicture> popups = PaintPopupPictures();
  ASSERT_EQ(popups.size(), 2u);
  const char* questions[] = {"Quit this session?", "Restart this session?"};
  const uint32_t panel = 0xFF181C24u;
  for (size_t k = 0; k < popups.size(); ++k) {
    const ArgbPicture& p = popups[k].picture;
    ASSERT_EQ(p.width, uint32_t(kPopupWidth));
    ASSERT_EQ(p.height, uint32_t(kPopupHeight));
    // With a null picture the call serves only to measure: it returns the width of the question in
    // the 24-pixel face, against which the painted ink is compared.
    const int expectedWidth = DrawRasterText(nullptr, questions[k], 24, 0, 0, 0);
    ASSERT_GT(expectedWidth, 0) << "the font layer's face is missing";
    // The bounds start reversed, so the first ink pixel sets them all. With no ink the width would
    // be -1 - kPopupWidth + 1 = -kPopupWidth, which fails the width check below.
    int left = kPopupWidth, right = -1, top = kPopupHeight, bottom = -1, partial = 0, gold = 0, goldAbove = 0;
    // A margin of 4 pixels on each side is skipped, so that the popup's edge does not count as
    // ink.
    for (int y = 4; y < kPopupHeight - 4; ++y) {
      for (int x = 4; x < kPopupWidth - 4; ++x) {
        const uint32_t c = p.At(uint32_t(x), uint32_t(y));
        if (c == panel) continue;
        const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        // Gold falls by more than 40 from red to green and again from green to blue, as (220, 170,
        // 60) does. White or grey has nearly equal channels and goes on to be measured as ink of
        // the question.
        if (r > g + 40 && g > b + 40) {  // gold
          ++gold;
          if (y < kPopupHeight / 2) ++goldAbove;
          continue;
        }
        // Pixels in the lower half that are not gold enough, such as dim edges of "Y / N", must
        // not widen the question's bounds.
        if (y >= kPopupHeight / 2) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        // Full ink is bright, so a red value below 200 marks a pixel blended with the dark panel.
        // More than 20 of them show smoothed edges.
        if (r < 200) ++partial;
      }
    }
    EXPECT_NEAR(right - left + 1, expectedWidth, 4) << popups[k].file;
    EXPECT_NEAR((left + right) / 2, kPopupWidth / 2, 3) << popups[k].file;
    EXPECT_GE(bottom - top + 1, 14) << popups[k].file;
    EXPECT_GT(partial, 20) << popups[k].file;
    EXPECT_GT(gold, 50) << popups[k].file;
    EXPECT_EQ(goldAbove, 0) << popups[k].file;
  }
}

}  // namespace

namespace {

// The running game's world moves the race display's letterbox fader and camera manager.
TEST(OptionsGameWorld, FaderAndCamerasAreTheRaceDisplays) {
  // This is the running game's world, not the fake, and it works on the same fader and camera
  // manager that the getters here return.
  OptionsWorld& w = GetDefaultOptionsWorld();
  LetterboxFader& fader = GetLetterboxFader();
  w.OpenFader(Options::kFadeTime);
  EXPECT_EQ(fader.GetTarget(), 1.0f) << "the bars come in";
  // The rate is in units a second: going from 0 to 1 at 2.0 takes 0.5 s.
  EXPECT_FLOAT_EQ(fader.GetRate(), 2.0f) << "over half a second";
  EXPECT_EQ(w.FaderValue(), fader.GetValue());
  // A reset clears the value along with the target, so the bars are gone at once instead of
  // sliding out. It also leaves the shared fader at rest for other tests.
  w.ResetFader();
  EXPECT_EQ(fader.GetTarget(), 0.0f);
  EXPECT_EQ(fader.GetValue(), 0.0f);
  CameraManager& cameras = GetCameraManager();
  // The mode in use is kept so that the last check can show that leaving the scripted camera
  // returns to it, and not merely to some mode other than 2.
  const int mode = cameras.GetMode();
  cameras.SetMode(true);
  ASSERT_EQ(cameras.GetMode(), 2);
  w.LeaveScriptedCamera();
  EXPECT_NE(cameras.GetMode(), 2) << "the scripted mode is left";
  EXPECT_EQ(cameras.GetMode(), mode);
}

}  // namespace

namespace {

// The monitor over a playing replay does not pause the frame's presentation: the replay's
// scene is drawn and the screens go over it from the race display's last step. Over any
// other session the monitor pauses it and draws the screens itself.
TEST(OptionsFrame, TheMonitorOverAReplayLetsItsSceneBeDrawn) {
  // The frame is paused for the monitor without a replay, and the screens go over the scene for
  // the monitor with one. With the monitor off neither happens, whether or not a replay plays.
  const struct {
    bool monitor, replay, paused, drawnOverScene;
  } cases[] = {
      {true, true, false, true},
      {true, false, true, false},
      {false, true, false, false},
      {false, false, false, false},
  };
  for (const auto& c : cases) {
    OptionsOnFakeWorld o;
    o.world.replayPlayback = c.replay;
    o.options.SetMonitorMode(c.monitor);
    EXPECT_EQ(o.options.IsPaused(), c.paused) << "monitor " << c.monitor << " replay " << c.replay;
    // Calls noted while the monitor was being set are dropped, so the count below covers
    // DrawInGamePopups alone.
    o.world.calls.clear();
    o.options.DrawInGamePopups();
    EXPECT_EQ(o.world.Count("DrawFrontEndOverScene") == 1, c.drawnOverScene)
        << "monitor " << c.monitor << " replay " << c.replay;
  }
}

}  // namespace
