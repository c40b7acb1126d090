// The host's reporting callbacks.
#include "net/query/host_report.h"

#include <cstdio>


namespace query {
namespace {

constexpr int kMaxTrackName = 128;

// The secret key is kept as a table of offsets from a base character rather than as one
// literal, so that it does not stand in the program as a plain string.
constexpr char kKeyBase = 'A';
// The offsets are signed because some characters lie below the base.
constexpr int8_t kKeyTable[] = {21, 46, 49, 51, 49, 36, 42, -17, -9, -14};

// Every callback that reads the report comes through here, so the first one after MarkStale
// refreshes the fields and later ones reuse them. The user pointer must be the HostReportInfo
// given to Start.
const HostReportInfo& Info(void* user) { return static_cast<HostReportInfo*>(user)->Current(); }

}  // namespace

void HostReport::ServerKey(int keyId, ReplyBuffer* out, void* user) {
  const HostReportInfo& info = Info(user);
  // The buffer has one byte more than the longest track name, for the terminator.
  char text[kMaxTrackName + 1];
  switch (keyId) {
    case kKeyHostName:
      QueryReport::BufferAdd(out, info.hostName.c_str());
      break;
    case kKeyGameName:
      QueryReport::BufferAdd(out, kOnlineGameName);
      break;
    case kKeyGameVersion:
      // Three decimals are always written, so 1.006 is reported as "1.006".
      std::snprintf(text, sizeof text, "%1.3f", info.version);
      QueryReport::BufferAdd(out, text);
      break;
    case kKeyHostPort:
      QueryReport::BufferAddInt(out, info.hostPort);
      break;
    case kKeyMapName:
      // snprintf does the cutting: a name of 200 characters is reported as its first 128.
      std::snprintf(text, sizeof text, "%s", info.trackName.c_str());
      QueryReport::BufferAdd(out, text);
      break;
    case kKeyNumPlayers:
      // The number comes from the same vector that Count and PlayerKey use, so the three agree.
      QueryReport::BufferAddInt(out, static_cast<int>(info.playerNames.size()));
      break;
    case kKeyMaxPlayers:
      QueryReport::BufferAddInt(out, info.maxPlayers);
      break;
    case kKeyGameMode:
      QueryReport::BufferAdd(out, info.joinsOpen ? "openplaying" : "closedplaying");
      break;
    case kKeyPassword:
      QueryReport::BufferAdd(out, info.hasPassword ? "1" : "0");
      break;
    default:
      // An unknown key still adds an empty value instead of leaving the reply without one.
      QueryReport::BufferAdd(out, "");
      break;
  }
}

void HostReport::PlayerKey(int keyId, int index, ReplyBuffer* out, void* user) {
  const HostReportInfo& info = Info(user);
  if (keyId != kKeyPlayerName || index < 0 || index >= static_cast<int>(info.playerNames.size())) {
    QueryReport::BufferAdd(out, "");
    return;
  }
  QueryReport::BufferAdd(out, info.playerNames[static_cast<size_t>(index)].c_str());
}

// Nothing is reported for teams: KeyList offers no team keys and Count gives 0 for that section.
void HostReport::TeamKey(int, int, ReplyBuffer*, void*) {}

void HostReport::KeyList(int section, KeyBuffer* out, void*) {
  if (section == kSectionServer) {
    // A server key added here also needs a case in ServerKey, or it is reported with an empty
    // value.
    for (int key : {kKeyHostName, kKeyGameName, kKeyGameVersion, kKeyHostPort, kKeyMapName, kKeyNumPlayers,
                    kKeyMaxPlayers, kKeyGameMode, kKeyPassword}) {
      QueryReport::KeyBufferAdd(out, key);
    }
  } else if (section == kSectionPlayers) {
    QueryReport::KeyBufferAdd(out, kKeyPlayerName);
  }
}

int HostReport::Count(int section, void* user) {
  return section == kSectionPlayers ? static_cast<int>(Info(user).playerNames.size()) : 0;
}

std::string HostReport::SecretKey() {
  std::string key;
  for (int8_t offset : kKeyTable) key.push_back(static_cast<char>(kKeyBase + offset));
  return key;
}

int HostReport::Start(QueryReportState** state, HostReportInfo* info, uint16_t basePort, bool announce,
                      const QueryEnvironment& environment) {
  const std::string secret = SecretKey();
  // `info` is handed over as the callbacks' user data, so it must outlive the reporting, not just
  // this call.
  return QueryReport::Init(state, nullptr, basePort, kOnlineGameName, secret.c_str(), announce, false, ServerKey,
                           PlayerKey, TeamKey, KeyList, Count, AddError, info, environment);
}

}  // namespace query
