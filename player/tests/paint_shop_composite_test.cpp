// Building the paint shop's composite on the recording device: the order of drawing
// (layers, elements and words by draw order, layers first on a tie), pictures that failed
// and words in unknown fonts left out, the archives open only while the build runs, the
// alpha stamp's alpha in the finished picture, and the composite's size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/tests/font_fixture.h"
#include "engine/gfx/texture/texture.h"
#include "player/tests/paint_shop_fixture.h"
#include "presentation/composite_tex.h"
#include "shell/call_log.h"
#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"

namespace {

std::vector<uint8_t> Tga(const ArgbPicture& p) { return WriteTga(p, 32, false); }

struct PaintShopCompositeTest : ::testing::Test {
  FontFixture fx;
  PaintShopFolders folders{false};
  TempFolder shopFolder;
  CreateACar& shop = GetCreateACar();

  // A paint-shop folder with a catalogue (size 300, the Arial font, one decal), an archive
  // of every picture, and the skin as the only default skin.
  void Install(const std::string& skin) {
    MasWriter mas;
    for (int i = 0; i < 12; ++i) mas.AddPlain("L" + std::to_string(i) + ".TGA", Tga(ArgbPicture(8, 8, 0xFFFFFFFFu)));
    for (const char* name : {"DECAL.TGA", "S1.TGA", "S2.TGA"}) mas.AddPlain(name, Tga(ArgbPicture(8, 8, 0xFF808080u)));
    ArgbPicture alpha(512, 512, 0);
    for (uint32_t y = 0; y < 512; ++y) {
      for (uint32_t x = 0; x < 512; ++x) alpha.At(x, y) = ((x + 3 * y) & 0xFFu) << 24 | 0x00FFFFFFu;
    }
    mas.AddPlain("ALPHA.TGA", Tga(alpha));
    ASSERT_TRUE(mas.WriteFile(shopFolder / "Shop.mas"));
    PaintShopFolders::WriteText(shopFolder / "CreateACar.ini",
                                "COMPOSITEIMAGESIZE=300\nMASFILE=\"Shop.mas\"\nFONT=\"Arial\"\n{\nFILE=\"ARIAL.TTF\"\n}\n"
                                "DECAL=\"Badge\"\n{\nFILE=\"DECAL.TGA\"\nMODEL=\"M\"\n}\n");
    GetConfig().SetPaintShopDir((shopFolder.Path() + "/").c_str());
    PaintShopFolders::WriteText(folders.SaveSub() + "Test.skn", skin);
  }

  static std::vector<std::string> Draws() {
    std::vector<std::string> out;
    for (const CallLogEntry& e : GetCallLog().Entries()) {
      out.push_back(std::string(e.call).substr(std::string("CreateACar::").size()) + " " + std::to_string(e.slot));
    }
    return out;
  }
};

std::string TwelveLayers() {
  std::string out = "Skin=\"Test\"\nModel=\"M\"\n";
  for (int i = 0; i < 12; ++i) out += "Layer=\"L" + std::to_string(i) + ".TGA\"\n{\nColor=(10, 20, 30)\n}\n";
  return out;
}

TEST_F(PaintShopCompositeTest, DrawsInOrderAndLeavesOutWhatCannotBeDrawn) {
  Install(TwelveLayers() +
          "Decal=\"Badge\"\nStamp=\"S1.TGA\"\nStamp=\"S2.TGA\"\n"
          "Word=\"24\"\n{\nFont=\"arial\"\nPos=(0.1, 0.1)\nSize=(0.2, 0.2)\n}\n"
          "Stamp=\"MISSING.TGA\"\n"
          "Word=\"99\"\n{\nFont=\"Nowhere\"\n}\n"
          "AlphaStamp=\"ALPHA.TGA\"\n");
  const int archives = EngineCore::ArchiveCount();
  ASSERT_TRUE(shop.Load());
  EXPECT_EQ(shop.GetComposite()->Get()->Width(), 512);  // 300 rounded up
  EXPECT_EQ(shop.GetComposite()->Get()->Height(), 512);
  EXPECT_EQ(EngineCore::ArchiveCount(), archives);

  CallLog& log = GetCallLog();
  log.SetEnabled(true);
  log.Clear();
  shop.BuildComposite();
  log.SetEnabled(false);
  std::vector<std::string> expected;
  for (int i = 0; i < 11; ++i) expected.push_back("DrawLayer " + std::to_string(i));
  expected.insert(expected.end(), {"DrawElement 0", "DrawLayer 11", "DrawElement 1", "DrawElement 2", "DrawWord 0"});
  EXPECT_EQ(Draws(), expected);
  log.Clear();

  // The pictures came from the archive, which is closed again.
  EXPECT_EQ(EngineCore::ArchiveCount(), archives);
  const CreateACar::Skin& skin = shop.GetSkin();
  for (const CreateACar::Element& l : skin.layers) EXPECT_NE(l.texture, nullptr) << l.file;
  EXPECT_EQ(skin.elements[3].texture, nullptr);  // MISSING.TGA
  ASSERT_NE(skin.alphaTexture, nullptr);
  EXPECT_EQ(skin.alphaTexture->Format(), Texture::kFormatArgb);

  // The finished picture carries the alpha stamp's alpha.
  Texture* picture = shop.GetTexture();
  ASSERT_NE(picture, nullptr);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{5, 7}, std::pair{300, 100}, std::pair{511, 511}}) {
    EXPECT_EQ(LockedPixel(*picture, 0, x, y) >> 24, static_cast<uint32_t>((x + 3 * y) & 0xFF)) << x << "," << y;
  }
}

TEST_F(PaintShopCompositeTest, AStampSmallerThanTheCompositeLeavesTheAlphaAsDrawn) {
  Install("Skin=\"Test\"\nModel=\"M\"\nLayer=\"L0.TGA\"\n{\n}\n");
  ASSERT_TRUE(shop.Load());
  shop.BuildComposite();
  const uint32_t drawn = LockedPixel(*shop.GetTexture(), 0, 1, 1) >> 24;
  fx.Put("SMALL.TGA", Tga(ArgbPicture(16, 16, drawn == 0x55 ? 0x66FFFFFFu : 0x55FFFFFFu)));
  CreateACar::Skin skin = shop.GetSkin();
  skin.alphaStamp = "SMALL.TGA";
  shop.SetSkin(skin);
  shop.BuildComposite();
  ASSERT_NE(shop.GetSkin().alphaTexture, nullptr);
  EXPECT_EQ(LockedPixel(*shop.GetTexture(), 0, 1, 1) >> 24, drawn);
}

TEST_F(PaintShopCompositeTest, UnloadingGivesEveryTextureBack) {
  Install(TwelveLayers() + "AlphaStamp=\"ALPHA.TGA\"\n");
  const size_t textures = fx.Rec()->LiveTextures();
  ASSERT_TRUE(shop.Load());
  shop.BuildComposite();
  EXPECT_GT(fx.Rec()->LiveTextures(), textures);
  shop.Unload();
  EXPECT_EQ(fx.Rec()->LiveTextures(), textures);
  EXPECT_EQ(EngineCore::FindFont("ARIAL"), nullptr);
}

}  // namespace
