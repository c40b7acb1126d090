// short_replay <installation folder> [seconds]
// Writes the demo race's first seconds (default 20) over the installation's demo replay, at
// gzip level 9 as the generator writes the whole one: an integration test that watches the
// replay play through to its end then waits for those seconds instead of the whole race.
// Exit status 0 when written, 1 when it could not be, 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/lib/demo_replay.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: short_replay <installation folder> [seconds]\n");
    return 2;
  }
  float seconds = 20.0f;
  if (argc == 3) {
    char* end = nullptr;
    const double v = std::strtod(argv[2], &end);
    // At least one sample interval, at most the whole recording.
    if (end == argv[2] || *end != '\0' || !(v >= demo_replay::kSampleInterval) || v > demo_replay::kLength) {
      std::fprintf(stderr, "short_replay: the length must lie within %g-%g s: %s\n", demo_replay::kSampleInterval,
                   demo_replay::kLength, argv[2]);
      return 2;
    }
    seconds = static_cast<float>(v);
  }
  const std::string path = std::string(argv[1]) + "/" + demo_replay::kFile;
  return demo_replay::WriteDemoReplay(path, seconds) ? 0 : 1;
}
