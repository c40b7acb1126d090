// The operator's line mode, for a server without a terminal (a pipe, a service manager): each
// input line is one action on a control or one of the operator's shortcuts, answered "ok" or
// "?"; page changes, chat lines and status refreshes are written as lines.
#pragma once

#include <signal.h>

#include <functional>
#include <string>

#include "net/dedicated/dedicated_server_window.h"
#include "net/dedicated/page_model.h"

// Carries out one operator line on `model` (see docs/dedicated-server.md): true when it acted,
// false (nothing changed) otherwise. "show" calls `show`. Shared by the line mode and the
// terminal view's command line.
bool CarryOperatorLine(OperatorPageModel& model, OperatorEventSink& sink, const std::string& line,
                       const std::function<void()>& show);

class LineModeView : public OperatorPageModel, public OperatorConsole {
 public:
  static constexpr size_t kLineLimit = 1024;  // longer input lines are cut

  // Reads lines from `inputFd` and writes to `outputFd` (neither is closed here).
  LineModeView(int inputFd, int outputFd) : input_(inputFd), output_(outputFd) {}

  OperatorView& View() override { return *this; }
  // A reader that goes away must not end the server: writes to a closed pipe are ignored
  // while the line mode runs (the previous handling is put back at its end).
  void Begin() override;
  void End() override;
  bool Serve(DedicatedServerWindow& window, int wakeFd, int timeoutMs) override;

  // Carries out one line; returns the answer ("ok" or "?"), which is also written.
  std::string HandleLine(OperatorEventSink& sink, const std::string& line);

  void ShowPage(int page) override;
  void ReportChat(const std::string& line) override;
  void ReportStatus() override;

 private:
  void Write(const std::string& line);
  void Show();

  int input_;
  int output_;
  std::string pending_;  // input read past the last line feed
  bool pipeSignalSaved_ = false;
  struct sigaction savedPipeSignal_ {};
};
