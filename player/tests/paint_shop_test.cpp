// The paint shop on the demo catalogue and skins (recording device): loading and the
// offered skins, the model catalogue, model and style changes, the accessors, and the
// career's calls reaching it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/font/tests/font_fixture.h"
#include "frontend/screens/paint_lettering_field.h"
#include "player/career.h"
#include "player/tests/career_test_data.h"
#include "player/tests/paint_shop_fixture.h"
#include "shell/call_log.h"

namespace {

using namespace demo_paint_shop;

struct PaintShopTest : ::testing::Test {
  FontFixture fx;
  PaintShopFolders folders;
  CreateACar& shop = GetCreateACar();
};

TEST_F(PaintShopTest, LoadReadsTheCatalogueModelsAndTheDefaultSkins) {
  CallLog& log = GetCallLog();
  log.SetEnabled(true);
  log.Clear();
  ASSERT_TRUE(shop.Load());
  ASSERT_EQ(log.Entries().size(), 1u);  // "Loading..." outside the frame loop
  EXPECT_STREQ(log.Entries()[0].call, "Options::PostMessage");
  log.SetEnabled(false);
  log.Clear();
  EXPECT_TRUE(shop.IsLoaded());
  EXPECT_EQ(shop.GetCompositeSize(), 512);
  ASSERT_NE(shop.GetTexture(), nullptr);
  // Models in the order their skins' names sort: Javelin's files before Marauder's.
  ASSERT_EQ(shop.GetModelCount(), 2);
  EXPECT_STREQ(shop.GetModelName(0), "Javelin");
  EXPECT_STREQ(shop.GetModelName(1), "Marauder");
  EXPECT_STREQ(shop.GetModelName(2), "");
  for (const CreateACar::Model& m : shop.GetModels()) {
    ASSERT_EQ(m.styles.size(), 2u);
    EXPECT_EQ(m.styles[0].name, "Classic");
    EXPECT_EQ(m.styles[1].name, "Lightning");
  }
  // The default skins in name order; the first is current.
  ASSERT_EQ(shop.GetOfferedSkins().size(), 2u);
  EXPECT_EQ(shop.GetOfferedSkins()[0], folders.SaveSub() + "Javelin.skn");
  EXPECT_EQ(shop.GetOfferedSkins()[1], folders.SaveSub() + "Marauder.skn");
  EXPECT_STREQ(shop.GetCurrentModelName(), "Javelin");
  EXPECT_EQ(shop.GetCurrentModelIndex(), 0);
  EXPECT_STREQ(shop.GetSkinName(), "Classic");
  EXPECT_STREQ(shop.GetCurrentModelStyle(1), "Lightning");
  EXPECT_EQ(shop.GetCurrentModelStyle(2), nullptr);
  // Loaded: a second Load changes nothing.
  const CreateACar::Skin* before = &shop.GetSkin();
  EXPECT_TRUE(shop.Load());
  EXPECT_EQ(&shop.GetSkin(), before);
  EXPECT_STREQ(shop.GetSkinName(), "Classic");
}

TEST_F(PaintShopTest, TheModelCatalogueIgnoresFilesWithoutAModel) {
  TempFolder shopFolder;
  PaintShopFolders::WriteText(shopFolder / "b.skn", "Skin=\"One\"\nModel=\"Zed\"\n");
  PaintShopFolders::WriteText(shopFolder / "a.skn", "Skin=\"Two\"\nModel=\"Alpha\"\n");
  PaintShopFolders::WriteText(shopFolder / "c.skn", "Skin=\"Loose\"\n");
  PaintShopFolders::WriteText(shopFolder / "d.skn", "Skin=\"Three\"\nModel=\"zed\"\n");
  GetConfig().SetPaintShopDir((shopFolder.Path() + "/").c_str());
  ASSERT_TRUE(shop.Load());
  ASSERT_EQ(shop.GetModelCount(), 2);
  EXPECT_STREQ(shop.GetModelName(0), "Alpha");
  EXPECT_STREQ(shop.GetModelName(1), "Zed");
  ASSERT_EQ(shop.GetModels()[1].styles.size(), 2u);
  EXPECT_EQ(shop.GetModels()[1].styles[1].name, "Three");
  // No catalogue there: nothing in it, and loading went on.
  EXPECT_EQ(shop.GetFontCount(), 0);
  EXPECT_EQ(shop.GetCompositeSize(), 512);
}

TEST_F(PaintShopTest, OfferedSkinsComeFromTheCareerThenTheProfileThenTheDefaults) {
  const std::string own = folders.Profile() + CreateACar::kPlayerSkinFile;
  const std::string carSkin = folders.Profile() + "Default.skn";
  PaintShopFolders::WriteText(own, SkinText(1, 1));
  PaintShopFolders::WriteText(carSkin, SkinText(1, 0));
  // The profile's skin before the defaults.
  ASSERT_TRUE(shop.Load());
  EXPECT_EQ(shop.GetOfferedSkins(), std::vector<std::string>{own});
  EXPECT_STREQ(shop.GetSkinName(), "Lightning");
  // The career's current car's skin before both.
  shop.Unload();
  auto player = std::make_unique<CareerParticipant>();
  player->IsPlayer = 1;
  auto career = std::make_unique<Career>();
  career->StartNewCareer();  // its car "Default"
  player->career = std::move(career);
  TestSeason().AppendParticipant(std::move(player));
  shop.Unload();
  ASSERT_TRUE(shop.Load());
  EXPECT_EQ(shop.GetOfferedSkins(), std::vector<std::string>{carSkin});
  EXPECT_STREQ(shop.GetSkinName(), "Classic");
  // A career car without its file: the profile's skin again.
  std::filesystem::remove(carSkin);
  shop.Unload();
  ASSERT_TRUE(shop.Load());
  EXPECT_EQ(shop.GetOfferedSkins(), std::vector<std::string>{own});
  TestSeason().Reset();
}

TEST_F(PaintShopTest, WithoutAnySkinLoadFailsAndLeavesItUnloaded) {
  std::filesystem::remove_all(folders.SaveSub());
  EXPECT_FALSE(shop.Load());
  EXPECT_FALSE(shop.IsLoaded());
  EXPECT_FALSE(shop.HasSkin());
  EXPECT_EQ(shop.GetTexture(), nullptr);
  EXPECT_EQ(shop.GetModelCount(), 0);
  // A default skin that cannot be read: the same.
  std::filesystem::create_directories(folders.SaveSub() + "Broken.skn");
  EXPECT_FALSE(shop.Load());
  EXPECT_FALSE(shop.IsLoaded());
}

TEST_F(PaintShopTest, LoadingASkinHandsItsLetteringOnAndKeepsTheCurrentOnFailure) {
  SetPaintLetteringField("");
  ASSERT_TRUE(shop.Load());
  EXPECT_STREQ(GetPaintLetteringField(), "24");
  const std::string other = folders.tmp / "other.skn";
  std::string text = SkinText(1, 1);
  text.replace(text.find("Word=\"24\""), 9, "Word=\"77\"");
  PaintShopFolders::WriteText(other, text);
  ASSERT_TRUE(shop.LoadSkin(other.c_str()));
  EXPECT_STREQ(GetPaintLetteringField(), "77");
  EXPECT_STREQ(shop.GetSkinName(), "Lightning");
  // The current file is not read again (its changes stay), and a missing one changes nothing.
  shop.SetLayerColor(0, 0xFF123456u);
  EXPECT_TRUE(shop.LoadSkin(other.c_str()));
  EXPECT_EQ(shop.GetLayerColor(0), 0xFF123456u);
  EXPECT_FALSE(shop.LoadSkin((folders.tmp / "missing.skn").c_str()));
  EXPECT_EQ(shop.GetSkin().path, other);
}

TEST_F(PaintShopTest, SelectModelCarriesTheChoicesOverAndKeepsThePath) {
  ASSERT_TRUE(shop.Load());  // Javelin, Classic
  const std::string path = shop.GetSkin().path;
  ASSERT_TRUE(shop.SetLayerColor(0, 0xFF0000FFu));
  ASSERT_TRUE(shop.SetLayerColor(2, 0xFF00FF00u));
  shop.SetWordText("88");
  shop.SetWordFont("Arial");
  ASSERT_TRUE(shop.SetWordColor(0, 0xFFFF00FFu));
  ASSERT_TRUE(shop.SelectDecal("Flame"));

  EXPECT_FALSE(shop.SelectModel("javelin"));  // the same model
  EXPECT_FALSE(shop.SelectModel("Nomad"));    // no such model
  EXPECT_FALSE(shop.SelectModel(nullptr));
  ASSERT_TRUE(shop.SelectModel("Marauder"));
  EXPECT_STREQ(shop.GetCurrentModelName(), "Marauder");
  EXPECT_STREQ(shop.GetSkinName(), "Classic");
  EXPECT_EQ(shop.GetSkin().path, path);
  EXPECT_EQ(shop.GetLayerColor(0), 0xFF0000FFu);
  EXPECT_EQ(shop.GetLayerColor(1), 0xFFF0F0F0u);  // the new style's own
  EXPECT_EQ(shop.GetLayerColor(2), 0xFF00FF00u);
  EXPECT_STREQ(shop.GetWordText(), "88");
  EXPECT_EQ(shop.GetWordColor(0), 0xFFFF00FFu);
  EXPECT_STREQ(shop.GetCurrentDecal(), "Flame");
  EXPECT_EQ(shop.GetSkin().elements[0].file, "MARAUDER_FLAME.TGA");
  // The word's place is the new style's.
  EXPECT_FLOAT_EQ(shop.GetSkin().words[0].x, 0.38f);

  // Styles within the model.
  ASSERT_TRUE(shop.SelectStyle("lightning"));
  EXPECT_STREQ(shop.GetSkinName(), "Lightning");
  EXPECT_STREQ(shop.GetCurrentModelName(), "Marauder");
  EXPECT_EQ(shop.GetLayerColor(0), 0xFF0000FFu);
  EXPECT_FLOAT_EQ(shop.GetSkin().words[0].orientation, 90.0f);
  EXPECT_FALSE(shop.SelectStyle("Checkered"));
  EXPECT_EQ(shop.GetSkin().path, path);
}

TEST_F(PaintShopTest, SelectModelNeedsTheSameStyleInTheOtherModel) {
  TempFolder shopFolder;
  PaintShopFolders::WriteText(shopFolder / "a.skn", "Skin=\"Classic\"\nModel=\"A\"\n");
  PaintShopFolders::WriteText(shopFolder / "b.skn", "Skin=\"Other\"\nModel=\"B\"\n");
  GetConfig().SetPaintShopDir((shopFolder.Path() + "/").c_str());
  PaintShopFolders::WriteText(folders.SaveSub() + "Javelin.skn", "Skin=\"Classic\"\nModel=\"A\"\n");
  std::filesystem::remove(folders.SaveSub() + "Marauder.skn");
  ASSERT_TRUE(shop.Load());
  EXPECT_FALSE(shop.SelectModel("B"));
  EXPECT_STREQ(shop.GetCurrentModelName(), "A");
}

TEST_F(PaintShopTest, Accessors) {
  ASSERT_TRUE(shop.Load());
  // Car numbers.
  EXPECT_EQ(shop.GetCarNumberCount(), 107);
  const struct {
    int n;
    const char* text;
  } numbers[] = {{0, "53"}, {6, "86"}, {7, "100"}, {106, "199"}};
  for (const auto& c : numbers) EXPECT_STREQ(shop.GetCarNumberText(c.n), c.text) << c.n;
  EXPECT_EQ(shop.GetCarNumberText(107), nullptr);
  EXPECT_EQ(shop.GetCarNumberText(-1), nullptr);
  // Catalogue lists: the current model's decals, the fonts.
  EXPECT_EQ(shop.GetDecalCount(), 2);
  EXPECT_STREQ(shop.GetDecalName(0), "Star");
  EXPECT_STREQ(shop.GetDecalName(1), "Flame");
  EXPECT_EQ(shop.GetDecalName(2), nullptr);
  EXPECT_EQ(shop.GetFontCount(), 1);
  EXPECT_STREQ(shop.GetFontName(0), "Arial");
  EXPECT_EQ(shop.GetFontName(1), nullptr);
  // The current skin.
  EXPECT_TRUE(shop.HasSkin());
  EXPECT_STREQ(shop.GetWordText(), "24");
  EXPECT_STREQ(shop.GetWordFont(), "Arial");
  EXPECT_STREQ(shop.GetCurrentDecal(), "Star");
  EXPECT_EQ(shop.GetLayerCount(), 3);
  EXPECT_EQ(shop.GetLayerColor(0), 0xFFC81E1Eu);
  // Bad indices.
  EXPECT_EQ(shop.GetLayerColor(3), 0xFFFFFFFFu);
  EXPECT_EQ(shop.GetLayerColor(-1), 0xFFFFFFFFu);
  EXPECT_EQ(shop.GetWordColor(1), 0xFFFFFFFFu);
  EXPECT_FALSE(shop.SetLayerColor(3, 0xFF000000u));
  EXPECT_FALSE(shop.SetWordColor(-1, 0xFF000000u));
  EXPECT_FALSE(shop.SelectDecal("Nothing"));
  // Word text and font go to every word; the answer is false as designed.
  EXPECT_FALSE(shop.SetWordText("31"));
  EXPECT_FALSE(shop.SetWordFont("Mono"));
  EXPECT_STREQ(shop.GetWordText(), "31");
  EXPECT_STREQ(shop.GetWordFont(), "Mono");

  // Word colours: word 0 leads word 1, word 1 alone changes only itself.
  CreateACar::Skin two = shop.GetSkin();
  two.words.push_back(two.words[0]);
  two.words.push_back(two.words[0]);
  two.words[2].colour = 0xFF141414u;
  shop.SetSkin(two);
  ASSERT_TRUE(shop.SetWordColor(0, 0xFF010101u));
  EXPECT_EQ(shop.GetWordColor(0), 0xFF010101u);
  EXPECT_EQ(shop.GetWordColor(1), 0xFF010101u);
  EXPECT_EQ(shop.GetWordColor(2), 0xFF141414u);
  ASSERT_TRUE(shop.SetWordColor(1, 0xFF020202u));
  EXPECT_EQ(shop.GetWordColor(0), 0xFF010101u);
  EXPECT_EQ(shop.GetWordColor(1), 0xFF020202u);

  // Sponsors: a new slot goes one above the highest order, an existing one changes its
  // picture in place.
  const int highest = 12;  // the Javelin's stamp (its word is 11)
  shop.SetSponsor("AHood.tga", 0);
  shop.SetSponsor("ABumper.tga", 5);
  EXPECT_STREQ(shop.GetSponsor(0), "AHood.tga");
  EXPECT_STREQ(shop.GetSponsor(5), "ABumper.tga");
  EXPECT_EQ(shop.GetSponsor(1), nullptr);
  const std::vector<CreateACar::Element>& e = shop.GetSkin().elements;
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[2].order, highest + 1);
  EXPECT_EQ(e[3].order, highest + 2);
  EXPECT_EQ(e[2].kind, CreateACar::kSponsor);
  shop.SetSponsor("BHood.tga", 0);
  ASSERT_EQ(shop.GetSkin().elements.size(), 4u);
  EXPECT_STREQ(shop.GetSponsor(0), "BHood.tga");
  EXPECT_EQ(shop.GetSkin().elements[2].order, highest + 1);
  shop.RemoveSponsors();
  EXPECT_EQ(shop.GetSkin().elements.size(), 2u);
  EXPECT_EQ(shop.GetSponsor(0), nullptr);
}

TEST_F(PaintShopTest, SavingWritesTheSkinAndItsPicture) {
  ASSERT_TRUE(shop.Load());
  const std::string own = folders.Profile() + CreateACar::kPlayerSkinFile;
  shop.SetSponsor("AHood.tga", 0);
  ASSERT_TRUE(shop.SaveSkinAs(own.c_str()));
  EXPECT_TRUE(std::filesystem::exists(folders.SaveSub() + CreateACar::kCompositeFile));
  EXPECT_EQ(shop.GetSkin().path, folders.SaveSub() + "Javelin.skn");  // its own file stays
  const std::string written = PaintShopFolders::ReadText(own);
  EXPECT_NE(written.find("Model=\"Javelin\""), std::string::npos);
  EXPECT_EQ(written.find("AHood"), std::string::npos);  // sponsors are not written
  shop.SetLayerColor(0, 0xFF00FF00u);
  ASSERT_TRUE(shop.SaveSkin());
  EXPECT_NE(PaintShopFolders::ReadText(folders.SaveSub() + "Javelin.skn").find("Color=(0, 255, 0)"), std::string::npos);
  // The picture cannot be written: the answer says so.
  std::filesystem::remove_all(folders.SaveSub());
  EXPECT_FALSE(shop.SaveSkinAs(own.c_str()));
}

TEST_F(PaintShopTest, TheCareerWorksOnTheRealPaintShop) {
  SeasonWithDemoData();
  Career career;
  ASSERT_TRUE(career.StartNewCareer());
  EXPECT_EQ(career.GetCarNumber(), 24);  // the lettering of the loaded skin
  career.SetBank(1000000);
  int32_t cost = 0;
  ASSERT_TRUE(career.BuyCar(&cost, "Second", 1));
  EXPECT_TRUE(std::filesystem::exists(folders.Profile() + "Second.skn"));
  EXPECT_EQ(shop.GetSkin().path, folders.Profile() + "Second.skn");
  // A sponsor offer previewed on the skin.
  auto offer = std::make_unique<CareerSponsor>();
  offer->Name.Assign("Byte.Net");
  offer->Income = 100;
  career.AppendOffer(std::move(offer));
  career.PreviewSponsorOffer("Byte.Net");
  bool any = false;
  for (int n = 0; n < CareerSponsor::kPlacements; ++n) {
    if (const char* s = shop.GetSponsor(n)) {
      any = true;
      EXPECT_EQ(std::string(s).find("Byte dot Net"), 0u) << s;
    }
  }
  EXPECT_TRUE(any);
  TestSeason().Reset();
}

}  // namespace
