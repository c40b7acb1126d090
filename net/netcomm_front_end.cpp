// NetComm's services to the front end: the dedicated-start question, which hands the first
// front-end pass over to the dedicated server's own loop.
#include "net/netcomm.h"
#include "net/netcomm_impl.h"
#include "shell/call_log.h"

namespace {
bool g_dedicatedStartAnswer = false;
}  // namespace

bool NetComm::DedicatedStartQuery() {
  LogCall("NetComm::DedicatedStartQuery");
  if (g_dedicatedStartAnswer) return true;
  Impl& s = *impl_;
  if (!s.dedicatedRequest && !s.startedAsServer) return false;
  if (!s.dedicatedRunner) return false;
  // The runner goes before it runs: the server's life happens once a program.
  const std::function<bool()> run = std::move(s.dedicatedRunner);
  s.dedicatedRunner = nullptr;
  s.dedicatedRunning = true;
  run();
  s.dedicatedRunning = false;
  return true;
}

bool NetComm::IsDedicatedServerRunning() const { return impl_->dedicatedRunning; }

void NetComm::SetDedicatedServerRunner(std::function<bool()> runner) { impl_->dedicatedRunner = std::move(runner); }

void NetComm::SetDedicatedStartAnswerForTest(bool answer) { g_dedicatedStartAnswer = answer; }
