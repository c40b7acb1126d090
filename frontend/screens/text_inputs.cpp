// AppTextInput: the screens' text inputs, their kinds' rules and buffers, creation by type name.
#include "frontend/screens/text_inputs.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/util/file_names.h"
#include "frontend/screens/app_type_table.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/screen_manager.h"
#include "net/netcomm.h"
#include "player/career.h"
#include "player/career_season.h"
#include "player/plrfile.h"
#include "race/event_record.h"
#include "race/race_control.h"
#include "shell/message_log.h"
#include "vehicles/setup_manager.h"

// Turns a type name into an editable field and decides what that field does. CreateTextInput finds
// the role of a name and builds the object. The constructor looks up the role and the kRules row
// again by type index, and Bind, OnRefresh, OnApply and OnCommit then branch on that role. Most
// kinds edit directly in the one static record returned here, which buttons read; chat and
// quick-chat fields keep their own text. Profile roles go through ProfileKey in both directions,
// and a committed chat line leaves through the current ChatOutlet.
FrontEndTextBuffers& GetFrontEndTextBuffers() {
  static FrontEndTextBuffers buffers;
  return buffers;
}

// The terminator goes to buffer[n] with n up to capacity, hence the extra byte: with capacity 8,
// "Car #1000" becomes "Car #100" and the zero lands at index 8. memmove allows source and
// destination to overlap, as they can when OnCommit copies a field's text into the buffer the
// field is bound to.
void CopyToTextBuffer(char* buffer, int capacity, const char* text) {
  if (buffer == nullptr || capacity < 0) return;
  const size_t n = text != nullptr ? strnlen(text, static_cast<size_t>(capacity)) : 0;
  if (n > 0) std::memmove(buffer, text, n);
  buffer[n] = '\0';
}

// One kind: its buffer (null: the field's own), the buffer's capacity and the typing limit
// in characters, the character class, the width sample set at bind, whether bind empties
// the buffer, and whether activation puts the initial text back.
struct TextInputRule {
  const char* name;
  int role;
  // The chat row holds null here, so code that calls this must have dealt with kChat first, as
  // Bind does.
  char* (*buffer)();
  int capacity;
  int limit;
  int32_t filter;
  const char* widthSample;
  bool emptyOnBind;
  bool reset;
};

namespace {

// What a kind does; the names below pick one.
enum InputRole : int {
  kNewProfileName,
  kNewProfileDetail,
  kEditBirthDate,
  kEditHomeTown,
  kEditTeamName,
  kGameName,
  kGamePassword,
  kSetupName,
  kSetupDescription,
  kHostAddress,
  kChat,
  kReplayName,
  kCareerNewCarName,
  kCareerCarReName,
  // Must stay the last role: tests of the form role_ >= kQuickChat take every higher value for a
  // phrase.
  kQuickChat,  // kQuickChat + n for phrase n (0 .. 11)
};

constexpr const char* kNameWidth = "WWWWWWWWWWWWWWW";
constexpr const char* kSetupNameWidth = "WWWWWWWWWWWWWWWWWWW";
constexpr const char* kPasswordPage = "MULTI CLIENT PASSWORD ENTRY";

FrontEndTextBuffers& B() { return GetFrontEndTextBuffers(); }

constexpr int kField = FrontEndTextBuffers::kProfileField;
constexpr int kAny = Generic_Text_InputBox::kAnyText;

// clang-format off
const TextInputRule kRules[] = {
  {"F1_TextInput_NewProfileName", kNewProfileName, [] { return B().newProfileName; }, kField, kField, kAny, nullptr, true, false},
  {"F1_TextInput_NewProfileBirthDate", kNewProfileDetail, [] { return B().birthDate; }, kField, kField, kAny, nullptr, true, false},
  {"F1_TextInput_NewProfileHomeTown", kNewProfileDetail, [] { return B().homeTown; }, kField, kField, kAny, nullptr, true, false},
  {"F1_TextInput_NewProfileTeamName", kNewProfileDetail, [] { return B().teamName; }, kField, kField, kAny, nullptr, true, false},
  {"F1_TextInput_EditProfileBirthDate", kEditBirthDate, [] { return B().birthDate; }, kField, kField, kAny, nullptr, true, false},
  {"F1_TextInput_EditProfileHomeTown", kEditHomeTown, [] { return B().homeTown; }, kField, kField, kAny, nullptr, true, false},
  {"F1_TextInput_EditProfileTeamName", kEditTeamName, [] { return B().teamName; }, kField, kField, kAny, nullptr, true, false},
  {"F1_TextInput_MultiGameName", kGameName, [] { return B().gameName; }, FrontEndTextBuffers::kGameName, FrontEndTextBuffers::kGameName, kAny, kNameWidth, true, false},
  {"F1_TextInput_MultiGamePassword", kGamePassword, [] { return B().gamePassword; }, FrontEndTextBuffers::kGamePassword, FrontEndTextBuffers::kGamePassword, kAny, nullptr, true, false},
  {"F1_TextInput_GarageSettingsName", kSetupName, [] { return B().setupName; }, FrontEndTextBuffers::kSetupName, FrontEndTextBuffers::kSetupName, kAny, kSetupNameWidth, false, false},
  {"F1_TextInput_GarageSettingsDescription", kSetupDescription, [] { return B().setupDescription; }, FrontEndTextBuffers::kSetupDescription, 25, kAny, nullptr, false, false},
  {"F1_TextInput_Multi_Host_IP_Address", kHostAddress, [] { return B().hostAddress; }, FrontEndTextBuffers::kHostAddress, 31, Generic_Text_InputBox::kNetworkAddress, nullptr, false, false},
  {"F1_TextInput_Multi_ChatInput", kChat, nullptr, 0, kChatTextLimit, kAny, nullptr, false, true},
  {"F1_TextInput_RenameReplay", kReplayName, [] { return B().replayNewName; }, FrontEndTextBuffers::kReplayName, FrontEndTextBuffers::kReplayName, kAny, nullptr, true, false},
  {"APP_TextInput_CareerNewCarName", kCareerNewCarName, [] { return B().careerNewCarName; }, FrontEndTextBuffers::kCareerCarName, FrontEndTextBuffers::kCareerCarName, kAny, nullptr, true, false},
  {"APP_TextInput_CareerCarReName", kCareerCarReName, [] { return B().careerCarNewName; }, FrontEndTextBuffers::kCareerCarName, FrontEndTextBuffers::kCareerCarName, kAny, nullptr, true, false},
};
// clang-format on

constexpr int kQuickChats = 12;
constexpr int kQuickChatLimit = 128;

const TextInputRule* RuleOfName(const char* name) {
  if (name == nullptr) return nullptr;
  for (const TextInputRule& rule : kRules) {
    if (strcasecmp(rule.name, name) == 0) return &rule;
  }
  return nullptr;
}

// Table names are tried first, then the numbered phrases; -1 means no text input.
// "TextInput_QuickChat_07" has tens 0 and ones 7, so n is 7 and the role is kQuickChat + 6.
// Numbers 00 and 13 fall outside 1 .. 12 and give -1.
int RoleOfName(const char* name) {
  if (name == nullptr) return -1;
  if (const TextInputRule* rule = RuleOfName(name)) return rule->role;
  // "TextInput_QuickChat_01" .. "_12".
  static constexpr char kQuickPrefix[] = "TextInput_QuickChat_";
  const size_t prefix = sizeof kQuickPrefix - 1;
  // The exact length keeps both digit reads inside the name and refuses "_1" and "_012".
  if (strncasecmp(name, kQuickPrefix, prefix) == 0 && std::strlen(name) == prefix + 2) {
    const int tens = name[prefix] - '0';
    const int ones = name[prefix + 1] - '0';
    if (tens >= 0 && tens <= 9 && ones >= 0 && ones <= 9) {
      const int n = tens * 10 + ones;
      if (n >= 1 && n <= kQuickChats) return kQuickChat + n - 1;
    }
  }
  return -1;
}

// Each Tab code: the key of scan code 15 without modifiers.
constexpr uint16_t kKeyTab = 15;

// Null means the role has no value in the profile, and callers test for it. The upper bound on the
// phrases keeps the array index within 0 .. 11.
KeyValueString* ProfileKey(int role) {
  PlayerFile& p = GetPlayerFile();
  switch (role) {
    case kEditBirthDate: return &p.user.birthDate;
    case kEditHomeTown: return &p.user.homeTown;
    case kEditTeamName: return &p.user.teamName;
    default: break;
  }
  if (role >= kQuickChat && role < kQuickChat + kQuickChats) return &p.chat.quickChat[role - kQuickChat];
  return nullptr;
}

bool GameSend(const EventRecord& record, int delivery, int32_t node, int timeToLiveMs) {
  return GetNetComm().SendMessage(record, delivery, node, timeToLiveMs);
}
void GameAddLine(const char* line) { GetOptions().AddChatMessage(line); }
const ChatOutlet kGameOutlet = {GameSend, GameAddLine};
// Never null, since SetChatOutlet replaces null by the game's outlet; SendChatLine therefore calls
// through it without a test.
const ChatOutlet* chatOutlet = &kGameOutlet;

// The chat record's class and type, and its routing flags.
constexpr int kChatClass = 4;
constexpr int kChatType = 6;
constexpr int kChatFlags = 3;

}  // namespace

// Keeps the pointer and copies nothing, so the caller's outlet must stay alive until another one
// is set.
void SetChatOutlet(const ChatOutlet* outlet) { chatOutlet = outlet != nullptr ? outlet : &kGameOutlet; }

std::string FirstFreeCarName(const std::vector<std::string>& names) {
  char name[16];
  // The longest proposal, "Car #999", has 8 characters, which is exactly kCareerCarName, so it
  // fits the name buffer uncut. With "Car #1" and "car #2" taken the result is "Car #3".
  for (int n = 1; n <= 999; ++n) {
    std::snprintf(name, sizeof name, "Car #%d", n);
    bool taken = false;
    for (const std::string& other : names) taken = taken || strcasecmp(other.c_str(), name) == 0;
    if (!taken) return name;
  }
  return std::string();
}

std::string ProposeCareerCarName() {
  if (!GetCareerSeason().IsActive()) return std::string();
  const Career& career = GetCareer();
  std::vector<std::string> names;
  for (int i = 0; i < career.GetCarCount(); ++i) {
    if (const CareerCar* car = career.GetCar(i)) names.emplace_back(car->Name.CStr());
  }
  return FirstFreeCarName(names);
}

// --- AppTextInput ------------------------------------------------------------------------------

AppTextInput::AppTextInput(int kind)
    : Generic_Text_InputBox(nullptr, nullptr, 0, false, kAnyText, false), kind_(kind) {
  // The name comes from the type table, not from the string given to CreateTextInput, so index and
  // name must belong together. An index outside the table leaves role -1 and no rule, and Bind
  // then falls back to the base class.
  if (kind >= 0 && kind < kAppTypeCount) {
    rule_ = RuleOfName(kAppTypes[kind].name);
    role_ = RoleOfName(kAppTypes[kind].name);
  }
  SetRestoreOnEdit(true);
}

bool AppTextInput::OnKeys(int count, const uint16_t* codes) {
  bool handled = false;
  ScreenManager* manager = Manager();
  for (int i = 0; i < count && codes != nullptr; ++i) {
    if (codes[i] != kKeyTab || FriendCount() == 0 || manager == nullptr) continue;
    if (Gizmo* next = manager->FindGizmo(GetFriendName(0))) {
      next->OnMouseDown();
      handled = true;
    }
  }
  // Called whether or not a Tab was handled, because the same list may hold other keys meant for
  // this field.
  if (Generic_Text_InputBox::OnKeys(count, codes)) handled = true;
  return handled;
}

void AppTextInput::TakeFocus() {
  if (ScreenManager* manager = Manager()) manager->SetTextInputGizmo(this);
}

const char* AppTextInput::ProfileValue(int role) {
  const KeyValueString* key = ProfileKey(role);
  return key != nullptr ? key->Get() : "";
}

void AppTextInput::StoreProfileValue() {
  if (KeyValueString* key = ProfileKey(role_)) key->Set(GetText());
}

void AppTextInput::Bind() {
  // Chat has a table row but no buffer function, so it must return before rule->buffer() is
  // reached below.
  if (role_ == kChat) {
    SetMaxLength(kChatTextLimit);
    SetFilterMode(kAnyText);
    SetKeepEditOnEnter(true);
    SetRestoreOnEdit(true);
    BeginEdit(true);
    return;
  }
  if (role_ >= kQuickChat) {
    SetMaxLength(kQuickChatLimit);
    SetFilterMode(kAnyText);
    SetRestoreOnEdit(false);
    BeginEdit(true);
    return;
  }
  const TextInputRule* rule = rule_;
  if (rule == nullptr) {
    Generic_Text_InputBox::Bind();
    return;
  }
  char* buffer = rule->buffer();
  // Rows without this flag (setup name, setup description, host address) keep the text left in the
  // shared record when the field is bound again.
  if (rule->emptyOnBind) buffer[0] = '\0';
  SetRestoreOnEdit(rule->reset);
  SetFilterMode(rule->filter);
  // The buffer's size holds the terminator; typing keeps to the limit.
  SetBuffer(buffer, rule->capacity + 1);
  // The length given here counts the terminator too. The setup description gets a buffer of 64
  // bytes but a length of 26, so 25 characters can be typed.
  SetMaxLength(rule->limit + 1);
  if (rule->widthSample != nullptr) SetWidthSample(rule->widthSample);
}

void AppTextInput::OnRefresh() {
  // The cases below use the rule without a null test: role and rule come from the same name, so a
  // role listed in the table brings its row along.
  const TextInputRule* rule = rule_;
  switch (role_) {
    case kNewProfileName:
    case kNewProfileDetail:
      // The three detail fields share the other role and leave the focus alone, so the name keeps
      // it whichever is refreshed last.
      if (role_ == kNewProfileName) TakeFocus();
      rule->buffer()[0] = '\0';
      SetBuffer(rule->buffer(), rule->capacity + 1);
      SetMaxLength(rule->limit + 1);
      SetWidthSample(kNameWidth);
      break;
    case kEditBirthDate:
    case kEditHomeTown:
    case kEditTeamName:
      CopyToTextBuffer(rule->buffer(), kField, ProfileValue(role_));
      BeginEdit(false);
      break;
    case kGameName: TakeFocus(); break;
    case kGamePassword: {
      CopyToTextBuffer(B().gamePassword, GetNetComm().GetGamePassword());
      ScreenManager* manager = Manager();
      const char* page = manager != nullptr ? manager->GetCurrentPageName() : nullptr;
      // Elsewhere the password field is refreshed without taking the typing focus.
      if (page != nullptr && strcasecmp(page, kPasswordPage) == 0) TakeFocus();
      BeginEdit(false);
      break;
    }
    case kChat:
      SetText("");
      TakeFocus();
      break;
    case kReplayName:
      B().replayNewName[0] = '\0';
      BeginEdit(false);
      break;
    case kCareerNewCarName:
      CopyToTextBuffer(B().careerNewCarName, ProposeCareerCarName().c_str());
      BeginEdit(false);
      break;
    case kCareerCarReName:
      B().careerCarNewName[0] = '\0';
      BeginEdit(false);
      break;
    // Quick-chat fields reload their phrase from the profile. Setup name, setup description, host
    // address and unknown kinds keep what they show.
    default:
      if (role_ >= kQuickChat) {
        SetText(ProfileValue(role_));
        BeginEdit(false);
      }
      break;
  }
}

// Only values that belong to the profile need storing here; the other table kinds already have
// their text in the shared record.
void AppTextInput::OnApply() {
  if (role_ == kEditBirthDate || role_ == kEditHomeTown || role_ == kEditTeamName || role_ >= kQuickChat) {
    StoreProfileValue();
  }
}

void AppTextInput::OnCommit() {
  switch (role_) {
    case kGameName: CopyToTextBuffer(B().gameName, GetText()); break;
    case kHostAddress: CopyToTextBuffer(B().hostAddress, GetText()); break;
    case kChat: SendChatLine(); break;
    default:
      if (role_ >= kQuickChat) StoreProfileValue();
      break;
  }
}

// Outside a network game, or with an empty field, nothing happens and the field is left as it is.
// Otherwise the line is sent, then shown locally, and only then is the field emptied; the text
// must be used before that last step.
void AppTextInput::SendChatLine() {
  if (!GetNetComm().IsNetworkGame()) return;
  const char* text = GetText();
  const int length = static_cast<int>(strnlen(text, kChatTextLimit));
  if (length == 0) return;
  EventRecord record;
  // The length in the header is the number of characters, and no terminator is written: "hi" gives
  // length 2 with 'h' at offset 0 and 'i' at offset 1.
  record.SetHeader(kChatClass, kChatType, length, 0, race::Now(), kChatFlags);
  for (int i = 0; i < length; ++i) record.SetU8(i, static_cast<uint8_t>(text[i]));
  chatOutlet->send(record, 0, -1, -1);

  // The sender's name as the other players see it on the line.
  const std::string name = GetNetComm().GetOwnPlayerName();
  char shown[kChatTextLimit + 1];
  CopyToTextBuffer(shown, kChatTextLimit, text);
  char line[kChatLineSize];
  if (MessageLog::FormatChatLine(name.c_str(), shown, line, sizeof line)) chatOutlet->addLine(line);
  // Activated again: the reset empties the field for the next line; the focus stays.
  OnActivate();
  TakeFocus();
}

// --- AppProfileTextInput --------------------------------------------------------------------------

AppProfileTextInput::AppProfileTextInput(int kind) : AppTextInput(kind) { (void)spare_; }

int AppProfileTextInput::OnFocusFrame() {
  const TextInputRule* rule = Rule();
  if (rule == nullptr) return 0;
  char name[256];
  GetPlayerFile().GetProfileName(name, sizeof name);
  // The refill must come before the store below. Otherwise the text of the previous profile would
  // be written into the one that has just become current. The remembered name starts empty, so the
  // first frame with a named profile refills as well.
  if (strcasecmp(name, seenProfile_.c_str()) != 0) {
    seenProfile_ = name;
    CopyToTextBuffer(rule->buffer(), kField, ProfileValue(Role()));
  }
  StoreProfileValue();
  BeginEdit(false);
  return 0;
}

// --- GarageSaveNameInput ---------------------------------------------------------------------------

GarageSaveNameInput::GarageSaveNameInput(int)
    : Generic_Text_InputBox(nullptr, nullptr, 0, false, kAnyText, false) {}

// Shares the setupName buffer with the garage settings name field, but empties it at each bind
// where that field keeps it.
void GarageSaveNameInput::Bind() {
  char* buffer = B().setupName;
  buffer[0] = '\0';
  SetRestoreOnEdit(false);
  SetBuffer(buffer, FrontEndTextBuffers::kSetupName + 1);
  SetMaxLength(FrontEndTextBuffers::kSetupName + 1);
}

void GarageSaveNameInput::OnRefresh() {
  char name[256] = {};
  UnescapeFileName(GetSetupManager().GetCurrentFile().c_str(), name, sizeof name);
  if (char* dot = std::strrchr(name, '.')) *dot = '\0';
  const char* shown = name;
  // The two separators are cut one after the other, so mixed paths work: "a/b\c/d" becomes "c/d"
  // and then "d".
  if (const char* slash = std::strrchr(name, '\\')) shown = slash + 1;
  if (const char* slash = std::strrchr(shown, '/')) shown = slash + 1;
  SetText(shown);
  if (ScreenManager* manager = Manager()) manager->SetTextInputGizmo(this);
  BeginEdit(false);
}

// --- The builder ----------------------------------------------------------------------------------

Gizmo* CreateTextInput(const char* typeName, int typeIndex) {
  if (typeName == nullptr) return nullptr;
  // This name has no row in kRules, so RoleOfName would answer -1; it has to be tested first.
  if (strcasecmp(typeName, "F1_TextInput_Garage_SaveFile") == 0) return new GarageSaveNameInput(typeIndex);
  const int role = RoleOfName(typeName);
  if (role < 0) return nullptr;
  // These roles need the per-frame exchange with the current profile that only this class does.
  if (role == kEditBirthDate || role == kEditHomeTown || role == kEditTeamName) {
    return new AppProfileTextInput(typeIndex);
  }
  return new AppTextInput(typeIndex);
}
