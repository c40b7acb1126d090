// The demo installation's career and paint-shop screens on the headless front end, clicked
// through with the mouse: MAIN MENU's Career leads to a new career whose main page shows the
// bank, and the paint shop's colour picker paints the car's body with the colour clicked in
// its field.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "frontend/screens/career_view.h"
#include "frontend/screens/colour_field.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "frontend/toolkit/select_box.h"
#include "frontend/toolkit/text_label.h"
#include "player/career.h"
#include "player/career_season.h"
#include "player/create_a_car.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "tools/lib/demo_career_screens.h"
#include "tools/lib/demo_front_end.h"

namespace {

namespace dfe = demo_front_end;

class DemoCareer : public screens_test::FrontEndPasses {
 protected:
  DemoCareer() : screens_test::FrontEndPasses(HeadlessFrontEnd::Installation::kDemoCopy) {}
  void SetUp() override {
    ASSERT_TRUE(fe_.DemoCopied());
    FrontEndPasses::SetUp();
    GetCareerView() = CareerView{};
    // The career's and the paint shop's folders of the copied installation.
    savedSeason_ = GetConfig().GetSeasonDir();
    savedShop_ = GetConfig().GetPaintShopDir();
    GetConfig().SetSeasonDir((fe_.Folder().Path() + "/Season04/").c_str());
    GetConfig().SetPaintShopDir((fe_.Folder().Path() + "/CreateACar/").c_str());
  }
  void TearDown() override {
    static_cast<CareerSeason&>(GetCareerSeason()).Reset();
    GetCareerView() = CareerView{};
    FrontEndPasses::TearDown();
    GetCreateACar().Unload();
    GetConfig().SetSeasonDir(savedSeason_.c_str());
    GetConfig().SetPaintShopDir(savedShop_.c_str());
  }
  // The text a read-out of the current page shows.
  static std::string Shown(const char* type) {
    auto* label = dynamic_cast<TextLabel*>(GetFrontEndManager()->FindGizmo(type));
    return label != nullptr ? label->GetCaptionText(1) : "<none>";
  }
  void StartCareer() {
    ASSERT_EQ(Pass(0), kFrontEndExitNothing);
    ClickDemoButton(dfe::kCareerButtonX, dfe::kCareerButtonY);
    ASSERT_EQ(CurrentPage(), dfe::kCareerStartPage);
    ClickDemoButton(256, 320);  // New Career
    ASSERT_EQ(CurrentPage(), dfe::kCareerMainPage);
  }

  std::string savedSeason_, savedShop_;
};

TEST_F(DemoCareer, CareerFromTheMainMenuStartsASeasonWhoseMainPageShowsTheBank) {
  StartCareer();
  EXPECT_TRUE(GetCareerSeason().IsActive());
  EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), 8);
  Pass(1);
  EXPECT_EQ(Shown("APP_TextValue_CareerBank"), "$250,000");
  EXPECT_FALSE(Shown("APP_TextValue_CareerReputation").empty());
}

// Every career list of a new career, on its page: each row's columns have places of their
// own in the list's layout (the place, the driver and the points do not print over each
// other), and the standings name the player by the profile.
TEST_F(DemoCareer, EveryListsColumnsHaveTheirOwnPlaces) {
  StartCareer();
  int listsWithColumns = 0;
  for (const char* name : {dfe::kCareerMainPage, dfe::kCareerSponsorsPage, dfe::kCareerResearchPage,
                           dfe::kCareerCarsPage, dfe::kCareerStatsPage, dfe::kCareerPostSeasonPage}) {
    ASSERT_NE(GetFrontEndManager()->GoToPage(name, false), 0) << name;
    Pass(1);
    for (Gizmo* g : GetFrontEndManager()->FindPage(name)->Gizmos()) {
      auto* list = dynamic_cast<Generic_SelectBox*>(g);
      if (list == nullptr) continue;
      for (int r = 0; r < list->RowCount(); ++r) {
        const std::string& text = list->GetRow(r)->GetCaptionText(1);
        const size_t columns = static_cast<size_t>(std::count(text.begin(), text.end(), '\t')) + 1;
        if (columns < 2) continue;
        ++listsWithColumns;
        std::istringstream words(list->GetRow(r)->GetCaptionText(2));
        size_t places = 0;
        for (std::string word; words >> word;) ++places;
        EXPECT_GE(places, columns) << name << ": \"" << g->Name() << "\" row \"" << text << "\"";
      }
    }
    if (std::string(name) == dfe::kCareerMainPage) {
      auto* standings = dynamic_cast<Generic_SelectBox*>(GetFrontEndManager()->FindGizmo("APP_Selbox_CareerStandings"));
      ASSERT_NE(standings, nullptr);
      char profile[64] = {};
      GetPlayerFile().GetProfileName(profile, sizeof profile);
      bool named = false;
      for (int r = 0; r < standings->RowCount(); ++r) {
        const std::string& text = standings->GetRow(r)->GetCaptionText(1);
        EXPECT_EQ(text.find("Nobody"), std::string::npos) << text;
        named = named || text.find(std::string("\t") + profile + "\t") != std::string::npos;
      }
      EXPECT_TRUE(named) << "no row names the player " << profile;
    }
  }
  EXPECT_GT(listsWithColumns, 5);
}

TEST_F(DemoCareer, TheColourPickerPaintsTheBodyWithTheColourClickedInItsField) {
  StartCareer();
  ClickDemoButton(640, 170 + 4 * 44);  // Paint Shop
  ASSERT_EQ(CurrentPage(), dfe::kPaintShopPage);
  CreateACar& shop = GetCreateACar();
  ASSERT_TRUE(shop.HasSkin());
  ClickDemoButton(20, 420);  // Body
  ASSERT_EQ(CurrentPage(), dfe::kColourPickerPopup);
  // The field shows the options archive's colour field picture.
  Gizmo* field = GetFrontEndManager()->FindGizmo("APP_Picture_ColorSelect");
  ASSERT_NE(field, nullptr);
  const AttributeFrame* frame = field->GetAttributeEntry(0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->right - frame->left, dfe::kColourFieldWidth);
  ASSERT_NE(frame->surface, nullptr);
  const int x = dfe::kColourFieldX + dfe::kColourFieldWidth / 2;
  const int y = dfe::kColourFieldY + dfe::kColourFieldHeight / 4;
  ClickAt(x, y);
  const uint32_t picked = GetCareerView().pickedColour;
  EXPECT_EQ(picked, ColourFieldAt(0.5, 0.25));
  EXPECT_NE(shop.GetLayerColor(0), picked);
  ClickDemoButton(256, 360);  // Accept
  EXPECT_EQ(shop.GetLayerColor(0), picked);
}

}  // namespace
