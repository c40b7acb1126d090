// NetComm: multiplayer sessions, slots, messages and synchronisation.
// Least form: always a single-player game on this machine (no network game, not a host,
// not a dedicated server); the multiplayer subsystem puts the real NetComm here.
#pragma once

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
  // Least form: tests make this machine a network peer or a dedicated server.
  void SetRoleForTest(bool networkGame, bool host, bool dedicated) {
    networkGame_ = networkGame;
    host_ = host;
    dedicated_ = dedicated;
  }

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

  // ===== Session changes (least form) =====
  // Place the cars for the race: the host by its own order, a client by the server's.
  void HostPlaceCarsForRace();
  void ApplyServerQualifyOrder();
  // ===== End of session changes =====

 private:
  bool networkGame_ = false;
  bool host_ = false;
  bool dedicated_ = false;
  double sendInterval_[kSlots] = {};
  double sinceLastRecord_[kSlots] = {};
};

NetComm& GetNetComm();
