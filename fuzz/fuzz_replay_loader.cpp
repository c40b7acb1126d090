// Fuzzes the replay loader as a session runs it: arbitrary bytes (first byte: plain or gzip,
// the rest the file) copied to the playback file and opened, then, when accepted, the tape
// applied at the cursor through play, the scans both ways, Begin, End, seeks, bookmark jumps
// and a bookmark save. A refused file must leave no tape open and no playback copy behind.
// The race events a replay holds are dispatched to a handler that drops them (the dispatcher
// has its own target); the standings rebuild, the loose parts and the frame reads run for
// real.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "race/event_queue.h"
#include "replay/replay.h"
#include "shell/config.h"
#include "shell/trace_log.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    FILE* quiet = std::fopen("/dev/null", "w");
    GetTraceLog().SetErrorStream(quiet);
    const char* tmp = std::getenv("TMPDIR");
    std::string f = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/vortrek_fuzz_loader_" +
                    std::to_string(::getpid());
    ::mkdir(f.c_str(), 0700);
    GetConfig().SetReplayDir((f + "/").c_str());
    GetSecondRaceEventQueue().SetHandler([](const EventRecord&) {});
    return f;
  }();
  const std::string path = folder + "/input.Vcr";
  const std::string copy = folder + "/" + ReplayTape::kTemporaryName;
  if (!WriteFuzzInputFile(path, data, size)) return 0;
  Replay replay;
  replay.SetMessageHook(nullptr);
  replay.SetMusicPlayer([](const char*) {});
  if (!replay.OpenReplayForPlayback(path.c_str())) {
    if (replay.GetTape().IsOpenForPlayback() || Exists(copy)) __builtin_trap();
    return 0;
  }
  replay.SetState(Replay::kStatePlayingBack);
  replay.ApplyAtCursor();
  const ReplayTape& tape = replay.GetTape();
  const float start = tape.GetStartTime(), end = tape.GetEndTime();
  auto inside = [&] {
    const float t = tape.GetTime();
    if (std::isfinite(start) && std::isfinite(end) && (t < start || t > end)) __builtin_trap();
  };
  const double dt = 1.0 / 60.0;
  for (int command : {6, 8, 2, 9, 3, 4, 9, 7, 0, 12, 13, 1, 10, 6}) {
    replay.SetPlaybackCommand(command);
    for (int i = 0; i < 4; ++i) {
      replay.StepPlayback(command == 2 ? 20.0 * dt : dt);
      inside();
    }
  }
  for (float fraction : {0.5f, 0.0f, 1.0f, NAN}) {
    replay.SeekToFraction(fraction);
    replay.ApplyAtCursor();
    inside();
  }
  EventRecord state;
  for (int slot = -1; slot <= vcr::kSlotCount; ++slot) replay.GetVehicleState(slot, Replay::kCursorTime, &state);
  replay.SaveBookmarks();
  replay.CloseReplay();
  if (Exists(copy)) __builtin_trap();
  return 0;
}
