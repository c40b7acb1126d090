// The screens' text inputs on the headless front end: each kind's buffer, limits, filter,
// focus and profile value through bind, refresh, typing and Enter; Tab to the friend field;
// the chat line; the career car name; the profile-following edit fields; the garage save name.
#include "frontend/screens/text_inputs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/screens/app_type_table.h"
#include "frontend/toolkit/tests/typed_keys.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "net/netcomm.h"
#include "platform/input/input_layer.h"
#include "player/plrfile.h"
#include "race/event_record.h"
#include "vehicles/setup_manager.h"

namespace {

using typed_keys::Codes;

constexpr uint16_t kEnter = 28;
constexpr uint16_t kEscape = 1;
constexpr uint16_t kTab = 15;

// What the chat outlet received.
struct ChatLog {
  std::vector<EventRecord> records;
  std::vector<std::vector<int>> targets;
  std::vector<std::string> lines;
};
ChatLog* chatLog = nullptr;
bool RecordSend(const EventRecord& record, int delivery, int32_t node, int ttl) {
  chatLog->records.push_back(record);
  chatLog->targets.push_back({delivery, node, ttl});
  return true;
}
void RecordLine(const char* line) { chatLog->lines.push_back(line); }
const ChatOutlet kRecordingOutlet = {RecordSend, RecordLine};

// A page "HOME" with the font F1 (every glyph as wide, the blank narrower); the shared
// buffers, the profile's values, the network role and name, the chat outlet and the garage's
// setup file come back at the end.
class TextInputsTest : public WidgetFixture {
 protected:
  void SetUp() override {
    MakeManagerWithFonts(1);
    page_ = AddFullScreenPage(*manager_, "HOME");
    layer_ = page_->GetLayer();
    input::SetLayoutLookup(typed_keys::Layout);
    savedBuffers_ = GetFrontEndTextBuffers();
    savedSetupFile_ = GetSetupManager().GetCurrentFile();
    savedPassword_ = GetNetComm().GetGamePassword();
    savedName_ = GetNetComm().GetMultiplayerName();
    chatLog = &chat_;
    SetChatOutlet(&kRecordingOutlet);
  }
  void TearDown() override {
    SetChatOutlet(nullptr);
    chatLog = nullptr;
    GetNetComm().SetRoleForTest(false, false, false);
    GetNetComm().SetMultiplayerNameForTest(savedName_.c_str());
    GetNetComm().SetGamePassword(savedPassword_.c_str());
    GetSetupManager().SetCurrentFile(savedSetupFile_);
    GetFrontEndTextBuffers() = savedBuffers_;
    GetPlayerFile().ResetToDefaults();
    GetPlayerFile().SetPath("");
    input::SetLayoutLookup(nullptr);
    WidgetFixture::TearDown();
  }

  // The input the factory's builder makes for the name, on the page.
  template <class Kind = Generic_Text_InputBox>
  Kind* Make(const char* name, int top = 100) {
    Gizmo* g = CreateTextInput(name, FindAppType(name));
    EXPECT_NE(g, nullptr) << name;
    g->SetRect(top, top + 20, 100, 500);
    g->Positions().Append(0, 0);
    g->Positions().Append(400, 20);
    g->SetAttributeSet(set_.get());
    manager_->AddPageGizmo(g, layer_, page_);
    g->FinishLoad();
    return dynamic_cast<Kind*>(g);
  }
  static bool Type(Gizmo* g, const std::string& text, std::vector<uint16_t> tail = {}) {
    std::vector<uint16_t> codes = Codes(text);
    codes.insert(codes.end(), tail.begin(), tail.end());
    return g->OnKeys(int(codes.size()), codes.data());
  }

  Page* page_ = nullptr;
  FrontEndTextBuffers savedBuffers_;
  std::string savedSetupFile_;
  std::string savedPassword_;
  std::string savedName_;
  ChatLog chat_;
};

TEST_F(TextInputsTest, EachKindsBufferLimitsFilterFocusAndEnter) {
  FrontEndTextBuffers& b = GetFrontEndTextBuffers();
  PlayerFile& p = GetPlayerFile();
  struct Case {
    const char* name;
    std::function<void()> before;  // after bind, before refresh
    std::string typed;             // then Enter
    const char* buffer;            // the shared buffer that holds the text (null: own)
    std::string expected;          // text afterwards
    bool focused;                  // the field has the typing focus after refresh
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      // A seventeenth character does nothing; bind and refresh empty the buffer first.
      // (Blanks are narrow in F1, so the width of fifteen "W"s is not what stops it.)
      {"F1_TextInput_NewProfileName", [&] { std::strcpy(b.newProfileName, "old"); }, "a              bc",
       b.newProfileName, "a              b", true, nullptr},
      {"F1_TextInput_NewProfileHomeTown", nullptr, "springfield", b.homeTown, "springfield", false, nullptr},
      // Fifteen glyphs of F1 are as wide as fifteen "W"s: the game name stops there, below 23.
      {"F1_TextInput_MultiGameName", nullptr, "abcdefghijklmnopqrstu", b.gameName, "abcdefghijklmno", true, nullptr},
      // The host address takes letters, digits, "." and ":" only.
      {"F1_TextInput_Multi_Host_IP_Address", [&] { b.hostAddress[0] = '\0'; }, "192.168.1.20:3397", b.hostAddress, "192.168.1.20:3397",
       false, nullptr},
      {"F1_TextInput_Multi_Host_IP_Address", [&] { b.hostAddress[0] = '\0'; }, "host.example.lan", b.hostAddress, "host.example.lan", false,
       nullptr},
      {"F1_TextInput_Multi_Host_IP_Address", [&] { b.hostAddress[0] = '\0'; }, "a/b c", b.hostAddress, "abc", false, nullptr},
      {"F1_TextInput_GarageSettingsDescription", nullptr, "abcdefghijklmnopqrstuvwxyz0123", b.setupDescription,
       "abcdefghijklmnopqrstuvwxy", false, nullptr},
      // The garage setup name keeps its text through bind.
      {"F1_TextInput_GarageSettingsName", [&] { std::strcpy(b.setupName, "kept"); }, "x", b.setupName, "keptx", false,
       nullptr},
      {"F1_TextInput_RenameReplay", [&] { std::strcpy(b.replayNewName, "old"); }, "new", b.replayNewName, "new",
       false, nullptr},
      {"APP_TextInput_CareerCarReName", nullptr, "abcdefghij", b.careerCarNewName, "abcdefgh", false, nullptr},
      // The edit fields show the profile's value; apply stores it.
      {"F1_TextInput_EditProfileTeamName", [&] { p.user.teamName.Set("Blue"); }, "s", b.teamName, "Blues", false,
       [&] { EXPECT_STREQ(p.user.teamName.Get(), "Blues"); }},
      // The quick-chat phrases live in the field's own buffer and in the profile.
      {"TextInput_QuickChat_03", [&] { p.chat.quickChat[2].Set("go"); }, " left", nullptr, "go left", false,
       [&] { EXPECT_STREQ(p.chat.quickChat[2].Get(), "go left"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" typed ") + c.typed);
    auto* field = Make(c.name);
    ASSERT_NE(field, nullptr);
    manager_->ClearTextInputGizmo();
    field->Bind();
    if (c.before) c.before();
    field->OnRefresh();
    EXPECT_EQ(manager_->GetTextInputGizmo() == field, c.focused);
    field->OnMouseDown();
    Type(field, c.typed, {kEnter});
    field->OnApply();
    EXPECT_EQ(field->GetText(), c.expected);
    if (c.buffer != nullptr) {
      EXPECT_EQ(std::string(c.buffer), c.expected);
      EXPECT_EQ(field->GetText(), c.buffer);
    }
    if (c.check) c.check();
  }
}

TEST_F(TextInputsTest, EscapeEmptiesAndCommitsAndThePasswordFocusesOnItsPageOnly) {
  auto* name = Make("F1_TextInput_MultiGameName");
  name->Bind();
  name->OnRefresh();
  name->OnMouseDown();
  Type(name, "race", {kEnter});
  EXPECT_STREQ(GetFrontEndTextBuffers().gameName, "race");
  name->OnMouseDown();
  Type(name, "x", {kEscape});
  EXPECT_STREQ(GetFrontEndTextBuffers().gameName, "");

  GetNetComm().SetGamePassword("secret");
  auto* password = Make("F1_TextInput_MultiGamePassword", 140);
  password->Bind();
  manager_->ClearTextInputGizmo();
  password->OnRefresh();
  EXPECT_STREQ(password->GetText(), "secret");
  EXPECT_STREQ(GetFrontEndTextBuffers().gamePassword, "secret");
  EXPECT_EQ(manager_->GetTextInputGizmo(), nullptr);
  Page* entry = AddFullScreenPage(*manager_, "MULTI CLIENT PASSWORD ENTRY");
  auto* onEntry = CreateTextInput("F1_TextInput_MultiGamePassword", FindAppType("F1_TextInput_MultiGamePassword"));
  manager_->AddPageGizmo(onEntry, entry->GetLayer(), entry);
  ASSERT_EQ(manager_->GoToPage("MULTI CLIENT PASSWORD ENTRY", false), 1);
  onEntry->Bind();
  onEntry->OnRefresh();
  EXPECT_EQ(manager_->GetTextInputGizmo(), onEntry);
}

TEST_F(TextInputsTest, TabPressesTheFriendAndWithoutOneOnlyHandsTheKeyOn) {
  auto* first = Make("F1_TextInput_NewProfileName", 100);
  auto* second = Make("F1_TextInput_NewProfileBirthDate", 140);
  auto* last = Make("F1_TextInput_NewProfileTeamName", 180);
  second->SetName("BIRTH");
  first->AddFriendName("birth");
  for (Gizmo* g : {static_cast<Gizmo*>(first), static_cast<Gizmo*>(second), static_cast<Gizmo*>(last)}) g->Bind();
  first->OnMouseDown();
  Type(first, "ann", {kTab});
  EXPECT_EQ(manager_->GetTextInputGizmo(), second);
  EXPECT_STREQ(GetFrontEndTextBuffers().newProfileName, "ann");

  last->OnMouseDown();
  const uint16_t tab = kTab;
  last->OnKeys(1, &tab);
  EXPECT_EQ(manager_->GetTextInputGizmo(), last);
  EXPECT_STREQ(last->GetText(), "");
}

TEST_F(TextInputsTest, ChatLineIsSentOnlyInANetworkGameAndNotWhenEmpty) {
  auto* chat = Make("F1_TextInput_Multi_ChatInput");
  chat->Bind();
  chat->OnRefresh();
  EXPECT_EQ(manager_->GetTextInputGizmo(), chat);
  chat->OnMouseDown();
  Type(chat, "hello", {kEnter});
  EXPECT_TRUE(chat_.records.empty());  // offline
  EXPECT_TRUE(chat_.lines.empty());

  GetNetComm().SetRoleForTest(true, false, false);
  GetNetComm().SetMultiplayerNameForTest("Tester");
  chat->SetText("");
  Type(chat, "", {kEnter});
  EXPECT_TRUE(chat_.records.empty());

  Type(chat, "hello", {kEnter});
  ASSERT_EQ(chat_.records.size(), 1u);
  const EventRecord& r = chat_.records[0];
  EXPECT_EQ(r.GetClass(), 4);
  EXPECT_EQ(r.GetType(), 6);
  EXPECT_EQ(r.GetFlags(), 3);
  EXPECT_EQ(r.GetSize(), 5);
  EXPECT_EQ(r.GetSubIndex(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.Payload()), 5), "hello");
  EXPECT_EQ(chat_.targets[0], (std::vector<int>{0, -1, -1}));
  EXPECT_EQ(chat_.lines, std::vector<std::string>{"Tester: hello"});
  EXPECT_STREQ(chat->GetText(), "");
  EXPECT_TRUE(chat->IsEditing());
  EXPECT_EQ(manager_->GetTextInputGizmo(), chat);
}

TEST(CareerCarName, FirstFreeNumberIgnoringCase) {
  EXPECT_EQ(FirstFreeCarName({"Car #1", "CAR #2"}), "Car #3");
  EXPECT_EQ(FirstFreeCarName({"car #2", "Other"}), "Car #1");
  EXPECT_EQ(FirstFreeCarName({}), "Car #1");
  // Without a career season nothing is proposed.
  EXPECT_EQ(ProposeCareerCarName(), "");
}

TEST_F(TextInputsTest, EditFieldsFollowTheCurrentProfileBeforeWritingBack) {
  PlayerFile& p = GetPlayerFile();
  p.SetPath("Ann.PLR");
  p.user.birthDate.Set("1970");
  p.user.homeTown.Set("Oslo");
  auto* date = Make<AppProfileTextInput>("F1_TextInput_EditProfileBirthDate", 100);
  auto* town = Make<AppProfileTextInput>("F1_TextInput_EditProfileHomeTown", 140);
  ASSERT_NE(date, nullptr);
  date->Bind();
  town->Bind();
  date->OnRefresh();
  town->OnRefresh();
  date->OnFrame();
  town->OnFrame();
  EXPECT_EQ(date->GetSeenProfile(), "Ann");
  EXPECT_STREQ(date->GetText(), "1970");

  // Another profile becomes current: its own values are shown, and nothing of Ann's is
  // written into it.
  p.SetPath("Bob.PLR");
  p.user.birthDate.Set("1980");
  p.user.homeTown.Set("Rome");
  date->OnFrame();
  town->OnFrame();
  EXPECT_EQ(date->GetSeenProfile(), "Bob");
  EXPECT_STREQ(date->GetText(), "1980");
  EXPECT_STREQ(town->GetText(), "Rome");
  EXPECT_STREQ(p.user.birthDate.Get(), "1980");
  EXPECT_STREQ(p.user.homeTown.Get(), "Rome");
}

TEST_F(TextInputsTest, GarageSaveNameShowsTheSetupFileUnescapedWithoutFolderAndExtension) {
  auto* field = Make("F1_TextInput_Garage_SaveFile");
  ASSERT_NE(dynamic_cast<GarageSaveNameInput*>(field), nullptr);
  std::strcpy(GetFrontEndTextBuffers().setupName, "old");
  field->Bind();
  EXPECT_STREQ(GetFrontEndTextBuffers().setupName, "");
  GetSetupManager().SetCurrentFile("Settings\\Oval\\Fast+~3flap.v1.svm");
  manager_->ClearTextInputGizmo();
  field->OnRefresh();
  EXPECT_STREQ(field->GetText(), "Fast?lap.v1");
  EXPECT_EQ(field->GetCaret(), 11);
  EXPECT_EQ(manager_->GetTextInputGizmo(), field);
}

}  // namespace
