// Fuzzes the telemetry log reader over arbitrary bytes handed over as a file (first byte:
// plain or gzip, the rest the file's content): header, channel table, session block and every
// record. A log read whole must hold samples of one value per channel, one record entry per
// sample, settings and timing line, and indices inside their vectors.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "fuzz/scratch_file.h"
#include "replay/telemetry_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzing::WriteScratchFile("telemetry_log", ".spt", nullptr, 0);
  if (path.empty() || !WriteFuzzInputFile(path, data, size)) return 0;
  telemetry_log::Log log;
  std::string error;
  const bool whole = telemetry_log::ReadLogFile(path.c_str(), &log, &error);
  if (!whole && error.empty()) __builtin_trap();
  for (const auto& sample : log.samples) {
    if (sample.size() != log.channels.size()) __builtin_trap();
  }
  if (log.records.size() != log.samples.size() + log.settings.size() + log.timingLines.size()) __builtin_trap();
  for (const telemetry_log::Record& r : log.records) {
    const size_t count = r.tag == telemetry_log::kTagSample     ? log.samples.size()
                         : r.tag == telemetry_log::kTagSettings ? log.settings.size()
                                                                : log.timingLines.size();
    if (r.index >= count) __builtin_trap();
  }
  if (log.verdict == telemetry_log::Verdict::kValid && log.storedChecksum != log.computedChecksum) __builtin_trap();
  return 0;
}
