// Fuzzes the .Vcr reader over arbitrary bytes handed over as a file (first byte: plain or
// gzip, the rest the file's content): the header, the frame walk and the reading of every
// frame's records. An accepted file must give an ordered frame index whose records all read
// back, a cursor that stays inside the recording and a frame search inside the index.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_input_file.h"
#include "fuzz/quiet_trace.h"
#include "fuzz/scratch_file.h"
#include "replay/replay_tape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietTraceErrors();
  static const std::string path = fuzzing::WriteScratchFile("replay", ".Vcr", nullptr, 0);
  if (path.empty() || !WriteFuzzInputFile(path, data, size)) return 0;
  ReplayTape tape;
  if (!tape.OpenForPlayback(path.c_str(), path.c_str())) {
    if (tape.GetFile().IsOpen() || !tape.GetFrames().empty()) __builtin_trap();
    return 0;
  }
  const auto& frames = tape.GetFrames();
  if (frames.size() != tape.GetFrameCount()) __builtin_trap();
  uint64_t records = 0;
  std::vector<EventRecord> read;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (i > 0 && frames[i].time < frames[i - 1].time) __builtin_trap();
    if (!tape.ReadFrame(static_cast<int>(i), &read) || read.size() != frames[i].recordCount) __builtin_trap();
    for (const EventRecord& r : read) {
      if (r.GetSize() > EventRecord::kPayloadCapacity) __builtin_trap();
    }
    records += read.size();
  }
  if (records != tape.GetRecordCount()) __builtin_trap();
  for (int slot = 0; slot < vcr::kSlotCount; ++slot) {
    for (int i = 0; i < tape.GetEntryCount(slot); ++i) {
      if (tape.GetEntry(slot, i)->slot != slot) __builtin_trap();
    }
  }
  const float start = tape.GetStartTime(), end = tape.GetEndTime();
  for (float t : {start - 1.5f * (end - start) - 1.0f, 0.5f * (start + end), end * 3.0f + 7.0f}) {
    tape.SetTime(t);
    if (std::isfinite(t) && (tape.GetTime() < start || tape.GetTime() > end)) __builtin_trap();
    const int found = tape.FindFrame(t);
    if (found < -1 || found >= static_cast<int>(frames.size())) __builtin_trap();
    if (found >= 0 && frames[static_cast<size_t>(found)].time < t) __builtin_trap();
  }
  return 0;
}
