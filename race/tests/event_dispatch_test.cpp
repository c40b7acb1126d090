// The dispatcher: every routed class and type with its gates (remote or local car, client
// or host, session and caution phase, pause, replay playback), read from the call notes of
// the handlers; and hostile records, dropped whole with a trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "race/pace_car.h"
#include "race/tests/race_event_fixture.h"
#include "race/vehicle_status.h"
#include "shell/message_log.h"
#include "shell/trace_log.h"

namespace {

// Conditions of a row.
struct When {
  // The defaults describe a host in a green-flag race, so a row names just what differs. Phase 5
  // is the phase a green flag record leaves behind, and session 7 is the race as against the
  // warm-up's 6.
  bool client = false;
  int sessionPhase = 5;
  int session = 7;
  int caution = 0;
  bool paused = false;
  bool replay = false;
};

// The role is kRoleOther here, so the host rows cover whatever the dispatcher does when the role
// is not the client's.
const When kHost{};
// The single value fills the first member, so `client` has to stay first in When; the other
// members keep their defaults.
const When kClient{true};

// One record, the conditions it arrives under and the exact notes expected from the call log. The
// hostile test uses the same type with an empty list in every row.
struct Row {
  const char* name;
  EventRecord record;
  When when;
  // Order and repeats count: a record that sets two sections expects the same note twice. An empty
  // list means that no handler left a note.
  std::vector<std::string> calls;
};

// Records that concern no single car are built with sub 63 in these tests, and sub 10 stands for
// the pace car. The time of 61 s matters only where a handler reads the record's own time, and
// those rows pass another one.
EventRecord Rec(int cls, int type, int sub, std::vector<uint8_t> payload = {}, float time = 61.0f) {
  return MakeRecord(cls, type, sub, time, payload);
}

// A state of the full 52-byte size, all zero but for the word at offset 4. The mode sits in that
// word's top bits: 5 << 28 is 0x50000000, and the payload test reads back 5.
EventRecord FullState(int sub) {
  EventRecord r = Rec(1, 0, sub, std::vector<uint8_t>(52, 0));
  r.SetU32(4, 5u << 28);  // mode value 5 in C1
  return r;
}

// Runs one record at a time through the real queue. Conditions are set afresh for each run, while
// what a record did to cars, line-up and graphics stays until the test ends, and some checks build
// on that.
class RaceEventDispatch : public RaceEventTest {
 protected:
  void SetUp() override {
    RaceEventTest::SetUp();
    // The slots outlive a test: a race status left by the last one (a best lap, a finished
    // car) would gate or change what a record does, as a session's start leaves none.
    for (int i = 0; i < GetDynMan().GetVehicleCount(); ++i) GetDynMan().GetSlot(i)->GetStatus().Reset();
  }
  // Sets the conditions through the game's own setters, so their order matters. It leaves the
  // cars' statuses alone; those are reset once per test in SetUp.
  void Apply(const When& w) {
    GetGame().SetRole(w.client ? kRoleClient : kRoleOther);
    GetGame().SetSession(w.session);
    // The caution phase first: a change of it sets the session phase too.
    GetSteward().SetCautionPhase(w.caution, 0);
    // Set after the caution phase so that the row's value is the one in force when the record is
    // dispatched.
    GetGame().SetSessionPhase(w.sessionPhase);
    GetGame().SetPaused(w.paused ? 1 : 0);
    GetReplay().SetState(w.replay ? Replay::kStatePlayingBack : Replay::kStateOff);
    // Fixed table sizes give the range checks a known edge: with 20 sections, section 1000 is out
    // of range, and with 5 objects, index 5 is the first one refused.
    GetSteward().SetSectionCount(20);
    GetDynObjectManager().SetObjectCount(5);
    // Cleared last, so that notes left by the setters above, such as a change of caution phase,
    // are not taken for calls made by the record.
    GetCallLog().Clear();
  }
  // Dispatches through the incoming queue and returns the calls it made.
  std::vector<std::string> Run(const EventRecord& r, const When& w) {
    // Apply comes before the append because the gates look at the state at dispatch, and because
    // it empties the log that is read at the end.
    Apply(w);
    GetFirstRaceEventQueue().Append().CopyFrom(r);
    GetFirstRaceEventQueue().ProcessAll();
    return Calls();
  }
};

// Rows run in sequence on one set of cars, so an earlier row's effect is still there for later
// ones: car 2 is retired and then brought back. Most gates are shown by a pair of rows that differ
// in one condition, one with calls and one without.
TEST_F(RaceEventDispatch, EveryRowReachesItsTargetUnderItsGates) {
  // Slots 0 and 2 and the pace car are remote (update mode 2), 1 is computer-driven, 3 the
  // player's.
  std::vector<uint8_t> order = FloatBytes({52.5f, 17.0f, 18.0f});
  // After the three times (12 bytes) comes the second-place byte, 1, and then the cars from the
  // leader back: 2, 0, 1. The expected calls follow that order, with the leader's times taken
  // right after car 2 is placed.
  order.insert(order.end(), {1, 2, 0, 1});
  // Each variant below copies a base and changes one field, so a differing result can be put down
  // to that condition alone.
  When phase3 = kHost;
  phase3.sessionPhase = 3;
  When clientPhase4 = kClient;
  clientPhase4.sessionPhase = 4;
  When warmup = kHost;
  warmup.session = 6;
  When clientWarmup = kClient;
  clientWarmup.session = 6;
  When paused = kHost;
  paused.paused = true;
  When replay = kHost;
  replay.replay = true;
  // Phase stays 5 here and only the caution phase differs. The pace car's line record is thus
  // shown to pass either in formation (phase 3) or under caution, and to be refused under plain
  // green.
  When caution = kHost;
  caution.caution = 2;
  // One byte per entry, with the car in the low bits: these are cars 0, 1 and 2, and the entries
  // differ in their top two bits as well.
  const std::vector<uint8_t> lineup = {0x00, 0x41, 0x82};
  // Two names, "SUN" and "D", each closed by a zero byte. The hostile rows break this form by
  // leaving out the zeros, adding a third name or making one too long.
  const std::vector<uint8_t> sky = {'S', 'U', 'N', 0, 'D', 0};
  // The gates differ by type. Car states and line crossings are taken for remote cars only, so
  // local car 1 makes no call. Caution phase, line-up and green flag act on a client and are
  // ignored by the host, while line-up removal and recheck are the host's. Some records act on
  // both, with an extra step on the host: a disqualification marks the car on either machine, but
  // only the host takes it out of the line-up.
  const Row rows[] = {
      {"full state, remote car", FullState(0), kHost, {"NetComm::RecordRemoteState(0)"}},
      {"full state, local car", FullState(1), kHost, {}},
      {"full state, remote pace car", FullState(10), kHost, {"NetComm::RecordRemoteState(10)"}},
      {"compact state, remote car", Rec(1, 7, 2, std::vector<uint8_t>(14, 0)), kHost, {"NetComm::RecordRemoteState(2)"}},
      {"object, remote car", Rec(1, 3, 0, std::vector<uint8_t>(26, 0)), kHost, {"DynObjectManager::ApplyEvent(0)"}},
      {"object, local car", Rec(1, 3, 1, std::vector<uint8_t>(26, 0)), kHost, {}},
      {"graphics reset", Rec(2, 0, 1), kHost, {"VehicleGraphics::ResetFromEvent(1)"}},
      {"graphics reset, pace car", Rec(2, 0, 10), kHost, {}},
      {"graphics state, remote", Rec(2, 2, 0, std::vector<uint8_t>(18, 1)), kHost, {"VehicleGraphics::SetStateBlock(0)"}},
      {"graphics state short, remote", Rec(2, 2, 2, std::vector<uint8_t>(6, 1)), kHost, {"VehicleGraphics::SetStateBlock(2)"}},
      {"graphics state, local", Rec(2, 2, 1, std::vector<uint8_t>(18, 1)), kHost, {}},
      {"weather values", Rec(2, 4, 63, std::vector<uint8_t>(12, 0)), kHost, {"Weather::ApplyRecord"}},
      {"sky names", Rec(2, 5, 63, sky), kHost, {"Weather::ReceiveCloudNames"}},
      {"lightning", Rec(2, 6, 63, {255}), kHost, {"Weather::SetPendingFlash"}},
      {"motion values", Rec(2, 7, 3, std::vector<uint8_t>(10, 0)), kHost, {"VehicleGraphics::ApplyMotionValues(3)"}},
      {"graphics word", Rec(2, 8, 1, {1, 2, 3, 4}), kHost, {"VehicleGraphics::ApplyEventWord(1)"}},
      // In a race the step shows the jet with its sound.
      {"pre-race show", Rec(2, 9, 63, {0}), kHost, {"Options::StepPreRaceShow", "Sound::PlayEventSound"}},
      {"unlisted appearance type", Rec(2, 14, 1), kHost, {}},
      {"storm clap", Rec(3, 6, 63, {128}), kHost, {"Sound::PlayEventSound"}},
      {"storm clap while paused", Rec(3, 6, 63, {128}), paused, {}},
      {"running order", Rec(4, 7, 63, order), kHost,
       {"VehicleStatus::ApplyRunningOrder(2)", "VehicleStatus::TakeLeaderTimes(2)",
        "VehicleStatus::ApplyRunningOrder(0)", "VehicleStatus::ApplyRunningOrder(1)", "Commentary::Update(forced)"}},
      {"line crossing, remote car", Rec(4, 8, 0, std::vector<uint8_t>(8, 0)), kHost, {"VehicleStatus::ApplyLineCrossing(0)"}},
      {"line crossing, local car", Rec(4, 8, 1, std::vector<uint8_t>(8, 0)), kHost, {}},
      {"pace car line, green", Rec(4, 8, 10, std::vector<uint8_t>(8, 0)), kHost, {}},
      {"pace car line, formation", Rec(4, 8, 10, std::vector<uint8_t>(8, 0)), phase3, {"PaceCar::SetLineState(10)"}},
      {"pace car line, caution", Rec(4, 8, 10, std::vector<uint8_t>(8, 0)), caution, {"PaceCar::SetLineState(10)"}},
      {"sections", Rec(4, 10, 63, {1, 0, 0x82, 0}), kHost, {"Steward::SetSectionState", "Steward::SetSectionState"}},
      {"more sections", Rec(4, 11, 63, {0x45, 0x04}), kHost, {"Steward::SetSectionState"}},
      {"start", Rec(4, 20, 63, std::vector<uint8_t>(8, 0)), kHost,
       {"Steward::ApplyStart"}},
      {"start in replay playback", Rec(4, 20, 63, std::vector<uint8_t>(8, 0)), replay, {}},
      {"caution phase, client", Rec(4, 22, 63, {2, 0}), kClient,
       {"Steward::SetCautionPhase", "Commentary::OnRaceEvent", "Driver::CancelPitStop(0)", "Driver::CancelPitStop(1)",
        "Driver::CancelPitStop(2)", "Driver::CancelPitStop(3)"}},
      {"caution phase, client before green", Rec(4, 22, 63, {2, 0}), clientPhase4, {}},
      {"caution phase, host", Rec(4, 22, 63, {2, 0}), kHost, {}},
      {"penalty", Rec(4, 23, 1, {1, 1}), kHost, {"VehicleStatus::ApplyPenalty(1)", "PitStop::SetPenalty(1)"}},
      {"penalties cleared", Rec(4, 24, 1, {0}), kHost, {"VehicleStatus::ClearPendingPenalties(1)", "PitStop::ClearPenalty(1)"}},
      {"retire", Rec(4, 26, 2, {6}), kHost,
       {"VehicleStatus::ApplyRetirement(2)", "Driver::Retire(2)", "Vehicle::StopMotion(2)", "PitStop::PlaceOnPitRoad(2)",
        "CautionLineup::RemoveCar(2)"}},
      {"un-retire", Rec(4, 27, 2), kHost, {"VehicleStatus::ApplyUnretirement(2)"}},
      {"disqualified, host", Rec(4, 28, 5), kHost, {"VehicleStatus::ApplyDisqualification(5)", "CautionLineup::RemoveCar(5)"}},
      {"disqualified, client", Rec(4, 28, 5), kClient, {"VehicleStatus::ApplyDisqualification(5)"}},
      {"pit-exit warning on", Rec(4, 33, 63), kHost, {"Steward::SetPitExitWarning(1)"}},
      {"pit-exit warning off", Rec(4, 34, 63), kHost, {"Steward::SetPitExitWarning(0)"}},
      {"line-up, client", Rec(4, 37, 63, lineup), kClient, {"CautionLineup::TakeBroadcast"}},
      {"line-up, host", Rec(4, 37, 63, lineup), kHost, {}},
      {"green flag, client", Rec(4, 38, 63), kClient,
       {"Steward::ApplyGreenFlag", "Driver::HandleRaceEvent(16)(0)", "Driver::HandleRaceEvent(16)(1)",
        "Driver::HandleRaceEvent(16)(2)", "Driver::HandleRaceEvent(16)(3)", "Commentary::OnRaceEvent"}},
      {"green flag, host", Rec(4, 38, 63), kHost, {}},
      {"manual control warning, client", Rec(4, 39, 63, {1}), kClient, {"Commentary::PostManualControlWarning"}},
      {"manual control warning off", Rec(4, 39, 63, {0}), kClient, {}},
      {"manual control warning, host", Rec(4, 39, 63, {1}), kHost, {}},
      {"pace lap", Rec(4, 40, 63), kHost, {"PaceCar::CountLap(10)"}},
      {"grid order left, host warm-up", Rec(4, 41, 6), warmup, {"Steward::HandleGridOrderLeave(6)"}},
      {"grid order left, race", Rec(4, 41, 6), kHost, {}},
      {"grid order left, client", Rec(4, 41, 6), clientWarmup, {}},
      {"laps behind pace, host", Rec(4, 43, 7, {1, 0, 0, 0}), kHost,
       {"VehicleStatus::SetLapsBehindPace(7)", "CautionLineup::AddCar(7)"}},
      {"laps behind pace, client", Rec(4, 43, 7, {1, 0, 0, 0}), kClient, {"VehicleStatus::SetLapsBehindPace(7)"}},
      {"line-up remove, host", Rec(4, 44, 7), kHost, {"CautionLineup::RemoveCar(7)"}},
      {"line-up remove, client", Rec(4, 44, 7), kClient, {}},
      {"line-up recheck, host", Rec(4, 45, 7), kHost, {"CautionLineup::MoveToBack(7)"}},
      {"session switch 0", Rec(4, 46, 63), kHost, {"NetComm::SwitchSession"}},
      {"session switch 1", Rec(4, 47, 63), kClient, {"NetComm::SwitchSession"}},
      {"network type 6", Rec(4, 6, 63), kHost, {}},
      {"network type 12", Rec(4, 12, 63, {1, 2}), kHost, {}},
      {"type 35", Rec(4, 35, 63), kHost, {}},
      {"type 48", Rec(4, 48, 63), kHost, {}},
      {"class 5", Rec(5, 1, 1), kHost, {}},
      {"repair", Rec(6, 0, 2, {0, 0, 0x80, 0x3F}), kHost, {"Vehicle::RepairBodyDamage(2)", "PitStop::ClearPitRequest(2)",
        "VehicleGraphics::ApplyRepair(2)"}},
      {"repair, pace car", Rec(6, 0, 10, {0, 0, 0x80, 0x3F}), kHost, {}},
      {"pit event", Rec(6, 1, 2, {3}), kHost, {"PitStop::ApplyEvent(2)"}},
      {"unknown pit type", Rec(6, 2, 2, {3}), kHost, {}},
      {"class 7", Rec(7, 0, 2), kHost, {}},
      {"class 0", Rec(0, 0, 2), kHost, {}},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's name
  // tells which one it was.
  for (const Row& row : rows) EXPECT_EQ(Run(row.record, row.when), row.calls) << row.name;
}

// The first test shows which handler is reached; this one shows what arrives in it. The blocks run
// in order on the same cars, and several read what an earlier record in the block left.
TEST_F(RaceEventDispatch, HandlersReceiveTheirPayloadValues) {
  When phase3 = kHost;
  phase3.sessionPhase = 3;
  When clientPhase4 = kClient;
  clientPhase4.sessionPhase = 4;
  // Running order: places, neighbours, the second place, the leader's times, the Steward's list.
  std::vector<uint8_t> order = FloatBytes({52.5f, 17.0f, 18.0f});
  // The same layout as in the first test: second-place byte 1, then cars 2, 0, 1 in places 1 to 3.
  order.insert(order.end(), {1, 2, 0, 1});
  Run(Rec(4, 7, 63, order), kHost);
  DynMan& dyn = GetDynMan();
  // A reference into the live slot, so it shows what the record wrote without being fetched again.
  const VehicleStatus& leader = dyn.GetSlotById(2)->GetStatus();
  EXPECT_EQ(leader.GetPlace(), 1);
  EXPECT_EQ(leader.GetSecondPlace(), 1);
  // -1 marks the open end of the order: nobody ahead of the leader and, below, nobody behind the
  // last car.
  EXPECT_EQ(leader.GetCarAhead(), -1);
  EXPECT_EQ(leader.GetCarBehind(), 0);
  EXPECT_EQ(leader.bestLap, 52.5f);
  // Car 0 stands in the middle of 2, 0, 1, so both its neighbours are real cars.
  EXPECT_EQ(dyn.GetSlotById(0)->GetStatus().GetCarAhead(), 2);
  EXPECT_EQ(dyn.GetSlotById(0)->GetStatus().GetCarBehind(), 1);
  EXPECT_EQ(dyn.GetSlotById(1)->GetStatus().GetPlace(), 3);
  EXPECT_EQ(dyn.GetSlotById(1)->GetStatus().GetCarBehind(), -1);
  // The Steward's list is indexed from 0 while places count from 1: entry 0 is the car in place 1.
  EXPECT_EQ(GetSteward().GetRunningOrderEntry(0), 2);
  EXPECT_EQ(GetSteward().GetRunningOrderEntry(2), 1);

  // Gaps: one byte per car of the in-use list (four cars here).
  Run(Rec(4, 9, 63, {0, 51, 255, 102}), kHost);
  // Each byte is a fraction of 255, so 51 gives 0.2 and 255 gives 1.0. Entries are looked up by
  // position in the in-use list, not by slot id.
  EXPECT_FLOAT_EQ(dyn.GetListEntry(1)->GetStewardValue(), 0.2f);
  EXPECT_FLOAT_EQ(dyn.GetListEntry(2)->GetStewardValue(), 1.0f);

  // Sections: type 10 clears first, type 11 adds.
  Run(Rec(4, 10, 63, {0x41, 0x00}), kHost);  // section 1 state 1
  // An entry is 16 bits, low byte first, holding section x 64 + state: 0x0041 is 65, that is
  // section 1 with state 1.
  EXPECT_EQ(GetSteward().GetSectionState(1), 1);
  // Set by hand after the clearing record, as a mark that the adding record must leave in place.
  GetSteward().SetSectionState(4, 9);
  // 0x0083 is 131 = 2 x 64 + 3. The record goes straight into the queue instead of through Run, so
  // Apply does not set the section count again between the mark and the check.
  EventRecord eleven = Rec(4, 11, 63, {0x83, 0x00});  // section 2 state 3
  GetFirstRaceEventQueue().Append().CopyFrom(eleven);
  GetFirstRaceEventQueue().ProcessAll();
  EXPECT_EQ(GetSteward().GetSectionState(2), 3);
  EXPECT_EQ(GetSteward().GetSectionState(4), 9);

  // A remote car stores the mode value of the status word.
  Run(FullState(0), kHost);
  EXPECT_EQ(dyn.GetSlotById(0)->GetReceivedModeValue(), 5);
  // ASSERT, because the next line dereferences a buffered state and must not run when there is
  // none.
  ASSERT_GE(GetNetComm().GetBufferedStateCount(0), 1);
  // The buffer keeps the record itself, so the status word reads back with the mode still in its
  // top bits.
  EXPECT_EQ(GetNetComm().GetBufferedState(0, 0)->record.GetU32(4), 5u << 28);

  // The short graphics state zeroes bytes 6 and 8-11 and keeps 7 and 12-17.
  Run(Rec(2, 2, 0, std::vector<uint8_t>(18, 9)), kHost);
  Run(Rec(2, 2, 0, {1, 2, 3, 4, 5, 6}), kHost);
  // The record before filled all 18 bytes with 9. A 9 left in the block is therefore a kept byte,
  // and a 0 is one that the short form cleared.
  const uint8_t* block = dyn.GetSlotById(0)->GetVehicle().GetGraphics().GetStateBlock();
  const std::vector<uint8_t> expect = {1, 2, 3, 4, 5, 6, 0, 9, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(std::vector<uint8_t>(block, block + 18), expect);

  // Motion values: b0 x 2, b1 x 1.5, b2 x 3.5, each / 127.
  Run(Rec(2, 7, 3, {127, 0x81, 127, 0, 0, 127, 4, 3, 2, 1}), kHost);
  const float* values = dyn.GetSlotById(3)->GetVehicle().GetGraphics().GetMotionValues();
  EXPECT_FLOAT_EQ(values[0], 2.0f);
  // The bytes are signed: 0x81 is -127, and -127 x 1.5 / 127 is -1.5.
  EXPECT_FLOAT_EQ(values[1], -1.5f);
  EXPECT_FLOAT_EQ(values[2], 3.5f);
  // The sixth byte has no extra factor: 127 / 127 is 1.0.
  EXPECT_FLOAT_EQ(values[5], 1.0f);
  // The last four bytes, 4, 3, 2, 1, form one word with the low byte first.
  EXPECT_EQ(dyn.GetSlotById(3)->GetVehicle().GetGraphics().GetMotionWord(), 0x01020304u);

  // Laps behind the pace car: set, then every car loses one on a pace lap.
  Run(Rec(4, 43, 1, {3, 0, 0, 0}), kHost);
  Run(Rec(4, 40, 63), kHost);
  // The car was set 3 laps behind, and the pace lap took one off. The second Run changes the
  // conditions but not the car's status, so the 3 is still there to count down from.
  EXPECT_EQ(dyn.GetSlotById(1)->GetStatus().GetLapsBehindPace(), 2);

  // The countdown: phase 4, the lights and green times, every car timing from the green; a
  // client's green flag: phase 5, the hold message replaced.
  Run(Rec(4, 20, 63, FloatBytes({62.0f, 65.0f})), phase3);
  // The record arrives in phase 3 and moves the session on to 4 by itself; its two floats are the
  // lights time and the green time.
  EXPECT_EQ(GetGame().GetSessionPhase(), 4);
  EXPECT_EQ(GetSteward().GetStartLightsTime(), 62.0f);
  EXPECT_EQ(GetSteward().GetCountdownGreenTime(), 65.0f);
  // Laps are timed from the green at 65.0, not from the lights at 62.0 or the record's own time of
  // 61.0.
  EXPECT_EQ(dyn.GetSlotById(2)->GetStatus().GetLapStart(), 65.0f);
  EXPECT_EQ(dyn.GetSlotById(2)->GetStatus().GetTimingState(), VehicleStatus::kTiming);
  // Put in by hand so that its removal by the green flag can be seen.
  GetMessageLog().AddMessage("Withholding Green Flag Until Track Order", 3);
  Run(Rec(4, 38, 63, {}, 71.5f), clientPhase4);
  EXPECT_EQ(GetGame().GetSessionPhase(), 5);
  // The record has no payload: the green time is the record's own time, 71.5, and replaces the
  // 65.0 that the countdown had announced.
  EXPECT_EQ(GetSteward().GetGreenTime(), 71.5f);
  EXPECT_EQ(GetMessageLog().FindLine("Withholding Green Flag Until Track Order"), nullptr);
  EXPECT_NE(GetMessageLog().FindLine("Green Flag"), nullptr);

  // Phase change and the line-up a client takes.
  Run(Rec(4, 21, 63, {3, 0, 0, 0, 0, 0, 0x61, 0x45}), kHost);
  // The first four bytes are the phase as an integer, low byte first, and the last four the end
  // time as a float, here 3600.0.
  EXPECT_EQ(GetGame().GetSessionPhase(), 3);
  Run(Rec(4, 37, 63, {0x04, 0x45, 0x86}, 70.0f), kClient);
  EXPECT_EQ(GetCautionLineup().GetCount(), 3);
  // Entries are kept as the raw byte, top bits included, not reduced to the car number.
  EXPECT_EQ(GetCautionLineup().GetEntry(2), 0x86);
  // The change time comes from the record that altered the line-up, which is why the repeat at
  // 80.0 below must not move it.
  EXPECT_EQ(GetCautionLineup().GetChangeTime(), 70.0f);
  Run(Rec(4, 37, 63, {0x04, 0x45, 0x86}, 80.0f), kClient);  // unchanged: the time stays
  EXPECT_EQ(GetCautionLineup().GetChangeTime(), 70.0f);
}

// Each record is broken in a known way and must make no call, leave a trace and change neither
// phase. Types that only a client obeys, such as the line-up, run as a client, so the empty call
// list comes from the drop and not from the role gate.
TEST_F(RaceEventDispatch, HostileRecordsAreDroppedWholeWithATrace) {
  const float nan = std::nanf("");
  // Thirteen zero bytes stand for the three times and the second place. The 40 ids that follow are
  // all in 0 to 9, so it is the length of the list that is wrong, not a single id.
  std::vector<uint8_t> forty(13, 0);
  for (int i = 0; i < 40; ++i) forty.push_back(static_cast<uint8_t>(i % 10));
  std::vector<uint8_t> badCar = FloatBytes({1.0f, 1.0f, 1.0f});
  // Second place 0, then cars 0 and 10. Id 10 is the pace car's, which has no place in a running
  // order.
  badCar.insert(badCar.end(), {0, 0, 10});
  std::vector<uint8_t> twelveOutside(12, 0x01);  // twelve entries on the outside line
  std::vector<uint8_t> nanOrder = FloatBytes({nan, 1.0f, 1.0f});
  // Second place 0 and car 0 are acceptable, which leaves the NaN as the reason for the drop.
  nanOrder.insert(nanOrder.end(), {0, 0});
  std::vector<uint8_t> nanState(52, 0);
  const float nanPose = nan;
  // Bytes 44 to 47 of the state belong to the pose. The size is right and car 0 is remote, so the
  // record gets as far as the check of its values.
  std::memcpy(&nanState[44], &nanPose, 4);
  EventRecord big = Rec(4, 33, 63);
  // The size is changed after the record is built, so it claims far more than was put in.
  big.SetSize(133);
  EventRecord huge = Rec(2, 4, 63, std::vector<uint8_t>(12, 0));
  huge.SetSize(1023);
  // With a proper size this type is ignored without a call, as the first test shows. Here the
  // trace tells the two cases apart: a bad size is reported even for a type that nobody handles.
  EventRecord hugeUnknown = Rec(4, 48, 63);
  hugeUnknown.SetSize(1023);
  // The broken values are spelled as raw bytes, low byte first: 0, 0, 0xC0, 0x7F is a float NaN,
  // and 0, 0, 0, 0x80 is -2^31. Section 1000 is 1000 x 64 = 64000, or 0xFA00, far above the 20
  // sections set by Apply.
  const Row rows[] = {
      {"size 133", big, kHost, {}},
      {"size 1023", huge, kHost, {}},
      {"size 1023 of an unhandled type", hugeUnknown, kHost, {}},
      {"running order naming 40 cars", Rec(4, 7, 63, forty), kHost, {}},
      {"running order with car 10", Rec(4, 7, 63, badCar), kHost, {}},
      {"running order with a NaN time", Rec(4, 7, 63, nanOrder), kHost, {}},
      {"second order with car 10", Rec(4, 42, 63, badCar), kClient, {}},
      {"line-up of 12 on one line", Rec(4, 37, 63, twelveOutside), kClient, {}},
      {"line-up naming car 12", Rec(4, 37, 63, {12}), kClient, {}},
      {"section 1000", Rec(4, 10, 63, {static_cast<uint8_t>((1000 * 64) & 0xFF), static_cast<uint8_t>((1000 * 64) >> 8)}), kHost, {}},
      {"odd section size", Rec(4, 11, 63, {1, 0, 1}), kHost, {}},
      {"caution phase 9", Rec(4, 22, 63, {9, 0}), kClient, {}},
      {"session phase 9", Rec(4, 21, 63, {9, 0, 0, 0, 0, 0, 0, 0}), kHost, {}},
      {"session phase -1", Rec(4, 21, 63, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), kHost, {}},
      {"NaN end time", Rec(4, 21, 63, {3, 0, 0, 0, 0, 0, 0xC0, 0x7F}), kHost, {}},
      {"NaN start time", Rec(4, 20, 63, {0, 0, 0, 0, 0, 0, 0xC0, 0x7F}), kHost, {}},
      {"NaN crossing time", Rec(4, 8, 0, {0, 0, 0xC0, 0x7F, 0, 0, 0, 0}), kHost, {}},
      {"NaN event time", Rec(4, 38, 63, {}, nan), kClient, {}},
      {"NaN laps-behind time", Rec(4, 43, 7, {1, 0, 0, 0}, nan), kHost, {}},
      {"laps behind the pace car -2^31", Rec(4, 43, 7, {0, 0, 0, 0x80}), kClient, {}},
      {"laps behind the pace car 2^31-1", Rec(4, 43, 7, {0xFF, 0xFF, 0xFF, 0x7F}), kHost, {}},
      {"NaN pose", Rec(1, 0, 0, nanState), kHost, {}},
      {"sky names without terminators", Rec(2, 5, 63, {'S', 'U', 'N', 'D'}), kHost, {}},
      {"sky name of 32 characters", Rec(2, 5, 63, [] {
         // Both names are terminated and there are just two of them, so the length of the first is
         // the only thing wrong.
         std::vector<uint8_t> v(32, 'A');
         v.push_back(0);
         v.push_back('B');
         v.push_back(0);
         return v;
       }()), kHost, {}},
      {"three sky names", Rec(2, 5, 63, {'A', 0, 'B', 0, 'C', 0}), kHost, {}},
      {"gaps not one per car", Rec(4, 9, 63, {1, 2}), kHost, {}},
      {"pit state 5", Rec(6, 1, 2, {5}), kHost, {}},
      {"object index 5 of 5", Rec(1, 2, 0, std::vector<uint8_t>{5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), kHost, {}},
      {"sub-index 40", Rec(4, 23, 40, {1, 1}), kHost, {}},
      {"full state of the wrong size", Rec(1, 0, 0, std::vector<uint8_t>(40, 0)), kHost, {}},
      {"graphics state of size 7", Rec(2, 2, 0, std::vector<uint8_t>(7, 0)), kHost, {}},
      {"wall skid of size 27", Rec(2, 13, 0, std::vector<uint8_t>(27, 0)), kHost, {}},
  };
  // Traces go to a temporary file, which the C library deletes when it is closed.
  FILE* errors = std::tmpfile();
  ASSERT_NE(errors, nullptr);
  GetTraceLog().SetErrorStream(errors);
  for (const Row& row : rows) {
    // The write position grows with each trace, so comparing it before and after ties a trace to
    // this row without reading the text.
    const long before = std::ftell(errors);
    EXPECT_EQ(Run(row.record, row.when), row.calls) << row.name;
    EXPECT_GT(std::ftell(errors), before) << row.name << ": no trace";
    // The rows all start with caution phase 0, so a fixed 0 is enough here; the session phase
    // below is compared with the row's own.
    EXPECT_EQ(GetSteward().GetCautionPhase(), 0) << row.name;
    EXPECT_EQ(GetGame().GetSessionPhase(), row.when.sessionPhase) << row.name;
    // Checked after every row, since a line-up taken in part could overfill the table without any
    // call being noted.
    EXPECT_LE(GetCautionLineup().GetCount(), CautionLineup::kMaxEntries) << row.name;
  }
  // The log has to let go of the stream before it is closed, or later traces would go to a closed
  // file.
  GetTraceLog().SetErrorStream(nullptr);
  std::fclose(errors);
}

}  // namespace
