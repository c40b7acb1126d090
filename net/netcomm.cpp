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
