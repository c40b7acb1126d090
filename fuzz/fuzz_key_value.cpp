// Fuzzes the key=value line search: any settings file reads without overrunning, values
// stay within their bounds, and a key that is not found leaves the file where it was.
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/util/data_file.h"
#include "engine/util/tests/temp_folder.h"
#include "shell/key_value.h"

namespace {

// The settings file in a scratch folder, rewritten for each input; the folder goes when the
// fuzzer exits.
const std::string& InputPath() {
  static const TempFolder scratch;
  static const std::string path = scratch.Path().empty() ? "" : scratch / "settings.txt";
  return path;
}

struct Record {
  Record() {
    list.SetRegistering(1);
    section.Init("Game");
    flag.Init("Flag", 1, 0, 1);
    port.Init("Port", 30000, 1025, 60000);
    laps.Init("Laps", 20, 1, 500, "laps");
    gain.Init("Gain", 0.5f, -1.0f, 1.0f);
    pair.Init("Pair", 0, 89);
    name.Init("Name", "x");
    list.SetRegistering(0);
  }
  KeyValueList list;
  KeyValueSection section;
  KeyValueBool flag;
  KeyValueShort port;
  KeyValueInt laps;
  KeyValueFloat gain;
  KeyValueIntPair pair;
  KeyValueString name;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (InputPath().empty()) return 0;
  {
    DataFile out;
    if (!out.OpenWrite(InputPath().c_str(), DataFile::kPlain, false, false)) return 0;
    out.Write(data, size);
  }

  DataFile file;
  if (!file.OpenRead(InputPath().c_str(), true)) return 0;
  Record record;
  record.list.ReadAll(file);
  if (record.flag.Get() > 1) __builtin_trap();
  if (record.port.Get() < 1025 || record.port.Get() > 60000) __builtin_trap();
  if (record.laps.Get() < 1 || record.laps.Get() > 500) __builtin_trap();
  if (!(record.gain.Get() >= -1.0f && record.gain.Get() <= 1.0f)) __builtin_trap();

  // An entry whose key cannot be in any line leaves the position alone.
  file.Rewind();
  const long start = file.Tell();
  KeyValueInt absent;
  absent.Init("=", 0, 0, 0);
  if (absent.Read(file)) __builtin_trap();
  if (file.Tell() != start) __builtin_trap();
  return 0;
}
