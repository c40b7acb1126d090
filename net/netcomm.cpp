// NetComm, least form: the lifecycle's calls, with no network behind them yet.
#include "net/netcomm.h"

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
void NetComm::ReceiveMessages() {}
void NetComm::Update() {}
void NetComm::SendMessages() {}
int NetComm::LaunchDedicatedServer() { return 0; }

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
