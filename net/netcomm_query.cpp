// A host's query engine: started by Init, stepped by Update, told of session changes by
// SynchronizeWithServer and shut down by Post (or Exit). The callbacks read a HostReportInfo
// that every step marks stale and the first read after it refreshes from the session.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "net/netcomm_impl.h"
#include "net/query/query_report.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/game_database.h"

namespace {

constexpr int kQualifyingSession = 5;
constexpr int kRaceSession = 7;
constexpr size_t kTrackNameSize = 129;  // 128 characters reported

}  // namespace

bool NetComm::Impl::JoinsClosed() const {
  const int session = GetGame().GetSession();
  return session == kRaceSession ||
         (session == kQualifyingSession && GetPlayerFile().multiplayer.closedMPQualifySessions.Get());
}

void NetComm::Impl::RefreshReportInfo() {
  query::HostReportInfo& info = reportInfo;
  info.hostName = sessionInfo.hostName;
  info.version = GetGame().GetVersion();
  info.hostPort = sessionInfo.hostPort != 0 ? sessionInfo.hostPort : startParams.port;
  char track[kTrackNameSize] = {};
  if (GameDatabase::GetTrackName(track, sizeof track) != 0 || track[0] == '\0') {
    std::snprintf(track, sizeof track, "%s", sessionInfo.track);
  }
  info.trackName = track;
  info.maxPlayers = sessionInfo.maxPlayers;
  info.joinsOpen = !JoinsClosed();
  info.hasPassword = !gamePassword.empty();
  // The player table is shared with the library's thread: when it stays taken, the names of
  // the last refresh are reported.
  std::unique_lock<std::timed_mutex> lock(playerTableMutex, std::defer_lock);
  if (!lock.try_lock_for(std::chrono::milliseconds(kPlayerTableWaitMs))) return;
  info.playerNames.clear();
  const bool dedicated = mode == kModeDedicatedHost;
  for (int i = 0; i < kPlayers; ++i) {
    const int32_t node = playerNodes[i];
    if (node == kNoNode) continue;
    const bool self = node == static_cast<int32_t>(localNodeId);
    if (self && dedicated) continue;  // a dedicated server has no player of its own
    const std::string& name = self && players[i].name.empty() ? std::string(ownInfo.name) : players[i].name;
    info.playerNames.push_back(name);
  }
}

void NetComm::Impl::StartReporting() {
  if (queryReport != nullptr) return;
  query::QueryEnvironment environment = queryEnvironmentForTest.value_or(query::QueryEnvironment());
  environment.masterServer = GetConfig().GetMasterServer();
  environment.serviceDomain = GetConfig().GetServiceDomain();
  const bool configured = !environment.masterServer.empty() || !environment.serviceDomain.empty();
  PlayerFile& profile = GetPlayerFile();
  const bool announce = configured && profile.multiplayer.announceHost.Get();
  const auto base = static_cast<uint16_t>(std::clamp(static_cast<int>(profile.multiplayer.gamespyQueryPortStart.Get()), 1, 65535));
  reportInfo.refresh = [this](query::HostReportInfo&) { RefreshReportInfo(); };
  RefreshReportInfo();
  int error = query::HostReport::Start(&queryReport, &reportInfo, base, announce, environment);
  if (error == query::kErrorMasterName) {
    // The master's name does not resolve: the host still answers the queries that reach it.
    NETCOMM_TRACE(2, "NetComm: the master server \"%s\" does not resolve; not announcing this host",
                  environment.masterServer.c_str());
    error = query::HostReport::Start(&queryReport, &reportInfo, base, false, environment);
  }
  if (error != query::kErrorNone) {
    queryReport = nullptr;
    NETCOMM_TRACE(2, "NetComm: the query engine did not start (error %d)", error);
    return;
  }
  NETCOMM_TRACE(1, "NetComm: answering queries on port %d%s", queryReport->queryPort,
                queryReport->haveMaster ? ", announced to the master server" : "");
}

void NetComm::Impl::ReportThink() {
  if (queryReport == nullptr) return;
  reportInfo.MarkStale();
  query::QueryReport::Think(queryReport);
}

void NetComm::Impl::ReportStateChanged() {
  if (queryReport == nullptr) return;
  reportInfo.MarkStale();
  query::QueryReport::StateChanged(queryReport);
}

void NetComm::Impl::StopReporting() {
  if (queryReport == nullptr) return;
  query::QueryReport::Shutdown(queryReport);
  queryReport = nullptr;
}

void NetComm::SetQueryEnvironmentForTest(const query::QueryEnvironment* environment) {
  if (environment != nullptr) {
    impl_->queryEnvironmentForTest = *environment;
  } else {
    impl_->queryEnvironmentForTest.reset();
  }
}

const query::QueryReportState* NetComm::GetQueryReportState() const { return impl_->queryReport; }
