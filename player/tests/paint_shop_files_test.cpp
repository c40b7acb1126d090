// The paint shop's files: the catalogue (sizes, fonts, decals, blocks), the skin reader as a
// table of small files, the writer against a golden text and read back, the header scan,
// and every generated paint-shop file read back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/tests/font_fixture.h"
#include "engine/util/lasting_file.h"
#include "player/tests/paint_shop_fixture.h"

namespace {

using Skin = CreateACar::Skin;

// Each test gets its own temporary folder and its own CreateACar, so no catalogue carries over
// from one test to the next. Write puts a text into the folder, and Read runs such a text through
// the skin reader with whatever catalogue shop holds at that moment.
struct PaintShopFilesTest : ::testing::Test {
  FontFixture fx;  // the engine with a device: the catalogue loads its fonts at once
  TempFolder tmp;
  CreateACar shop;

  // A destructor's body runs before the members are destroyed, so the fonts go back while the
  // engine in fx still stands.
  ~PaintShopFilesTest() override { shop.Unload(); }

  // Returns the full path so that the call can stand inside a reader's argument; the temporary
  // string lives until that whole expression ends. The table tests write the same name for each
  // case and rely on the new text replacing the last.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = tmp / name;
    PaintShopFolders::WriteText(path, text);
    return path;
  }
  // Starts from a fresh Skin, so one case's parts cannot show up in the next. The check is an
  // EXPECT because a gtest ASSERT can only be used in a function that returns void.
  Skin Read(const std::string& text) {
    Skin skin;
    EXPECT_TRUE(shop.ReadSkin(Write("t.skn", text).c_str(), &skin));
    return skin;
  }
};

TEST_F(PaintShopFilesTest, TheGeneratedCatalogueGivesFontsDecalsArchiveAndSize) {
  ASSERT_TRUE(shop.ReadCatalogue((PaintShopFolders::Shop() + "CreateACar.ini").c_str()));
  EXPECT_EQ(shop.GetCompositeSize(), 512);
  EXPECT_EQ(shop.GetCatalogueArchives(), std::vector<std::string>{"CreateACar.mas"});
  ASSERT_EQ(shop.GetFonts().size(), 1u);
  EXPECT_EQ(shop.GetFonts()[0].name, "Arial");
  EXPECT_EQ(shop.GetFonts()[0].key, "ARIAL");
  EXPECT_NE(shop.GetFonts()[0].font, nullptr);
  EXPECT_NE(EngineCore::FindFont("ARIAL"), nullptr);
  ASSERT_EQ(shop.GetCatalogueDecals().size(), 4u);
  // Name, picture and model in catalogue order. Star and Flame each occur twice, so a decal's name
  // alone does not identify it; the model has to be compared as well.
  const char* expected[4][3] = {{"Star", "MARAUDER_STAR.TGA", "Marauder"},
                                {"Flame", "MARAUDER_FLAME.TGA", "Marauder"},
                                {"Star", "JAVELIN_STAR.TGA", "Javelin"},
                                {"Flame", "JAVELIN_FLAME.TGA", "Javelin"}};
  for (size_t i = 0; i < 4; ++i) {
    const CreateACar::Element& d = shop.GetCatalogueDecals()[i];
    EXPECT_EQ(d.name, expected[i][0]) << i;
    EXPECT_EQ(d.file, expected[i][1]) << i;
    EXPECT_EQ(d.model, expected[i][2]) << i;
    EXPECT_EQ(d.kind, CreateACar::kDecal);
    EXPECT_EQ(d.order, CreateACar::kDecalOrder);
  }
  // Unloading gives the fonts back.
  shop.Unload();
  EXPECT_EQ(EngineCore::FindFont("ARIAL"), nullptr);
}

TEST_F(PaintShopFilesTest, CatalogueSizesAreBoundedAndRoundedUp) {
  // Sizes go up to the next power of two and stop at 4096: 3 gives 4, 1 stays 1, and 4097 gives
  // 4096 rather than 8192. Zero, a negative size and no size at all give 512. The last case
  // follows one that gave 4096, so it also shows that a read does not keep the size of the read
  // before it.
  const struct {
    const char* line;
    int side;
  } cases[] = {{"COMPOSITEIMAGESIZE=300", 512}, {"COMPOSITEIMAGESIZE=512", 512}, {"CompositeImageSize=3", 4},
               {"COMPOSITEIMAGESIZE=1", 1},     {"COMPOSITEIMAGESIZE=0", 512},   {"COMPOSITEIMAGESIZE=-40", 512},
               {"COMPOSITEIMAGESIZE=100000", 4096}, {"COMPOSITEIMAGESIZE=4097", 4096}, {"// no size", 512}};
  for (const auto& c : cases) {
    ASSERT_TRUE(shop.ReadCatalogue(Write("c.ini", std::string(c.line) + "\n").c_str()));
    EXPECT_EQ(shop.GetCompositeSize(), c.side) << c.line;
  }
}

TEST_F(PaintShopFilesTest, CatalogueBlocksFontsThatFailAndAMissingFile) {
  // Three fonts cover the ways a block can turn out: a file that is not there, one that loads, and
  // a block that names no file. The decal block comes last because it is left open, and anything
  // after it would be read as part of it.
  ASSERT_TRUE(shop.ReadCatalogue(Write("c.ini",
                                       "MASFILE=\"a.mas\"\nMasFile=\"B.MAS\"\n"
                                       "FONT=\"Gone\"\n{\n  FILE=\"NOSUCHFONT.BMP\"\n}\n"
                                       "FONT=\"Plain\"\n{\n  FILE=\"ARIAL.TTF\"\n}\n"
                                       "FONT=\"NoFile\"\n{\n}\n"
                                       "DECAL=\"Open\"\n{\n  FILE=\"open.tga\"\n  MODEL=\"M\"\n")
                                     .c_str()));
  // A repeated MASFILE adds to the list instead of replacing the entry, whatever the case of the
  // key, and the file names keep their own case and order.
  EXPECT_EQ(shop.GetCatalogueArchives(), (std::vector<std::string>{"a.mas", "B.MAS"}));
  ASSERT_EQ(shop.GetFonts().size(), 1u);  // the two that cannot load are dropped
  EXPECT_EQ(shop.GetFonts()[0].name, "Plain");
  // The unclosed block ends with the file and keeps what it read.
  ASSERT_EQ(shop.GetCatalogueDecals().size(), 1u);
  EXPECT_EQ(shop.GetCatalogueDecals()[0].file, "open.tga");
  EXPECT_EQ(shop.GetCatalogueDecals()[0].model, "M");

  // A catalogue that cannot be opened still clears what the successful read above left behind: the
  // lists become empty and the size goes back to 512.
  EXPECT_FALSE(shop.ReadCatalogue((tmp / "missing.ini").c_str()));
  EXPECT_TRUE(shop.GetFonts().empty());
  EXPECT_TRUE(shop.GetCatalogueDecals().empty());
  EXPECT_TRUE(shop.GetCatalogueArchives().empty());
  EXPECT_EQ(shop.GetCompositeSize(), 512);
}

TEST_F(PaintShopFilesTest, SkinReaderCases) {
  // Two decals share the name Star and differ in model and picture, so the cases below can tell
  // which one a skin was given. This catalogue stays loaded for the whole table.
  ASSERT_TRUE(shop.ReadCatalogue(
      Write("c.ini", "DECAL=\"Star\"\n{\n  FILE=\"m_star.tga\"\n  MODEL=\"M\"\n}\n"
                     "DECAL=\"Star\"\n{\n  FILE=\"n_star.tga\"\n  MODEL=\"N\"\n}\n")
          .c_str()));
  // Each row has its own check function, so an ASSERT that fails inside one leaves only that
  // function and the remaining rows still run.
  const struct {
    const char* what;
    std::string text;
    std::function<void(const Skin&)> check;
  } cases[] = {
      {"a decal before the model finds none", "Decal=\"Star\"\nModel=\"M\"\n",
       [](const Skin& s) { EXPECT_TRUE(s.elements.empty()); }},
      {"a decal after the model is the model's catalogue decal", "Model=\"N\"\nDecal=\"star\"\nDecal=\"Nothing\"\n",
       [](const Skin& s) {
         // "star" finds "Star" in spite of its case, and model N picks n_star.tga over m_star.tga.
         // "Nothing" has no catalogue entry and is dropped without making the read fail.
         ASSERT_EQ(s.elements.size(), 1u);
         EXPECT_EQ(s.elements[0].file, "n_star.tga");
         EXPECT_EQ(s.elements[0].kind, CreateACar::kDecal);
         EXPECT_EQ(s.elements[0].order, 10);
       }},
      {"stamps and words share orders from 11 in file order",
       "Stamp=\"a.tga\"\nStamp=\"b.tga\"\nWord=\"24\"\n{\n}\n",
       [](const Skin& s) {
         ASSERT_EQ(s.elements.size(), 2u);
         ASSERT_EQ(s.words.size(), 1u);
         // One counter serves both lists: the two stamps take 11 and 12, and the word after them
         // takes 13 although it is stored in words.
         EXPECT_EQ(s.elements[0].order, 11);
         EXPECT_EQ(s.elements[1].order, 12);
         EXPECT_EQ(s.words[0].order, 13);
         EXPECT_EQ(s.elements[1].kind, CreateACar::kStamp);
       }},
      {"layer types", "Layer=\"a\"\n{\nType=\"DECAL\"\n}\nLayer=\"b\"\n{\nType=\"detail\"\n}\n"
                      "Layer=\"c\"\n{\nTYPE=\"Sponsor\"\n}\nLayer=\"d\"\n{\nType=\"Chrome\"\n}\nLayer=\"e\"\n{\n}\n",
       [](const Skin& s) {
         ASSERT_EQ(s.layers.size(), 5u);
         // An unknown type such as Chrome counts as a plain layer, just like a missing type. A
         // decal layer has the fixed order 10, while the others take their position in the file;
         // the decal still uses up position 0, so the layer after it gets 1.
         const int kinds[] = {1, 2, 3, 0, 0}, orders[] = {10, 1, 2, 3, 4};
         for (size_t i = 0; i < 5; ++i) {
           EXPECT_EQ(s.layers[i].kind, kinds[i]) << i;
           EXPECT_EQ(s.layers[i].order, orders[i]) << i;
         }
       }},
      {"keys in any case, quoted values keep theirs",
       "skin=\"Mixed Case\"\nMODEL=\"Marauder\"\nStyle=\"Two Tone\"\nLayer=\"Body.TGA\"\n{\nColor=(1, 2, 3)\n"
       "name=\"Roof Line\"\n}\nLayer=\"x\"\n{\nCOLOR=(255,0,16)\n}\nALPHASTAMP=\"Alpha.Tga\"\nmasfile=\"Extra.mas\"\n",
       [](const Skin& s) {
         EXPECT_EQ(s.name, "Mixed Case");
         EXPECT_EQ(s.model, "Marauder");
         EXPECT_EQ(s.style, "Two Tone");
         ASSERT_EQ(s.layers.size(), 2u);
         EXPECT_EQ(s.layers[0].file, "Body.TGA");
         EXPECT_EQ(s.layers[0].name, "Roof Line");
         // Red, green and blue fill the bytes below a full alpha, so (1, 2, 3) becomes FF 01 02
         // 03. The second layer shows that the spaces after the commas are optional.
         EXPECT_EQ(s.layers[0].colour, 0xFF010203u);
         EXPECT_EQ(s.layers[1].colour, 0xFFFF0010u);
         EXPECT_EQ(s.alphaStamp, "Alpha.Tga");
         EXPECT_EQ(s.archives, std::vector<std::string>{"Extra.mas"});
       }},
      {"colours out of a byte are limited", "Layer=\"a\"\n{\nColor=(300, -5, 128)\n}\n",
       [](const Skin& s) {
         ASSERT_EQ(s.layers.size(), 1u);
         // 300 is cut to 255 and -5 raised to 0, each component on its own, so neither spills into
         // its neighbour's byte; 128 stays 0x80.
         EXPECT_EQ(s.layers[0].colour, 0xFFFF0080u);
       }},
      {"unknown keys and non-key lines are skipped",
       "Garbage line\nWhatever=\"x\"\n// Stamp=\"commented.tga\"\n= =\nStamp=\"kept.tga\"\n",
       [](const Skin& s) {
         ASSERT_EQ(s.elements.size(), 1u);
         EXPECT_EQ(s.elements[0].file, "kept.tga");
       }},
      {"a word block without its close ends with the file",
       "Word=\"7\"\n{\nFont=\"Arial\"\nPos=(0.25, 0.5)\nOri=(90)\nSize=(0.3, 0.2)\nColor=(10, 20, 30)\nStamp=\"in.tga\"\n",
       [](const Skin& s) {
         ASSERT_EQ(s.words.size(), 1u);
         const CreateACar::Word& w = s.words[0];
         EXPECT_EQ(w.font, "Arial");
         EXPECT_FLOAT_EQ(w.x, 0.25f);
         EXPECT_FLOAT_EQ(w.y, 0.5f);
         EXPECT_FLOAT_EQ(w.orientation, 90.0f);
         EXPECT_FLOAT_EQ(w.width, 0.3f);
         EXPECT_FLOAT_EQ(w.height, 0.2f);
         EXPECT_EQ(w.colour, 0xFF0A141Eu);
         EXPECT_TRUE(s.elements.empty());  // read inside the open block
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(Read(c.text));
  }
  // Unlike the catalogue reader, the skin reader leaves its output alone when the file cannot be
  // opened, so a caller keeps the skin it had.
  Skin untouched;
  untouched.name = "kept";
  EXPECT_FALSE(shop.ReadSkin((tmp / "missing.skn").c_str(), &untouched));
  EXPECT_EQ(untouched.name, "kept");
}

// A skin with every kind of part, as the paint screens leave it.
Skin FixtureSkin() {
  Skin s;
  s.name = "Classic";
  s.model = "Marauder";
  s.style = "Classic";
  s.archives = {"Extra.mas"};
  // The orders are the ones the reader would give these layers: the position in the list, except
  // 10 for the decal at position 2.
  s.layers = {CreateACar::Element{"", CreateACar::kLayer, "BODY.TGA", 0xFF102030u, 0, -1},
              CreateACar::Element{"Roof", CreateACar::kLayer, "ROOF.TGA", 0xFFFFFF00u, 1, -1},
              CreateACar::Element{"Badge", CreateACar::kDecal, "BADGE.TGA", 0xFFFFFFFFu, 10, -1},
              CreateACar::Element{"Dirt", CreateACar::kStamp, "DIRT.TGA", 0xFF808080u, 3, -1},
              CreateACar::Element{"", CreateACar::kSponsor, "SPOT.TGA", 0xFF000000u, 4, -1}};
  s.words = {CreateACar::Word{"24", "Arial", 0xFF000000u, 0.375f, 0.5f, 90.0f, 0.25f, 0.125f, 11},
             CreateACar::Word{"24", "Arial", 0xFFFFFFFFu, 0.7f, 0.1f, 0.0f, 0.2f, 0.1f, 12}};
  s.elements = {CreateACar::Element{"Star", CreateACar::kDecal, "M_STAR.TGA", CreateACar::kWhite, 10, -1, "Marauder"},
                CreateACar::Element{"P.TGA", CreateACar::kStamp, "P.TGA", CreateACar::kWhite, 13, -1},
                CreateACar::Element{"", CreateACar::kSponsor, "HoodieHood.tga", CreateACar::kWhite, 14, 0}};
  s.alphaStamp = "ALPHA.TGA";
  return s;
}

TEST_F(PaintShopFilesTest, TheWriterMatchesItsGoldenTextAndReadsBack) {
  const std::string path = tmp / "fixture.skn";
  ASSERT_TRUE(CreateACar::WriteSkin(FixtureSkin(), path.c_str()));
  const std::string golden =
      PaintShopFolders::ReadText(std::string(VORTREK_SOURCE_DIR) + "/player/tests/golden/paint_shop_fixture.skn");
  // Stops on an empty golden text, so that a golden file that could not be read is not reported as
  // a difference in the writer's output.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(PaintShopFolders::ReadText(path), golden);

  // The skin's decal is looked up by name and model when it is read, so the catalogue must hold
  // Marauder's Star first; without it the decal would be missing from the elements counted below.
  ASSERT_TRUE(shop.ReadCatalogue(Write("c.ini", "DECAL=\"Star\"\n{\nFILE=\"M_STAR.TGA\"\nMODEL=\"Marauder\"\n}\n").c_str()));
  Skin back;
  ASSERT_TRUE(shop.ReadSkin(path.c_str(), &back));
  const Skin was = FixtureSkin();
  EXPECT_EQ(back.name, was.name);
  EXPECT_EQ(back.model, was.model);
  EXPECT_EQ(back.style, was.style);
  EXPECT_EQ(back.archives, was.archives);
  ASSERT_EQ(back.layers.size(), was.layers.size());
  for (size_t i = 0; i < was.layers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.layers[i].file, was.layers[i].file);
    EXPECT_EQ(back.layers[i].name, was.layers[i].name);
    EXPECT_EQ(back.layers[i].kind, was.layers[i].kind);
    EXPECT_EQ(back.layers[i].colour, was.layers[i].colour);
    // The order comes from the reader's own rule, with the decal at position 2 getting 10 and the
    // layer after it still getting 3.
    EXPECT_EQ(back.layers[i].order, was.layers[i].kind == CreateACar::kDecal ? 10 : static_cast<int>(i));
  }
  ASSERT_EQ(back.words.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back.words[i].text, was.words[i].text);
    EXPECT_EQ(back.words[i].font, was.words[i].font);
    EXPECT_EQ(back.words[i].colour, was.words[i].colour);
    // The tolerance leaves room for rounding to two decimals: 0.375 read back as 0.38 is off by
    // 0.005.
    EXPECT_NEAR(back.words[i].x, was.words[i].x, 0.006f);
    EXPECT_NEAR(back.words[i].y, was.words[i].y, 0.006f);
    EXPECT_NEAR(back.words[i].orientation, was.words[i].orientation, 0.006f);
    EXPECT_NEAR(back.words[i].width, was.words[i].width, 0.006f);
    EXPECT_NEAR(back.words[i].height, was.words[i].height, 0.006f);
  }
  // The decal and the stamp come back; the sponsor is not written.
  ASSERT_EQ(back.elements.size(), 2u);
  EXPECT_EQ(back.elements[0].name, "Star");
  EXPECT_EQ(back.elements[0].file, "M_STAR.TGA");
  EXPECT_EQ(back.elements[1].file, "P.TGA");
  EXPECT_EQ(back.elements[1].kind, CreateACar::kStamp);
  EXPECT_EQ(back.alphaStamp, "ALPHA.TGA");
}

TEST_F(PaintShopFilesTest, AFailedWriteKeepsTheOldFile) {
  const std::string path = Write("keep.skn", "Skin=\"Old\"\n");
  SetLastingFileFault(LastingFileFault::kWrite);
  // This has to be an EXPECT: an ASSERT that failed would leave the test before the next line
  // takes the fault away, and later writes would meet it.
  EXPECT_FALSE(CreateACar::WriteSkin(FixtureSkin(), path.c_str()));
  SetLastingFileFault(LastingFileFault::kNone);
  EXPECT_EQ(PaintShopFolders::ReadText(path), "Skin=\"Old\"\n");
  // The writer does not create missing folders, and it reports an empty path as a failure too.
  EXPECT_FALSE(CreateACar::WriteSkin(FixtureSkin(), (tmp / "no/such/folder/x.skn").c_str()));
  EXPECT_FALSE(CreateACar::WriteSkin(FixtureSkin(), ""));
}

TEST_F(PaintShopFilesTest, HeaderScanNeedsBothSkinAndModel) {
  // The two keys may come in either order, in any case, and inside a block that is never closed.
  // With only one present the scan returns false but still hands over the value it found, as with
  // Lonely.
  const struct {
    const char* text;
    bool both;
    const char* skin;
    const char* model;
  } cases[] = {{"Skin=\"Classic\"\n{\n  Model=\"Javelin\"\n", true, "Classic", "Javelin"},
               {"MODEL=\"Javelin\"\nSKIN=\"Late\"\n", true, "Late", "Javelin"},
               {"Skin=\"Lonely\"\n", false, "Lonely", ""},
               {"Layer=\"x\"\n{\n}\n", false, "", ""}};
  for (const auto& c : cases) {
    std::string skin, model;
    EXPECT_EQ(CreateACar::ReadSkinHeader(Write("h.skn", c.text).c_str(), &skin, &model), c.both) << c.text;
    EXPECT_EQ(skin, c.skin);
    EXPECT_EQ(model, c.model);
  }
  EXPECT_FALSE(CreateACar::ReadSkinHeader((tmp / "missing.skn").c_str(), nullptr, nullptr));
}

TEST_F(PaintShopFilesTest, EveryGeneratedFileReadsBack) {
  using namespace demo_paint_shop;
  ASSERT_TRUE(shop.ReadCatalogue((PaintShopFolders::Shop() + "CreateACar.ini").c_str()));
  MasArchive* archive = nullptr;
  // The pictures are asked for by bare name below, so the archive has to stay open until the last
  // isComposite call.
  ASSERT_EQ(EngineCore::OpenMasFile(&archive, (PaintShopFolders::Shop() + kArchive).c_str()), 0);
  auto isComposite = [](const std::string& picture) {
    int w = 0, h = 0, depth = 0, format = 0;
    EXPECT_EQ(EngineCore::GetImageInfo(picture.c_str(), &w, &h, &depth, &format), 0) << picture;
    EXPECT_EQ(w, kCompositeSize) << picture;
    EXPECT_EQ(h, kCompositeSize) << picture;
    EXPECT_EQ(depth, 32) << picture;
  };
  for (const CreateACar::Element& d : shop.GetCatalogueDecals()) isComposite(d.file);
  std::vector<std::string> paths;
  // Collects one skin for each pair of model and style, plus each model's default skin from the
  // demo's save folder, so one loop can hold them all to the same layout.
  for (int m = 0; m < kModelCount; ++m) {
    for (int s = 0; s < kStyleCount; ++s) paths.push_back(PaintShopFolders::SkinOf(m, s));
    paths.push_back(std::string(VORTREK_DEMO_DIR) + "/Save/__CreateACar/" + DefaultSkinFileName(m));
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Skin skin;
    ASSERT_TRUE(shop.ReadSkin(path.c_str(), &skin));
    EXPECT_EQ(skin.layers.size(), 3u);
    ASSERT_EQ(skin.words.size(), 1u);
    EXPECT_EQ(skin.words[0].text, kLettering);
    EXPECT_EQ(skin.words[0].font, kFontName);
    ASSERT_EQ(skin.elements.size(), 2u);
    EXPECT_EQ(skin.elements[0].kind, CreateACar::kDecal);
    // Both models have decals of the same names, so this shows that the lookup took the one
    // belonging to the skin's own model.
    EXPECT_EQ(skin.elements[0].model, skin.model);
    EXPECT_EQ(skin.elements[1].kind, CreateACar::kStamp);
    EXPECT_EQ(skin.alphaStamp, kAlphaStamp);
    for (const CreateACar::Element& l : skin.layers) isComposite(l.file);
    // Only the stamp is checked here, because the decal's picture comes from the catalogue and was
    // covered by the loop over the catalogue's decals.
    isComposite(skin.elements[1].file);
    isComposite(skin.alphaStamp);
    std::string name, model;
    // The header scan and the full reader must agree on the name and model of the same file.
    EXPECT_TRUE(CreateACar::ReadSkinHeader(path.c_str(), &name, &model));
    EXPECT_EQ(name, skin.name);
    EXPECT_EQ(model, skin.model);
  }
  EngineCore::CloseMasFile(archive);
}

}  // namespace
