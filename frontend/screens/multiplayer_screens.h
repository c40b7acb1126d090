// The multiplayer pages' gizmos: the network game list, the two chat lists, the joined
// server's rule read-outs and the search and join status read-outs, and the buttons that
// find, host, join, kick and vote. Everything network goes through NetComm's front-end
// services; these classes only show and ask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/screens/text_values.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/buttons.h"
#include "frontend/toolkit/select_box.h"

class Gizmo;
struct SessionInfo;

// The gizmo of a multiplayer type name (its row's type index), or null for names built
// elsewhere.
Gizmo* CreateMultiplayerGizmo(const char* typeName, int typeIndex);

// The unique indices of the game list and the chat lists.
inline constexpr int kUniqueGameList = 10;
inline constexpr int kUniqueHostChat = 11;
inline constexpr int kUniqueClientChat = 12;

// The pages the multiplayer buttons open.
inline constexpr const char* kPageLobby = "MPLOBBY";
inline constexpr const char* kPageInternet = "MPINTERNET";
inline constexpr const char* kPageHostMonitor = "2003_MULTI_HOST_MONITOR";
inline constexpr const char* kPagePasswordEntry = "MULTI CLIENT PASSWORD ENTRY";
inline constexpr const char* kPageHostTrackSelect = "MP HOST TRACK SELECT";
inline constexpr const char* kPageHostChangeTrack = "2003_MULTI_HOST_CHANGE_TRACK";
inline constexpr const char* kPageVehicleSelect = "VEHICLE SELECT";
inline constexpr const char* kStartingSessionWord = "Starting Session...";
inline constexpr const char* kHostFailedWord = "Could not host the game: no network port is free.";
inline constexpr const char* kSearchingWord = "Searching...";
inline constexpr const char* kNoRacesWord = "No races available...";

// The game list's sort: the column the sort buttons chose last (0 host name, 1 ping, 2 map,
// 3 players) and its direction. Choosing the same column again reverses the direction.
struct GameListSort {
  int column = 0;
  bool ascending = true;
  bool chosen = false;  // no sort button used yet: the list keeps the browser's order
  void Choose(int newColumn);
};
GameListSort& GetGameListSort();

// The program-wide record that a game was chosen for the join button; the game list's bind
// clears it.
bool& GameChosenForJoin();

// A server text shown in one column: TAB and the other control characters would shift the
// columns, so they become blanks.
std::string ServerColumnText(const char* text);

// The servers NetComm's browser has found, one row each: host name, "players/maximum",
// ping, map name; a lamp tells whether the game can be joined. The row's data is the entry's
// index in NetComm's list.
class NetworkGameList : public Generic_SelectBox {
 public:
  static constexpr const char* kLampBlack = "FTCH14BLK.BMP";
  static constexpr const char* kLampRed = "FTCH14RED.BMP";
  static constexpr const char* kLampGrey = "FTCH14GRY.BMP";
  // A ping at or above this is a server whose query timed out: never listed.
  static constexpr uint32_t kMaxListedPing = 9999;
  static constexpr size_t kMapNameSize = 64;

  explicit NetworkGameList(int typeIndex) : typeIndex_(typeIndex) {}

  // Fills the list and asks for the automatic local-network search.
  void Bind() override;
  // The automatic search once per gizmo when asked for, the browser's step, and a refill
  // when its list changed.
  void OnFrame() override;
  int DrawRows(int box[4]) override;

  void Fill();
  // The lamp of row n ("" for none).
  std::string LampOf(int row) const;
  bool StartedUpdate() const { return words_[kStartedWord] != 0; }
  int TypeIndex() const { return typeIndex_; }

 private:
  static constexpr int kStartedWord = 0;
  static constexpr int kAutoStartWord = 1;
  int typeIndex_;
  // Three words of state: word 0 records that this gizmo started a server-list update, word 1
  // that a bind asked for the automatic one, which the next shown frame starts.
  int32_t words_[3] = {};
  std::vector<std::string> lamps_;
  AttributeFrame lampFrames_[3];
};

// The chat lines of a session (list 11 the host's, 12 a client's). The Options bridge adds
// each line as a row; a line wider than the list is wrapped into several rows. Rows are not
// selectable by the user.
class ChatList : public Generic_SelectBox {
 public:
  explicit ChatList(int typeIndex) : typeIndex_(typeIndex) { SetRowsSelectable(false); }
  void OnRowAdded(const char* text) override;
  int TypeIndex() const { return typeIndex_; }

 private:
  int typeIndex_;
  bool wrapping_ = false;
};

// The rules of the joined server as the profile's multiplayer block holds them.
class MPRuleText : public AppTextValue {
 public:
  enum Kind : int {
    kAid, kComputerDriver, kDamage, kFlagRules, kFuelUsage, kTireWear, kFailures, kDataRate, kNumAI,
    kWeather, kRaceLength
  };
  // The multiplayer game mode's index in the per-mode keys.
  static constexpr int kMultiplayerMode = 5;
  MPRuleText(int typeIndex, Kind kind, int aid);
  int ComputeText() override;
  // The text of a kind for a value (`fraction` for the race length).
  static std::string RuleText(Kind kind, int value, double fraction);
  Kind GetKind() const { return kind_; }

 private:
  Kind kind_;
  int aid_;
};

// The server search's, the join's status texts and the stored join failure text.
class MPStatusText : public AppTextValue {
 public:
  enum Kind : int { kEnumStatus, kJoinStatus, kJoinFailure };
  MPStatusText(int typeIndex, Kind kind) : AppTextValue(typeIndex), kind_(kind) {}
  // Every frame for the two status texts; the failure text only on refresh.
  int ComputeText() override;
  bool Refresh() override;

 private:
  Kind kind_;
};

// The multiplayer buttons and the dedicated server's vote buttons.
class MultiplayerButton : public Generic_Button_Normal {
 public:
  enum Role : int {
    kHost, kJoin, kKick, kConnectionTypeSelect, kSettingsOK, kSettingsBack, kRefresh, kRefreshStop, kAddServer,
    kTrackSelectNav, kSettingsNav, kSort, kVote
  };
  MultiplayerButton(int typeIndex, Role role, int param) : typeIndex_(typeIndex), role_(role), param_(param) {}

  int BeforeReleaseActions() override { return Click(); }
  int AfterFrame() override {
    RefreshState();
    return 0;
  }
  int Click();
  void RefreshState();
  Role GetRole() const { return role_; }
  int Param() const { return param_; }

  // Whether the host start chose a dedicated server (the host buttons record it).
  static bool& DedicatedChosen();

 private:
  int HostStart();
  int Join();
  int Kick();
  // The node of the player selected in the host's grid, when that player is another machine.
  bool SelectedOtherPlayer(int32_t* node) const;

  int typeIndex_;
  Role role_;
  int param_;
};
