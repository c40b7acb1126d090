// The paint shop's screens on the demo catalogue and skins: each chooser changes the current
// skin and the profile's saved skin, the number box shows the lettering field and its number
// becomes the career car's, and a colour picked from the field and accepted paints the layer
// or the lettering.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/gfx/font/tests/font_fixture.h"
#include "frontend/screens/app_type_table.h"
#include "frontend/screens/career_buttons.h"
#include "frontend/screens/career_number_text.h"
#include "frontend/screens/career_spin_boxes.h"
#include "frontend/screens/career_view.h"
#include "frontend/screens/colour_field.h"
#include "frontend/screens/paint_lettering_field.h"
#include "frontend/screens/paint_shop_pictures.h"
#include "player/career.h"
#include "player/career_season.h"
#include "shell/config.h"
#include "player/tests/paint_shop_fixture.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

struct PaintShopScreens : ::testing::Test {
  void SetUp() override {
    GetCareerView() = CareerView{};
    savedNumber_ = GetCareerNumberText();
    SetPaintLetteringField("");
  }
  void TearDown() override {
    GetCareerView() = CareerView{};
    SetCareerNumberText(savedNumber_.c_str());
    SetPaintLetteringField("");
  }
  std::unique_ptr<CareerSpinBox> Box(const char* name) {
    return std::unique_ptr<CareerSpinBox>(dynamic_cast<CareerSpinBox*>(CreateCareerSpinBox(name, FindAppType(name))));
  }
  std::string SavedSkin() const { return PaintShopFolders::ReadText(folders.Profile() + CreateACar::kPlayerSkinFile); }

  FontFixture fx;
  PaintShopFolders folders;
  CreateACar& shop = GetCreateACar();
  std::string savedNumber_;
};

TEST_F(PaintShopScreens, EachChooserChangesTheSkinAndTheProfilesSavedSkin) {
  ASSERT_TRUE(shop.Load());
  struct Case {
    const char* box;
    std::function<std::string()> value;
    bool changes;    // the demo offers more than one item
    bool roundTrip;  // the first value is one of the box's items
  };
  const std::vector<Case> cases = {
      {"APP_SpinBox_CreateACar_MakeSelect", [this] { return std::string(shop.GetCurrentModelName()); }, true, true},
      {"APP_SpinBox_CreateACar_StyleSelect", [this] { return std::string(shop.GetSkinName()); }, true, true},
      {"APP_SpinBox_CreateACar_DecalsSelect", [this] { return std::string(shop.GetCurrentDecal()); }, true, true},
      {"APP_SpinBox_CreateACar_FontSelect", [this] { return std::string(shop.GetWordFont()); }, false, true},
      // The demo skin's "24" is no number of the list: a step takes one of the list.
      {"APP_SpinBox_CreateACar_NumberSelect", [this] { return std::string(shop.GetWordText()); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    std::filesystem::remove(folders.Profile() + CreateACar::kPlayerSkinFile);
    auto box = Box(c.box);
    ASSERT_NE(box, nullptr);
    box->Show();
    const std::string before = c.value();
    EXPECT_EQ(std::string(box->GetText()), before);
    box->ChangeValue(1);
    const std::string after = c.value();
    EXPECT_EQ(after != before, c.changes) << before << " -> " << after;
    EXPECT_EQ(std::string(box->GetText()), after);
    const std::string saved = SavedSkin();
    EXPECT_NE(saved.find(after), std::string::npos) << saved;
    // Stepping back returns to the first item.
    box->ChangeValue(0);
    if (c.roundTrip) {
      EXPECT_EQ(c.value(), before);
    }
  }
}

// The front end binds every page's gizmos when it starts; the paint shop's boxes must not load
// the paint shop (its pictures and composite on the device) for a page nobody opened.
TEST_F(PaintShopScreens, BindingAPaintShopBoxLoadsNothingAndItsPagesFramesDo) {
  shop.Unload();
  auto box = Box("APP_SpinBox_CreateACar_MakeSelect");
  box->BindValue();
  box->Refresh();
  EXPECT_FALSE(shop.IsLoaded());
  EXPECT_STREQ(box->GetText(), "");
  box->FollowOptions();
  EXPECT_TRUE(shop.IsLoaded());
  EXPECT_STREQ(box->GetText(), shop.GetCurrentModelName());
}

TEST_F(PaintShopScreens, TheNumberBoxShowsTheLetteringAndItsNumberIsTheCareerCarsNumber) {
  auto box = Box("APP_SpinBox_CreateACar_NumberSelect");
  box->Show();
  EXPECT_EQ(std::string(box->GetText()), "24");
  box->ChangeValue(1);
  const std::string number = std::string(box->GetText());
  ASSERT_NE(number, "24");
  for (const CreateACar::Word& w : shop.GetSkin().words) EXPECT_EQ(w.text, number);
  EXPECT_EQ(GetPaintLetteringField(), number);

  // The player's car in career mode shows that number.
  VehicleList savedList = GetVehicleList();
  ASSERT_GT(GetVehicleList().LoadFrom(VORTREK_DEMO_PATH("/Vehicles/")), 0);
  PlayerFile& profile = GetPlayerFile();
  const int savedMode = profile.game.settingsType.Get();
  profile.game.settingsType.Set(CareerButton::kCareerMode);
  SetCareerVehicleFile(GetVehicleList().GetDefinition(0)->filePath.c_str());
  DynMan& dyn = GetDynMan();
  dyn.ResetSlots();
  VehicleSlot* slot = dyn.GetSlotById(0);
  slot->SetDefinition(0);
  dyn.SetVehicleCount(dyn.BuildVehicleList());
  dyn.SetPlayerVehicleBySlot(0);
  char text[16] = {};
  slot->GetNumberText(text, sizeof text);
  EXPECT_EQ(std::string(text), number);

  SetCareerVehicleFile(nullptr);
  profile.game.settingsType.Set(savedMode);
  dyn.ResetSlots();
  dyn.SetVehicleCount(dyn.BuildVehicleList());
  GetVehicleList() = savedList;
}

// The numbers offered are 53, 56, 63, 64, 82, 83, 86 and 100 to 199. A lettered number the
// list does not offer steps to the offered number next to it in the step's direction, and a
// number the list offers to its neighbour in the list; both wrap at the ends.
TEST_F(PaintShopScreens, TheNumberBoxStepsToTheNeighbouringOfferedNumber) {
  struct Case {
    const char* lettered;
    int direction;
    const char* shown;
  } cases[] = {{"24", 1, "53"},  {"24", 0, "199"}, {"60", 1, "63"},   {"60", 0, "56"},  {"90", 1, "100"},
               {"90", 0, "86"},  {"230", 1, "53"}, {"230", 0, "199"}, {"53", 0, "199"}, {"150", 1, "151"}};
  auto box = Box("APP_SpinBox_CreateACar_NumberSelect");
  ASSERT_TRUE(shop.Load());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lettered) + (c.direction == 1 ? " up" : " down"));
    shop.SetWordText(c.lettered);
    SetPaintLetteringField(c.lettered);
    box->ChangeValue(c.direction);
    EXPECT_EQ(std::string(box->GetText()), c.shown);
    EXPECT_EQ(std::string(shop.GetWordText()), c.shown);
  }
}

TEST_F(PaintShopScreens, AColourPickedFromTheFieldAndAcceptedPaintsTheLayerOrTheLettering) {
  ASSERT_TRUE(shop.Load());
  ASSERT_GE(shop.GetLayerCount(), 2);
  ColourFieldPicture field(FindAppType("APP_Picture_ColorSelect"));
  field.SetRect(100, 200, 100, 400);  // top, bottom, left, right
  CareerButton chooseLayer(FindAppType("APP_Button_CreateACarColorSelect"), CareerButton::kColorSelectLayer);
  chooseLayer.SetCaption("Stripe1", 0);
  CareerButton chooseFont(FindAppType("APP_Button_CreateACarColorSelectFont"), CareerButton::kColorSelectFont);
  CareerButton accept(FindAppType("APP_Button_AcceptPaintShopColor"), CareerButton::kAcceptPaintColor);
  ColourSwatch original(0, ColourSwatch::kOriginal);
  ColourSwatch picked(0, ColourSwatch::kPicked);

  const uint32_t layer0 = shop.GetLayerColor(0);
  EXPECT_EQ(chooseLayer.CareerClick(), 0);
  EXPECT_EQ(GetCareerView().colourTarget, 1);
  EXPECT_EQ(original.Colour(), shop.GetLayerColor(1));
  field.PickAt(175, 150);  // a quarter across, half down: the full hue
  const uint32_t colour = ColourFieldAt(0.25, 0.5);
  EXPECT_EQ(picked.Colour(), colour);
  EXPECT_NE(shop.GetLayerColor(1), colour);
  accept.CareerClick();
  EXPECT_EQ(shop.GetLayerColor(1), colour);
  EXPECT_EQ(shop.GetLayerColor(0), layer0);
  EXPECT_EQ(original.Colour(), colour);
  EXPECT_NE(SavedSkin().find("Skin="), std::string::npos);

  chooseFont.CareerClick();
  EXPECT_EQ(GetCareerView().colourTarget, CareerView::kLettering);
  field.PickAt(400, 200);
  accept.CareerClick();
  EXPECT_EQ(shop.GetWordColor(0), ColourFieldAt(1.0, 1.0));
}

TEST_F(PaintShopScreens, TheSponsorPictureShowsTheOfferInViewOnTheStampsAndNoEarlierOne) {
  ASSERT_TRUE(shop.Load());
  const std::string savedSeasonDir = GetConfig().GetSeasonDir();
  GetConfig().SetSeasonDir(VORTREK_DEMO_PATH("/Season04/"));
  CareerSeason& season = static_cast<CareerSeason&>(GetCareerSeason());
  ASSERT_TRUE(season.LoadGameData());
  auto player = std::make_unique<CareerParticipant>();
  player->IsPlayer = 1;
  player->career = CreateCareer(0);
  auto* career = static_cast<Career*>(player->career.get());
  season.AppendParticipant(std::move(player));
  // Hood alone covers the small offer; the large one takes Hood and the quarter panel.
  for (const auto& [name, income] : {std::pair<const char*, int32_t>{"Small", 15000}, {"Large", 30000}}) {
    auto offer = std::make_unique<CareerSponsor>();
    offer->Name.Assign(name);
    offer->Income = income;
    offer->ContractLength = 4;
    career->AppendOffer(std::move(offer));
  }
  CarCompositePicture picture(FindAppType("APP_Picture_CareerPotentialSponsorVehicleDisp"),
                              CarCompositePicture::kSponsorPreview);
  GetCareerView().offer = 1;
  picture.OnFrame();
  EXPECT_EQ(picture.PreviewedOffer(), "Large");
  ASSERT_NE(shop.GetSponsor(1), nullptr);
  EXPECT_STREQ(shop.GetSponsor(0), "LargeHood.tga");
  GetCareerView().offer = 0;
  picture.OnFrame();
  EXPECT_STREQ(shop.GetSponsor(0), "SmallHood.tga");
  EXPECT_EQ(shop.GetSponsor(1), nullptr);

  season.Reset();
  GetConfig().SetSeasonDir(savedSeasonDir.c_str());
}

TEST(ColourField, CornersAndTheMiddleRow) {
  EXPECT_EQ(ColourFieldAt(0.0, 0.0), 0xFFFFFFFFu);
  EXPECT_EQ(ColourFieldAt(0.3, 1.0), 0xFF000000u);
  EXPECT_EQ(ColourFieldAt(0.0, 0.5), 0xFFFF0000u);
  EXPECT_EQ(ColourFieldAt(1.0 / 3.0, 0.5), 0xFF00FF00u);
  EXPECT_EQ(ColourFieldAt(2.0 / 3.0, 0.5), 0xFF0000FFu);
  // Outside the field: the nearest edge.
  EXPECT_EQ(ColourFieldAt(-3.0, 0.5), ColourFieldAt(0.0, 0.5));
  EXPECT_EQ(ColourFieldAt(0.5, 7.0), 0xFF000000u);
}

}  // namespace
