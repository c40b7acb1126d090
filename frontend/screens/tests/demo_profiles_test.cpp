// The demo installation's profile screens on the headless front end: its icons decode, a
// name typed into the first start's popup becomes the current profile with the default icon,
// and a first start closed without a profile forces the profile popup at MAIN MENU.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/profile_buttons.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "frontend/screens/text_inputs.h"
#include "frontend/toolkit/tests/typed_keys.h"
#include "platform/gpu/image/image.h"
#include "platform/input/input_layer.h"
#include "tests/unit_support/test_files.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_front_end_profiles.h"
#include "tools/lib/demo_front_end_screens.h"

namespace {

namespace dfe = demo_front_end;
namespace fs = std::filesystem;

class DemoProfiles : public screens_test::FrontEndPasses {
 protected:
  DemoProfiles() : screens_test::FrontEndPasses(HeadlessFrontEnd::Installation::kDemoCopy) {}
  void SetUp() override {
    ASSERT_TRUE(fe_.DemoCopied());
    fs::remove_all(fe_.Folder() / "Save");
    fs::create_directories(fe_.Folder() / "Save");
    savedBuffers_ = GetFrontEndTextBuffers();
    input::SetLayoutLookup(typed_keys::Layout);
    FrontEndPasses::SetUp();
  }
  void TearDown() override {
    FrontEndPasses::TearDown();
    input::SetLayoutLookup(nullptr);
    GetFrontEndTextBuffers() = savedBuffers_;
  }
  void TypeKeys(const std::string& text) {
    for (uint16_t code : typed_keys::Codes(text)) {
      ASSERT_TRUE(fe_.PressKey(code));
      Pass(4);
    }
  }
  std::string Page() const {
    const char* name = GetFrontEndManager() != nullptr ? GetFrontEndManager()->GetCurrentPageName() : nullptr;
    return name != nullptr ? name : "";
  }
  FrontEndTextBuffers savedBuffers_;
};

TEST_F(DemoProfiles, TheIconsDecodeAndTheDefaultComesFirst) {
  const auto icons = dfe::ProfileIconFiles();
  ASSERT_GE(icons.size(), 3u);
  EXPECT_EQ(icons[0].first, dfe::kDefaultProfileIcon);
  for (const auto& [name, bytes] : icons) {
    const std::vector<uint8_t> file = test_files::ReadBytes(fs::path(fe_.Folder().Path()) / "Options" / name);
    EXPECT_EQ(file, bytes) << name;
    gpu::PixelImage image;
    ASSERT_EQ(gpu::DecodeImage(file.data(), file.size(), 0, &image), gpu::kOk) << name;
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 64u);
  }
}

TEST_F(DemoProfiles, AFirstStartMakesTheTypedProfileWithTheDefaultIcon) {
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  ASSERT_EQ(Page(), dfe::kProfileAddPopup);
  // The name field took the focus when the popup was shown; a press puts it there anyway.
  ClickAt(dfe::kProfileFieldX + 20, dfe::kProfileFieldY + 10);
  TypeKeys("kim");
  EXPECT_STREQ(GetFrontEndTextBuffers().newProfileName, "kim");
  ClickDemoButton(dfe::kAddProfileX, dfe::kAddProfileY);
  const fs::path folder = fs::path(fe_.Folder().Path()) / "Save" / "kim";
  EXPECT_TRUE(fs::exists(folder / "kim.PLR"));
  EXPECT_EQ(test_files::ReadBytes(folder / "ProfileIcon.bmp"),
            test_files::ReadBytes(fs::path(fe_.Folder().Path()) / "Options" / dfe::kDefaultProfileIcon));
  char name[64];
  GetPlayerFile().GetProfileName(name, sizeof name);
  EXPECT_STREQ(name, "kim");
  EXPECT_EQ(Page(), dfe::kPlayersPage);
  // The players' page's icon drop-down shows the default the new profile got.
  auto* icon = dynamic_cast<ProfileIconSpinBox*>(GetFrontEndManager()->FindGizmo("PROFILE ICON"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->Files().size(), dfe::ProfileIconFiles().size());
  EXPECT_EQ(icon->GetCurrentIndex(), 0);
}

TEST_F(DemoProfiles, AFirstStartClosedWithoutAProfileForcesThePopupAtMainMenu) {
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  ClickDemoButton(dfe::kCloseButtonX, dfe::kCloseButtonY);
  ASSERT_EQ(Page(), dfe::kPlayersPage);
  // The release that brings MAIN MENU up is its first click.
  ClickDemoButton(dfe::kBackButtonX, dfe::kBackButtonY);
  EXPECT_EQ(Page(), dfe::kForcedProfilePopup);
  EXPECT_STREQ(GetFrontEndManager()->GetCurrentLayerName(), dfe::kForcedProfileLayer);
}

// A profile made in the first start's popup is the profile the first start needed: MAIN
// MENU's first click does not ask for another.
TEST_F(DemoProfiles, AProfileMadeOnAFirstStartIsNotAskedForAgainAtMainMenu) {
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  ASSERT_EQ(Page(), dfe::kProfileAddPopup);
  ClickAt(dfe::kProfileFieldX + 20, dfe::kProfileFieldY + 10);
  TypeKeys("kim");
  ClickDemoButton(dfe::kAddProfileX, dfe::kAddProfileY);
  ASSERT_EQ(Page(), dfe::kPlayersPage);
  ClickDemoButton(dfe::kBackButtonX, dfe::kBackButtonY);
  EXPECT_EQ(Page(), "MAIN MENU");
  ClickDemoButton(dfe::kPlayersButtonX, dfe::kPlayersButtonY);
  EXPECT_EQ(Page(), dfe::kPlayersPage);
}

}  // namespace
