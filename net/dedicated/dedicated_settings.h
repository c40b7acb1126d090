// The dedicated server's settings: the values the operator's pages edit and DedicatedServer.ini
// keeps between runs, their ranges, the upload speeds of the connection types and the
// player counts they allow.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr int kAllowFlagCount = 12;

// Allow flags, in the order of the file and of the options page's check boxes.
enum AllowFlag : int {
  kAllowSteerHelp, kAllowBrakeHelp, kAllowABS, kAllowTraction, kAllowStability,
  kAllowInvulnerable, kAllowSpinRecover, kAllowAutoShift, kAllowAutoClutch, kAllowAutoPace,
  kAllowAutoPit, kAllowDupVehicles,
};

struct DedicatedSettings {
  static constexpr size_t kRaceNameLimit = 23;
  static constexpr size_t kPasswordLimit = 15;

  int dsfm = 0;
  int connectionType = 0;
  int uploadSpeed = 22;
  int maxPlayers = 3;
  std::string raceName;
  std::string password;
  int flagRules = 0;
  int fuelUsage = 1;
  int tireUsage = 1;
  int mechFailures = 1;
  int weather = 1;
  unsigned char allow[kAllowFlagCount] = {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0};
  float raceLength = 0.1f;
  int damageMultiplier = 100;
  // Seconds a client may stay silent before the server drops it and frees its seat.
  int clientTimeout = 20;

  // Brings every value into its range (see the constants below).
  void Clamp();
  bool operator==(const DedicatedSettings&) const = default;
};

// The file's key of each Allow flag.
extern const char* const kAllowKeys[kAllowFlagCount];

// Ranges of the values. The server's own record counts among the players, and the network
// layer has ten player records and the race ten car slots: no setting asks for more.
constexpr int kConnectionTypeCount = 6;
constexpr int kConnectionLan = 4;
constexpr int kConnectionCustom = 5;
constexpr int kUploadMin = 22;
constexpr int kUploadMax = 10000;
constexpr int kPlayersMin = 2;
constexpr int kPlayersMax = 10;
constexpr int kPlayersMaxLimitedMode = 9;  // DSFM non-zero
// A client that answers no ping for this long is gone; the lower bound leaves a loading
// client (whose network thread answers while its track loads) well in.
constexpr int kClientTimeoutMin = 5;
constexpr int kClientTimeoutMax = 90;
constexpr int kDsfmAlwaysNine = 9597;
constexpr float kRaceLengthMin = 0.03f;
constexpr float kRaceLengthMax = 1.0f;

// Upload kbit/s of a connection type (0..5): the nominal rate x 0.8 + 0.5, truncated, for the
// first four, 10000 for LAN, 102 for Custom.
int UploadSpeedForConnection(int type);
// The word for an upload speed ("Modem", "ISDN", "Broadband" or "LAN"), untranslated.
const char* ConnectionWord(int uploadKbits);
// ConnectionWord through the dictionary, cut to 511 characters.
std::string ConnectionName(int uploadKbits);
// trunc(sqrt((0.1 / k) x upload)), k 0.155 with DSFM non-zero, else 0.2.
int MaxPlayersForUpload(int uploadKbits, int dsfm);
// The players track bar's top for an upload speed and DSFM mode.
int PlayersCeiling(int uploadKbits, int dsfm);

// The settings file: values, then the events (scene names) of its track section.
struct DedicatedIni {
  DedicatedSettings settings;
  std::vector<std::string> events;
};

// Reads `path` (plain or gzip) over `ini`: the events are cleared first, each key found sets
// its value (clamped to its range), a key not found or not parsed leaves it. False when the
// file could not be opened (then nothing but the events changed), or when it holds lines but
// not one setting, section or track (random bytes, another kind of file): then a ".bad" copy
// is kept beside it, a line says so, and `ini` is left as it came but for no events.
bool ReadDedicatedIni(const char* path, DedicatedIni* ini);
// The file's text for `ini`.
std::string DedicatedIniText(const DedicatedIni& ini);
// Writes the file through its temporary file; false (old file kept) when that failed.
bool WriteDedicatedIni(const char* path, const DedicatedIni& ini);
