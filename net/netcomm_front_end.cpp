// NetComm's services to the front end. Until the dedicated server and the command line's
// autojoin run through the menus, they answer as a game on this machine alone.
#include "net/netcomm.h"
#include "shell/call_log.h"

namespace {
bool g_dedicatedStartAnswer = false;
}  // namespace

bool NetComm::DedicatedStartQuery() {
  LogCall("NetComm::DedicatedStartQuery");
  return g_dedicatedStartAnswer;
}

bool NetComm::AutoJoin() {
  LogCall("NetComm::AutoJoin");
  return false;
}

void NetComm::AutoStartPage() { LogCall("NetComm::AutoStartPage"); }

void NetComm::SetDedicatedStartAnswerForTest(bool answer) { g_dedicatedStartAnswer = answer; }
