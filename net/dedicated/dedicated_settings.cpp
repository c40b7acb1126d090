// DedicatedServer.ini: reading (plain or gzip, every value clamped to its range), the text
// written, and the connection and player rules the operator's pages apply.
#include "net/dedicated/dedicated_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/util/data_file.h"
#include "engine/util/lasting_file.h"
#include "engine/util/line_parser.h"
#include "shell/damaged_file.h"
#include "shell/dictionary.h"
#include "shell/trace_log.h"

// The order is shared with DedicatedSettings::allow and the AllowFlag enum: ReadSettingsLine and
// DedicatedIniText use one index for both the key and its flag. Moving a key here alone would read
// and write its value under another flag.
const char* const kAllowKeys[kAllowFlagCount] = {
    "AllowSteerHelp", "AllowBrakeHelp", "AllowABS",        "AllowTraction",
    "AllowStability", "AllowInvulnerable", "AllowSpinRecover", "AllowAutoShift",
    "AllowAutoClutch", "AllowAutoPace", "AllowAutoPit",     "AllowDupVehicles"};

namespace {

// The read buffer is one character larger, for the terminator.
constexpr int kLineLimit = 512;  // characters of a line read; the rest of a longer line is dropped
constexpr int kNominalKbits[4] = {28, 64, 128, 256};

// The fixed upload speeds, computed once.
const int* UploadTable() {
  // The table is filled on the first call and shared afterwards. The first four entries come to 28
  // x 0.8 + 0.5 = 22.9, kept as 22, then 51, 102 and 205. Types 4 and 5 are set by hand, so all
  // six entries hold a value.
  static const int* table = [] {
    static int t[kConnectionTypeCount];
    for (int i = 0; i < 4; ++i) t[i] = static_cast<int>(kNominalKbits[i] * 0.8 + 0.5);
    t[kConnectionLan] = kUploadMax;
    t[kConnectionCustom] = 102;
    return t;
  }();
  return table;
}

// Cuts a line at its first line feed, carriage return, and "//" that is not inside a quoted
// text (a race name may hold "//"), then drops trailing blanks.
void CutLine(char* line) {
  // The quote state flips at each quotation mark, so RaceName="a//b" // note is cut to
  // RaceName="a//b".
  bool quoted = false;
  for (char* p = line; *p != '\0'; ++p) {
    // The carriage return ends the line too; otherwise a file with CR LF endings would leave it on
    // the end of each scene name.
    if (*p == '\n' || *p == '\r') {
      *p = '\0';
      break;
    }
    if (*p == '"') quoted = !quoted;
    if (!quoted && p[0] == '/' && p[1] == '/') {
      *p = '\0';
      break;
    }
  }
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) line[--n] = '\0';
}

// Each settings line is offered to every key in turn, so a line without this key, or without a
// readable number, must leave the value alone.
void ReadInt(LineParser& parser, const char* key, int* value) {
  int v = 0;
  if (parser.GetInts(key, &v) == 1) *value = v;
}

// KEY="text": the text keeps its case and blanks; KEY="" reads as empty.
void ReadQuoted(LineParser& parser, const char* key, std::string* value) {
  char text[LineParser::kLineSize] = {};
  if (parser.GetQuoted(key, text, sizeof text) == 1) {
    *value = text;
  } else if (parser.FindKey(key) == 1 && std::strcmp(parser.Token(), "\"\"") == 0) {
    // An empty pair of quotes has its own branch, so that a removed password or race name clears
    // the old text instead of leaving it in place.
    value->clear();
  }
}

// True when the line names one of the settings, whether or not its value could be read.
bool ReadSettingsLine(LineParser& parser, DedicatedSettings* s) {
  ReadInt(parser, "DSFM", &s->dsfm);
  ReadInt(parser, "ConnectionType", &s->connectionType);
  ReadInt(parser, "UploadSpeed", &s->uploadSpeed);
  ReadInt(parser, "MaxPlayers", &s->maxPlayers);
  ReadQuoted(parser, "RaceName", &s->raceName);
  ReadQuoted(parser, "Password", &s->password);
  ReadInt(parser, "FlagRules", &s->flagRules);
  ReadInt(parser, "FuelUsage", &s->fuelUsage);
  ReadInt(parser, "TireUsage", &s->tireUsage);
  ReadInt(parser, "MechFailures", &s->mechFailures);
  ReadInt(parser, "Weather", &s->weather);
  bool known = false;
  for (int i = 0; i < kAllowFlagCount; ++i) {
    int v = 0;
    // Any non-zero number counts as allowed and is stored as 1.
    if (parser.GetInts(kAllowKeys[i], &v) == 1) s->allow[i] = v != 0 ? 1 : 0;
    known = known || parser.FindKey(kAllowKeys[i]) == 1;
  }
  float length = 0.0f;
  // A NaN is turned away here so that the earlier length survives; Clamp would replace it with
  // 0.1.
  if (parser.GetFloats("RaceLength", &length) == 1 && !std::isnan(length)) s->raceLength = length;
  ReadInt(parser, "DamageMultiplier", &s->damageMultiplier);
  ReadInt(parser, "ClientTimeout", &s->clientTimeout);
  // A key read above must be listed here as well. Without it the value would still be read, but a
  // file holding only that key would be taken for a damaged one.
  for (const char* key : {"DSFM", "ConnectionType", "UploadSpeed", "MaxPlayers", "RaceName", "Password", "FlagRules",
                          "FuelUsage", "TireUsage", "MechFailures", "Weather", "RaceLength", "DamageMultiplier",
                          "ClientTimeout"}) {
    known = known || parser.FindKey(key) == 1;
  }
  return known;
}

void CutText(std::string* text, size_t limit) {
  if (text->size() > limit) text->resize(limit);
}

}  // namespace

void DedicatedSettings::Clamp() {
  connectionType = std::clamp(connectionType, 0, kConnectionTypeCount - 1);
  uploadSpeed = std::clamp(uploadSpeed, kUploadMin, kUploadMax);
  maxPlayers = std::clamp(maxPlayers, kPlayersMin, kPlayersMax);
  CutText(&raceName, kRaceNameLimit);
  CutText(&password, kPasswordLimit);
  flagRules = std::clamp(flagRules, 0, 2);
  fuelUsage = std::clamp(fuelUsage, 0, 7);
  tireUsage = std::clamp(tireUsage, 0, 7);
  mechFailures = std::clamp(mechFailures, 0, 2);
  weather = std::clamp(weather, 0, 2);
  for (unsigned char& a : allow) a = a != 0 ? 1 : 0;
  // This must come before the clamp: comparisons with NaN are false, so std::clamp would hand it
  // back unchanged.
  if (std::isnan(raceLength)) raceLength = 0.1f;
  raceLength = std::clamp(raceLength, kRaceLengthMin, kRaceLengthMax);
  damageMultiplier = std::clamp(damageMultiplier, 0, 100);
  clientTimeout = std::clamp(clientTimeout, kClientTimeoutMin, kClientTimeoutMax);
}

// A type outside the table takes the nearest end: -1 gives 22 and 9 gives 102.
int UploadSpeedForConnection(int type) {
  return UploadTable()[std::clamp(type, 0, kConnectionTypeCount - 1)];
}

// The limits lie halfway between neighbouring table speeds, in whole numbers: (22 + 51) / 2 = 36
// and (102 + 51) / 2 = 76. So 35 is "Modem", 36 to 75 "ISDN", 76 to 9999 "Broadband", and 10000 or
// more "LAN".
const char* ConnectionWord(int uploadKbits) {
  const int* t = UploadTable();
  if (uploadKbits < (t[0] + t[1]) / 2) return "Modem";
  if (uploadKbits < (t[2] + t[1]) / 2) return "ISDN";
  if (uploadKbits >= kUploadMax) return "LAN";
  return "Broadband";
}

std::string ConnectionName(int uploadKbits) {
  char text[Dictionary::kSharedSize] = {};
  GetDictionary().Translate(ConnectionWord(uploadKbits), text, sizeof text);
  return text;
}

int MaxPlayersForUpload(int uploadKbits, int dsfm) {
  const double k = dsfm != 0 ? 0.155 : 0.2;
  // At 22 kbit/s without DSFM this is sqrt(0.5 x 22) = 3.3, so 3 players; at 102 it is 7, or 8
  // with DSFM. A negative speed counts as 0, which keeps the root from becoming NaN.
  const double players = std::sqrt((0.1 / k) * std::max(uploadKbits, 0));
  return static_cast<int>(players);
}

// 10000 kbit/s without DSFM works out at 70 players and is held to 10; with DSFM the top is 9.
// Mode 9597 gives 9 at any speed.
int PlayersCeiling(int uploadKbits, int dsfm) {
  if (dsfm == kDsfmAlwaysNine) return kPlayersMaxLimitedMode;
  const int top = dsfm != 0 ? kPlayersMaxLimitedMode : kPlayersMax;
  return std::clamp(MaxPlayersForUpload(uploadKbits, dsfm), kPlayersMin, top);
}

bool ReadDedicatedIni(const char* path, DedicatedIni* ini) {
  ini->events.clear();
  DataFile file;
  if (path == nullptr || !file.OpenRead(path, true)) {
    TRACE(1, "DedicatedServer.ini not read: %s", path != nullptr ? path : "(no path)");
    return false;
  }
  char line[kLineLimit + 1];
  bool tracks = false;
  bool anyLine = false, anyKnown = false;
  LineParser parser;
  // Lines are parsed straight into ini->settings, so the damaged-file branch needs this copy to
  // put the old values back.
  const DedicatedSettings before = ini->settings;
  while (file.ReadLine(line, sizeof line) != nullptr) {
    CutLine(line);
    // Blank and comment lines are skipped before anyLine is set. A file with nothing else in it is
    // therefore read successfully, with no events, rather than set aside as damaged.
    if (line[0] == '\0') continue;
    anyLine = true;
    // There is no way back from this section: later lines become events, even one that looks like
    // a setting. The settings must therefore stand above it, as DedicatedIniText writes them.
    if (std::strncmp(line, "[TRACKS]", 8) == 0) {
      tracks = true;
      anyKnown = true;
      continue;
    }
    if (tracks) {
      // The name is kept as it stands, not checked against the installed scenes here.
      ini->events.emplace_back(line);
      continue;
    }
    if (std::strncmp(line, "[SETTINGS]", 10) == 0) {
      anyKnown = true;
      continue;
    }
    parser.SetLine(line);
    parser.Prepare();
    // The call stands on the left of || on purpose. The other way round, the first known line
    // would stop every later setting from being read.
    anyKnown = ReadSettingsLine(parser, &ini->settings) || anyKnown;
  }
  file.Close();
  // Lines, but not one that belongs to the file (random bytes, another kind of file): kept
  // aside, and the settings stay as they were.
  if (anyLine && !anyKnown) {
    KeepDamagedFile(path, "dedicated-server settings file", "no setting in it");
    ini->settings = before;
    ini->events.clear();
    return false;
  }
  // One clamp after the last line covers both the values read and those the caller brought in.
  ini->settings.Clamp();
  return true;
}

std::string DedicatedIniText(const DedicatedIni& ini) {
  const DedicatedSettings& s = ini.settings;
  std::string out = "//\n// Dedicated Server configuration file\n//\n\n[SETTINGS]\n";
  auto integer = [&out](const char* key, int v) {
    out += key;
    out += '=';
    out += std::to_string(v);
    out += '\n';
  };
  auto quoted = [&out](const char* key, const std::string& v) {
    out += key;
    out += "=\"";
    out += v;
    out += "\"\n";
  };
  integer("DSFM", s.dsfm);
  integer("ConnectionType", s.connectionType);
  integer("UploadSpeed", s.uploadSpeed);
  integer("MaxPlayers", s.maxPlayers);
  quoted("RaceName", s.raceName);
  quoted("Password", s.password);
  integer("FlagRules", s.flagRules);
  integer("FuelUsage", s.fuelUsage);
  integer("TireUsage", s.tireUsage);
  integer("MechFailures", s.mechFailures);
  integer("Weather", s.weather);
  for (int i = 0; i < kAllowFlagCount; ++i) integer(kAllowKeys[i], s.allow[i]);
  // Four decimals whatever the process locale says the decimal point is.
  char length[64];
  // to_chars adds no terminator, so one byte is held back for it. A length of 0.1 is written as
  // "0.1000"; even the largest float, 39 digits before the point, fits the buffer.
  const auto end = std::to_chars(length, length + sizeof length - 1, static_cast<double>(s.raceLength),
                                 std::chars_format::fixed, 4);
  *end.ptr = '\0';
  out += "RaceLength=";
  out += length;
  out += '\n';
  integer("DamageMultiplier", s.damageMultiplier);
  integer("ClientTimeout", s.clientTimeout);
  out += "\n[TRACKS]\n";
  // The events go last because the reader takes what follows [TRACKS] as scene names.
  for (const std::string& e : ini.events) {
    out += e;
    out += '\n';
  }
  return out;
}

bool WriteDedicatedIni(const char* path, const DedicatedIni& ini) {
  // The whole text is built before the file is touched, so the write is a single string whose
  // result decides success.
  const std::string text = DedicatedIniText(ini);
  const bool ok = WriteLastingFile(path, [&text](DataFile& f) { return f.WriteString(text.c_str()); });
  if (!ok) TRACE(1, "DedicatedServer.ini could not be written: %s", path);
  return ok;
}
