// The game's entry point.
#include <string>

#include "shell/trace_log.h"

int main(int argc, char** argv) {
  // One command line as the parsers expect it: arguments joined by one blank.
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  GetTraceLog().ParseCommandLine(commandLine.c_str());
  return 0;
}
