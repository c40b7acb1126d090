// The race commentary over a fake race: ten cars in DynMan's slots with their race status, the
// Steward's running order and start, the profile's keys, and the posts recorded as they leave
// for the speech-event library. The clock is the test's.
#include "audio/commentary.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "audio/speech_player.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "presentation/onscreen.h"
#include "race/caution_lineup.h"
#include "race/event_queue.h"
#include "race/pace_car.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// One recorded post: the low 16 bits of its key and its arguments. Equality covers the order and
// number of the arguments as well as their values.
struct Posted {
  int id;
  std::vector<int> args;
  bool operator==(const Posted&) const = default;
};

// Lets a failed comparison print readable posts: id 2 with arguments 1 and 41 prints as "2 (1,
// 41)".
std::ostream& operator<<(std::ostream& out, const Posted& p) {
  out << p.id << " (";
  for (size_t i = 0; i < p.args.size(); ++i) out << (i ? ", " : "") << p.args[i];
  return out << ")";
}

// The hooks are lambdas without captures, so what they record and return lives at file scope.
// SetUp has to reset these variables, since they outlast a single test.
std::vector<Posted> g_posts;
float g_now = 100.0f;
bool g_loaded = true;
// Positions on the lap in seconds, not metres, indexed by car. The on-screen code reads them
// through the source that SetUp installs.
float g_positions[Commentary::kCars] = {};

constexpr int kPlayer = 0;
// The cars the fixture sets up, in slots 0 to 9. It is separate from Commentary::kCars, which
// sizes the position array.
constexpr int kCars = 10;

// The commentary and the race state it reads are process-wide objects, so SetUp rebuilds a known
// race and TearDown empties it again. Tests typically change places or car state, move the clock,
// force an update with Settle and compare what Take returns. Many call SetUp and TearDown again
// inside a loop, so both must stand being repeated within one test.
class CommentaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_posts.clear();
    g_now = 100.0f;
    g_loaded = true;
    Commentary& c = GetCommentary();
    c.SetPostHook([](uint32_t key, int count, const int32_t* args) {
      // Only the low half of the key is kept. The arguments are copied here because the pointer is
      // the caller's.
      g_posts.push_back({static_cast<int>(key & 0xFFFF), std::vector<int>(args, args + count)});
    });
    c.SetLoadedHook([] { return g_loaded; });
    c.SetClockHook([] { return g_now; });
    GetOnScreen().SetLapPositionSource([](int car) { return g_positions[car]; });

    PlayerFile& profile = GetPlayerFile();
    // These settings open the gate: detail 0 or announcer volume 0 would silence the calls, and a
    // settingsType of 1 would suppress the finish call.
    profile.game.commentaryDetail.Set(2);
    profile.sound.announcerVolume.Set(1.0f);
    profile.drivingAids.invulnerability.Set(false);
    profile.game.settingsType.Set(2);

    GetGame().SetSession(7);
    DynMan& dyn = GetDynMan();
    dyn.ResetSlots();
    for (int i = 0; i < kCars; ++i) {
      // Control modes are set before the vehicle list is built, because a car in the unused mode
      // is left out of the session.
      dyn.GetSlotById(i)->GetVehicle().SetControlMode(i == kPlayer ? kModeFullModel : kModeSimplified, 0);
    }
    dyn.SetVehicleCount(dyn.BuildVehicleList());
    dyn.SetPlayerVehicleBySlot(kPlayer);
    dyn.SetViewedVehicleBySlot(kPlayer);
    Steward& steward = GetSteward();
    steward.ApplyGreenFlag(10.0f);  // the race started long before now
    steward.SetRaceLength(10);
    steward.SetPitRoadSpeedLimit(Steward::kDefaultSpeed);
    for (int i = 0; i < kCars; ++i) {
      VehicleSlot& slot = Slot(i);
      // Many posts carry this number in place of the slot id, so car 3 appears as 43 in the
      // expected arguments.
      slot.SetCarNumber(40 + i);
      slot.SetPitSpotIndex(i);
      slot.GetStatus().finishState = VehicleStatus::kRunning;
      slot.GetStatus().laps = 3;
      slot.GetStatus().pendingStops = 0;
      slot.GetStatus().SetLapDistance(0.0f);
      slot.GetVehicle().SetMotion(Vec3f(0, 0, 0), Mat3f::Identity(), Vec3f(0, 0, 0));
      SetPlace(i, i + 1);
    }
    // Gaps across the line are worked out with this lap time, and spotter zones with the lap
    // length of 1000 metres.
    GetAIDatabase().referenceLapTime = 30.0f;
    GetAIDatabase().lapLength = 1000.0f;
    for (float& p : g_positions) p = 0.0f;
    // Restart comes after the places are set and leaves them pending. The three seconds exceed the
    // two that a place needs to settle, so the forced update clears them before the test begins.
    c.Restart();
    Advance(3.0f);
    c.Update(1);  // Restart's pending places settle unchanged
    g_posts.clear();
  }

  void TearDown() override {
    // The commentary outlives the fixture, so the hooks are taken out to keep later tests from
    // posting into this recorder.
    Commentary& c = GetCommentary();
    c.SetPostHook(nullptr);
    c.SetLoadedHook(nullptr);
    c.SetClockHook(nullptr);
    // Init under the loaded hook puts the real speech player into prefetch mode though
    // nothing is loaded, so the Sound manager's Exit (which ends it only for a loaded player)
    // would leave it on, and a later player would queue its clips for reading, never play them.
    GetSpeechPlayer().EndPrefetch();
    GetOnScreen().SetLapPositionSource(nullptr);
    GetNetComm().SetRoleForTest(false, false, false);
    GetReplay().SetState(Replay::kStateOff);
    GetSteward().SetCautionPhase(0, 0);
    // Clears the Steward's whole order, not just the ten places used here, so no entry points at a
    // slot that is reset below.
    for (int i = 0; i < Steward::kPlaces; ++i) GetSteward().SetRunningOrderEntry(i, Steward::kEmptyPlace);
    GetCautionLineup().Clear();
    GetSecondRaceEventQueue().Clear();
    GetPaceCar().SetDeployed(false);
    GetGame().SetSessionPhase(0);
    GetDynMan().ResetSlots();
    GetDynMan().SetVehicleCount(0);
    GetAIDatabase().referenceLapTime = 0.0f;
    GetAIDatabase().lapLength = 0.0f;
  }

  static VehicleSlot& Slot(int id) { return *GetDynMan().GetSlotById(id); }
  static VehicleStatus& Status(int id) { return Slot(id).GetStatus(); }
  static void Advance(float seconds) { g_now += seconds; }
  // Places count from 1 and the Steward's entries from 0. Both records are written so that they
  // agree, but the car that held the place is not moved. The caller must place that car too, or
  // two cars share a place.
  static void SetPlace(int car, int place) {
    Status(car).SetPlace(place);
    GetSteward().SetRunningOrderEntry(place - 1, car);
  }
  // Cars a and b trade places.
  static void Swap(int a, int b) {
    // Both places are read before either is written; otherwise the second car would get its own
    // place back.
    const int pa = Status(a).GetPlace(), pb = Status(b).GetPlace();
    SetPlace(a, pb);
    SetPlace(b, pa);
  }
  // Lets pending changes settle and runs the watches.
  static void Settle() {
    // 2.5 seconds exceed the two-second settling time, and the argument 1 makes Update run
    // whatever its frame counter says.
    Advance(2.5f);
    GetCommentary().Update(1);
  }
  // Swapping empties the recorder, so a test sees just the posts made since the previous Take.
  // Tests also call it to discard the posts of their own preparation.
  static std::vector<Posted> Take() {
    std::vector<Posted> out;
    out.swap(g_posts);
    return out;
  }
  // Gives all four wheels the same travel, 0.8 in total for 0.2 per wheel, but skid to wheel 0
  // alone, since one sliding wheel is enough for a rough ride.
  static void RoughRide(int car, float travelPerWheel, float skid) {
    Vehicle& v = Slot(car).GetVehicle();
    for (int w = 0; w < 4; ++w) {
      v.GetWheelRecord(w).grounded = 1;
      v.GetWheelRecord(w).penetration = travelPerWheel;
      v.SetSkidLevel(w, w == 0 ? skid : 0.0f);
    }
  }
};

// ===== The gate =====

TEST_F(CommentaryTest, EveryGateKeepsTheEntryPointsSilent) {
  struct Case {
    const char* name;
    std::function<void()> close;
  };
  // The open row is the control: it shows that the five calls below do make five posts, so a count
  // of zero in the other rows comes from the closed gate.
  const Case cases[] = {
      {"open", [] {}},
      {"commentary detail 0", [] { GetPlayerFile().game.commentaryDetail.Set(0); }},
      {"announcer volume 0", [] { GetPlayerFile().sound.announcerVolume.Set(0.0f); }},
      {"speech not loaded", [] { g_loaded = false; }},
      {"dedicated-server host", [] { GetNetComm().SetRoleForTest(true, true, true); }},
  };
  for (const Case& c : cases) {
    // Each case alters the profile, a hook's answer or the network role, so the whole state is
    // rebuilt before the next one.
    SetUp();
    c.close();
    Commentary& com = GetCommentary();
    com.OnWarning("Dangerous Driving");
    com.OnPitStopEvent(kPlayer);
    com.OnFollowInstruction(kPlayer, -1);
    com.PlayGridWalkSpeech();
    com.OnPitRoadRule();
    const size_t expected = std::string(c.name) == "open" ? 5u : 0u;
    EXPECT_EQ(Take().size(), expected) << c.name;
    TearDown();
  }
}

TEST_F(CommentaryTest, ACarThatIsNotThePlayersSaysNothing) {
  Commentary& c = GetCommentary();
  const int other = 3;
  c.OnPitStopEvent(other);
  c.OnPitCrewEvent(other);
  c.OnFollowInstruction(other, 1);
  c.OnPitSpeedLimit(other);
  // Finishing is a condition of the finish call, so with it met, the car not being the player's is
  // what keeps CheckPlayerSpeech silent.
  Status(other).finishState = VehicleStatus::kFinished;
  c.CheckPlayerSpeech(other);
  EXPECT_TRUE(Take().empty());
  // The same call for the player does post, which shows that the silence above is due to the car
  // and not to the gate.
  c.OnPitStopEvent(kPlayer);
  EXPECT_EQ(Take(), (std::vector<Posted>{{29, {16}}}));
}

TEST_F(CommentaryTest, UpdateRunsOnceInTwentyOneCallsUnlessForced) {
  Commentary& c = GetCommentary();
  Swap(kPlayer, 1);  // the player drops to second
  // The change is already old enough to report before the first call, so the post comes at the
  // first update that really runs.
  Advance(3.0f);
  int ranAt = -1, posts = 0;
  // The counter's starting value is unknown here, but a full period of calls contains one real
  // update wherever it starts. That update sets the counter to 0 and makes the single post.
  for (int call = 0; call < Commentary::kUpdatePeriod; ++call) {
    c.Update(0);
    if (!g_posts.empty() && ranAt < 0) ranAt = call;
    posts += static_cast<int>(Take().size());
    if (call == ranAt) {
      EXPECT_EQ(c.GetFrameCounter(), 0);
    }
  }
  EXPECT_EQ(posts, 1);
  EXPECT_GE(ranAt, 0);
  // Forced, it runs at once whatever the counter.
  Swap(kPlayer, 1);
  Advance(3.0f);
  c.Update(0);
  // A counter of 0 means that the unforced call happened to be the one that runs, and the post is
  // already there. Otherwise nothing may have been posted yet, and the forced call must make it.
  if (c.GetFrameCounter() != 0) {
    EXPECT_TRUE(Take().empty());
    c.Update(1);
  }
  EXPECT_EQ(Take().size(), 1u);
}

// ===== Places =====

TEST_F(CommentaryTest, APlaceChangeRevertedWithinTwoSecondsSaysNothing) {
  Swap(kPlayer, 1);
  Advance(1.0f);
  GetCommentary().Update(1);
  Swap(kPlayer, 1);
  Settle();
  EXPECT_TRUE(Take().empty());
  // The reported place did not follow the short-lived change, and a negative change time means
  // that nothing is pending.
  EXPECT_EQ(GetCommentary().GetReportedPlace(kPlayer), 1);
  EXPECT_LT(GetCommentary().GetChangeTime(kPlayer), 0.0f);
}

TEST_F(CommentaryTest, PassCodesByNewPlace) {
  // Places 1, 2, 3, 5, 10 and 20 have codes of their own; the remaining rows all give 64.
  const int codes[][2] = {{1, 1}, {2, 2}, {3, 4}, {4, 64}, {5, 8}, {7, 64}, {10, 16}, {20, 32}, {21, 64}};
  for (const auto& row : codes) EXPECT_EQ(Commentary::PassCode(row[0]), row[1]) << row[0];
  // The player passes into places 1, 2, 3, 5 and 9: the car now behind is named.
  for (int place : {1, 2, 3, 5, 9}) {
    SetUp();
    const int ahead = place - 1;  // car `ahead` holds place `place`
    Swap(kPlayer, ahead);         // player from place 1 to `place`... set up from behind:
    Settle();
    Take();
    // Now the player holds `place` and car `ahead` place 1; put the player one place behind.
    SetPlace(kPlayer, place + 1);
    SetPlace(place, place);  // the car at place + 1 moves up
    Settle();
    Take();
    Advance(3.0f);
    Swap(kPlayer, place);
    Settle();
    EXPECT_EQ(Take(), (std::vector<Posted>{{2, {Commentary::PassCode(place), 40 + place}}})) << place;
    TearDown();
  }
}

TEST_F(CommentaryTest, PassesAreCalledThreeSecondsApart) {
  // The player starts fifth and car 4 takes the lead, so cars 3, 2 and 1 still hold fourth, third
  // and second for the swaps below.
  SetPlace(kPlayer, 5);
  SetPlace(4, 1);
  Settle();
  Take();
  Advance(3.0f);
  Swap(kPlayer, 3);  // to 4th
  Settle();
  EXPECT_EQ(Take().size(), 1u);
  Swap(kPlayer, 2);  // to 3rd, 2.5 s after the call
  Settle();
  EXPECT_TRUE(Take().empty());
  Advance(1.0f);
  Swap(kPlayer, 1);  // to 2nd, more than 3 s after
  Settle();
  // The pass into third was dropped, not postponed: once the three seconds are over, just the
  // newest pass is called.
  EXPECT_EQ(Take(), (std::vector<Posted>{{2, {2, 41}}}));
}

TEST_F(CommentaryTest, DropBackCodes) {
  struct Case {
    int from, to, code;
  };
  // Losing a place within the first four gives 2, 4 or 8 by the place reached. Falling from fourth
  // or fifth to sixth or lower gives 16, and a car already sixth or lower gets no call: 5 to 6
  // posts, 6 to 8 does not.
  const Case cases[] = {{1, 2, 2}, {2, 3, 4}, {3, 4, 8}, {5, 6, 16}, {4, 8, 16}, {6, 8, 0}, {7, 9, 0}};
  for (const Case& c : cases) {
    SetUp();
    const int holder = c.from - 1;
    // Brings the player to the starting place. The car now holding first place is not involved in
    // the second swap, unless the player started there.
    Swap(kPlayer, holder);
    Settle();
    Take();
    const int other = c.to - 1;
    Swap(kPlayer, other);
    Settle();
    const std::vector<Posted> expected =
        c.code != 0 ? std::vector<Posted>{{30, {c.code, 1, 1, 2}}} : std::vector<Posted>{};
    EXPECT_EQ(Take(), expected) << c.from << " -> " << c.to;
    TearDown();
  }
}

// When a place changes hands between two cars that just touched, the post is a contact report with
// id 0 in place of the usual pass or drop-back call. Its first argument is 2 when the player lost
// the place and 1 when the player won it, followed by the partner's number.
TEST_F(CommentaryTest, APlaceWonOrLostToTheLastContactPartnerIsTheContactsResult) {
  Commentary& c = GetCommentary();
  // Lost to the partner on a rough ride.
  RoughRide(kPlayer, 0.2f, 0.05f);
  c.OnContact(kPlayer, 1, 3000.0f);
  Swap(kPlayer, 1);
  Settle();
  EXPECT_EQ(Take(), (std::vector<Posted>{{0, {2, 41, 64, 2}}}));
  // Both cars are stamped, so the pause between reports holds for the partner as well.
  EXPECT_EQ(c.GetLastReport(kPlayer), g_now);
  EXPECT_EQ(c.GetLastReport(1), g_now);
  // Won back within 5.5 s of the contact (no new contact): still the contact's result.
  Advance(5.0f);
  c.OnContact(kPlayer, 1, 3500.0f);
  Swap(kPlayer, 1);
  Settle();
  EXPECT_EQ(Take(), (std::vector<Posted>{{0, {1, 41, 64, 2}}}));
  // Lost without the rough ride: nothing.
  RoughRide(kPlayer, 0.0f, 0.0f);
  Advance(6.0f);
  c.OnContact(kPlayer, 1, 4000.0f);
  Swap(kPlayer, 1);
  Settle();
  // This drop from first to second would normally give the drop-back call with code 2. After a
  // contact with the partner, that call is withheld too.
  EXPECT_TRUE(Take().empty());
}

TEST_F(CommentaryTest, ARivalFinishingIsNamed) {
  SetPlace(kPlayer, 3);
  SetPlace(2, 1);
  Settle();
  Take();
  Status(5).finishState = VehicleStatus::kFinished;
  // The finished car goes from sixth to seventh while the player is third. Other posts may follow,
  // so just the first is compared.
  Swap(5, 6);
  Settle();
  std::vector<Posted> posts = Take();
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts[0], (Posted{66, {4, 5}}));
  // Not while the player is second.
  SetPlace(kPlayer, 2);
  SetPlace(1, 3);
  Settle();
  Take();
  Swap(5, 6);
  Settle();
  for (const Posted& p : Take()) EXPECT_NE(p.id, 66);
}

// ===== Contacts =====

TEST_F(CommentaryTest, ContactReports) {
  struct Case {
    const char* name;
    float impact;
    float travelPerWheel, skid;
    bool invulnerable;
    std::vector<Posted> expected;
  };
  // The rows sit on both sides of each limit: 1799 is ignored and 1800 reported, 5499 gives a
  // first argument of 1 and 5500 gives 2. A rough ride changes the last argument from 2 to 4, but
  // not for a hard hit or an invulnerable player.
  const Case cases[] = {
      {"below 1800", 1799.0f, 0.0f, 0.0f, false, {}},
      {"light", 1800.0f, 0.0f, 0.0f, false, {{0, {1, 43, 64, 2}}}},
      {"just below hard", 5499.0f, 0.0f, 0.0f, false, {{0, {1, 43, 64, 2}}}},
      {"hard", 5500.0f, 0.0f, 0.0f, false, {{0, {2, 43, 64, 2}}}},
      {"rough ride", 2000.0f, 0.2f, 0.03f, false, {{0, {1, 43, 64, 4}}}},
      {"rough ride, hard", 6000.0f, 0.2f, 0.03f, false, {{0, {2, 43, 64, 2}}}},
      {"rough ride, invulnerable", 2000.0f, 0.2f, 0.03f, true, {{0, {1, 43, 64, 2}}}},
      {"travel short", 2000.0f, 0.18f, 0.03f, false, {{0, {1, 43, 64, 2}}}},
      {"no skid", 2000.0f, 0.2f, 0.02f, false, {{0, {1, 43, 64, 2}}}},
  };
  for (const Case& c : cases) {
    SetUp();
    GetPlayerFile().drivingAids.invulnerability.Set(c.invulnerable);
    RoughRide(kPlayer, c.travelPerWheel, c.skid);
    GetCommentary().OnContact(kPlayer, 3, c.impact);
    // One second is longer than the half second after which a series of touches counts as over, so
    // the update handles it.
    Advance(1.0f);
    GetCommentary().Update(1);
    EXPECT_EQ(Take(), c.expected) << c.name;
    // A negative start means that the series is closed. That holds for a contact too weak to
    // report as well, so it cannot linger and merge with a later one.
    EXPECT_LT(GetCommentary().GetContactStart(kPlayer), 0.0f) << c.name;
    TearDown();
  }
}

TEST_F(CommentaryTest, ContactsCloseTogetherMakeOneReportAndNoneFollowsWithinThreeSeconds) {
  Commentary& c = GetCommentary();
  c.OnContact(kPlayer, 3, 2000.0f);
  Advance(0.3f);
  c.OnContact(kPlayer, 3, 2500.0f);  // stronger: the same series
  c.OnContact(kPlayer, 3, 2400.0f);  // weaker: not recorded
  // The series keeps its strongest impact, so the weaker touch that came last does not lower it.
  EXPECT_EQ(c.GetImpact(kPlayer), 2500);
  c.Update(1);  // the last contact is under 0.5 s old
  EXPECT_TRUE(Take().empty());
  Advance(0.5f);
  c.Update(1);
  EXPECT_EQ(Take(), (std::vector<Posted>{{0, {1, 43, 64, 2}}}));
  // A contact is entered for both cars, each with the other as its partner.
  EXPECT_EQ(c.GetPartner(3), kPlayer);
  // Another touch 1.5 s later is not reported; its series closes.
  Advance(1.0f);
  c.OnContact(kPlayer, 3, 2000.0f);
  // This is 1.6 seconds after the report, so the series is over but the three-second pause is not.
  // The series is closed without a post on both sides.
  Advance(0.6f);
  c.Update(1);
  EXPECT_TRUE(Take().empty());
  EXPECT_LT(c.GetContactStart(kPlayer), 0.0f);
  EXPECT_LT(c.GetContactStart(3), 0.0f);
}

TEST_F(CommentaryTest, NoContactReportWhileThePlayersPlaceIsUnsettled) {
  Commentary& c = GetCommentary();
  Swap(kPlayer, 1);
  c.OnContact(kPlayer, 3, 3000.0f);
  // One second is enough to end the contact series but not to settle the place, so the pending
  // place alone holds the report back.
  Advance(1.0f);
  c.Update(1);
  EXPECT_TRUE(Take().empty());
}

TEST_F(CommentaryTest, ContactsBeforeTheRaceStartedAreNotRecorded) {
  // The fixture gives the green at 10 seconds. Ten seconds of racing are still too few for a
  // contact to open a series.
  g_now = 20.0f;  // 10 s after the green
  GetCommentary().OnContact(kPlayer, 3, 3000.0f);
  EXPECT_LT(GetCommentary().GetContactStart(kPlayer), 0.0f);
}

// ===== Fuel =====

TEST_F(CommentaryTest, ADrainingTankIsCalledAtItsThresholds) {
  Vehicle& v = Slot(kPlayer).GetVehicle();
  v.SetTankCapacity(100.0f);
  v.SetLapsPerFuelUnit(0.1f);  // ten litres a lap
  struct Step {
    float fuel;
    int laps;  // completed by the player
    std::vector<Posted> expected;
  };
  // A call is made when a check finds the fuel below a limit that the previous check had not
  // passed. With 0.1 laps per unit, 3.5 laps is 35 units and 1.75 laps is 17.5 units. That is why
  // 40 and 10 are silent: they pass no new limit.
  const Step steps[] = {
      {60.0f, 3, {}},                     // the first check only remembers
      {45.0f, 3, {{27, {4, 64, 16}}}},    // below half the tank
      {40.0f, 3, {}},
      {30.0f, 3, {{27, {4, 64, 32}}}},    // under 3.5 laps of fuel
      {15.0f, 3, {{27, {4, 64, 64}}}},    // under 1.75 laps
      {10.0f, 3, {}},
  };
  for (const Step& s : steps) {
    v.SetFuel(s.fuel);
    Status(kPlayer).laps = s.laps;
    Advance(0.5f);
    GetCommentary().Update(1);
    EXPECT_EQ(Take(), s.expected) << s.fuel;
  }
}

TEST_F(CommentaryTest, FuelCallsHoldTheirTongueWhenTheFuelLastsTheRace) {
  Vehicle& v = Slot(kPlayer).GetVehicle();
  v.SetTankCapacity(100.0f);
  v.SetLapsPerFuelUnit(0.1f);
  Status(kPlayer).laps = 9;  // one lap to go
  // These readings pass the limits of 3.5 and 1.75 laps, at 3 and 1.7 laps of fuel, so any silence
  // comes from comparing the fuel with the race distance left.
  const float fuels[] = {40.0f, 30.0f, 17.0f};
  for (float f : fuels) {
    v.SetFuel(f);
    Advance(0.5f);
    GetCommentary().Update(1);
  }
  // 3 laps of fuel for 1 to go, then 1.7 laps for 1.5: nothing.
  EXPECT_TRUE(Take().empty());
  v.SetFuel(14.0f);  // 1.4 laps: 1.5 is not fewer
  Advance(0.5f);
  GetCommentary().Update(1);
  EXPECT_TRUE(Take().empty()) << "the previous check was below 1.75 laps already";
  // Outside a running session the exceptions do not hold.
  SetUp();
  Slot(kPlayer).GetVehicle().SetTankCapacity(100.0f);
  Slot(kPlayer).GetVehicle().SetLapsPerFuelUnit(0.1f);
  // Another session with the same readings: 30 units now brings the 3.5-lap call and 17 units the
  // 1.75-lap call, although the fuel would last just as well.
  GetGame().SetSession(1);
  Status(kPlayer).laps = 9;
  for (float f : fuels) {
    Slot(kPlayer).GetVehicle().SetFuel(f);
    Advance(0.5f);
    GetCommentary().Update(1);
  }
  EXPECT_EQ(Take(), (std::vector<Posted>{{27, {4, 64, 32}}, {27, {4, 64, 64}}}));
}

// ===== Laps =====

TEST_F(CommentaryTest, LapTimesReadInSecondsAndHundredths) {
  const struct {
    float time;
    int whole, hundredths;
  } cases[] = {{29.996f, 29, 99}, {29.9996f, 30, 0}, {31.254f, 31, 25}, {31.2546f, 31, 25}, {59.9994f, 59, 99},
               {60.0f, 60, 0}};
  // The rows fit rounding to thousandths and then dropping the last digit: 29.996 reads as 29 and
  // 99, while 29.9996 becomes 30.000 first and reads as 30 and 0.
  for (const auto& c : cases) {
    int whole = -1, hundredths = -1;
    Commentary::SplitLapTime(c.time, &whole, &hundredths);
    EXPECT_EQ(whole, c.whole) << c.time;
    EXPECT_EQ(hundredths, c.hundredths) << c.time;
  }
}

TEST_F(CommentaryTest, LapCallsInARunningRace) {
  struct Case {
    const char* name;
    int laps, raceLength, place;
    float gap;  // the leader's lap-time position ahead of the car behind it
    std::vector<Posted> expected;
  };
  // A call posts the lap milestone first and the detail for the player's place or gap second.
  // Halfway is rounded up, so 11 laps have it after lap 6 and 9 laps after lap 5. A gap of zero
  // drops the second post, and two milestones on one lap both post, the laps to go before the laps
  // done.
  const Case cases[] = {
      {"last lap leading close", 9, 10, 1, 0.5f, {{26, {1024, 0}}, {26, {1024, 16}}}},
      {"last lap leading clear", 9, 10, 1, 2.0f, {{26, {1024, 0}}, {26, {1024, 32}}}},
      {"last lap second close", 9, 10, 2, 1.0f, {{26, {1024, 0}}, {26, {1024, 64}}}},
      {"last lap second clear", 9, 10, 2, 1.5f, {{26, {1024, 0}}, {26, {1024, 128}}}},
      {"last lap fourth close", 9, 10, 4, 0.2f, {{26, {1024, 0}}, {26, {1024, 256}}}},
      {"last lap fifth clear", 9, 10, 5, 3.0f, {{26, {1024, 0}}, {26, {1024, 512}}}},
      {"last lap seventh", 9, 10, 7, 3.0f, {{26, {1024, 0}}, {26, {1024, 1024}}}},
      {"last lap no gap", 9, 10, 2, 0.0f, {{26, {1024, 0}}}},
      {"halfway leading", 5, 10, 1, 1.0f, {{26, {32, 0}}, {26, {32, 1}}}},
      {"halfway odd", 6, 11, 3, 1.0f, {{26, {32, 0}}, {26, {32, 2}}}},
      {"halfway sixth", 5, 9, 6, 1.0f, {{26, {32, 0}}, {26, {32, 4}}}},
      {"20 to go", 30, 50, 3, 1.0f, {{26, {64, 0}}}},
      {"10 to go", 40, 50, 3, 1.0f, {{26, {128, 0}}}},
      {"5 to go", 45, 50, 3, 1.0f, {{26, {256, 0}}}},
      {"2 to go", 48, 50, 3, 1.0f, {{26, {512, 0}}}},
      {"50 done", 50, 150, 3, 1.0f, {{26, {1, 0}}}},
      {"100 done, 10 to go", 100, 110, 3, 1.0f, {{26, {128, 0}}, {26, {2, 0}}}},
      {"3 to go", 7, 10, 3, 1.0f, {}},
  };
  for (const Case& c : cases) {
    SetUp();
    GetSteward().SetRaceLength(c.raceLength);
    // All cars get the same lap count, so the gap depends on the lap positions alone.
    for (int i = 0; i < kCars; ++i) Status(i).laps = c.laps;
    if (c.place != 1) {
      Swap(kPlayer, c.place - 1);
      Settle();
    }
    const int leader = GetSteward().GetVehicleAtPlace(0);
    // A leading player is measured against the second car, any other player against the leader.
    // With a gap of 0.5, the leader stands at 10.5 seconds and the other car at 10.
    const int behind = c.place == 1 ? GetSteward().GetVehicleAtPlace(1) : kPlayer;
    g_positions[leader] = 10.0f + c.gap;
    g_positions[behind] = 10.0f;
    // Moving the player back to the wanted place may have made a drop-back call, which does not
    // belong to the result.
    Take();
    GetCommentary().OnLapCompleted(kPlayer);
    EXPECT_EQ(Take(), c.expected) << c.name;
    TearDown();
  }
}

TEST_F(CommentaryTest, PracticeLapsAreReadOut) {
  GetGame().SetSession(1);
  // No lap recorded: nothing to read.
  GetCommentary().OnLapCompleted(kPlayer);
  EXPECT_TRUE(Take().empty());
}

// ===== The gap =====

TEST_F(CommentaryTest, GapBetweenTwoCars) {
  struct Case {
    const char* name;
    int lapsA, lapsB;
    float positionA, positionB;
    int result;
    float seconds;
    int laps;
  };
  // A car one lap up but behind on the lap is less than a full lap ahead: 2 plus the 30-second
  // reference lap minus 28 gives 4 seconds. Two laps up in the same position counts as one full
  // lap, and whole laps leave the seconds at 0.
  const Case cases[] = {
      {"same lap", 4, 4, 12.5f, 10.0f, 0, 2.5f, 0},
      {"same lap, behind", 4, 4, 10.0f, 12.5f, 0, -2.5f, 0},
      {"a lap up, behind on the lap", 5, 4, 2.0f, 28.0f, 0, 4.0f, 0},
      {"a lap up, ahead on the lap", 5, 4, 12.0f, 10.0f, 0, 0.0f, 1},
      {"two laps up, behind on the lap", 6, 4, 2.0f, 28.0f, 0, 0.0f, 1},
      {"three laps up", 7, 4, 20.0f, 10.0f, 0, 0.0f, 3},
      {"fewer laps", 3, 4, 20.0f, 10.0f, 1, 0.0f, 0},
  };
  for (const Case& c : cases) {
    Status(1).laps = c.lapsA;
    Status(2).laps = c.lapsB;
    g_positions[1] = c.positionA;
    g_positions[2] = c.positionB;
    // Values no row expects show that both outputs are written, also when the first car has fewer
    // laps and the result is 1.
    float seconds = -99.0f;
    int laps = -99;
    EXPECT_EQ(GetOnScreen().GetGap(1, 2, &seconds, &laps), c.result) << c.name;
    EXPECT_FLOAT_EQ(seconds, c.seconds) << c.name;
    EXPECT_EQ(laps, c.laps) << c.name;
  }
  float seconds = 0.0f;
  int laps = 0;
  EXPECT_EQ(GetOnScreen().GetGap(1, 12, &seconds, &laps), 1) << "a missing car";
  GetDynMan().GetSlotById(2)->GetVehicle().SetControlMode(kModeUnused, 0);
  // Changing the mode is not enough; the car leaves the session when the list is rebuilt.
  GetDynMan().SetVehicleCount(GetDynMan().BuildVehicleList());
  EXPECT_EQ(GetOnScreen().GetGap(1, 2, &seconds, &laps), 1) << "a car out of the session";
}

// ===== The finish =====

TEST_F(CommentaryTest, FinishCodes) {
  // The pairs are place and field size, and both count: fifth gives 2 in a field of ten but 16 in
  // a field of nine.
  const int cases[][3] = {{1, 10, 1},  {1, 1, 1},    {2, 3, 64},  {2, 2, 32},   {3, 4, 128}, {3, 3, 32},
                          {4, 10, 2},  {5, 10, 2},   {6, 10, 16}, {5, 9, 16},  {8, 20, 4},  {10, 20, 4},
                          {11, 20, 16}, {14, 20, 16}, {15, 20, 32}, {4, 8, 8}, {6, 8, 32},  {5, 8, 16}};
  for (const auto& c : cases) EXPECT_EQ(Commentary::FinishCode(c[0], c[1]), c[2]) << c[0] << " of " << c[1];

  Commentary& com = GetCommentary();
  // The player is put third of ten, and the conditions for the finish call are then met one after
  // another. Each silent check has one condition still open.
  SetPlace(kPlayer, 3);
  SetPlace(2, 1);
  com.CheckPlayerSpeech(kPlayer);
  EXPECT_TRUE(Take().empty()) << "not finished";
  Status(kPlayer).finishState = VehicleStatus::kFinished;
  Status(kPlayer).pendingStops = 1;
  com.CheckPlayerSpeech(kPlayer);
  EXPECT_TRUE(Take().empty()) << "a penalty waits";
  Status(kPlayer).pendingStops = 0;
  GetPlayerFile().game.settingsType.Set(1);
  com.CheckPlayerSpeech(kPlayer);
  EXPECT_TRUE(Take().empty()) << "game mode 1";
  GetPlayerFile().game.settingsType.Set(5);
  com.CheckPlayerSpeech(kPlayer);
  // Third without being last gives 128, as in the table's third of four.
  EXPECT_EQ(Take(), (std::vector<Posted>{{20, {128, 999999, 0, 0}}}));
}

// ===== Pit road, warnings, race phases, line-up, manual control =====

TEST_F(CommentaryTest, PitRoadLimitAndSpeeding) {
  for (int mph = 25; mph <= 75; ++mph) {
    // Limits from 30 to 70 mph in steps of five map to successive bits: 45 gives (45 - 30) / 5 =
    // 3, so 1 shifted by 3 is 8. Other speeds give 0.
    const int expected = mph >= 30 && mph <= 70 && mph % 5 == 0 ? 1 << ((mph - 30) / 5) : 0;
    EXPECT_EQ(Commentary::PitSpeedCode(static_cast<float>(mph) / 2.236936f), expected) << mph;
  }
  EXPECT_EQ(Commentary::PitSpeedCode(45.0f / 2.236936f), 8);
  EXPECT_EQ(Commentary::PitSpeedCode(70.0f / 2.236936f), 256);

  Commentary& c = GetCommentary();
  const float limit = 45.0f / 2.236936f;
  GetSteward().SetPitRoadSpeedLimit(limit);
  // Cars drive along negative z, hence the sign. The tolerance lies between 2.2 and 2.3 m/s over
  // the limit, about 5 mph, so this car gets just the limit read out.
  Slot(kPlayer).GetVehicle().SetMotion(Vec3f(0, 0, 0), Mat3f::Identity(), Vec3f(0, 0, -(limit + 2.2f)));
  c.OnPitSpeedLimit(kPlayer);
  EXPECT_EQ(Take(), (std::vector<Posted>{{93, {0, 0, 8}}}));
  Slot(kPlayer).GetVehicle().SetMotion(Vec3f(0, 0, 0), Mat3f::Identity(), Vec3f(0, 0, -(limit + 2.3f)));
  c.OnPitSpeedLimit(kPlayer);
  EXPECT_EQ(Take(), (std::vector<Posted>{{93, {0, 0, 8}}, {97, {16, 1}}}));
  // 47 mph has the code 0, so there is no limit to read out, and the standing car is not speeding.
  GetSteward().SetPitRoadSpeedLimit(47.0f / 2.236936f);
  Slot(kPlayer).GetVehicle().SetMotion(Vec3f(0, 0, 0), Mat3f::Identity(), Vec3f(0, 0, 0));
  c.OnPitSpeedLimit(kPlayer);
  EXPECT_TRUE(Take().empty()) << "47 mph";
}

TEST_F(CommentaryTest, Warnings) {
  const struct {
    const char* reason;
    std::vector<Posted> expected;
  } cases[] = {
      {"Dangerous Driving", {{97, {8, 1}}}},
      {"Speeding In Pitlane", {{97, {16, 1}}}},
      {"Riding Wall", {}},
      {"Jumped start", {}},
      {"Ignored Stop/Go Penalty", {}},
      {"dangerous driving", {}},
  };
  // The reason is matched by its exact text, including case. Unlisted reasons are ignored without
  // a post.
  for (const auto& c : cases) {
    GetCommentary().OnWarning(c.reason);
    EXPECT_EQ(Take(), c.expected) << c.reason;
  }
  GetCommentary().OnPitRoadRule();
  EXPECT_EQ(Take(), (std::vector<Posted>{{97, {1, 1}}}));
  // The race status's warnings reach the commentary for the player's car only.
  Status(3).Warn("Dangerous Driving");
  EXPECT_TRUE(Take().empty());
  Status(kPlayer).Warn("Dangerous Driving");
  EXPECT_EQ(Take(), (std::vector<Posted>{{97, {8, 1}}}));
}

TEST_F(CommentaryTest, RacePhaseCalls) {
  const struct {
    const char* name;
    int kind, value, laps;
    std::vector<Posted> expected;
  } cases[] = {
      {"green after a caution", 0, 3, 3, {{34, {2}}}},
      {"green at the start", 0, 0, 3, {}},
      {"caution", 1, 0, 3, {{34, {8}}}},
      {"restart coming", 6, 5, 3, {{34, {4}}}},
      {"restart on the last lap", 6, 5, 9, {}},
      {"green withheld", 7, 6, 3, {{34, {32}}}},
      {"withheld again", 7, 7, 3, {}},
      {"other kinds", 3, 2, 3, {}},
      {"no laps to go", 1, 0, 10, {}},
  };
  // The fixture's race is 10 laps long, so 9 completed laps make this the last lap and 10 leave
  // none to go. A green posts when the value, the earlier phase, is not 0; that separates a
  // restart from the start.
  for (const auto& c : cases) {
    Status(kPlayer).laps = c.laps;
    GetCommentary().OnRaceEvent(c.kind, c.value);
    EXPECT_EQ(Take(), c.expected) << c.name;
  }
  // The last row left the player with no laps to go, which alone would silence the call. Each
  // condition is restored before the next is tried.
  Status(kPlayer).laps = 3;
  Status(kPlayer).finishState = VehicleStatus::kFinished;
  GetCommentary().OnRaceEvent(1, 0);
  EXPECT_TRUE(Take().empty()) << "finished";
  Status(kPlayer).finishState = VehicleStatus::kRunning;
  GetReplay().SetState(Replay::kStatePlayingBack);
  GetCommentary().OnRaceEvent(1, 0);
  EXPECT_TRUE(Take().empty()) << "replay";
  GetReplay().SetState(Replay::kStateOff);
  // The Steward's caution phase changes are told (new, old).
  GetSteward().SetCautionPhase(1, 0);
  EXPECT_EQ(Take(), (std::vector<Posted>{{34, {8}}}));
}

TEST_F(CommentaryTest, FollowInstructions) {
  Commentary& c = GetCommentary();
  // The car to follow is given by slot and posted by number, so slot 4 becomes 44. With -1, the
  // post has no car.
  c.OnFollowInstruction(kPlayer, 4);
  EXPECT_EQ(Take(), (std::vector<Posted>{{90, {16, 0, 44}}}));
  c.OnFollowInstruction(kPlayer, -1);
  EXPECT_EQ(Take(), (std::vector<Posted>{{90, {8, 0, 0}}}));
  // The player's entry is plain here and carries the flag 128 in the next line-up. The extra
  // post's second argument changes with it, from 2 to 1.
  const uint8_t outside[] = {kPlayer, 3, 128 | 4};
  GetCautionLineup().TakeBroadcast(outside, 3, g_now);
  c.OnFollowInstruction(kPlayer, -1);
  EXPECT_EQ(Take(), (std::vector<Posted>{{90, {8, 0, 0}}, {90, {0, 2, 0}}}));
  const uint8_t inside[] = {3, 128 | kPlayer};
  GetCautionLineup().TakeBroadcast(inside, 2, g_now);
  c.OnFollowInstruction(kPlayer, -1);
  EXPECT_EQ(Take(), (std::vector<Posted>{{90, {8, 0, 0}}, {90, {0, 1, 0}}}));
}

TEST_F(CommentaryTest, ManualControlNoticeAndItsRaceEvent) {
  Commentary& c = GetCommentary();
  EventQueue& queue = GetSecondRaceEventQueue();
  Vehicle& car = Slot(kPlayer).GetVehicle();
  // Tells whether the line is in the log, not how often, so the result is 0 or 1.
  const auto notices = [] { return GetMessageLog().FindLine("Prepare For Manual Control") != nullptr ? 1 : 0; };
  GetMessageLog().Clear();
  car.SetAutoControlReasons(0);
  // The pace car is out while the player drives, and the next check turns this round, so each
  // silent call fails on one condition alone.
  GetPaceCar().Deploy();
  c.OnManualControlDue();
  EXPECT_EQ(queue.GetCount(), 0) << "the player drives";
  car.SetAutoControlReasons(Vehicle::kAutoControlRaceControl);
  GetPaceCar().SetDeployed(false);
  c.OnManualControlDue();
  EXPECT_EQ(queue.GetCount(), 0) << "no pace car out";
  GetPaceCar().Deploy();
  c.OnManualControlDue();
  ASSERT_EQ(queue.GetCount(), 1);
  const EventRecord& r = queue.GetSlot(queue.GetFirstIndex());
  EXPECT_EQ(r.GetClass(), EventRecord::kClassRace);
  EXPECT_EQ(r.GetType(), 39);
  EXPECT_EQ(r.GetSize(), 1);
  EXPECT_EQ(r.GetSubIndex(), EventRecord::kNoCar);
  EXPECT_EQ(r.GetFlags(), 3);
  EXPECT_EQ(r.GetU8(0), 1);
  EXPECT_FLOAT_EQ(r.GetArgumentFloat(), g_now);
  EXPECT_EQ(notices(), 1);
  // A queue holding 1023 records gets no more.
  while (queue.GetCount() < EventQueue::kCapacity) queue.Append();
  c.OnManualControlDue();
  EXPECT_EQ(queue.GetCount(), EventQueue::kCapacity);
  // The drop count stays 0 because the notice checks for room before it appends, so a full queue
  // is not asked to take the record.
  EXPECT_EQ(queue.GetDropCount(), 0);
  queue.Clear();
  GetMessageLog().Clear();
}

// ===== Track introduction =====

TEST_F(CommentaryTest, TrackIntroductionAndGridWalk) {
  // The test's game database has no season race: both keys read 15.
  EXPECT_EQ(Commentary::GetTrackId(), 15);
  EXPECT_EQ(Commentary::GetRaceNumber(), 15);
  GetCommentary().PlayTrackIntro();
  GetCommentary().PlayGridWalkSpeech();
  EXPECT_EQ(Take(), (std::vector<Posted>{{1, {15, 15, 1}}, {49, {1}}}));
  for (int id = 0; id <= 30; ++id) {
    const bool second = id == 1 || id == 2 || id == 11 || id == 12 || id == 21 || id == 23;
    EXPECT_EQ(Commentary::GetVariant(id), second ? 2 : 1) << id;
  }
  // The introduction just posted under the same settings, so the replay state alone silences it
  // here.
  GetReplay().SetState(Replay::kStatePlayingBack);
  GetCommentary().PlayTrackIntro();
  EXPECT_TRUE(Take().empty());
}

TEST_F(CommentaryTest, InitReadsEveryNumberOnce) {
  g_loaded = false;
  // Without loaded speech Init posts nothing, and it can be called again once the speech is there.
  GetCommentary().Init();
  EXPECT_TRUE(Take().empty());
  g_loaded = true;
  GetCommentary().Init();
  const std::vector<Posted> posts = Take();
  ASSERT_EQ(posts.size(), 100u);
  // The numbers come in ascending order, each given twice in its own post.
  for (int n = 0; n < 100; ++n) EXPECT_EQ(posts[static_cast<size_t>(n)], (Posted{71, {n, n}}));
}

// ===== Spotter =====

class SpotterTest : public CommentaryTest {
 protected:
  void SetUp() override {
    CommentaryTest::SetUp();
    GetGame().SetSessionPhase(5);
    // Segments (zone kinds) 0..5 start at these fractions of a 1000 m lap.
    const float fractions[TrackInfo::kSegments] = {0.05f, 0.2f, 0.4f, 0.55f, 0.7f, 0.9f};
    GetTrackInfo().SetSegments(TrackInfo::kSpeedway, 1000.0f, fractions);
    // Cars 1 to 9 stand still from 550 to 950 metres. Tests drive the player past some of them,
    // and their lack of speed keeps them from counting as alongside.
    for (int i = 0; i < kCars; ++i) Put(i, 0.0f, 500.0f + 50.0f * i, 0.0f);  // spread out, standing
    Put(kPlayer, 0.0f, kStraight, kSpeed);
  }
  // Zone 0 runs from 50 to 200 metres, so 100 is (100 - 50) / 150, a third of it.
  static constexpr float kStraight = 100.0f;  // zone 0, fraction a third
  static constexpr float kTurn = 450.0f;      // zone 2, fraction a third
  static constexpr float kSpeed = 50.0f;

  // A car at lateral offset x (side A positive), lap distance d, speed along -z.
  static void Put(int car, float x, float d, float speed) {
    Slot(car).GetVehicle().SetMotion(Vec3f(x, 0, -d), Mat3f::Identity(), Vec3f(0, 0, -speed));
    Status(car).SetLapDistance(d);
  }
  static void Frame(float seconds = 0.2f) {
    Advance(seconds);
    GetCommentary().UpdateSpotter();
  }
};

TEST_F(SpotterTest, CallsByTheCarsAlongside) {
  struct Case {
    const char* name;
    float at;  // the player's lap distance
    std::vector<std::pair<float, float>> cars;  // (lateral, along) of cars 1, 2, ...
    Posted expected;
  };
  // A single car alongside is named by its number, while two or more give -1. Zones 2 and 5 use
  // the turn codes. In the chain of three, the cars 6 and 9 metres ahead are beyond the player's
  // own reach and count through the car between.
  const Case cases[] = {
      {"one on side A", kStraight, {{3, 2}}, {37, {4, 1, 41}}},
      {"one on side B", kStraight, {{-3, -2}}, {37, {8, 2, 41}}},
      {"one on side A in a turn", kTurn, {{3, 2}}, {37, {32, 16, 41}}},
      {"one on side B in a turn", kTurn, {{-3, 1}}, {37, {16, 32, 41}}},
      {"one on side A, zone 5", 950.0f, {{3, 2}}, {37, {32, 16, 41}}},
      {"one on each side", kStraight, {{3, 1}, {-3, -1}}, {37, {1, 8, -1}}},
      {"both on side A", kStraight, {{3, 1}, {6, 2}}, {37, {1, 2, -1}}},
      {"both on side B", kStraight, {{-3, 1}, {-6, 3}}, {37, {1, 1, -1}}},
      {"two in a turn", kTurn, {{3, 1}, {-3, -1}}, {37, {1, 4, -1}}},
      {"two, zone 3", 600.0f, {{3, 1}, {6, 2}}, {37, {1, 2, -1}}},
      {"three", kStraight, {{3, 1}, {-3, -1}, {6, 2}}, {37, {2, 4, -1}}},
      {"a chain of three on side A", kStraight, {{3, 3}, {6, 6}, {9, 9}}, {37, {2, 4, -1}}},
  };
  for (const Case& c : cases) {
    SetUp();
    Put(kPlayer, 0.0f, c.at, kSpeed);
    for (size_t i = 0; i < c.cars.size(); ++i) {
      // Entry i goes to slot i + 1, since slot 0 is the player.
      Put(static_cast<int>(i) + 1, c.cars[i].first, c.at + c.cars[i].second, kSpeed);
    }
    Frame();  // the first frame's zone change allows a call
    EXPECT_EQ(Take(), std::vector<Posted>{c.expected}) << c.name;
    TearDown();
  }
}

TEST_F(SpotterTest, TheRememberedCarReachesFurtherAndTheClearCallDoesNotWait) {
  Commentary& c = GetCommentary();
  Put(1, 3.0f, kStraight + 3.0f, kSpeed);
  Frame();
  EXPECT_EQ(Take(), (std::vector<Posted>{{37, {4, 1, 41}}}));
  EXPECT_EQ(c.GetSideCar(0), 1);
  // 5 m along: still alongside (remembered), no call allowed this frame.
  Put(1, 3.0f, kStraight + 5.0f, kSpeed);
  Frame();
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(c.GetSideCar(0), 1);
  // Past a quarter of the segment with the same car: "still there".
  Put(kPlayer, 0.0f, 95.0f, kSpeed);
  Put(1, 3.0f, 100.0f, kSpeed);
  Frame();
  Take();
  Put(kPlayer, 0.0f, 130.0f, kSpeed);  // the fraction passes a half
  Put(1, 3.0f, 135.0f, kSpeed);
  Frame();
  EXPECT_EQ(Take(), (std::vector<Posted>{{37, {128, 4, 41}}}));
  // Gone: the clear call at once, on a frame that allows nothing else.
  Put(1, 3.0f, 150.0f, kSpeed);
  Frame();
  EXPECT_EQ(Take(), (std::vector<Posted>{{37, {64, 4, -1}}}));
  EXPECT_EQ(c.GetSideCar(0), -1);
  // The side's memory was cleared with the call, so the clear call is not repeated.
  Frame();
  EXPECT_TRUE(Take().empty());
}

TEST_F(SpotterTest, ANewCarAtFiveMetresIsNotAlongside) {
  // The same five metres as in the test above, but without an earlier step that remembered the
  // car.
  Put(1, 3.0f, kStraight + 5.0f, kSpeed);
  Frame();
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(GetCommentary().GetSideCar(0), -1);
}

TEST_F(SpotterTest, TheSpeedTest) {
  const struct {
    float player, other;
    bool alongside;
  } cases[] = {{50, 50, true}, {50, 54, true}, {50, 55, false}, {50, 45, true}, {50, 44, false}, {0, 0, false}};
  for (const auto& c : cases) {
    SetUp();
    Put(kPlayer, 0.0f, kStraight, c.player);
    Put(1, 3.0f, kStraight + 1.0f, c.other);
    Frame();
    EXPECT_EQ(Take().size(), c.alongside ? 1u : 0u) << c.player << " " << c.other;
    TearDown();
  }
}

TEST_F(SpotterTest, NothingAlongsideOutsideTheGreen) {
  Put(1, 3.0f, kStraight + 1.0f, kSpeed);
  GetGame().SetSessionPhase(6);
  Frame();
  EXPECT_TRUE(Take().empty());
  GetGame().SetSessionPhase(5);
  GetSteward().SetCautionPhase(2, 0);
  // Changing the caution phase can itself make a call, which is discarded so that the next check
  // sees the spotter alone.
  Take();
  Frame();
  EXPECT_TRUE(Take().empty());
}

TEST_F(SpotterTest, QualifyingCalls) {
  GetGame().SetSession(5);
  GetSteward().SetRaceLength(3);
  Status(kPlayer).laps = 0;
  // The calls come on entering a zone, so the car is first stepped in the zone before; 900 metres
  // is the border between zones 4 and 5.
  Put(kPlayer, 0.0f, 880.0f, kSpeed);  // zone 4
  Frame();
  Take();
  Put(kPlayer, 0.0f, 920.0f, kSpeed);  // into zone 5
  Frame();
  EXPECT_EQ(Take(), (std::vector<Posted>{{45, {2}}}));
  // Two of three laps are done, and the call now comes on entering zone 0 instead of zone 5.
  Status(kPlayer).laps = 2;
  Put(kPlayer, 0.0f, 60.0f, kSpeed);  // into zone 0
  Frame();
  EXPECT_EQ(Take(), (std::vector<Posted>{{45, {16}}}));
  // Laps 1: neither.
  Status(kPlayer).laps = 1;
  Put(kPlayer, 0.0f, 880.0f, kSpeed);
  Frame();
  Put(kPlayer, 0.0f, 920.0f, kSpeed);
  Frame();
  Put(kPlayer, 0.0f, 60.0f, kSpeed);
  Frame();
  EXPECT_TRUE(Take().empty());
}

TEST_F(SpotterTest, TheCautionCallIntoTheLastTurn) {
  GetSteward().SetCautionPhase(2, 0);
  Take();
  // The step in zone 4 makes the next one an entry into zone 5. Its posts are not discarded, so it
  // must be silent too for the comparison to hold.
  Put(kPlayer, 0.0f, 880.0f, kSpeed);
  Frame();
  Put(kPlayer, 0.0f, 920.0f, kSpeed);
  Frame();
  EXPECT_EQ(Take(), (std::vector<Posted>{{34, {64}}}));
}

}  // namespace
