// NetComm's implementation object: its state in declaration order, the event sink and the
// frame snapshot the sink reads. Included by NetComm's own sources only.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "net/netcomm.h"
#include "net/netcomm_link.h"
#include "net/player_info.h"
#include "net/query/host_report.h"
#include "net/query/server_browser.h"
#include "net/session_clock.h"
#include "net/transport/start_params.h"
#include "net/transport/transport_event_sink.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/vehicle_state.h"

// NetComm's trace lines: normal ones at level 1, errors at level 2, none during the frame
// loop (a line per frame would flood the log). They are notes: the trace file, not the
// player's stderr (what the player must act on is shown on the pages).
#define NETCOMM_TRACE(level, ...)                                                  \
  do {                                                                             \
    if (GetGame().GetPhase() != kPhaseFrame) TRACE_NOTE((level), __VA_ARGS__);     \
  } while (0)

// The callback object: the owner context the library calls back. Slots 0 and 1 come on the
// owner's thread, the others on the network thread.
class NetCommSink final : public TransportEventSink {
 public:
  explicit NetCommSink(NetComm::Impl* owner) : owner_(owner) {}
  void Attach(NetComm::Impl* owner) { owner_.store(owner); }
  NetComm::Impl* GetOwner() const { return owner_.load(); }

  void OnStopping() override { owner_.store(nullptr); }
  // Slot 13: a member's player data filed under its player's index.
  void OnMemberData(uint32_t index, uint32_t nodeId, const uint8_t* data, size_t length) override;
  bool OnTimeRequest(TimeReply& reply) override;

 private:
  std::atomic<NetComm::Impl*> owner_;
};

// What the main thread publishes once a frame for the network thread.
struct FrameSnapshot {
  double gameTime = 0.0;    // VidMan's precise time when published
  double monotonic = 0.0;   // the monotonic clock then (seconds)
  int32_t sessionType = 0;  // the Game's session type
};

// The monotonic clock in seconds.
double NetCommMonotonicSeconds();

struct NetComm::Impl {
  static constexpr double kDefaultSendInterval = 1.0 / 24.0;
  static constexpr float kDefaultResyncDelay = 10.0f;
  static constexpr float kClientResyncDelay = 5.0f;
  static constexpr float kConnectionLostSeconds = 5.0f;
  static constexpr float kDefaultSyncTolerance = 0.01f;
  static constexpr size_t kNameSize = 80;
  static constexpr size_t kPasswordLength = 15;
  static constexpr size_t kGameNameLength = 63;
  static constexpr size_t kAddressLength = 79;
  static constexpr int kPlayers = 10;
  static constexpr int32_t kNoNode = -1;

  explicit Impl(NetComm* owner) : owner(owner), sink(this) {}
  ~Impl() {
    StopReporting();
    FreeBrowser();
    if (link) link->Stop();
  }

  NetComm* owner;
  double sendInterval = kDefaultSendInterval;
  float resyncDelay = kDefaultResyncDelay;
  float secondDelay = 10.0f;
  float trackChangeDelay = 0.0f;
  bool trackChangeRunning = false;
  float longDelay = 30.0f;
  bool firstSynchronisation = false;
  bool firstOpening = true;
  double unsetTime = -1.0;
  bool connectionLostShown = false;

  SessionInfo sessionInfo;
  int32_t listWords[4] = {};

  bool autoHost = false;
  bool autoJoin = false;
  bool dedicatedRequest = false;
  bool frontEndFlag = false;
  std::string playerName;  // at most kNameSize - 1 characters
  std::string gamePassword;
  std::string gameName;
  std::string joinAddress;
  // ===== The command line's roles and the relaunch =====
  int commandLineMaxPlayers = 0;  // "+maxplayers" within 2..10; 0 when not given
  std::function<bool()> dedicatedRunner;  // the dedicated server's life, until run
  bool dedicatedRunning = false;          // the dedicated server's own loop runs
  bool startedAsServer = false;   // the command line holds "+dedicated"
  NetComm::ServerLauncher* serverLauncher = nullptr;  // null: the game's own
  // ===== End of the command line's roles and the relaunch =====

  bool libraryStarted = false;
  float sinceLastMessage = 0.0f;
  float connectionLostCountdown = kConnectionLostSeconds;
  float syncTolerance = kDefaultSyncTolerance;
  SessionClock clock;

  // The player table (filled by the sink's player-data slot).
  struct PlayerRecord {
    std::string name, vehicleName, vehicleFile;
    int32_t nodeId = kNoNode;
    int32_t slot = -1;
    uint32_t flags = 0;
    uint32_t kind = 0;
    uint8_t connectionType = 0;
  };
  PlayerRecord players[kPlayers];
  int playerCount = 0;
  int32_t playerNodes[kPlayers] = {kNoNode, kNoNode, kNoNode, kNoNode, kNoNode,
                                   kNoNode, kNoNode, kNoNode, kNoNode, kNoNode};
  int32_t slotNodes[kSlots] = {kNoNode, kNoNode, kNoNode, kNoNode, kNoNode, kNoNode,
                               kNoNode, kNoNode, kNoNode, kNoNode, kNoNode};

  std::unique_ptr<NetLink> link;
  NetCommSink sink;
  uint32_t localNodeId = 0;

  SessionSettings settings;

  // The remote vehicle states, one per slot, and each slot's newest sample with its arrival.
  VehicleState remoteStates[kSlots];
  // The gravity factor of the remote states' extrapolation: 1 where the waypoint path gives
  // the ground, else 0.
  static float RemoteGravityFactor();
  BufferedState newest[kSlots];

  uint8_t databaseStepsSent[2] = {};
  uint8_t databaseStepsReceived[2] = {};
  std::vector<NetComm::VehicleClaim> claims;
  std::vector<std::string> pendingChat;
  // ===== Query and reporting (net/netcomm_query.cpp) =====
  // A host's query engine (null when none runs) and what its callbacks report.
  query::QueryReportState* queryReport = nullptr;
  query::HostReportInfo reportInfo;
  std::optional<query::QueryEnvironment> queryEnvironmentForTest;
  // Joins are closed in the race, and in qualifying when the closed-qualifying option is on.
  bool JoinsClosed() const;
  void StartReporting();
  void RefreshReportInfo();
  void ReportThink();
  void ReportStateChanged();
  void StopReporting();
  // ===== End of query and reporting =====

  // ===== The server list (net/netcomm_server_list.cpp) =====
  query::ServerBrowser* browser = nullptr;
  std::optional<query::BrowserEnvironment> browserEnvironmentForTest;
  std::string browserStatus;
  bool serverListChanged = false;
  int sortColumn = -1;
  bool sortAscending = true;
  void CreateBrowser();
  void FreeBrowser();
  void SetBrowserStatus(const char* format, const char* value);
  static void OnBrowserEvent(query::ServerBrowser* browser, int event, query::ServerRecord* server, void* user);
  // ===== End of the server list =====

  // Beyond the list above: the lifecycle's own bookkeeping.
  std::atomic<int> mode = kModeNone;
  bool restartedSinceInit = false;
  bool launchDedicated = false;
  float noticeTimer = 0.0f;
  // The two session counters: the time the updates ran and the messages received.
  double updateTime = 0.0;
  uint32_t receivedCount = 0;
  double slotSendInterval[kSlots] = {};
  int lastSessionSwitch = -1;
  std::vector<EventRecord> handedRecords;
  std::vector<EventRecord> sentRecords;

  // The player-table mutex, made with the object.
  std::timed_mutex playerTableMutex;

  // The frame snapshot the sink's time reply reads.
  mutable std::mutex snapshotMutex;
  FrameSnapshot snapshot;

  // Test roles and values.
  struct TestRole {
    bool networkGame = false, host = false, dedicated = false;
  };
  std::optional<TestRole> testRole;
  std::optional<LinkState> testLink;
  std::optional<double> testRoundTrip[kSlots];

  // ===== Messages =====
  static constexpr float kHostTimeSyncSeconds = 5.0f;
  static constexpr float kFailedSyncResyncDelay = 1.0f;
  float resyncInterval = kDefaultResyncDelay;
  float hostTimeSyncTimer = 0.0f;
  long droppedMessages = 0;
  double lastDropTrace = -1e9;
  ChatCommandHandler chatCommandHandler;
  std::function<void(const std::string&)> chatListener;
  std::function<void(int)> noticeWait;
  // A dropped message: counted, traced at most once a second.
  void NoteDrop(int32_t node, const char* why);
  // The record goes on to the first race event queue (or is dropped by the game-mode rule).
  bool PassOn(const EventRecord& record);
  // The player index bound to a node, or 63.
  int PlayerIndexOf(int32_t node) const;
  // This machine's car slot as its player record gives it, or -1.
  int OwnSlot() const;
  bool IsActivePlayer(int index) const;
  // One message from a node through the gate, the index rule, the session clock and the
  // dispatcher.
  void ReceiveOne(const uint8_t* bytes, size_t length, int32_t node, bool fromLibrary);
  void HandleChat(EventRecord& record);
  void CheckTimeSync(const EventRecord& record);
  void SendHostTimeSync(double frameTime);
  // ===== End of messages =====

  // ===== Hosting and joining =====
  static constexpr int kClaimNameSize = 128;  // 127 characters and the terminator
  StartParams startParams;
  // This machine's own record as it was last handed to the library.
  PlayerInfo ownInfo;
  // Members the library reported that no index holds yet (under the player-table mutex).
  std::vector<int32_t> joiningNodes;
  // The node each player slot was loaded for (-1: none).
  int32_t loadedNodes[kPlayers] = {kNoNode, kNoNode, kNoNode, kNoNode, kNoNode,
                                   kNoNode, kNoNode, kNoNode, kNoNode, kNoNode};
  // The name each loaded slot was loaded with, for its leaving line.
  std::string loadedNames[kPlayers];
  // The node whose car an event's end posted while its player stays in the session (a
  // dedicated server between events): its car is loaded again for the next event without a
  // second "entered" line (-1: none).
  int32_t carriedNodes[kPlayers] = {kNoNode, kNoNode, kNoNode, kNoNode, kNoNode,
                                    kNoNode, kNoNode, kNoNode, kNoNode, kNoNode};
  int claimState = NetComm::kClaimNone;
  // The car last claimed, and how long its answer has been awaited between sessions: a claim
  // unanswered for kClaimRetrySeconds is sent again (the host may not have known the node
  // yet when the first came).
  std::string claimedVehicle;
  double claimWait = 0.0;
  static constexpr double kClaimRetrySeconds = 2.0;
  // The names of the last players whose records were reset: the library's removal of a booted
  // node usually arrives before the boot message that names it.
  static constexpr size_t kDepartedNames = 10;
  std::vector<std::pair<int32_t, std::string>> departedNames;
  std::vector<std::string> pendingNotices;
  // The address of each loaded player's node, kept from its entry: the line of its leaving
  // names it when the library has already forgotten the node.
  std::vector<std::pair<int32_t, std::string>> nodeAddresses;
  // "node N at a.b.c.d:port" (or "node N" with no address known) for the trace's lines about
  // a player; `forget` drops the kept address.
  std::string NodeText(int32_t node, bool forget);
  // Files one record under a player index (the caller holds the player-table mutex).
  void FileRecord(int index, const PlayerInfo& info, int32_t node);
  // The record of a node cleared (the caller holds the player-table mutex).
  void ResetNode(int32_t node);
  void CountPlayers();
  PlayerInfo MakeOwnInfo() const;
  void PutOwnRecord();
  void HandleServerOkRequest(const EventRecord& record);
  void HandleServerVerify(const EventRecord& record);
  void HandleBoot(const EventRecord& record);
  void HandleVehicleClaim(const EventRecord& record);
  void SendControl(int type, int32_t node);
  void LoadSlot(int slot, const PlayerRecord& player, double et);
  void UnloadSlot(int slot, double et);
  // ===== End of hosting and joining =====

  // ===== The session flow =====
  static constexpr float kTrackChangeSeconds = 12.5f;
  static constexpr float kNextSessionResyncDelay = 1.5f;
  static constexpr float kNoticeTimerSeconds = 5.0f;
  // The number of the host's last next-session move (word 1 of the record).
  int32_t sessionMoves = 0;
  // The track's state as the last opening or closing message left it.
  bool trackOpen = false;
  // A next-track message came in this session already.
  bool nextTrackSeen = false;
  // The host's next-session record: session type, move, the clients' shared rules, the aids.
  void FillSettingsFromProfile(int type);
  // The rules of the running session to one node (a newcomer); a client takes them.
  void SendRulesTo(int32_t node);
  void HandleSessionRules(const EventRecord& record);
  void HandleNextSession(const EventRecord& record);
  void HandleDatabaseStep(const EventRecord& record);
  void HandleNextTrack(const EventRecord& record);
  // Enters the host's session type 0-8 when it differs from this machine's.
  void FollowHostSession(int type);
  // Host: the opening (47) or closing (46) message to every node, and the switch here.
  void SendTrackState(bool open);
  // The host's opening delay and the client's track-change delay, run down by the frame.
  void RunTrackChangeDelay(double dt);
  // ===== End of the session flow =====

  // ===== The file check =====
  uint32_t fileCheckSeed = 0;
  std::optional<uint32_t> nextSeedForTest;
  std::mt19937 seedStream{std::random_device{}()};
  NetComm::FileResolver fileResolver;
  std::vector<std::string> fileCheckReports;
  void TakeNewFileCheckSeed();
  std::string ResolveFile(NetComm::CheckedFile kind, const std::string& vehicleFile) const;
  void HandleFileCheck(const EventRecord& record);
  // ===== End of the file check =====

  // ===== State buffers (a host with "Throttling" on) =====
  bool UsesStateBuffers() const;
  // Configure with the connection type and the upload override (NetComm::Init on a host).
  void ConfigureStateBuffers();
  // The receive step's start: a new step, every loaded slot active.
  void BeginStateBufferStep();
  // After the dispatch: the first race event queue into the buffers instead of the relay.
  void BufferReceivedRecords();
  // The send step: this machine's records into the buffers, then each active player's list.
  void SendStateBuffers(double frameTime);
  // ===== End of state buffers =====

  // ===== Autojoin =====
  std::string joinStatus;
  std::string joinFailureMessage;
  double joinTimeoutForTest = -1.0;
  bool autoStartRan = false;
  // A join followed while the front end runs: the command line's autojoin (its own loop of
  // front-end frames steps it) or the game list's Join (each front-end pass steps it).
  struct JoinWatch {
    bool active = false;
    bool ownLoop = false;  // AutoJoin's loop steps it; the front-end pass leaves it alone
    bool cancelled = false;
    std::string address;
    int attempt = 1;
    double attemptTimer = 0.0;
    double total = 0.0;
    double timeout = 0.0;
  };
  JoinWatch joinWatch;
  // Starts following a join of `address` already requested: the wait page with "Joining
  // Session", no failure text yet.
  void BeginJoinWatch(const std::string& address, bool ownLoop);
  // One step of the followed join after `dt` seconds: kJoinStepWaiting; kJoinStepJoined (the
  // session's settings taken, "CLIENT VEHICLE SELECT" shown); kJoinStepFailed (the session
  // left, its text on "AutoJoin Failure Page").
  int StepJoinWatch(double dt);
  static constexpr int kJoinStepWaiting = 0;
  static constexpr int kJoinStepJoined = 1;
  static constexpr int kJoinStepFailed = 2;
  void RefreshFrontEnd();
  // ===== End of autojoin =====
};
