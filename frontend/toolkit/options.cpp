// Options, least form: one session, then quit.
#include "frontend/toolkit/options.h"

#include <cstring>

#include "shell/quit_request.h"

Options& GetOptions() {
  static Options options;
  return options;
}

void Options::ParseCommandLine(const char* commandLine) {
  if (commandLine == nullptr) return;
  if (std::strstr(commandLine, "altosc") != nullptr) alternateScreens_ = true;
  if (std::strstr(commandLine, "skipoptions") != nullptr) skipMode_ = true;
}

int Options::Setup() {
  if (IsQuitRequested()) return 1;
  return setupCount_++ == 0 ? 0 : 1;
}

void Options::Init() {}
void Options::Restart() {}
void Options::Post() {}

int Options::GetNextState() { return IsQuitRequested() ? kStateEndSession : kStateRun; }
