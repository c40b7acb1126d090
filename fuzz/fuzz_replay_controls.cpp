// Fuzzes the control-event file reader over arbitrary bytes handed over as a file (first
// byte: plain or gzip, the rest the file's content). Whatever it accepts must give each key a
// bounded list in time order of finite times, playback outputs of 0 or 0x81 only, and a file
// that, written again and read back, gives every key as many events.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "fuzz/quiet_trace.h"
#include "fuzz/scratch_file.h"
#include "replay/replay_controls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietTraceErrors();
  static const std::string path = fuzzing::WriteScratchFile("replay_controls", ".rhf", nullptr, 0);
  static const std::string again = fuzzing::WriteScratchFile("replay_controls_again", ".rhf", nullptr, 0);
  if (path.empty() || again.empty() || !WriteFuzzInputFile(path, data, size)) return 0;
  static ReplayControls table;
  table.Reset();
  if (!ReadControlEventFile(table, path.c_str(), 0.0f)) return 0;
  float first = 0.0f, last = 0.0f;
  for (int code = 0; code < ReplayControls::kCodes; ++code) {
    const auto& events = table.GetEvents(code);
    if (events.size() > ReplayControls::kMaxEventsPerCode) __builtin_trap();
    for (size_t i = 0; i < events.size(); ++i) {
      if (!std::isfinite(events[i].time)) __builtin_trap();
      if (i > 0 && events[i].time < events[i - 1].time) __builtin_trap();
      first = std::fmin(first, events[i].time);
      last = std::fmax(last, events[i].time);
    }
  }
  uint8_t keys[ReplayControls::kCodes];
  for (float t : {last + 1.0f, first, 0.5f * first + 0.5f * last, first - 1.0f}) {
    table.Replay(t);
    table.CopyOutputs(keys);
    for (uint8_t k : keys) {
      if (k != 0 && k != ReplayControls::kOutputDown) __builtin_trap();
    }
  }
  if (!WriteControlEventFile(table, again.c_str(), 0.0f)) return 0;
  static ReplayControls reread;
  reread.Reset();
  if (!ReadControlEventFile(reread, again.c_str(), 0.0f)) __builtin_trap();
  for (int code = 0; code < ReplayControls::kCodes; ++code) {
    if (reread.GetEvents(code).size() != table.GetEvents(code).size()) __builtin_trap();
  }
  return 0;
}
