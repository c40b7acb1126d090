// What a hosting game reports about itself through the query engine: its server keys, its
// players' names, and the secret key of its challenge responses. NetComm fills a
// HostReportInfo from the session and hands it over as the callbacks' user data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/query/query_report.h"

namespace query {

inline constexpr const char* kOnlineGameName = "kvortrek2004d";
inline constexpr uint16_t kDefaultQueryPort = 30028;

struct HostReportInfo {
  std::string hostName;
  double version = 1.006;
  int hostPort = 0;
  std::string trackName;  // at most 128 characters are reported
  int maxPlayers = 0;
  bool joinsOpen = true;
  bool hasPassword = false;
  std::vector<std::string> playerNames;  // the players in order; their count is "numplayers"

  // Filling the fields from the session is left until something reads them: a host steps
  // its query engine every frame, and most frames no query or heartbeat goes out. MarkStale
  // says the session may have changed; the first callback after it runs `refresh` once.
  std::function<void(HostReportInfo&)> refresh;
  bool stale = false;
  void MarkStale() { stale = true; }
  const HostReportInfo& Current() {
    if (stale && refresh) {
      stale = false;
      refresh(*this);
    }
    return *this;
  }
};

class HostReport {
 public:
  // The query engine's callbacks over a HostReportInfo.
  static void ServerKey(int keyId, ReplyBuffer* out, void* info);
  static void PlayerKey(int keyId, int index, ReplyBuffer* out, void* info);
  static void TeamKey(int keyId, int index, ReplyBuffer* out, void* info);
  static void KeyList(int section, KeyBuffer* out, void* info);
  static int Count(int section, void* info);
  static void AddError(int error, const char* message, void* info);

  // The secret key of the challenge responses, assembled from the program's table.
  static std::string SecretKey();

  // Starts reporting for a host on the first free port from `basePort`: public (reporting to
  // the master of `environment`) when `announce` is set. The engine's error number.
  static int Start(QueryReportState** state, HostReportInfo* info, uint16_t basePort, bool announce,
                   const QueryEnvironment& environment);
};

}  // namespace query
