// The paint shop's composite painted by the OpenGL back end (golden pictures): the generated
// default skins, a skin with tinted layers, its decal, stamp, a word turned by 90 degrees and
// the alpha stamp, the same after a change of model, the "_createACar.tga" a save writes,
// and an exchange of two draw orders caught by the comparison.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/texture_device.h"
#include "platform/gpu/image/image.h"
#include "player/tests/paint_shop_fixture.h"

namespace {

using namespace demo_paint_shop;

const char* kGolden = "player/tests/golden";
constexpr int kTolerance = 2;

// The texture's pixels as 0xAARRGGBB words, top row first.
golden::Frame FrameOf(Texture* t) {
  golden::Frame f;
  if (t == nullptr) return f;
  f.width = static_cast<uint32_t>(t->Width());
  f.height = static_cast<uint32_t>(t->Height());
  f.pixels.resize(size_t(f.width) * f.height);
  const uint8_t* bits = t->Lock(0, TextureDevice::kLockReadOnly);
  if (bits == nullptr) return golden::Frame();
  for (uint32_t y = 0; y < f.height; ++y) std::memcpy(&f.pixels[y * f.width], bits + size_t(y) * t->Pitch(), f.width * 4);
  t->Unlock(0);
  return f;
}

// Pixels whose colour differs from the golden picture's by more than the tolerance.
size_t CountDifferences(const std::string& name, const golden::Frame& actual) {
  gltest::Image golden;
  if (!gltest::ReadPng(std::string(VORTREK_SOURCE_DIR) + "/" + kGolden + "/" + name + ".png", &golden)) return 0;
  if (golden.width != actual.width || golden.height != actual.height) return actual.pixels.size();
  size_t bad = 0;
  for (size_t i = 0; i < golden.pixels.size(); ++i) {
    for (int shift : {16, 8, 0}) {
      if (std::abs(int((golden.pixels[i] >> shift) & 0xFF) - int((actual.pixels[i] >> shift) & 0xFF)) > kTolerance) {
        ++bad;
        break;
      }
    }
  }
  return bad;
}

struct PaintShopGlTest : ::testing::Test {
  Gl2DFixture g{64, 64};
  PaintShopFolders folders;
  CreateACar& shop = GetCreateACar();

  void SetUp() override { ASSERT_TRUE(g.ok); }
  void TearDown() override { shop.Unload(); }

  // The Marauder's Lightning style with the player's tints: a word turned by 90 degrees,
  // the Flame decal, the panel-line stamp and the alpha stamp.
  void LoadFixtureSkin() {
    ASSERT_TRUE(shop.Load());
    ASSERT_TRUE(shop.LoadSkin(PaintShopFolders::SkinOf(0, 1).c_str()));
    ASSERT_TRUE(shop.SetLayerColor(0, 0xFF2E8B57u));
    ASSERT_TRUE(shop.SetLayerColor(1, 0xFFFFFFFFu));
    ASSERT_TRUE(shop.SetLayerColor(2, 0xFF800080u));
    ASSERT_TRUE(shop.SetWordColor(0, 0xFFFFD700u));
  }
};

TEST_F(PaintShopGlTest, TheGeneratedDefaultSkins) {
  for (int m = 0; m < kModelCount; ++m) {
    SCOPED_TRACE(kModels[m]);
    ASSERT_TRUE(shop.LoadSkin((folders.SaveSub() + DefaultSkinFileName(m)).c_str()));
    shop.BuildComposite();
    const golden::Frame f = FrameOf(shop.GetTexture());
    ASSERT_EQ(f.width, 512u);
    golden::ExpectMatches(kGolden, std::string("paint_shop_default_") + kModels[m], f, kTolerance);
    // The alpha stamp's corners are cut away, its windows half see-through.
    EXPECT_EQ(f.pixels[0] >> 24, 0u);
    EXPECT_EQ(f.pixels[20 * 512 + 256] >> 24, 0x80u);
    EXPECT_EQ(f.pixels[256 * 512 + 256] >> 24, 0xFFu);
  }
}

TEST_F(PaintShopGlTest, ATintedSkinAndTheSameAfterAChangeOfModel) {
  LoadFixtureSkin();
  shop.BuildComposite();
  golden::ExpectMatches(kGolden, "paint_shop_fixture", FrameOf(shop.GetTexture()), kTolerance);
  ASSERT_TRUE(shop.SelectModel("Javelin"));
  shop.BuildComposite();
  golden::ExpectMatches(kGolden, "paint_shop_fixture_javelin", FrameOf(shop.GetTexture()), kTolerance);
}

TEST_F(PaintShopGlTest, TheSavedPictureIsTheCompositeAfterTheSave) {
  LoadFixtureSkin();
  ASSERT_TRUE(shop.SaveSkinAs((folders.Profile() + CreateACar::kPlayerSkinFile).c_str()));
  std::ifstream in(folders.SaveSub() + CreateACar::kCompositeFile, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  gpu::PixelImage decoded;
  ASSERT_EQ(gpu::DecodeImage(file.data(), file.size(), 0, &decoded), gpu::kOk);
  const golden::Frame after = FrameOf(shop.GetTexture());
  ASSERT_EQ(decoded.width, after.width);
  ASSERT_EQ(decoded.height, after.height);
  size_t differ = 0;
  for (uint32_t y = 0; y < decoded.height; ++y) {
    for (uint32_t x = 0; x < decoded.width; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, decoded.bytes.data() + size_t(y) * decoded.pitch + x * 4, 4);
      differ += v != after.pixels[size_t(y) * after.width + x];
    }
  }
  EXPECT_EQ(differ, 0u);
  // The save writes the alpha as drawn; the colours are the built picture's.
  EXPECT_EQ(CountDifferences("paint_shop_fixture", after), 0u);
}

TEST_F(PaintShopGlTest, ExchangingTwoDrawOrdersIsCaught) {
  LoadFixtureSkin();
  CreateACar::Skin skin = shop.GetSkin();
  // The first stripe under the body instead of over it.
  std::swap(skin.layers[0].order, skin.layers[1].order);
  shop.SetSkin(skin);
  shop.BuildComposite();
  EXPECT_GT(CountDifferences("paint_shop_fixture", FrameOf(shop.GetTexture())), 1000u);
}

}  // namespace
