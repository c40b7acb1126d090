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

  bool IsNetworkGame() const { return false; }
  bool IsHost() const { return false; }
  bool IsDedicatedServer() const { return false; }

  // Last step of the program: may start the program again as a dedicated server. Its
  // result is the result of Game::Exit.
  int LaunchDedicatedServer();

  // ===== Session changes (least form) =====
  // Place the cars for the race: the host by its own order, a client by the server's.
  void HostPlaceCarsForRace();
  void ApplyServerQualifyOrder();
  // ===== End of session changes =====
};

NetComm& GetNetComm();
