// Race events in whole frames of a harness race: what the network sender and the replay
// recorder read each frame, the local queue emptied at the frame's end, and received records
// dispatched before the pit manager runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/netcomm.h"
#include "race/event_queue.h"
#include "race/packed_state.h"
#include "replay/replay.h"
#include "shell/call_log.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_iterator.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

// The weather posts its record, cloud names, lightning and thunder after the frame's
// dispatch (its update runs after the display work); they are dispatched in the next frame.
bool IsWeatherEvent(const EventRecord& r) {
  const int cls = r.GetClass(), type = r.GetType();
  return (cls == EventRecord::kClassAppearance && type >= 4 && type <= 6) ||
         (cls == EventRecord::kClassSound && type == 6);
}

int CountOtherThanWeather(const EventQueue& queue) {
  int count = 0;
  for (int i = 0; i < queue.GetCount(); ++i) count += IsWeatherEvent(queue.GetSlot(queue.GetFirstIndex() + i)) ? 0 : 1;
  return count;
}

std::vector<EventRecord> WithoutWeather(const std::vector<EventRecord>& records) {
  std::vector<EventRecord> kept;
  for (const EventRecord& r : records) {
    if (!IsWeatherEvent(r)) kept.push_back(r);
  }
  return kept;
}

// A car's effects state, posted after its state record when it changed (or every 4 s).
bool IsEffectsState(const EventRecord& r) { return r.GetClass() == EventRecord::kClassAppearance && r.GetType() == 2; }

// The records split into the cars' effects states and the rest, each in posting order.
std::vector<EventRecord> Split(const std::vector<EventRecord>& records, std::vector<EventRecord>* effects) {
  std::vector<EventRecord> rest;
  for (const EventRecord& r : records) (IsEffectsState(r) ? *effects : rest).push_back(r);
  return rest;
}

bool SameBytes(const EventRecord& a, const EventRecord& b) {
  return a.GetSize() == b.GetSize() && std::memcmp(a.Bytes(), b.Bytes(), static_cast<size_t>(a.WireLength())) == 0;
}

TEST(HarnessRaceEvents, SenderAndRecorderSeeEachFramesStatesInPostingOrder) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{kModeFullModel, 1, 1, 1, 1, 1, 1, 1, 1, 1}}));
  DynMan& dyn = GetDynMan();
  ASSERT_EQ(dyn.GetVehicleCount(), 10);
  int checkedFrames = 0;
  int handedAt = -1;
  bool sawDispatchBeforePitMan = false;
  float frameTime = 0.0f;  // the game time during the previous frame's simulation
  size_t effectsStates = 0;
  h.RunSeconds(60.0, [&](RaceHarness& harness) {
    const int frame = harness.GetFrame();
    // The previous frame's local events were all dispatched at its end (but the weather's).
    EXPECT_EQ(CountOtherThanWeather(GetSecondRaceEventQueue()), 0) << frame;
    if (handedAt >= 0 && frame == handedAt + 1) {
      // The record handed over in the previous frame's decision was dispatched in that
      // frame, before the pit manager's update.
      std::vector<std::string> calls;
      for (const CallLogEntry& e : GetCallLog().Entries()) calls.push_back(e.call);
      size_t warning = calls.size(), pitman = calls.size();
      for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == "Steward::SetPitExitWarning(1)" && warning == calls.size()) warning = i;
        if (calls[i] == "PitMan::Update" && pitman == calls.size()) pitman = i;
      }
      sawDispatchBeforePitMan = warning < pitman && pitman < calls.size();
      harness.SetCallLogging(false);
    }
    if (frame == 600) {
      EventRecord r;
      r.SetHeader(EventRecord::kClassRace, 33, 0, EventRecord::kNoCar, 0.0f, 3);
      GetNetComm().HandReceivedRecords({r});
      GetCallLog().Clear();
      harness.SetCallLogging(true);
      handedAt = frame;
    }
    const float postedAt = frameTime;
    frameTime = static_cast<float>(GetVidMan().GetGameTime());
    if (frame < 2) return RaceHarness::kGoOn;
    std::vector<EventRecord> sentEffects, recordedEffects;
    const std::vector<EventRecord> sent = Split(WithoutWeather(GetNetComm().GetLastSentRecords()), &sentEffects);
    const std::vector<EventRecord> recorded = Split(WithoutWeather(GetReplay().GetLastRecordedEvents()), &recordedEffects);
    EXPECT_EQ(sentEffects.size(), recordedEffects.size()) << frame;
    effectsStates += sentEffects.size();
    for (size_t i = 0; i < sentEffects.size() && i < recordedEffects.size(); ++i) {
      EXPECT_TRUE(SameBytes(sentEffects[i], recordedEffects[i])) << frame << " " << i;
    }
    // One full state per in-use car in list order, then the pace car's, all from after
    // DynMan's step (nothing has moved since).
    std::vector<int> order;
    VehicleIterator it;
    for (int id = it.First(); !it.AtEnd(); id = it.Next()) order.push_back(id);
    EXPECT_EQ(order.size(), 11u);
    EXPECT_EQ(sent.size(), order.size()) << frame;
    EXPECT_EQ(recorded.size(), sent.size()) << frame;
    for (size_t i = 0; i < sent.size() && i < order.size() && i < recorded.size(); ++i) {
      const EventRecord& r = sent[i];
      EXPECT_TRUE(SameBytes(r, recorded[i])) << frame << " " << i;
      EXPECT_EQ(r.GetClass(), EventRecord::kClassState);
      EXPECT_EQ(r.GetType(), 0);
      EXPECT_EQ(r.GetSize(), VehicleStateLayout::kFullSize);
      EXPECT_EQ(r.GetSubIndex(), order[i]) << frame;
      const Vehicle& car = dyn.GetSlotById(order[i])->GetVehicle();
      EXPECT_EQ(r.GetF32(VehicleStateLayout::kPosition), car.GetPosition().x) << frame << " " << order[i];
      EXPECT_EQ(r.GetF32(VehicleStateLayout::kPosition + 8), car.GetPosition().z) << frame << " " << order[i];
      EXPECT_EQ(r.GetArgumentFloat(), postedAt) << frame;
    }
    ++checkedFrames;
    return RaceHarness::kGoOn;
  });
  EXPECT_GT(checkedFrames, 1000);
  // Each car's effects state goes out at least every 4 s: ten cars over a minute.
  EXPECT_GE(effectsStates, 100u);
  EXPECT_TRUE(sawDispatchBeforePitMan);
  EXPECT_EQ(GetFirstRaceEventQueue().GetDropCount() + GetSecondRaceEventQueue().GetDropCount(), 0);
  h.Finish();
}

}  // namespace
