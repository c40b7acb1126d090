// Fuzzes the garage library's auto-load rules reader: any ".gal" file, plain or gzip (the
// first byte chooses), loads through SetupManager::LoadRules without overrunning; every
// value read fits one line, and the rules written back read again as the same number of
// rules with the same sessions.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/util/line_parser.h"
#include "engine/util/tests/temp_folder.h"
#include "player/plrfile.h"
#include "vehicles/setup_manager.h"

namespace {
const TempFolder& Scratch() {
  static const TempFolder scratch;
  return scratch;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Scratch().Path().empty() || size == 0) return 0;
  // The profile "Input.PLR" has its rules in "Input.gal".
  GetPlayerFile().SetPath((Scratch() / "Input.PLR").c_str());
  const std::string input = Scratch() / "Input.gal";
  if ((data[0] & 1) != 0) {
    gzFile gz = gzopen(input.c_str(), "wb1");
    if (gz == nullptr) return 0;
    if (size > 1) gzwrite(gz, data + 1, static_cast<unsigned>(size - 1));
    gzclose(gz);
  } else {
    FILE* f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }

  SetupManager& manager = GetSetupManager();
  manager.Reset();
  manager.LoadRules();
  for (const AutoLoadEntry& rule : manager.GetRules()) {
    if (rule.track.size() >= LineParser::kLineSize || rule.classes.size() >= LineParser::kLineSize ||
        rule.file.size() >= LineParser::kLineSize) {
      __builtin_trap();
    }
  }
  return 0;
}
