// The screens' text inputs: the short texts the player types (a new profile's name and
// details, the current profile's details, a network game's name, password, host address and
// chat lines, the quick-chat phrases, garage setup names, a replay's new name, career car
// names). Each is the toolkit's one-line field; the class decides where the text lives, how
// long it may be, which characters it takes, what it shows when its page is refreshed and
// what Enter does. The texts the buttons read live in one shared record of fixed buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/toolkit/text_input_box.h"

class EventRecord;
struct TextInputRule;

// The fixed buffers the text inputs write and the screens' buttons read. Each holds its
// capacity in characters and the terminator.
struct FrontEndTextBuffers {
  static constexpr int kProfileField = 16;
  static constexpr int kGameName = 23;
  static constexpr int kGamePassword = 15;
  static constexpr int kSetupName = 24;
  static constexpr int kSetupDescription = 63;
  static constexpr int kHostAddress = 63;
  static constexpr int kReplayName = 15;
  static constexpr int kCareerCarName = 8;

  char newProfileName[kProfileField + 1] = {};
  char birthDate[kProfileField + 1] = {};
  char homeTown[kProfileField + 1] = {};
  char teamName[kProfileField + 1] = {};
  char gameName[kGameName + 1] = {};
  char gamePassword[kGamePassword + 1] = {};
  char setupName[kSetupName + 1] = {};
  char setupDescription[kSetupDescription + 1] = {};
  char hostAddress[kHostAddress + 1] = {};
  char replayNewName[kReplayName + 1] = {};
  char careerNewCarName[kCareerCarName + 1] = {};
  char careerCarNewName[kCareerCarName + 1] = {};
};

// The one record, alive for the whole run.
FrontEndTextBuffers& GetFrontEndTextBuffers();

// Copies at most `capacity` characters of `text` (null: empty) into `buffer`, which holds
// capacity + 1 bytes, always terminated.
void CopyToTextBuffer(char* buffer, int capacity, const char* text);
template <size_t N>
void CopyToTextBuffer(char (&buffer)[N], const char* text) {
  CopyToTextBuffer(buffer, static_cast<int>(N) - 1, text);
}

// Where a chat line goes: the network sender and the monitor's chat list. The running game
// uses NetComm and the Options bridge; tests put their own in place (null: the game's).
struct ChatOutlet {
  bool (*send)(const EventRecord& record, int delivery, int32_t node, int timeToLiveMs);
  void (*addLine)(const char* line);
};
void SetChatOutlet(const ChatOutlet* outlet);

// The longest chat line sent, and the local line's size with its terminator.
constexpr int kChatTextLimit = 127;
constexpr size_t kChatLineSize = 128;

// The first "Car #n" (n = 1 .. 999) that none of `names` is, letter case ignored ("" when
// all are taken).
std::string FirstFreeCarName(const std::vector<std::string>& names);
// That name for the cars of the career; "" without an active career season.
std::string ProposeCareerCarName();

// The application's text input of one type name; `kind` is the name's type index.
class AppTextInput : public Generic_Text_InputBox {
 public:
  explicit AppTextInput(int kind);

  // Each Tab presses the first friend gizmo (the typing focus moves there), then the whole
  // list goes to the field's own key handling. True when anything was handled.
  bool OnKeys(int count, const uint16_t* codes) override;
  void Bind() override;
  void OnRefresh() override;
  void OnApply() override;
  void OnCommit() override;

  int GetKind() const { return kind_; }

 protected:
  // The text its kind's profile value holds ("" for kinds without one).
  static const char* ProfileValue(int role);
  int Role() const { return role_; }
  // The kind's row of the inputs' table (null for the chat and quick-chat inputs, which
  // keep their text in the field's own buffer).
  const TextInputRule* Rule() const { return rule_; }
  // The profile value of the kind's role set from the field's text.
  void StoreProfileValue();
  void TakeFocus();

 private:
  void SendChatLine();

  int32_t kind_;
  int role_ = -1;
  const TextInputRule* rule_ = nullptr;
};

// The current profile's birth date, home town and team name: each frame the field follows
// the current profile (refilled when another profile became current) and writes its text
// back into it.
class AppProfileTextInput : public AppTextInput {
 public:
  explicit AppProfileTextInput(int kind);
  int OnFocusFrame() override;

  const std::string& GetSeenProfile() const { return seenProfile_; }

 private:
  std::string seenProfile_;
  int32_t spare_ = -1;
};

// The garage's save-name field: shows the current setup file's name (no folder, no
// extension) and takes the focus when its page is shown.
class GarageSaveNameInput : public Generic_Text_InputBox {
 public:
  explicit GarageSaveNameInput(int typeIndex);
  void Bind() override;
  void OnRefresh() override;
};

// The text input of an application type name, or null for a name that is none built here.
Gizmo* CreateTextInput(const char* typeName, int typeIndex);
