// A server's race played again on a client: the records the server's sender read each frame
// are kept, and a second session in the client role (a network game, not the host) is fed
// them through the receiver, one server frame per client frame. Every race car and the pace
// car of the client follow the server's states; race control's decisions reach the client
// only as race events.
//
// Records handed to the receiver in a frame's callback are dispatched in the next frame, so
// the client's state after its frame k + 1 is the server's after frame k.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "net/netcomm.h"
#include "race/event_record.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace client_run {

// What the server sent, frame by frame.
class SentRecords {
 public:
  // In the server's frame callback, every frame from the session's first.
  void Capture() { frames_.push_back(GetNetComm().GetLastSentRecords()); }
  size_t GetFrameCount() const { return frames_.size(); }
  // In the client's callback of frame `i` (0-based): the server's records of its frame i.
  void Hand(size_t i) const {
    if (i < frames_.size()) GetNetComm().HandReceivedRecords(frames_[i]);
  }

 private:
  std::vector<std::vector<EventRecord>> frames_;
};

// The plan's session on a client: the same field and options, every car driven by the
// server's states.
inline harness::SessionPlan ClientPlan(harness::SessionPlan plan) {
  for (int& mode : plan.modes) {
    if (mode != kModeUnused) mode = kModeNetworked;
  }
  plan.beforeInit = [base = plan.beforeInit] {
    if (base) base();
    GetNetComm().SetRoleForTest(true, false, false);
    GetDynMan().GetSlotById(DynMan::kPaceCarSlot)->GetVehicle().SetControlMode(kModeNetworked, 0);
  };
  return plan;
}

// Back to a single-player game.
inline void LeaveClientRole() { GetNetComm().SetRoleForTest(false, false, false); }

// What race control has decided, as both machines must agree on it.
struct RaceState {
  int sessionPhase = -1;
  int cautionPhase = -1;
  // Per race car in slot order.
  std::vector<int> places, laps, finishStates;
  // Per race car: the pending penalties, the first entry's kind and its laps left.
  std::vector<int> pending, penaltyKinds, penaltyLaps;
  bool operator==(const RaceState&) const = default;
};

inline RaceState TakeRaceState(int cars) {
  RaceState s;
  s.sessionPhase = GetGame().GetSessionPhase();
  s.cautionPhase = GetSteward().GetCautionPhase();
  for (int id = 0; id < cars; ++id) {
    const VehicleStatus& status = GetDynMan().GetSlotById(id)->GetStatus();
    s.places.push_back(status.GetPlace());
    s.laps.push_back(status.laps);
    s.finishStates.push_back(status.finishState);
    s.pending.push_back(status.pendingStops);
    s.penaltyKinds.push_back(status.pendingStops > 0 ? status.GetPenalty(0).kind : 0);
    s.penaltyLaps.push_back(status.pendingStops > 0 ? status.GetPenalty(0).lapsLeft : 0);
  }
  return s;
}

inline std::string Describe(const RaceState& s) {
  std::ostringstream o;
  auto list = [&](const char* name, const std::vector<int>& v) {
    o << " " << name << "=";
    for (size_t i = 0; i < v.size(); ++i) o << (i ? "," : "") << v[i];
  };
  o << "phase " << s.sessionPhase << " caution " << s.cautionPhase;
  list("places", s.places);
  list("laps", s.laps);
  list("finish", s.finishStates);
  list("pending", s.pending);
  list("kinds", s.penaltyKinds);
  list("lapsLeft", s.penaltyLaps);
  return o.str();
}

}  // namespace client_run
