// NetComm: the manager of a multiplayer session. It starts the network library, keeps the
// session's mode, watches the connection, meters and corrects the remote cars' time stamps
// (SessionClock), answers the library's event sink and takes part in every lifecycle phase.
// Collaborators: Game (phase, session type, pause), VidMan (time), PlayerFile (network
// options, names), DynMan's cars, the message log, the camera manager, Options.
// docs/netcomm.md describes it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/netcomm_session_info.h"
#include "net/player_info.h"
#include "race/event_record.h"

class NetLink;
class SessionClock;
namespace query {
struct ServerRecord;
struct QueryEnvironment;
struct QueryReportState;
struct BrowserEnvironment;
class ServerBrowser;
}
class TransportEventSink;

class NetComm {
 public:
  // The session modes (GetMode).
  static constexpr int kModeNone = 0;
  static constexpr int kModeDedicatedHost = 1;
  static constexpr int kModeHost = 2;
  static constexpr int kModeClient = 3;
  static constexpr int kModeJoining = 4;

  NetComm();
  ~NetComm();
  NetComm(const NetComm&) = delete;
  NetComm& operator=(const NetComm&) = delete;

  // Reads "+password", "+host", "+connect", "+name", "+gamename" and "+maxplayers" from the
  // joined command line (docs/netcomm.md): switches are whole arguments outside double
  // quotes, and each takes the argument after it as its value.
  void ParseCommandLine(const char* commandLine);

  // Starts the network library; on failure every query answers "no network game".
  void Enter();
  // Mode 0 unless the library runs and the front end is on its multiplayer pages.
  void Setup();
  void Init();
  void Post();
  // Stops the library; fine after an Enter that failed or never ran.
  void Exit();

  // The first step of Restart: the session's send interval, joins opened or closed, the
  // session clock reset.
  void SynchronizeWithServer();
  void ReceiveMessages();
  // Between sessions (the menus shown outside the frame loop) a network game still talks:
  // the messages are taken (claims, player records, chat), the chat handed to the front end,
  // a host answers the queries of the game lists, direct sends are flushed. A connection lost
  // meanwhile leaves the session with its text on the failure page.
  void FrontEndStep(double dt);
  // One frame's update with VidMan's frame time, or with the frame time given.
  void Update();
  void Update(double frameTime);
  void SendMessages();
  // The in-race display's connection check, once a frame: "Connection lost" once per lost
  // connection.
  void CheckConnection();
  void CheckConnection(double frameTime);

  bool IsNetworkGame() const;
  bool IsHost() const;
  // Mode 1, or this program was asked to run as a dedicated server.
  bool IsDedicatedServer() const;
  // The session mode: 0 none, 1 dedicated-server host, 2 player host, 3 client connected,
  // 4 client joining (read as 3 once the library reports the connection).
  int GetMode() const;
  // A session is active and the library reports a connection.
  bool IsConnected() const;
  // The current session's description carries the dedicated-host flag.
  bool IsSessionOnDedicatedServer() const;
  // Autohost or autojoin was asked for.
  bool IsAutoMode() const;
  // Tests make this machine a network peer or a dedicated server without a library: the
  // queries answer from these flags (mode 1, 2 or 3) and the lifecycle runs no session.
  // All three false goes back to the real state.
  void SetRoleForTest(bool networkGame, bool host, bool dedicated);

  // ===== Session state that hosting, joining and the command line set =====
  // Hosting and joining set the mode; leaving a session sets 0.
  void SetSessionMode(int mode);
  void SetDedicatedServerRequest(bool on);
  void SetAutoHost(bool on);
  void SetAutoJoin(bool on);
  // The session's password (at most 15 characters) and name (at most 63).
  const char* GetGamePassword() const;
  void SetGamePassword(const char* password);
  const char* GetGameName() const;
  void SetGameName(const char* name);
  // The dedicated-server request: the program is to run as a dedicated server, and its
  // exit starts one (LaunchDedicatedServer). IsDedicatedServer reads it.
  void SetLaunchDedicatedServer(bool on);
  const SessionInfo& GetSessionInfo() const;
  void SetSessionInfo(const SessionInfo& info);
  // ===== End of session state =====

  // ===== The command line's roles and the relaunch as a dedicated server =====
  bool IsAutoHost() const;
  bool IsAutoJoin() const;
  // The address autojoin connects to ("host:port"; "" when none).
  const char* GetJoinAddress() const;
  // "+maxplayers" held within 2..10; 0 when the command line gave none.
  int GetCommandLineMaxPlayers() const;
  static constexpr int kMinPlayers = 2;
  static constexpr int kMaxPlayers = 10;
  // The relaunch's outside world: the program's own file and the start of the server. The
  // game's own launcher replaces this process with the server (the trace log closed first)
  // and returns only when that failed, after a line on stderr.
  class ServerLauncher {
   public:
    virtual ~ServerLauncher() = default;
    // The running program's file; "" when it cannot be had.
    virtual std::string OwnPath() = 0;
    // Starts the server from its argument vector; false when it could not be started.
    virtual bool Launch(const std::vector<std::string>& argv) = 0;
  };
  // Tests put their own launcher in place; null goes back to the game's own.
  void SetServerLauncher(ServerLauncher* launcher);
  // The server's argument vector: the program, "+dedicated", then "+gamename" and the game
  // name when one is set and "+password" and the password when one is set, each value one
  // argument without double quotes.
  static std::vector<std::string> MakeDedicatedServerArguments(const std::string& program,
                                                               const std::string& gameName,
                                                               const std::string& password);
  // ===== End of the command line's roles and the relaunch =====

  // The player's name in a multiplayer session ("" when there is none; the profile then
  // names the player).
  const char* GetMultiplayerName() const;
  void SetMultiplayerNameForTest(const char* name);

  // ===== The session's link as the in-race display shows it =====
  struct LinkState {
    int activePlayers = 1;         // players in the active state
    bool changingTrack = false;    // the server is changing track
    float changeCountdown = 0.0f;  // seconds until the session changes (0: none running)
    float waitingTime = 0.0f;      // seconds the link has waited for its peer
    bool connectionLost = false;   // the transport reports the connection gone
  };
  int GetActivePlayerCount() const;
  bool IsChangingTrack() const;
  float GetSessionChangeCountdown() const;
  float GetLinkWaitingTime() const;
  bool IsConnectionLost() const;
  // Test values that stand for the link's until cleared.
  void SetLinkStateForTest(const LinkState& link);
  void ClearLinkStateForTest();
  // A node's round-trip time in seconds (0 for this machine and unknown slots).
  double GetRoundTripTime(int slot) const;
  // A test value for the slot until a negative one clears it.
  void SetRoundTripTimeForTest(int slot, double seconds);
  // ===== End of the session's link =====

  // ===== Per-slot state records =====
  static constexpr int kSlots = 11;
  // Seconds between two state records of a slot: the session's one send interval.
  double GetSendInterval(int slot) const;
  void SetSendInterval(int slot, double seconds);
  // Seconds since the last record from a slot arrived (the session clock's slot timer).
  double GetTimeSinceLastRecord(int slot) const;
  void SetTimeSinceLastRecord(int slot, double seconds);
  // ===== End of per-slot state records =====

  // Last step of the program: when requested (the request is cleared), replaces the
  // program with itself as a dedicated server, the game's name and password passed on. Its
  // result is the result of Game::Exit: 1 when a requested server could not be started.
  int LaunchDedicatedServer();

  // ===== Race events =====
  // The remote vehicle states: one VehicleState per slot. A received record goes to the
  // slot's state (expanded to a full state, late ones dropped) and its arrival time is noted;
  // the sample it replaces becomes the state's earlier sample, so a time between the two is
  // interpolated. `time` is the arrival time on this machine's game clock.
  struct BufferedState {
    double time = 0.0;  // arrival
    EventRecord record;  // the newest sample as a full state
  };
  void RecordRemoteState(int slot, const EventRecord& record, double time);
  // Every slot's remote state reset (also done by the first Restart of a session).
  void ClearRemoteStatesForTest();
  // 1 when the slot holds a received sample, else 0.
  int GetBufferedStateCount(int slot) const;
  // The newest received sample with its arrival time (i = 0 only; null when none).
  const BufferedState* GetBufferedState(int slot, int i) const;
  // The slot's received state at a session time: interpolated between its last two samples,
  // or the newest carried forward (false when there is none).
  bool GetVehicleStateAt(int slot, double time, EventRecord* out) const;
  // A networked car's frame step: the received state at `time`, smoothed from the last
  // frame's output towards where the newest sample says the car will be (false without a
  // sample).
  bool StepNetworkCar(int slot, double time, EventRecord* out);
  // The slot's newest sample, open to change: a local touch pushes a networked car through
  // the state it follows until the next sample arrives. Null when there is none.
  EventRecord* GetRemoteVehicleState(int slot, double time);
  // The session switch race events ask for (0 or 1).
  void SwitchSession(int which);
  int GetLastSessionSwitch() const;
  // Test hooks: records handed to the receiver are appended to the incoming queue at the
  // next ReceiveMessages; the sender keeps what it read from the local queue last frame.
  void HandReceivedRecords(const std::vector<EventRecord>& records);
  const std::vector<EventRecord>& GetLastSentRecords() const;
  // ===== End of race events =====

  // ===== Front-end services (net/netcomm_front_end.cpp) =====
  // The first front-end pass asks whether this program runs as a dedicated server, whose
  // own loop then stands in for the menus: false on a game played on this machine alone
  // unless a test sets the answer. The call is noted in the call log
  // ("NetComm::DedicatedStartQuery").
  bool DedicatedStartQuery();
  void SetDedicatedStartAnswerForTest(bool answer);
  // The dedicated server's whole life, handed over by the dedicated server's command-line
  // reader: DedicatedStartQuery runs it once the request is set, then lets it go.
  void SetDedicatedServerRunner(std::function<bool()> runner);
  // While the dedicated server's own loop runs (it runs the sessions without the menus).
  bool IsDedicatedServerRunning() const;
  // ===== End of front-end services =====

  // ===== Session changes =====
  // Place the cars for the race: the host by its own order, a client by the server's. Both
  // set the cars' start places, which the session change restores into the places.
  void HostPlaceCarsForRace();
  void ApplyServerQualifyOrder();
  // The session-settings record a host's next-session message carries (42 bytes on the
  // wire, docs/network-protocol.md).
  static constexpr int kSettingsWireSize = 42;
  static constexpr int kNoSessionType = 9;
  // Host: every client is moved to session `type` (type 2); the notice timer starts. False on
  // a client, which sends nothing.
  bool AdvanceSession(int type);
  // Host: the track closes (type 46), the new track is published in the session description
  // and every client is sent on to it (type 5); the track opens again once the opening delay
  // has run down. False on a client.
  bool ChangeTrack(const char* sceneFile);
  // The track's state as the host's opening and closing messages left it.
  bool IsTrackOpen() const;
  // Seconds of the track-change (client) or opening (host) delay still to run.
  float GetTrackChangeDelay() const;
  // A connected client goes back to driving: a time synchronisation is asked for at once.
  void OnEnterRealtime();
  // The session is over (the front end's end-of-session step).
  void OnSessionEnd();
  // ===== End of session changes =====

  // ===== The file check =====
  // The files a peer's file check sums: its car's vehicle file, the tracks' "terrain.ini" and
  // the track's ".gdb".
  enum class CheckedFile { kVehicle, kTerrain, kTrackDatabase };
  // Where this machine's copy of a checked file is: the vehicle file by its name, the others
  // of the current track. Null restores the game's own lookup.
  using FileResolver = std::function<std::string(CheckedFile kind, const std::string& vehicleFile)>;
  void SetFileResolver(FileResolver resolver);
  // This machine's file-check message for its car (type 36) to the other peers.
  bool SendFileCheck();
  // A file's sum under a seed: the modulus 128 plus the seed's low 7 bits, the start weight
  // its second byte (a missing file sums to 0, false).
  static bool SeededChecksum(const char* path, uint32_t seed, uint32_t* sum);
  uint32_t GetFileCheckSeed() const;
  // The seed the next CreateGame would draw is replaced (tests).
  void SetFileCheckSeedForTest(uint32_t seed);
  // The differences this machine reported ("<player> \"<file>\" mismatch"), oldest first.
  const std::vector<std::string>& GetFileCheckReports() const;
  // ===== End of the file check =====

  // ===== Autojoin and autohost =====
  // One front-end frame of the autojoin wait: runs a front-end pass and gives its frame time
  // in seconds (negative: the front end quit).
  using FrontEndFrame = std::function<double()>;
  // Joins the "+connect" address and waits on "AutoJoin Wait Page" until the join succeeds
  // ("CLIENT VEHICLE SELECT") or fails for good ("AutoJoin Failure Page"). True on success.
  bool AutoJoin();
  bool AutoJoin(const FrontEndFrame& frame);
  // Under "+host": the network thread resumed, the vehicle choice saved, and the front end
  // sent to "MULTIPLAYER_CREATEGAME" (no game name yet) or "VEHICLE SELECT".
  void AutoStartPage();
  // The front-end runner's first pass: autojoin when "+connect" gave an address, then the
  // autohost pages; once a program.
  void RunAutoStart();
  // A server-list entry joined at its address and "hostport" with the game password.
  bool JoinServer(const query::ServerRecord* entry);
  // The join's status and its last failure's text, for the wait page's read-outs.
  const char* GetJoinStatusText() const;
  const char* GetJoinFailureMessage() const;
  // The join time-out in seconds replaces "Net Join Timeout" (negative: the key again).
  void SetJoinTimeoutForTest(double seconds);
  // Seconds between two autojoin attempts while the host does not take joins.
  static constexpr double kAutoJoinRetrySeconds = 10.0;
  // ===== End of autojoin and autohost =====

  // ===== The library, the sink and the clock =====
  // The link the next Enter starts (null: the transport library). A started link is
  // stopped first.
  void UseLink(std::unique_ptr<NetLink> link);
  bool IsLibraryStarted() const;
  uint32_t GetLocalNodeId() const;
  // The callback object handed to the library as its owner context.
  TransportEventSink& GetEventSink();
  // Guards the player table that the sink's player-data slot fills from the network thread;
  // waited on for kPlayerTableWaitMs.
  static constexpr int kPlayerTableWaitMs = 250;
  std::timed_mutex& GetPlayerTableMutex();
  SessionClock& GetSessionClock();
  // The main thread's once-a-frame snapshot that the sink's time reply reads: the precise
  // game time and the session type now.
  void PublishFrameSnapshot();
  // "<title> <version %.3f>" in at most 31 characters; a long title is cut so that the
  // version always fits whole (peers with different versions must not match).
  static std::string MakeIdentityText(const char* title, float version);
  static constexpr size_t kIdentitySize = 31;
  // ===== End of the library, the sink and the clock =====

  // ===== Values the lifecycle keeps (read by tests and the later session steps) =====
  struct SessionSettings {
    int32_t words[10] = {9, 0};
    int16_t last = 0;
  };
  const SessionSettings& GetSessionSettings() const;
  double GetSessionSendInterval() const;
  float GetResyncDelay() const;
  float GetSyncTolerance() const;
  float GetConnectionLostCountdown() const;
  bool IsFirstSynchronisationDue() const;
  double GetUpdateTime() const;
  // ===== End of the values =====

  // ===== Messages: sending, the receive gate, the dispatcher, chat and time sync =====
  // The masks of a player's record.
  static constexpr uint32_t kPlayerBound = 1;
  static constexpr uint32_t kPlayerReady = 2;
  static constexpr uint32_t kPlayerNotActive = 4;
  // One record to the library: delivery 2 guaranteed, 1 datagram, else plain; node -1 every
  // connected node, else that node; a time-to-live in ms (-1: none). A 52-byte vehicle state
  // leaves in its 40-byte form (the record given stays as it is). True when the library took it.
  bool SendMessage(const EventRecord& record, int delivery, int32_t node, int timeToLiveMs);
  // Handles one received record: true when consumed (handled or queued for race control),
  // false when dropped. docs/netcomm-messages.md gives the order.
  bool DispatchMessage(EventRecord& record);
  // The send step with the frame time given (SendMessages takes VidMan's).
  void SendMessages(double frameTime);
  // A notice ("Next session", "Next Track", "You have been booted"): translated, shown by the
  // front end as a popup for 2 s, else in the message log at level 3.
  void ShowNotice(const char* key);
  // How a notice the front end took is waited on (ms); tests shorten it. Null: a real sleep.
  void SetNoticeWait(std::function<void(int)> wait);
  // The dedicated server's command handler for chat lines (text, sender's node): true when it
  // took the line. Null: nothing is taken.
  using ChatCommandHandler = std::function<bool(const char* text, int32_t node)>;
  void SetChatCommandHandler(ChatCommandHandler handler);
  // The chat lines not yet handed to the front end (at most kPendingChatLines, oldest first).
  static constexpr size_t kPendingChatLines = 32;
  const std::vector<std::string>& GetPendingChatLines() const;
  // Called with every chat line as it arrives (the line the front end's list gets), on the
  // receiving thread; a test-support program writes them down. Null: nobody listens.
  void SetChatListener(std::function<void(const std::string&)> listener);
  // Messages the receive gate dropped since the program started.
  long GetDroppedMessageCount() const;
  // The player index of a node (63 when the node is no player).
  int GetPlayerIndexOfNode(int32_t node) const;
  // A player's record as joining fills it (tests give it directly); a node of -1 clears it.
  void SetPlayerForTest(int index, int32_t node, int slot, uint32_t flags, const char* name);
  // The track-change delay: while it runs, records of another game mode are not passed on.
  void SetTrackChangeDelayForTest(float seconds);
  // Seconds between a client's time-sync requests (10.0 unless changed).
  void SetResyncInterval(float seconds);
  // How long the library keeps a silent node (its own default until set; tests shorten it so
  // a killed peer leaves within the test).
  void SetConnectionTimeoutForTest(uint64_t milliseconds);
  // Seconds a peer may stay silent before the library drops it (a dedicated server's
  // "ClientTimeout"); nothing before the library has started.
  void SetConnectionTimeout(int seconds);
  // ===== End of messages =====

  // ===== Hosting and joining =====
  // Hosts a session described by `info` (its host name names it; the node limit is its
  // maxPlayers when set, else the "+maxplayers" value, else "Max MP Players", at most 10).
  // On success the mode is 1 with the dedicated-host flag, else 2; index 0 is bound to this
  // node and the host's own car is its first vehicle claim. The password goes to the library only, never into the description.
  bool CreateGame(const SessionInfo& info);
  // The running session's description takes `info` (node limit from its maximum players, at
  // most 10) and is published to every member.
  bool UpdateSessionInfo(const SessionInfo& info);
  // The session description's user data as the library holds it, read as from a stranger:
  // at most 92 bytes, texts terminated, counts and flags clamped. False without one.
  bool GetSessionInfo(SessionInfo* out) const;
  // The library leaves the session; mode 0.
  void LeaveSession();
  // "host:port" and the password: true when the library took the request; the mode is then
  // 4 (joining) and the vehicle choice is saved for the session's end.
  bool Join(const char* address, const char* password);
  // The join failure codes and their texts (the "|" is the front end's line break).
  static constexpr int kJoinOk = 0;
  static constexpr int kJoinIncompatible = 1;
  static constexpr int kJoinFull = 2;
  static constexpr int kJoinInProgress = 3;
  static constexpr int kJoinBadPassword = 4;
  static constexpr int kJoinTimedOut = 5;
  // 0 while connected; else the library's last join result as a code 0-4 (5, the time-out,
  // is the caller's own).
  int GetJoinFailure() const;
  static const char* GetJoinFailureText(int code);
  // The texts of a join that could not be sent at all.
  static constexpr const char* kJoinNoAddress = "The game gave no address to join.";
  static constexpr const char* kJoinNotSent = "Could not send the join request (no free network port?).";
  // A join of the game list is followed while the front end runs, one step a front-end pass:
  // joined, the client's car page; failed, the failure page with its text (the half-made
  // connection left). Cancel leaves the session; the autojoin loop then ends too.
  void ServiceFrontEndJoin(double dt);
  bool IsJoinPending() const;
  void CancelJoin();
  // The join could not start: `text` on the failure page.
  void FailJoin(const char* text);
  // A host marks itself ready; a client asks the host for its player index (type 3).
  void SendServerOkRequest();
  // The answer to the server verify (the host's own: -1): this machine's record ready and
  // active, bound to `playerId` when a client was given one, handed to the library.
  void SetSelfAsReady(int playerId);
  // The car slot of this machine's player in the session: 0 on a host with a player, the index
  // the host gave a client, -1 while a client is not bound yet (and on a dedicated server).
  int GetOwnSlot() const;
  // The name this machine's player has in the session: the "+name" given, else the profile's.
  std::string GetOwnPlayerName() const;
  // A player's record by node id (false when no player has it).
  bool FindPlayer(int32_t node, PlayerInfo* out) const;
  // 0 no player's car holds the slot, 1 a bound player not yet active, 2 an active player.
  int GetSlotPlayerState(int slot) const;
  // Host: every node is told the node is booted, then the library removes it.
  bool BootPlayer(int32_t node);
  // The client's chosen car (the profile's vehicle file base name when null) to the host; the
  // claim state becomes 1 until the answer: 2 accepted, 3 refused.
  bool SendVehicleClaim(const char* vehicleName = nullptr);
  static constexpr int kClaimNone = 0;
  static constexpr int kClaimPending = 1;
  static constexpr int kClaimAccepted = 2;
  static constexpr int kClaimRefused = 3;
  int GetClaimState() const;
  // The claims the host keeps: a vehicle name and its owner's node.
  struct VehicleClaim {
    std::string vehicleName;
    int32_t owner = -1;
  };
  std::vector<VehicleClaim> GetVehicleClaims() const;
  // A chat line (at most 127 characters) to every node.
  bool SendChatMessage(const char* text);
  // 0 "/callvote nextsession", 1 "/callvote nextevent", 2 "/vote yes", 3 "/vote no".
  bool SendVoteCommand(int index);
  // The two database-step bytes the host sent last (type 35).
  void GetReceivedDatabaseStep(uint8_t out[2]) const;
  // Notices kept for the front end ("You have been booted").
  const std::vector<std::string>& GetPendingNotices() const;
  // The player slots' loading and unloading (run by the update step while connected).
  void RefreshSlots();
  // The node of a loaded slot (-1 when none is loaded there).
  int32_t GetLoadedSlotNode(int slot) const;
  // Players known to the library but not yet bound to an index.
  int GetJoiningPlayerCount() const;
  // The records that have a node, in index order (net/netcomm_dedicated.cpp).
  std::vector<PlayerInfo> GetPlayers() const;
  // This machine's own record's name (index 0 of a hosted session).
  void SetOwnPlayerName(const char* name);
  // ===== End of hosting and joining =====

  // ===== Query and reporting =====
  // A host answers queries from its Init to its Post (or Exit): on the first free port from
  // the profile's "Gamespy Query Port Start", announcing itself to Config.ini's master server
  // when "Announce Host" is on and one is configured. Tests give the engine its sockets,
  // clock, resolver and local addresses (null: the game's own); the master server's setting
  // always comes from Config.ini.
  void SetQueryEnvironmentForTest(const query::QueryEnvironment* environment);
  // The host's running engine (null when none runs).
  const query::QueryReportState* GetQueryReportState() const;
  // ===== End of query and reporting =====

  // ===== The server list of the multiplayer screens (net/netcomm_server_list.cpp) =====
  // The browser is made by Enter and freed by Exit. Starts an update: through the list
  // server ("Multiplayer Enum Type" 1) for the keys the list shows, else a search of the
  // local network on the 100 query ports from the profile's "Gamespy Query Port Start".
  // Nothing while the browser lists or queries. The browser's error (-1: no browser); an
  // error shows at once as "Query Error: ..." in the status.
  int StartServerListUpdate();
  // The front end's stop button: the list connection and every query end; the servers stay.
  void StopServerListUpdate();
  // Adds one server by "address" or "address:port" (the query port start without one) and
  // queries it in full. The browser's error.
  int MatcherAddServer(const char* address);
  // Entry `index` as the game list shows it: false for no such entry, another game's, or
  // one in "openstaging"; in progress unless its "gamemode" (default "openplaying") is
  // "openplaying".
  bool GetServerInfo(int index, SessionInfo* info, std::string* mapName, bool* inProgress) const;
  // The browser's step, once a front-end frame (nothing without a browser).
  void ServiceServerList();
  // The last status text of the browser's events, translated.
  const char* GetBrowserStatus() const;
  // 0 idle or no browser, 1 listing, 2 querying.
  int GetBrowserState() const;
  int GetServerCount() const;
  // True when the list changed since it was last asked while the browser was idle.
  bool HasServerListChanged();
  // 1 "ping", 2 "mapname", 3 "numplayers", any other "hostname"; the same column again
  // reverses the order.
  void SortServerList(int column);
  // The browser the list shows (null before Enter and after Exit).
  query::ServerBrowser* GetServerBrowser() const;
  // The next Enter makes the browser on these sockets, clock and settings (null: the game's).
  void SetBrowserEnvironmentForTest(const query::BrowserEnvironment* environment);
  // ===== End of the server list =====

  struct Impl;

 private:
  // The mode the session steps act on: the real one (a test role runs no session).
  int SessionMode() const;
  bool LibraryConnected() const;
  void AddConnectionLostLine(int level);

  std::unique_ptr<Impl> impl_;
};

NetComm& GetNetComm();
