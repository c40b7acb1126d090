// Overlay images: sharing by name, blank images, and the picture and DDS loaders' level
// rule, halving to the device's largest texture and texture reduction.
#include <gtest/gtest.h>

#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/tests/texture_fixture.h"
#include "platform/os/os_path.h"

namespace {

constexpr uint32_t kSystem = Texture::kSystemTexture;

gpu::RecordingAdapter LargeTextureAdapter() {
  gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
  a.caps.maxTextureWidth = 4096;
  a.caps.maxTextureHeight = 4096;
  return a;
}

// The device is made on an adapter of the usual size (smaller ones are not listed); the
// textures then see a 256-pixel limit.
void LimitTextures(TextureFixture& f, uint32_t side) {
  f.gfx.system->Adapter(0).caps.maxTextureWidth = side;
  f.gfx.system->Adapter(0).caps.maxTextureHeight = side;
}

}  // namespace

TEST(OverlayImages, SameNameIsOneImageWithReferences) {
  TextureFixture f;
  ASSERT_TRUE(os::MakeDirectories((f.folder / "Options/Flags").c_str()));
  f.Put("Options/Flags/FLAG.TGA", WriteTga(ArgbPicture(16, 8, 0xFF2040A0), 24, false));
  const int before = overlay_images::Count();
  OverlayImage* a = nullptr;
  OverlayImage* b = nullptr;
  ASSERT_EQ(EngineCore::LoadOverlayImage(&a, "OPTIONS\\FLAGS\\flag.tga", 0, 0, 0, 0, kSystem, 0), 0)
      << EngineCore::LastErrorText();
  EXPECT_STREQ(a->name, "FLAG.TGA");
  // Found by its base name, whatever folder the second name gives.
  ASSERT_EQ(EngineCore::LoadOverlayImage(&b, "OTHER\\FLAG.TGA", 0, 0, 0, 0, kSystem, 0), 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->references, 2);
  EXPECT_EQ(overlay_images::Count(), before + 1);
  EXPECT_EQ(EngineCore::FindOverlayImage("flag.tga"), a);
  EXPECT_EQ(EngineCore::ReleaseOverlayImage(a), 0);
  EXPECT_EQ(EngineCore::FindOverlayImage("FLAG.TGA"), a);
  EXPECT_EQ(EngineCore::ReleaseOverlayImage(a), 0);
  EXPECT_EQ(EngineCore::FindOverlayImage("FLAG.TGA"), nullptr);
  EXPECT_EQ(overlay_images::Count(), before);
  EXPECT_EQ(f.Rec()->LiveTextures(), 0u);

  // A missing file leaves no image behind.
  OverlayImage* missing = nullptr;
  EXPECT_EQ(EngineCore::LoadOverlayImage(&missing, "NONE.BMP", 0, 0, 0, 0, kSystem, 0), -1);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(EngineCore::FindOverlayImage("NONE.BMP"), nullptr);
  EXPECT_EQ(overlay_images::Count(), before);
}

TEST(OverlayImages, BlankImagesArePowersOfTwo) {
  TextureFixture f({LargeTextureAdapter()});
  struct Case {
    int width, height;
    bool accepted;
  } cases[] = {{300, 256, false}, {4096, 1, true}, {1, 1, true}, {8192, 1, false}, {256, 0x7FFFFFFF, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    OverlayImage* image = nullptr;
    const int r = EngineCore::LoadOverlayImage(&image, "BLANK", c.width, c.height, Texture::kFormatArgb, 0, kSystem, 0);
    EXPECT_EQ(r, c.accepted ? 0 : -1);
    if (!c.accepted) {
      EXPECT_STREQ(EngineCore::LastErrorText(), "Texture BLANK size not power of 2");
      continue;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->bitmap.Width(), c.width);
    EXPECT_EQ(EngineCore::ReleaseOverlayImage(image), 0);
  }
}

TEST(OverlayImages, PicturesFitTheDeviceAndTheReduction) {
  TextureFixture f;
  LimitTextures(f, 256);
  f.Put("BIG.PNG", WritePng(ArgbPicture(1024, 1024, 0xFF336699), false));
  f.Put("MID.BMP", WriteBmp(ArgbPicture(256, 256, 0xFF336699), 24));

  // 1024 on a 256 device: two halvings, two fewer levels (10 wanted by the level rule).
  OverlayImage big;
  big.mipLevels = 0;
  ASSERT_EQ(big.LoadPicture("BIG.PNG", 0, kSystem | Texture::kGenerateMips), 0) << EngineCore::LastErrorText();
  EXPECT_EQ(big.bitmap.Width(), 256);
  EXPECT_EQ(big.bitmap.Height(), 256);
  EXPECT_EQ(big.mipLevels, 8);
  EXPECT_EQ(f.Rec()->TextureBytes(big.bitmap.systemTexture, 7).size(), 2u * 2u * 4u);
  EXPECT_EQ(LockedPixel(big.bitmap, 7, 1, 1) & 0xFFFFFF, 0x336699u);

  // Reduction halves once more where the device did not have to.
  EngineCore::SetTextureReduction(1);
  OverlayImage mid;
  ASSERT_EQ(mid.LoadPicture("MID.BMP", 0, kSystem), 0);
  EXPECT_EQ(mid.bitmap.Width(), 128);
  EXPECT_EQ(mid.bitmap.Height(), 128);
  OverlayImage full;
  full.flags = OverlayImage::kKeepFullSize;
  ASSERT_EQ(full.LoadPicture("MID.BMP", 0, kSystem), 0);
  EXPECT_EQ(full.bitmap.Width(), 256);

  // Format choice: keyed pictures are 1555, 0x800000 ones 8888, others the display's.
  struct Case {
    uint32_t loadFlags;
    int format;
  } formats[] = {{Texture::kColorKeyed, Texture::kFormat1555},
                 {Texture::kNoColorKey, Texture::kFormatArgb},
                 {0, Texture::kFormatArgb}};  // a 32-bit display
  EngineCore::SetTextureReduction(0);
  for (const Case& c : formats) {
    OverlayImage image;
    ASSERT_EQ(image.LoadPicture("MID.BMP", 0, kSystem | c.loadFlags), 0);
    EXPECT_EQ(image.bitmap.Format(), c.format) << std::hex << c.loadFlags;
  }
  // With the compression switch on, pictures become DXT1 unless the image flags keep them
  // as they are.
  EngineCore::SetOverlayFormatSwitch(1);
  OverlayImage compressed, kept;
  kept.flags = 0x8000;
  ASSERT_EQ(compressed.LoadPicture("MID.BMP", 0, kSystem), 0) << EngineCore::LastErrorText();
  ASSERT_EQ(kept.LoadPicture("MID.BMP", 0, kSystem), 0);
  EngineCore::SetOverlayFormatSwitch(0);
  EXPECT_EQ(compressed.bitmap.Format(), Texture::kFormatDxt1);
  EXPECT_EQ(Pixel(compressed.bitmap, 9, 9), 0xFF31659Cu);  // 0x336699 as a 5-6-5 block colour
  EXPECT_EQ(kept.bitmap.Format(), Texture::kFormatArgb);
}

TEST(OverlayImages, DdsLevelsComeFromTheFileThenFromTheBoxFilter) {
  TextureFixture f;
  ArgbPicture checker(64, 64);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) checker.At(x, y) = (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000;
  f.Put("ONE.DDS", WriteDds({checker}, gpu::Format::kA8R8G8B8));
  f.Put("TWO.DDS", WriteDds(MipChain(ArgbPicture(64, 64, 0xFF0000FF), 2), gpu::Format::kDxt2));

  // A single stored level with no wanted count: the level rule asks for six, the file has
  // one, the other five are filtered (a checkerboard averages to grey).
  OverlayImage one;
  one.mipLevels = 0;
  ASSERT_EQ(one.LoadDds("ONE.DDS", 0, kSystem), 0) << EngineCore::LastErrorText();
  EXPECT_EQ(one.mipLevels, 6);
  EXPECT_EQ(LockedPixel(one.bitmap, 0, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(LockedPixel(one.bitmap, 5, 1, 1), 0xFF808080u);

  // DXT2 levels are copied at 16 bytes a block.
  OverlayImage two;
  two.mipLevels = 3;
  ASSERT_EQ(two.LoadDds("TWO.DDS", 0, kSystem), 0) << EngineCore::LastErrorText();
  EXPECT_EQ(two.bitmap.Format(), 10);
  for (int level = 0; level < 3; ++level) {
    EXPECT_EQ(f.Rec()->TextureBytes(two.bitmap.systemTexture, static_cast<uint32_t>(level)).size(),
              gpu::FormatLevelBytes(gpu::Format::kDxt2, 64u >> level, 64u >> level));
  }
  uint32_t c = 0;
  ASSERT_EQ(two.bitmap.ReadPixel(10, 10, &c), 0);
  EXPECT_EQ(c, 0xFF0000FFu);

  // Reduction drops whole top levels while both sides stay above 2.
  EngineCore::SetTextureReduction(5);
  OverlayImage reduced;
  reduced.mipLevels = 2;
  ASSERT_EQ(reduced.LoadDds("TWO.DDS", 0, kSystem), 0);
  EXPECT_EQ(reduced.bitmap.Width(), 4);
  EXPECT_EQ(reduced.mipLevels, 1);
}
