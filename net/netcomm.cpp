// NetComm, least form: the lifecycle's calls, with no network behind them yet.
#include "net/netcomm.h"

#include "race/event_queue.h"
#include "shell/call_log.h"

NetComm& GetNetComm() {
  static NetComm net;
  return net;
}

void NetComm::ParseCommandLine(const char* /*commandLine*/) {}
void NetComm::Enter() {}
void NetComm::Setup() {}
void NetComm::Init() {}
void NetComm::Post() {}
void NetComm::Exit() {}
void NetComm::SynchronizeWithServer() {}
void NetComm::ReceiveMessages() {
  EventQueue& incoming = GetFirstRaceEventQueue();
  for (const EventRecord& r : received_) incoming.Append().CopyFrom(r);
  received_.clear();
}
void NetComm::Update() {}
void NetComm::SendMessages() {
  EventQueue& local = GetSecondRaceEventQueue();
  sent_.clear();
  local.Rewind();
  EventRecord r;
  while (local.GetNext(r)) sent_.push_back(r);
}
int NetComm::LaunchDedicatedServer() { return 0; }

int NetComm::GetMode() const {
  if (!networkGame_ && !dedicated_) return 0;
  if (host_ || dedicated_) return dedicated_ ? 1 : 2;
  return 3;
}

// ===== Session changes =====
void NetComm::HostPlaceCarsForRace() {}
void NetComm::ApplyServerQualifyOrder() {}
// ===== End of session changes =====

// ===== Per-slot state records =====
namespace {
bool ValidSlot(int slot) { return slot >= 0 && slot < NetComm::kSlots; }
}  // namespace

double NetComm::GetSendInterval(int slot) const { return ValidSlot(slot) ? sendInterval_[slot] : 0.0; }
void NetComm::SetSendInterval(int slot, double seconds) {
  if (ValidSlot(slot)) sendInterval_[slot] = seconds;
}
double NetComm::GetTimeSinceLastRecord(int slot) const { return ValidSlot(slot) ? sinceLastRecord_[slot] : 0.0; }
void NetComm::SetTimeSinceLastRecord(int slot, double seconds) {
  if (ValidSlot(slot)) sinceLastRecord_[slot] = seconds;
}
// ===== End of per-slot state records =====

double NetComm::GetRoundTripTime(int slot) const { return ValidSlot(slot) ? roundTrip_[slot] : 0.0; }
void NetComm::SetRoundTripTimeForTest(int slot, double seconds) {
  if (ValidSlot(slot)) roundTrip_[slot] = seconds;
}

// ===== Race events =====
void NetComm::RecordRemoteState(int slot, const EventRecord& record, double time) {
  if (!ValidSlot(slot)) return;
  LogCall("NetComm::RecordRemoteState", slot);
  BufferedState* b = buffered_[slot];
  for (int i = kBufferedStates - 1; i > 0; --i) b[i] = b[i - 1];
  b[0].time = time;
  b[0].record.CopyFrom(record);
  if (bufferedCount_[slot] < kBufferedStates) ++bufferedCount_[slot];
  sinceLastRecord_[slot] = 0.0;
}

void NetComm::ClearRemoteStatesForTest() {
  for (int slot = 0; slot < kSlots; ++slot) {
    for (BufferedState& b : buffered_[slot]) b = BufferedState();
    bufferedCount_[slot] = 0;
  }
}

int NetComm::GetBufferedStateCount(int slot) const { return ValidSlot(slot) ? bufferedCount_[slot] : 0; }

const NetComm::BufferedState* NetComm::GetBufferedState(int slot, int i) const {
  if (!ValidSlot(slot) || i < 0 || i >= bufferedCount_[slot]) return nullptr;
  return &buffered_[slot][i];
}

bool NetComm::GetVehicleStateAt(int slot, double time, EventRecord* out) const {
  if (out == nullptr) return false;
  for (int i = 0; i < GetBufferedStateCount(slot); ++i) {
    const BufferedState& s = buffered_[slot][i];
    if (s.time <= time) {
      *out = s.record;
      return true;
    }
  }
  return false;
}

EventRecord* NetComm::GetRemoteVehicleState(int slot, double time) {
  for (int i = 0; i < GetBufferedStateCount(slot); ++i) {
    BufferedState& s = buffered_[slot][i];
    if (s.time <= time) return &s.record;
  }
  return nullptr;
}

void NetComm::SwitchSession(int which) {
  LogCall("NetComm::SwitchSession");
  lastSessionSwitch_ = which;
}

void NetComm::HandReceivedRecords(const std::vector<EventRecord>& records) {
  received_.insert(received_.end(), records.begin(), records.end());
}
// ===== End of race events =====
