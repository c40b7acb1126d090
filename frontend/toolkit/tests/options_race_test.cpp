// Options in a race on a fake world: the finishes and the winner's finish timer, the HUD
// pages asked for at laps and finishes, the pre-race jet fly-over, chat lines and messages.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frontend/toolkit/options.h"
#include "frontend/toolkit/tests/fake_options_world.h"

namespace {

// Session value under which the finish timer counts and a shown jet is posed each frame. The tests
// use 5 as the contrasting session.
constexpr int kRace = 7;
// Index into the fake world's per-car lists, such as carPlaces, and the car whose finish counts as
// the player's own.
constexpr int kPlayerCar = 0;

// The trackside count tells two sources apart. Scheduling the leave selects the cameras once, and
// a finish out of first place selects them once more, so second place expects 2 and a winner 1.
// With No AI Control neither happens and the count stays 0, even in second place.
TEST(OptionsRace, ThePlayersFinishHandsTheCarOver) {
  const struct {
    const char* name;
    int place;
    bool noAiControl;
    bool scheduled;
    bool timer;
    bool tracksideAtOnce;  // selected by the finish itself (the schedule selects it too)
  } cases[] = {
      {"a winner starts the finish timer", 1, false, true, true, false},
      {"second place: trackside cameras at once", 2, false, true, false, true},
      {"tenth place", 10, false, true, false, true},
      {"No AI Control: nothing scheduled", 1, true, false, false, false},
      {"No AI Control in second place", 2, true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.noAiControl = c.noAiControl;
    // The list is indexed by car, so its single entry is the player's place.
    w.carPlaces = {c.place};
    w.finishState = 1;
    o.options.OnCarFinished(kPlayerCar);
    EXPECT_TRUE(w.Called("CommentaryCarFinished"));
    EXPECT_EQ(o.options.IsLeaveScheduled(), c.scheduled);
    if (c.scheduled) {
      EXPECT_FLOAT_EQ(o.options.GetLeaveCountdown(), 10.0f);
      EXPECT_EQ(w.controlMode, 1) << "the computer drives the car in";
    }
    EXPECT_EQ(o.options.IsFinishTimerActive(), c.timer);
    EXPECT_EQ(w.Count("SelectTrackside"), c.tracksideAtOnce ? 2 : (c.scheduled ? 1 : 0));
  }
}

// Car 1 finishes first while the player's car 0 is second. The commentary hears of the finish, but
// even a win by another car must start neither the player's countdown nor the finish timer.
TEST(OptionsRace, AnotherCarsFinishLeavesThePlayerAlone) {
  OptionsOnFakeWorld o;
  o.world.carPlaces = {2, 1};
  o.options.OnCarFinished(1);
  EXPECT_TRUE(o.world.Called("CommentaryCarFinished"));
  EXPECT_FALSE(o.options.IsLeaveScheduled());
  EXPECT_FALSE(o.options.IsFinishTimerActive());
}

TEST(OptionsRace, TheFinishTimerHandsOverOnTheFirstFramePastTwentySeconds) {
  OptionsOnFakeWorld o;
  FakeOptionsWorld& w = o.world;
  w.carPlaces = {1};
  // Half a second has an exact binary value, so forty steps add up to exactly 20.0 and the frame
  // count below is reliable. A step such as 0.1 could drift and move the hand-over by a frame.
  w.frameTime = 0.5;
  o.options.OnCarFinished(kPlayerCar);
  ASSERT_TRUE(o.options.IsFinishTimerActive());
  // The finish's own countdown runs on; the timer's hand-over still comes (the car given to
  // the computer and the trackside cameras once more), without a second countdown.
  w.controlMode = 0;
  const int tracksideBefore = w.Count("SelectTrackside");
  int frames = 0;
  // The finish had already set the control mode to 1, so it was put back to 0 to let this loop see
  // the timer set it again. The limit of 100 turns a hand-over that does not come into a failed
  // count instead of an endless loop.
  while (w.controlMode == 0 && frames < 100) {
    o.options.UpdateFinishTimer();
    ++frames;
  }
  // 40 frames of 0.5 s grow the timer to 20.0 s, the next passes it, the one after hands over.
  EXPECT_EQ(frames, 42);
  EXPECT_EQ(w.Count("SelectTrackside"), tracksideBefore + 1);
  EXPECT_FLOAT_EQ(o.options.GetLeaveCountdown(), 10.0f);
  EXPECT_FALSE(o.options.IsFinishTimerActive()) << "handed over once";
  // One more update after the hand-over must leave the camera count as it was.
  o.options.UpdateFinishTimer();
  EXPECT_EQ(w.Count("SelectTrackside"), tracksideBefore + 1);
}

// The timer is started in a race and the session is then changed under it. Ten updates outside a
// race add nothing, and the first one back in the race adds a single frame of 0.1 s, so the time
// spent elsewhere is not made up.
TEST(OptionsRace, TheFinishTimerCountsOnlyInARace) {
  OptionsOnFakeWorld o;
  o.world.carPlaces = {1};
  o.options.OnCarFinished(kPlayerCar);
  o.world.session = 5;
  for (int i = 0; i < 10; ++i) o.options.UpdateFinishTimer();
  EXPECT_FLOAT_EQ(o.options.GetFinishTimerSeconds(), 0.0f);
  o.world.session = kRace;
  o.options.UpdateFinishTimer();
  EXPECT_FLOAT_EQ(o.options.GetFinishTimerSeconds(), 0.1f);
}

// The page is asked for only when there is a player, the player's finish state is 1 and page 3 is
// not already up. Another page, such as 4, does not prevent the request.
TEST(OptionsRace, HudFinishPageOnceThePlayerHasFinished) {
  const struct {
    int finishState;
    int hudPage;
    bool hasPlayer;
    bool requested;
  } cases[] = {{1, -1, true, true}, {1, 4, true, true}, {1, 3, true, false}, {0, -1, true, false}, {3, -1, true, false},
               {1, -1, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "finish " << c.finishState << " page " << c.hudPage);
    OptionsOnFakeWorld o;
    o.world.finishState = c.finishState;
    o.world.hudPage = c.hudPage;
    o.world.hasPlayer = c.hasPlayer;
    o.world.carPlaces = {3, 1};
    // Car 1 is not the player's, which shows that the request follows the player's finish state
    // and not the car that has just finished.
    o.options.OnCarFinished(1);
    EXPECT_EQ(o.world.hudRequests, c.requested ? std::vector<int>{3} : std::vector<int>{});
  }
}

// With ten laps in all, the leader's laps 2 and 8 ask for page 4, while 0, 1, 3 and 9 do not. Lap
// 10 is even as well but is the last one, so it asks for nothing. Lap 4 is refused twice for other
// reasons: the car is second, or the game is on a network.
TEST(OptionsRace, LeaderLapsAskForTheStandingsPage) {
  const struct {
    int laps;
    int place;
    bool network;
    bool requested;
  } cases[] = {{2, 1, false, true},  {8, 1, false, true},  {3, 1, false, false}, {10, 1, false, false},
               {9, 1, false, false}, {1, 1, false, false}, {4, 2, false, false}, {4, 1, true, false},
               {0, 1, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "lap " << c.laps << " place " << c.place << " network " << c.network);
    OptionsOnFakeWorld o;
    o.world.lapTotal = 10;
    o.world.carPlaces = {c.place};
    o.world.carLaps = {c.laps};
    o.world.network = c.network;
    o.options.OnLeaderLapCompleted(0);
    EXPECT_EQ(o.world.hudRequests, c.requested ? std::vector<int>{4} : std::vector<int>{});
  }
}

// --- The jet ------------------------------------------------------------------------------

TEST(OptionsJet, TheRaceValueNoKeepsTheJetAway) {
  // The spellings differ only in case, and each must turn the jet down before the world is asked
  // to load anything.
  for (const char* value : {"NO", "no", "No"}) {
    SCOPED_TRACE(value);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.jetValue = value;
    o.options.LoadJetFlyover();
    EXPECT_FALSE(w.Called("LoadJet"));
    EXPECT_FALSE(o.options.IsJetLoaded());
    o.options.ResetJetFlyover();
    // The show still steps without a jet. The reset arms it and the update returns true, because
    // the fanfare depends on the same step.
    EXPECT_TRUE(o.options.UpdatePreRaceShow());
    o.options.StepPreRaceShow();
    for (int i = 0; i < 5; ++i) o.options.UpdateFinishTimer();
    EXPECT_EQ(w.jetShows, 0);
    EXPECT_TRUE(w.eventSounds.empty()) << "no jets, no jet sound";
    EXPECT_EQ(w.soundFiles, std::vector<std::string>{"ambient\\prerace.mp3"}) << "the fanfare still plays";
  }
}

// UpdatePreRaceShow only moves the state on and returns true on the one call where the show is
// due. StepPreRaceShow then does the visible work: it places and shows the jet and plays the
// sounds. The rows show that these parts have separate conditions: placing needs a player's car,
// the sounds need a race, and showing needs both.
TEST(OptionsJet, ThePreRaceShowStepsOnceAndTheJetFliesOverThePitStart) {
  const struct {
    const char* name;
    int session;
    bool player;
    bool shown;
    bool placed;
    bool sounds;
  } cases[] = {
      {"a race", kRace, true, true, true, true},
      {"qualifying: placed, not shown, silent", 5, true, false, true, false},
      {"a race without a player's car: the sound only", kRace, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.session = c.session;
    w.hasPlayer = c.player;
    w.jetValue = "Pair";
    o.options.LoadJetFlyover();
    ASSERT_TRUE(o.options.IsJetLoaded());
    EXPECT_EQ(o.options.GetJetState(), Options::kJetLoaded);
    // Loaded (0) -> armed (1) without a step, armed -> flown (2) with one, then nothing.
    std::vector<bool> steps;
    // Four calls cover both state changes and two more that must return false, so a caller polling
    // every frame gets the step once.
    for (int i = 0; i < 4; ++i) steps.push_back(o.options.UpdatePreRaceShow());
    EXPECT_EQ(steps, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(o.options.GetJetState(), Options::kJetFlown);
    o.options.StepPreRaceShow();
    EXPECT_EQ(w.jetPlaced, c.placed);
    if (c.placed) {
      EXPECT_FLOAT_EQ(w.jetPosition.x, w.pitStart.x);
      // The jet starts 70 units above the pit start, with x and z unchanged.
      EXPECT_FLOAT_EQ(w.jetPosition.y, w.pitStart.y + 70.0f);
      EXPECT_FLOAT_EQ(w.jetPosition.z, w.pitStart.z);
    }
    EXPECT_EQ(w.jetVisible, c.shown);
    EXPECT_EQ(o.options.IsJetShown(), c.shown);
    const std::vector<std::pair<int, float>> jetSound = {{8, w.effectsVolume}};
    const std::vector<std::pair<int, float>> noSound;
    EXPECT_EQ(w.eventSounds, c.sounds ? jetSound : noSound);
    EXPECT_EQ(w.soundFiles, c.sounds ? std::vector<std::string>{"ambient\\prerace.mp3"} : std::vector<std::string>{});
    // A shown jet keeps flying: posed every race frame.
    const int shows = w.jetShows;
    for (int i = 0; i < 3; ++i) o.options.UpdateFinishTimer();
    // The difference is taken because the step itself already shows the jet once. Three updates
    // then add three more, but only for a shown jet in a race.
    EXPECT_EQ(w.jetShows - shows, c.shown && c.session == kRace ? 3 : 0);
    // The session's restart arms it again, hidden.
    o.options.ResetJetFlyover();
    // The reset leads to armed and not back to loaded, so the next update returns true at once,
    // without an arming call before it.
    EXPECT_EQ(o.options.GetJetState(), Options::kJetArmed);
    EXPECT_FALSE(w.jetVisible);
  }
}

// A client does not run the race: it takes the step the host announced, and its jet flies
// just as the host's does, once per step.
TEST(OptionsJet, AClientThatReceivesTheStepFliesTheJetAsTheHostDoes) {
  // Each side has its own options and its own world, so nothing the host does can reach the client
  // except the step called on it below.
  OptionsOnFakeWorld host, client;
  for (OptionsOnFakeWorld* o : {&host, &client}) {
    o->world.jetValue = "Pair";
    o->options.LoadJetFlyover();
    o->options.ResetJetFlyover();
  }
  ASSERT_TRUE(host.options.UpdatePreRaceShow());
  host.options.StepPreRaceShow();
  // The client steps without having called UpdatePreRaceShow, so it is still armed here. The step
  // itself must therefore mark the jet as flown, which the state check below confirms.
  client.options.StepPreRaceShow();
  for (OptionsOnFakeWorld* o : {&host, &client}) {
    EXPECT_TRUE(o->world.jetPlaced);
    EXPECT_TRUE(o->world.jetVisible);
    EXPECT_EQ(o->world.jetShows, 1);
    EXPECT_EQ(o->world.eventSounds.size(), 1u);
    EXPECT_EQ(o->world.soundFiles.size(), 1u);
    EXPECT_EQ(o->options.GetJetState(), Options::kJetFlown);
  }
}

// A failed load differs from the value "NO": the race still wants a jet, so its sound plays once,
// but nothing is placed or shown, neither by the step nor by the later frame update.
TEST(OptionsJet, AJetThatCouldNotBeLoadedIsNeverShown) {
  OptionsOnFakeWorld o;
  o.world.jetValue = "Pair";
  o.world.jetLoads = false;
  o.options.LoadJetFlyover();
  EXPECT_FALSE(o.options.IsJetLoaded());
  o.options.ResetJetFlyover();
  o.options.UpdatePreRaceShow();
  o.options.StepPreRaceShow();
  o.options.UpdateFinishTimer();
  EXPECT_EQ(o.world.jetShows, 0);
  EXPECT_FALSE(o.world.jetPlaced);
  EXPECT_EQ(o.world.eventSounds.size(), 1u);
}

// --- Chat and messages --------------------------------------------------------------------

TEST(OptionsMessages, ChatLinesGoToTheListOfThisMachinesRole) {
  // Mode 3 adds to list 12 and mode 2 to list 11. The other modes add nothing, and neither does
  // mode 3 without a manager.
  const struct {
    int networkMode;
    bool manager;
    int gizmo;  // -1: nothing added
  } cases[] = {{3, true, 12}, {2, true, 11}, {1, true, -1}, {4, true, -1}, {0, true, -1}, {3, false, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "network mode " << c.networkMode << " manager " << c.manager);
    OptionsOnFakeWorld o;
    o.world.networkMode = c.networkMode;
    o.world.hasManager = c.manager;
    o.options.AddChatMessage("Ann: go!");
    // A line that goes to no list must be silent too, so the sound is tied to the row being added.
    if (c.gizmo < 0) {
      EXPECT_TRUE(o.world.listRows.empty());
      EXPECT_TRUE(o.world.eventSounds.empty());
    } else {
      EXPECT_EQ(o.world.listRows, (std::vector<std::pair<int, std::string>>{{c.gizmo, "Ann: go!"}}));
      EXPECT_EQ(o.world.eventSounds, (std::vector<std::pair<int, float>>{{4, 1.0f}}));
    }
  }
}

// Phases 2 and 6 take a message, phase 5 takes one only in monitor mode, and without a manager it
// is refused. The popup and the timed text are independent of each other, so a message with no
// time still returns true and shows its popup.
TEST(OptionsMessages, PostMessageShowsOnlyOverTheFrontEnd) {
  const struct {
    const char* name;
    int phase;
    bool monitor;
    bool manager;
    float seconds;
    bool popup;
    bool result;
  } cases[] = {
      {"Setup with a popup and a time", 2, false, true, 3.0f, true, true},
      {"Post without a popup", 6, false, true, 2.0f, false, true},
      {"Setup, no time", 2, false, true, 0.0f, true, true},
      {"the monitor over a session", 5, true, true, 1.0f, true, true},
      {"the frame loop outside the monitor", 5, false, true, 3.0f, true, false},
      {"no manager", 2, false, false, 3.0f, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.phase = c.phase;
    w.hasManager = c.manager;
    o.options.SetMonitorMode(c.monitor);
    EXPECT_EQ(o.options.PostMessage("Connection lost", c.seconds, c.popup), c.result);
    // A refused message must leave no trace, so the popup and the timed text are checked for every
    // row and not only for the accepted ones.
    EXPECT_EQ(w.popups.size(), c.result && c.popup ? 1u : 0u);
    EXPECT_EQ(w.timedMessage, c.result && c.seconds > 0.0f ? "Connection lost" : "");
    // The duration is compared only when a timed message was set, since otherwise the call has
    // given the world no time to compare.
    if (c.result && c.seconds > 0.0f) {
      EXPECT_FLOAT_EQ(w.timedSeconds, c.seconds);
    }
  }
}

// The 400 characters are cut rather than refused: the call returns true, and both the popup and
// the timed text hold 255.
TEST(OptionsMessages, AMessageIsCutTo255Characters) {
  OptionsOnFakeWorld o;
  o.world.phase = 2;
  const std::string longText(400, 'x');
  EXPECT_TRUE(o.options.PostMessage(longText.c_str(), 1.0f, true));
  ASSERT_EQ(o.world.popups.size(), 1u);
  EXPECT_EQ(o.world.popups[0].size(), 255u);
  EXPECT_EQ(o.world.timedMessage.size(), 255u);
}

}  // namespace
