// NetComm's services to the front end. Until the dedicated server runs through the menus,
// the dedicated-start question answers as a game on this machine alone.
#include "net/netcomm.h"
#include "shell/call_log.h"

namespace {
bool g_dedicatedStartAnswer = false;
}  // namespace

bool NetComm::DedicatedStartQuery() {
  LogCall("NetComm::DedicatedStartQuery");
  return g_dedicatedStartAnswer;
}

void NetComm::SetDedicatedStartAnswerForTest(bool answer) { g_dedicatedStartAnswer = answer; }
