// The profile buttons on the headless front end's own save folder: the names a typed name
// becomes, taken and invalid names, a new profile's files, details and icon, deleting
// profiles (and never a folder outside the save folder), the American-only button and the
// forced add-profile popup.
#include "frontend/screens/profile_buttons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/util/tests/temp_folder.h"
#include "frontend/screens/text_inputs.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "frontend/toolkit/text_label.h"
#include "player/plrfile.h"
#include "shell/dictionary.h"
#include "tests/unit_support/test_files.h"

namespace {

namespace fs = std::filesystem;

// A layer with the profile page, the "exists" popup and the forced popup; the message label
// "MSG"; the default icon in the options folder. The profile, its flags, the typed buffers
// and the dictionary come back at the end.
class ProfileButtonsTest : public WidgetFixture {
 protected:
  void SetUp() override {
    manager_ = &fe_.MakeManager<TestScreenManager>();
    layer_ = AddLayerWithPages(*manager_, "PROFILES", {"2003_PLAYERS_GENERAL", kProfileExistsPage, kForcedAddProfilePage});
    ASSERT_EQ(manager_->GoToPage("2003_PLAYERS_GENERAL", false), 1);
    message_ = new TextLabel();
    manager_->RegisterGizmo(message_, "MSG");
    fe_.Put("Options/ProfileIcon_DFT.bmp", {'B', 'M', 'd', 'f', 't'});
    savedBuffers_ = GetFrontEndTextBuffers();
    save_ = fe_.Folder().Path() + "/Save";
    ASSERT_EQ(GetDictionary().GetCount(), 0);
  }
  void TearDown() override {
    GetDictionary().Clear();
    GetFrontEndTextBuffers() = savedBuffers_;
    for (int i = 0; i < PlayerFile::kNewProfileFlags; ++i) GetPlayerFile().TakeNewProfileFlag(i);
    GetPlayerFile().ResetToDefaults();
    GetPlayerFile().SetPath("");
    WidgetFixture::TearDown();
  }

  template <class Button>
  Button* Make(const char* typeName) {
    Gizmo* g = CreateProfileButton(typeName, 0);
    if (g == nullptr) g = CreateProfileIconSpinBox(typeName, 0);
    auto* button = dynamic_cast<Button*>(g);
    EXPECT_NE(button, nullptr) << typeName;
    manager_->AddPageGizmo(g, layer_, manager_->FindPage("2003_PLAYERS_GENERAL"));
    return button;
  }
  int Add(const char* name, const char* birth = "", const char* town = "", const char* team = "") {
    FrontEndTextBuffers& b = GetFrontEndTextBuffers();
    CopyToTextBuffer(b.newProfileName, name);
    CopyToTextBuffer(b.birthDate, birth);
    CopyToTextBuffer(b.homeTown, town);
    CopyToTextBuffer(b.teamName, team);
    auto* add = Make<AddProfileButton>("APP_Button_AddProfile");
    add->AddFriendName("MSG");
    return add->Click();
  }
  static std::string CurrentName() {
    char name[256];
    GetPlayerFile().GetProfileName(name, sizeof name);
    return name;
  }
  std::string Page() const {
    const char* page = manager_->GetCurrentPageName();
    return page != nullptr ? page : "";
  }
  fs::path Plr(const std::string& name) const { return fs::path(save_) / name / (name + ".PLR"); }

  TextLabel* message_ = nullptr;
  FrontEndTextBuffers savedBuffers_;
  std::string save_;
};

TEST(ProfileName, TypedNamesBecomeSafeFileNames) {
  const struct {
    const char* typed;
    const char* name;
  } cases[] = {{"_createACar", "_createACar_"}, {"_CREATEACAR", "_CREATEACAR_"}, {"a.b/c", "a_b_c"},
               {"a\\b", "a_b"},  {"  Ann  ", "  Ann"}, {"   ", ""}, {"abcdefghijklmnopqr", "abcdefghijklmnop"}};
  for (const auto& c : cases) EXPECT_EQ(ProfileNameFromTyped(c.typed), c.name) << c.typed;
}

TEST_F(ProfileButtonsTest, AddingMakesTheProfileCurrentWithItsDetailsAndIcon) {
  PlayerFile& p = GetPlayerFile();
  ASSERT_EQ(p.Create("Tester"), 0);
  p.user.teamName.Set("Unsaved Team");  // changed since Tester's last save

  EXPECT_EQ(Add("  Ann  ", "1970-01-02", "Oslo", "Vikings"), 0);
  ASSERT_TRUE(fs::exists(Plr("  Ann")));
  EXPECT_EQ(CurrentName(), "  Ann");
  EXPECT_STREQ(p.user.birthDate.Get(), "1970-01-02");
  EXPECT_NE(test_files::ReadText(Plr("  Ann")).find("Vikings"), std::string::npos);
  // The previous profile was saved first, in the same second as the new one.
  EXPECT_NE(test_files::ReadText(Plr("Tester")).find("Unsaved Team"), std::string::npos);
  EXPECT_EQ(test_files::ReadText(fs::path(save_) / "  Ann" / "ProfileIcon.bmp"), "BMdft");

  // An icon already in the profile's folder stays as it is.
  fs::create_directories(fs::path(save_) / "Bob");
  std::ofstream(fs::path(save_) / "Bob" / "ProfileIcon.bmp") << "mine";
  EXPECT_EQ(Add("Bob"), 0);
  EXPECT_EQ(CurrentName(), "Bob");
  EXPECT_EQ(test_files::ReadText(fs::path(save_) / "Bob" / "ProfileIcon.bmp"), "mine");
  EXPECT_EQ(Add("_createACar"), 0);
  EXPECT_TRUE(fs::exists(Plr("_createACar_")));
}

TEST_F(ProfileButtonsTest, TheFirstStartsStandInGivesWayToTheFirstAddedProfileOnly) {
  PlayerFile& p = GetPlayerFile();
  ASSERT_EQ(p.LoadFirstProfile(), 0);  // an empty save folder: "Player" made as a stand-in
  ASSERT_TRUE(fs::exists(Plr("Player")));
  EXPECT_EQ(Add("Ann"), 0);
  EXPECT_EQ(CurrentName(), "Ann");
  EXPECT_FALSE(fs::exists(fs::path(save_) / "Player")) << "the stand-in stayed beside the player's profile";
  // A second profile leaves the first one alone.
  EXPECT_EQ(Add("Bob"), 0);
  EXPECT_TRUE(fs::exists(Plr("Ann")));

  // A stand-in driven with is the player's own: it stays.
  fs::remove_all(save_);
  p.ResetToDefaults();
  ASSERT_EQ(p.LoadFirstProfile(), 0);
  p.TakeNewProfileFlag(PlayerFile::kStandInProfileFlag);  // as a session start takes it
  EXPECT_EQ(Add("Cid"), 0);
  EXPECT_TRUE(fs::exists(Plr("Player")));
}

TEST_F(ProfileButtonsTest, TakenAndInvalidNamesAreRefusedAndMakeNothing) {
  ASSERT_EQ(GetPlayerFile().Create("Tester"), 0);
  GetDictionary().Add("Profile already exists", "Name taken");
  const struct {
    const char* typed;
    const char* message;
  } cases[] = {{"TESTER", "Name taken"}, {"", "Invalid profile name"}, {"   ", "Invalid profile name"},
               {"a:b", "Invalid profile name"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_EQ(manager_->GoToPage("2003_PLAYERS_GENERAL", false), 1);
    message_->SetText("");
    EXPECT_EQ(Add(c.typed), -1);
    EXPECT_EQ(message_->GetCaptionText(1), c.message);
    EXPECT_EQ(Page(), kProfileExistsPage);
    EXPECT_EQ(CurrentName(), "Tester");
  }
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(save_)) files += e.path().extension() == ".PLR";
  EXPECT_EQ(files, 1);
}

TEST_F(ProfileButtonsTest, AddIsDisabledWhileTheTypedNameIsBlank) {
  auto* add = Make<AddProfileButton>("APP_Button_AddProfile");
  for (const auto& [typed, disabled] : {std::pair{"  ", true}, std::pair{"Ann", false}, std::pair{"", true}}) {
    CopyToTextBuffer(GetFrontEndTextBuffers().newProfileName, typed);
    add->OnFrame();
    EXPECT_EQ(add->IsDisabled(), disabled) << '"' << typed << '"';
  }
}

TEST_F(ProfileButtonsTest, DeletingOpensAnotherProfileAndTheLastLeavesPlayerAndTheForcedPopup) {
  PlayerFile& p = GetPlayerFile();
  ASSERT_EQ(p.Create("Tester"), 0);
  ASSERT_EQ(Add("Ann"), 0);
  auto* del = Make<DeleteProfileButton>("APP_Button_DeleteProfile");

  EXPECT_EQ(del->Click(), 0);
  EXPECT_FALSE(fs::exists(fs::path(save_) / "Ann"));
  EXPECT_EQ(CurrentName(), "Tester");

  EXPECT_EQ(del->Click(), -1);
  EXPECT_FALSE(fs::exists(fs::path(save_) / "Tester"));
  EXPECT_EQ(CurrentName(), "Player");
  EXPECT_TRUE(fs::exists(Plr("Player")));
  EXPECT_EQ(Page(), kForcedAddProfilePage);
  EXPECT_FALSE(p.IsNewProfile(0));
  EXPECT_FALSE(p.IsNewProfile(1));
}

TEST_F(ProfileButtonsTest, AFolderOutsideTheSaveFolderIsNeverRemoved) {
  TempFolder outside;
  const fs::path folder = fs::path(outside.Path()) / "Eve";
  fs::create_directories(folder);
  std::ofstream(folder / "Eve.PLR") << "x";
  ASSERT_EQ(GetPlayerFile().Create("Tester"), 0);
  GetPlayerFile().SetPath((folder / "Eve.PLR").c_str());
  auto* del = Make<DeleteProfileButton>("APP_Button_DeleteProfile");
  EXPECT_EQ(del->Click(), 0);
  EXPECT_TRUE(fs::exists(folder / "Eve.PLR"));
  EXPECT_TRUE(fs::exists(Plr("Tester")));

  // Nor the save folder itself.
  GetPlayerFile().SetPath((save_ + "/Loose.PLR").c_str());
  EXPECT_EQ(del->Click(), 0);
  EXPECT_TRUE(fs::exists(Plr("Tester")));
}

TEST_F(ProfileButtonsTest, AmericanOnlyFollowsTheLocaleWord) {
  const struct {
    const char* locale;  // null: no entry
    bool shown;
  } cases[] = {{"American", true}, {"american", true}, {"British", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale != nullptr ? c.locale : "(none)");
    GetDictionary().Clear();
    if (c.locale != nullptr) GetDictionary().Add("__OSC_LOCALE_STRING", c.locale);
    auto* button = Make<AmericanOnlyButton>("APP_Button_AmericanOnly");
    button->OnFrame();
    EXPECT_EQ(button->IsVisible(), c.shown);
    EXPECT_EQ(button->IsDisabled(), !c.shown);
  }
}

TEST_F(ProfileButtonsTest, TheIconDropDownListsTheIconsAndCopiesTheChosenOne) {
  fe_.Put("Options/ProfileIcon_Red.bmp", {'B', 'M', 'r', 'e', 'd'});
  fe_.Put("Options/ProfileIcon_Blue.bmp", {'B', 'M', 'b', 'l', 'u', 'e'});
  fe_.Put("Options/Other.bmp", {'B', 'M'});
  ASSERT_EQ(GetPlayerFile().Create("Tester"), 0);
  const fs::path icon = fs::path(save_) / "Tester" / "ProfileIcon.bmp";
  auto bound = [&] {
    auto* box = Make<ProfileIconSpinBox>("APP_DropDownSpinbox_ProfileIcon");
    box->Bind();
    return box;
  };

  // No icon yet: the default is shown and nothing is written.
  ProfileIconSpinBox* box = bound();
  EXPECT_EQ(box->Files(), (std::vector<std::string>{"ProfileIcon_DFT.bmp", "ProfileIcon_Blue.bmp", "ProfileIcon_Red.bmp"}));
  EXPECT_EQ(box->Entries()[0], "ProfileIcon_DFT");
  EXPECT_EQ(box->GetCurrentIndex(), 0);
  box->OnFrame();
  EXPECT_FALSE(fs::exists(icon));

  box->Step(1);
  EXPECT_EQ(test_files::ReadText(icon), "BMblue");
  EXPECT_EQ(bound()->GetCurrentIndex(), 1);
  // A pick from the open menu is applied at the frame's end.
  box->SetCurrentIndex(2);
  box->OnFrame();
  EXPECT_EQ(test_files::ReadText(icon), "BMred");
  EXPECT_EQ(bound()->GetCurrentIndex(), 2);
  // An icon of none of the pictures shows the default.
  std::ofstream(icon, std::ios::trunc) << "mine";
  EXPECT_EQ(bound()->GetCurrentIndex(), 0);
  EXPECT_EQ(test_files::ReadText(icon), "mine");
}

TEST_F(ProfileButtonsTest, KeyPressToClickOpensTheForcedPopupOnceOnAButtonRelease) {
  PlayerFile& p = GetPlayerFile();
  ASSERT_EQ(p.LoadFirstProfile(), 0);  // an empty save folder: both new-profile flags set
  ASSERT_TRUE(p.IsNewProfile(1));
  auto* button = Make<KeyPressToClickButton>("APP_Button_KeyPressToClick");
  auto frame = [&](ScreenManager::InputBlock before, ScreenManager::InputBlock now) {
    ASSERT_EQ(manager_->GoToPage("2003_PLAYERS_GENERAL", false), 1);
    manager_->SetPreviousInputBlock(before);
    manager_->SetInputBlock(now);
    manager_->ComputeMouseEvent();
    button->OnFrame();
  };
  ScreenManager::InputBlock up, left, right, third;
  left.left = 1;
  right.right = 1;
  third.third = 1;

  frame(up, left);  // a press is no release
  EXPECT_EQ(Page(), "2003_PLAYERS_GENERAL");
  EXPECT_TRUE(p.IsNewProfile(1));
  frame(right, up);
  EXPECT_EQ(Page(), kForcedAddProfilePage);
  EXPECT_FALSE(p.IsNewProfile(1));
  frame(left, up);  // once only
  EXPECT_EQ(Page(), "2003_PLAYERS_GENERAL");

  // The third button's release counts too.
  p.ResetToDefaults();
  fs::remove_all(save_);
  fs::create_directories(save_);
  ASSERT_EQ(p.LoadFirstProfile(), 0);
  frame(third, up);
  EXPECT_EQ(Page(), kForcedAddProfilePage);
}

}  // namespace
