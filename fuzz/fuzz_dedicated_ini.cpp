// Fuzzes the DedicatedServer.ini reader over arbitrary text, as a plain file and as a gzip
// copy of it: whatever it reads lies within the settings' ranges, the copy reads the same,
// and what it reads is written and read back unchanged.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/util/data_file.h"
#include "fuzz/quiet_trace.h"
#include "fuzz/scratch_file.h"
#include "net/dedicated/dedicated_settings.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckRanges(const DedicatedSettings& s) {
  Require(s.connectionType >= 0 && s.connectionType < kConnectionTypeCount);
  Require(s.uploadSpeed >= kUploadMin && s.uploadSpeed <= kUploadMax);
  Require(s.maxPlayers >= kPlayersMin && s.maxPlayers <= kPlayersMax);
  Require(s.raceName.size() <= DedicatedSettings::kRaceNameLimit);
  Require(s.password.size() <= DedicatedSettings::kPasswordLimit);
  Require(s.flagRules >= 0 && s.flagRules <= 2 && s.mechFailures >= 0 && s.mechFailures <= 2);
  Require(s.weather >= 0 && s.weather <= 2);
  Require(s.fuelUsage >= 0 && s.fuelUsage <= 7 && s.tireUsage >= 0 && s.tireUsage <= 7);
  for (unsigned char a : s.allow) Require(a <= 1);
  Require(s.raceLength >= kRaceLengthMin && s.raceLength <= kRaceLengthMax);
  Require(s.damageMultiplier >= 0 && s.damageMultiplier <= 100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietTraceErrors();
  const std::string plain = fuzzing::WriteScratchFile("dedicated_ini", ".ini", data, size);
  if (plain.empty()) return 0;
  DedicatedIni first;
  if (!ReadDedicatedIni(plain.c_str(), &first)) return 0;
  CheckRanges(first.settings);

  const std::string packed = plain + ".gz";
  {
    DataFile f;
    if (!f.OpenWrite(packed.c_str(), DataFile::kGzipFast, false, false)) return 0;
    if (size != 0 && f.Write(data, size) != size) return 0;
    if (!f.Close()) return 0;
  }
  DedicatedIni second;
  Require(ReadDedicatedIni(packed.c_str(), &second));
  Require(second.settings == first.settings);
  Require(second.events == first.events);

  // Written and read again: the same values. Texts holding a quote or a line end cannot come
  // back through the file's quoted and line-based layout; those are left out.
  bool writable = first.settings.raceName.find('"') == std::string::npos &&
                  first.settings.password.find('"') == std::string::npos;
  for (const std::string& e : first.events) writable = writable && e.find_first_of("\r\n") == std::string::npos;
  if (!writable) return 0;
  const std::string text = DedicatedIniText(first);
  const std::string again = fuzzing::WriteScratchFile("dedicated_ini_again", ".ini",
                                                      reinterpret_cast<const uint8_t*>(text.data()), text.size());
  DedicatedIni third;
  Require(ReadDedicatedIni(again.c_str(), &third));
  // The race length is written with four decimals.
  Require(std::fabs(third.settings.raceLength - first.settings.raceLength) <= 0.00006f);
  third.settings.raceLength = first.settings.raceLength;
  Require(third.settings == first.settings);
  Require(third.events == first.events);
  return 0;
}
