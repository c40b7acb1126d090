// DynMan's lists and queries: the in-use list stays a permutation of the race slots, the
// iterator walks the in-use cars and then the pace car, Init makes the first mode-0 car the
// player, and indices or slot ids out of range change nothing.
#include <algorithm>

#include "vehicles/tests/dynman_fixture.h"
#include "shell/vidman.h"
#include "vehicles/vehicle_iterator.h"

namespace {

std::vector<int> ListIds(DynMan& dyn) {
  std::vector<int> ids;
  for (int i = 0; i < DynMan::kListSize; ++i) ids.push_back(dyn.GetListEntry(i)->GetSlotId());
  return ids;
}

std::vector<int> Iterate() {
  std::vector<int> ids;
  VehicleIterator it;
  for (int id = it.First(); !it.AtEnd(); id = it.Next()) ids.push_back(id);
  ids.push_back(it.Next());  // stays at the end
  return ids;
}

TEST_F(DynManTest, BuildVehicleListPadsToAPermutationAndFindsViewedAndPlayer) {
  const struct {
    std::vector<int> modes;
    int viewedSlot, playerSlot;
    int count;
    std::vector<int> list;
    int viewedIndex, playerIndex;
  } cases[] = {
      {{-1, 1, -1, 0, 2}, 3, 1, 3, {1, 3, 4, 0, 2, 5, 6, 7, 8, 9}, 1, 0},
      {{1, 1, 1}, 9, 9, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 0},  // viewed not in use: 0
      {{}, 0, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 0},
      {{-1, -1, -1, -1, -1, -1, -1, -1, -1, 3}, 9, 9, 1, {9, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 0, 0},
  };
  for (const auto& c : cases) {
    dyn().ResetSlots();
    dyn().SetViewedVehicleBySlot(c.viewedSlot);
    dyn().SetPlayerVehicleBySlot(c.playerSlot);
    for (size_t i = 0; i < c.modes.size(); ++i) {
      dyn().GetSlotById(static_cast<int>(i))->GetVehicle().SetControlMode(c.modes[i], 0);
    }
    EXPECT_EQ(dyn().BuildVehicleList(), c.count);
    EXPECT_EQ(ListIds(dyn()), c.list);
    EXPECT_EQ(dyn().GetViewedIndex(), c.viewedIndex);
    EXPECT_EQ(dyn().GetPlayerIndex(), c.playerIndex);
  }
}

TEST_F(DynManTest, IteratorWalksInUseCarsThenThePaceCar) {
  Session({1, -1, 1, 1});
  EXPECT_EQ(Iterate(), (std::vector<int>{0, 2, 3, 10, 11}));
  dyn().SetVehicleCount(0);
  EXPECT_EQ(Iterate(), (std::vector<int>{10, 11}));
  // Post ends the session of the listed cars only: the three are listed again for it.
  dyn().SetVehicleCount(3);
}

TEST_F(DynManTest, InitPlacesCarsUpToThePlayerAndChoosesThePlayer) {
  // Places are written up to and including the first mode-0 slot, which becomes viewed and
  // player; without one slot 0 does, unless a replay plays.
  const struct {
    std::vector<int> modes;
    bool replay;
    int player;  // -1: none chosen
    int lastPlaced;
  } cases[] = {
      {{1, 1, 0, 1, 0}, false, 2, 2},
      {{1, 1, 1}, false, 0, 9},
      {{1, 1, 1}, true, -1, 9},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < DynMan::kListSize; ++i) dyn().GetSlotById(i)->GetStatus().SetStartPlace(0);
    Field(c.modes);
    dyn().SetViewedVehicleBySlot(7);
    dyn().SetPlayerVehicleBySlot(7);
    GetReplay().SetState(c.replay ? Replay::kStatePlayingBack : Replay::kStateOff);
    dyn().Init();
    for (int i = 0; i < DynMan::kListSize; ++i) {
      EXPECT_EQ(dyn().GetSlotById(i)->GetStatus().GetStartPlace(), i <= c.lastPlaced ? i + 1 : 0) << i;
    }
    const int expected = c.player >= 0 ? c.player : 7;
    EXPECT_EQ(dyn().GetViewedSlot()->GetSlotId(), expected);
    EXPECT_EQ(dyn().SetPlayerVehicleBySlot(99)->GetSlotId(), expected);
    dyn().Post();
    GetReplay().SetState(Replay::kStateOff);
  }
}

TEST_F(DynManTest, InitSetsUpThePaceCarBySessionKind) {
  const struct {
    bool client, replay;
    int mode;
  } cases[] = {{false, false, 1}, {true, false, 2}, {false, true, 3}};
  for (const auto& c : cases) {
    GetNetComm().SetRoleForTest(c.client, false, false);
    GetReplay().SetState(c.replay ? Replay::kStatePlayingBack : Replay::kStateOff);
    Field({0, 1});
    dyn().Init();
    VehicleSlot* pace = dyn().GetPaceCar(0);
    ASSERT_NE(pace, nullptr);
    EXPECT_EQ(pace->GetSlotId(), 10);
    EXPECT_EQ(pace->GetVehicle().GetControlMode(), c.mode);
    EXPECT_EQ(pace->GetPitSpotIndex(), 43);
    EXPECT_EQ(pace->GetPaceCarFlag(), 1);
    dyn().Post();
  }
}

TEST_F(DynManTest, PlayerQueriesFollowTheCommandLineAndTheServerRole) {
  const struct {
    bool playerless, dedicated;
    bool hasPlayer;
  } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    GetPlayerFile().SetPlayerless(c.playerless);
    GetNetComm().SetRoleForTest(false, false, c.dedicated);
    Session({1, 0, 1});
    EXPECT_EQ(dyn().HasPlayer(), c.hasPlayer);
    EXPECT_EQ(dyn().HasPlayerVehicle(), c.hasPlayer);
    EXPECT_EQ(dyn().GetPlayerSlot() != nullptr, c.hasPlayer);
    for (int id = 0; id < DynMan::kSlots; ++id) {
      EXPECT_EQ(dyn().GetSlotById(id)->IsPlayer(), c.hasPlayer && id == 1) << id;
    }
    dyn().Post();
    EXPECT_FALSE(dyn().HasPlayerVehicle());  // the player's car is out of use again
  }
}

TEST_F(DynManTest, OutOfRangeIndicesAndSlotIdsChangeNothing) {
  Session({1, 0, 1});
  dyn().SetViewedVehicleBySlot(2);
  for (int bad : {-1, 10, 1000}) {
    EXPECT_EQ(dyn().SetViewedVehicleByIndex(bad)->GetSlotId(), 2) << bad;
    EXPECT_EQ(dyn().GetViewedIndex(), 2) << bad;
  }
  for (int bad : {-1, 11}) {
    EXPECT_EQ(dyn().SetViewedVehicleBySlot(bad)->GetSlotId(), 2) << bad;
    EXPECT_EQ(dyn().SetPlayerVehicleBySlot(bad)->GetSlotId(), 1) << bad;
  }
  // The pace car can be viewed; the index keeps its value.
  EXPECT_EQ(dyn().SetViewedVehicleBySlot(10)->GetSlotId(), 10);
  EXPECT_EQ(dyn().GetViewedIndex(), 2);
  for (int count : {-5, 11}) {
    dyn().SetVehicleCount(count);
    EXPECT_EQ(dyn().GetVehicleCount(), count < 0 ? 0 : 10);
  }
}

TEST_F(DynManTest, LifecycleResetsSlotsAndTheCount) {
  // Before any session the count is 1; after Enter every slot has its id and mode -1.
  dyn().Enter();
  for (int id = 0; id < DynMan::kSlots; ++id) {
    EXPECT_EQ(dyn().GetSlotById(id)->GetSlotId(), id);
    EXPECT_EQ(dyn().GetSlotById(id)->GetVehicle().GetControlMode(), kModeUnused);
  }
  Session({0, 1, 1});
  EXPECT_EQ(dyn().GetVehicleCount(), 3);
  EXPECT_TRUE(dyn().IsFieldFixed());
  dyn().Post();
  EXPECT_EQ(dyn().GetVehicleCount(), 0);
  EXPECT_FALSE(dyn().IsFieldFixed());
  for (int id = 0; id < DynMan::kSlots; ++id) {
    const VehicleSlot& slot = *dyn().GetSlotById(id);
    EXPECT_EQ(slot.GetVehicle().GetControlMode(), kModeUnused) << id;
    EXPECT_EQ(slot.GetPitSpotIndex(), -1) << id;
    EXPECT_EQ(slot.GetFlags(), VehicleSlot::kIdentityFlags) << id;
  }
}

TEST_F(DynManTest, TelemetryGenerationStateFollowsInitAndRestart) {
  dyn().SetTelemetryState(DynMan::kTelemetryRequested);
  Field({0});
  dyn().Init();
  EXPECT_EQ(dyn().GetTelemetryState(), DynMan::kTelemetryDue);
  dyn().Restart();
  EXPECT_EQ(dyn().GetTelemetryState(), DynMan::kTelemetryRequested);
  dyn().SetTelemetryState(DynMan::kTelemetryOff);
}

}  // namespace

namespace {

TEST_F(DynManTest, CommandLineSwitchesReachTheProfileAndDynMan) {
  GetPlayerFile().ParseCommandLine("trace=2 +gentelem");
  EXPECT_FALSE(GetPlayerFile().IsPlayerless());
  EXPECT_EQ(dyn().GetTelemetryState(), DynMan::kTelemetryRequested);
  GetPlayerFile().ParseCommandLine("trace=2 playerno");
  EXPECT_TRUE(GetPlayerFile().IsPlayerless());
  EXPECT_FALSE(dyn().HasPlayer());
  dyn().SetTelemetryState(DynMan::kTelemetryOff);
}

// Force feedback feels the viewed car's inputs and the player's control states; the
// countdown's end gives the player's car back to the player.
TEST_F(DynManTest, FeltValuesAndTheCountdownsHandBack) {
  Session({kModeSimplified, kModeFullModel});
  Vehicle& player = dyn().GetSlotById(1)->GetVehicle();
  player.SetControls(0.5f, 0.25f, -0.75f);
  player.SetEngineSpeed(600.0f);
  player.SetPitLaneFlag(1);
  FeltCarValues felt;
  dyn().GetFeltCarValues(&felt);
  EXPECT_FLOAT_EQ(felt.brake, 0.25f);
  EXPECT_FLOAT_EQ(felt.engineSpeed, 600.0f);
  EXPECT_FLOAT_EQ(felt.steering, -0.75f);
  EXPECT_TRUE(felt.viewedIsPlayer);
  EXPECT_EQ(felt.playerComputerControl, 0);
  EXPECT_EQ(felt.playerInPitLane, 1);
  EXPECT_FALSE(felt.hasOrientation);  // the full model's values come with the model

  dyn().SetViewedVehicleBySlot(0);
  dyn().GetFeltCarValues(&felt);
  EXPECT_FALSE(felt.viewedIsPlayer);
  EXPECT_FLOAT_EQ(felt.brake, 0.0f);

  player.SetControlMode(kModeSimplified, 0);  // the computer drives during the countdown
  VidManContext context;
  context.ReturnControls();
  EXPECT_EQ(player.GetControlMode(), kModeFullModel);
}

}  // namespace
