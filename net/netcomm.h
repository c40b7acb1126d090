// NetComm: multiplayer sessions, slots, messages and synchronisation.
// Least form: always a single-player game on this machine (no network game, not a host,
// not a dedicated server); the multiplayer subsystem puts the real NetComm here.
#pragma once

#include <string>
#include <vector>

#include "race/event_record.h"

class NetComm {
 public:
  // Reads "+password", "+host", "+connect", "+name", "+gamename", "+maxplayers"; the
  // least form reads nothing yet.
  void ParseCommandLine(const char* commandLine);

  void Enter();
  void Setup();
  void Init();
  void Post();
  void Exit();

  // A client synchronises with the server (first step of Restart).
  void SynchronizeWithServer();
  void ReceiveMessages();
  void Update();
  void SendMessages();

  bool IsNetworkGame() const { return networkGame_; }
  bool IsHost() const { return host_; }
  bool IsDedicatedServer() const { return dedicated_; }
  // The session mode: 0 none, 1 dedicated-server host, 2 player host, 3 client connected,
  // 4 client joining. Least form: from the role tests set.
  int GetMode() const;
  // Least form: tests make this machine a network peer or a dedicated server.
  void SetRoleForTest(bool networkGame, bool host, bool dedicated) {
    networkGame_ = networkGame;
    host_ = host;
    dedicated_ = dedicated;
  }

  // The player's name in a multiplayer session ("" when there is none; the profile then
  // names the player). Least form: tests set it.
  const char* GetMultiplayerName() const { return multiplayerName_.c_str(); }
  void SetMultiplayerNameForTest(const char* name) { multiplayerName_ = name != nullptr ? name : ""; }

  // ===== The session's link as the in-race display shows it (least form: settable) =====
  struct LinkState {
    int activePlayers = 1;         // players in the active state
    bool changingTrack = false;    // the server is changing track
    float changeCountdown = 0.0f;  // seconds until the session changes (0: none running)
    float waitingTime = 0.0f;      // seconds the link has waited for its peer
    bool connectionLost = false;   // the transport reports the connection gone
  };
  int GetActivePlayerCount() const { return link_.activePlayers; }
  bool IsChangingTrack() const { return link_.changingTrack; }
  float GetSessionChangeCountdown() const { return link_.changeCountdown; }
  float GetLinkWaitingTime() const { return link_.waitingTime; }
  bool IsConnectionLost() const { return link_.connectionLost; }
  void SetLinkStateForTest(const LinkState& link) { link_ = link; }
  // A node's round-trip time in seconds (0 for this machine and unknown slots).
  double GetRoundTripTime(int slot) const;
  void SetRoundTripTimeForTest(int slot, double seconds);
  // ===== End of the session's link =====

  // ===== Per-slot state records (least form: settable) =====
  static constexpr int kSlots = 11;
  // Seconds between two state records of a slot.
  double GetSendInterval(int slot) const;
  void SetSendInterval(int slot, double seconds);
  // Seconds since the last record from a slot arrived.
  double GetTimeSinceLastRecord(int slot) const;
  void SetTimeSinceLastRecord(int slot, double seconds);
  // ===== End of per-slot state records =====

  // Last step of the program: may start the program again as a dedicated server. Its
  // result is the result of Game::Exit.
  int LaunchDedicatedServer();

  // ===== Race events (least form until the network layer) =====
  // The network state buffer of a slot: the last records received, by session time.
  static constexpr int kBufferedStates = 4;
  struct BufferedState {
    double time = 0.0;
    EventRecord record;
  };
  void RecordRemoteState(int slot, const EventRecord& record, double time);
  // Every slot's buffered states dropped (a test's received states stay with that test).
  void ClearRemoteStatesForTest();
  int GetBufferedStateCount(int slot) const;
  // Newest first (i = 0).
  const BufferedState* GetBufferedState(int slot, int i) const;
  // The slot's received state for a session time: the newest buffered one not after it
  // (false when there is none).
  bool GetVehicleStateAt(int slot, double time, EventRecord* out) const;
  // The same received state, open to change: a local touch pushes a networked car through
  // the state it follows until the next sample arrives. Null when there is none.
  EventRecord* GetRemoteVehicleState(int slot, double time);
  // The session switch race events ask for (0 or 1).
  void SwitchSession(int which);
  int GetLastSessionSwitch() const { return lastSessionSwitch_; }
  // Test hooks: records handed to the receiver are appended to the incoming queue at the
  // next ReceiveMessages; the sender keeps what it read from the local queue last frame.
  void HandReceivedRecords(const std::vector<EventRecord>& records);
  const std::vector<EventRecord>& GetLastSentRecords() const { return sent_; }
  // ===== End of race events =====

  // ===== Session changes (least form) =====
  // Place the cars for the race: the host by its own order, a client by the server's.
  void HostPlaceCarsForRace();
  void ApplyServerQualifyOrder();
  // ===== End of session changes =====

 private:
  bool networkGame_ = false;
  bool host_ = false;
  bool dedicated_ = false;
  std::string multiplayerName_;
  LinkState link_;
  double roundTrip_[kSlots] = {};
  double sendInterval_[kSlots] = {};
  double sinceLastRecord_[kSlots] = {};
  BufferedState buffered_[kSlots][kBufferedStates];
  int bufferedCount_[kSlots] = {};
  int lastSessionSwitch_ = -1;
  std::vector<EventRecord> received_;
  std::vector<EventRecord> sent_;
};

NetComm& GetNetComm();
