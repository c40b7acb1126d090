// Loading textures: the demo's pictures read back through ReadPixel, the colour-key rules,
// the exact DDS size, "_MIPnn" chains, and what fails cleanly.
#include <gtest/gtest.h>

#include <string>

#include "engine/gfx/texture/tests/texture_fixture.h"
#include "engine/archive/mas_archive.h"
#include "tools/lib/demo_textures.h"
#include "tools/lib/mas_writer.h"

namespace {

constexpr uint32_t kSystem = Texture::kSystemTexture;

// With no slash in the path, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string
// comes back: "A/B.BMP" gives "B.BMP", and "B.BMP" stays as it is.
std::string Leaf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Compares the three low bytes only and leaves alpha out, so callers check alpha themselves. The
// channels are made signed before subtracting, or a smaller first value would wrap. For 0xFF31659C
// against 0xFF336699 the differences are 3, 1 and 2, and the result is 3.
int MaxChannelDifference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    worst = std::max(worst, d < 0 ? -d : d);
  }
  return worst;
}

}  // namespace

TEST(TextureLoad, DemoTexturesReadBackTheirColours) {
  TextureFixture f;
  EngineCore::AddSearchPath(VORTREK_DEMO_PATH("/Tracks/Oval"));
  EngineCore::AddSearchPath(VORTREK_DEMO_PATH("/Vehicles/Stock"));
  for (const DemoTextureFile& file : DemoTextureFiles()) {
    // Level files are not pictures in their own right here; the grass ones are checked below as
    // levels of GRASS.BMP.
    if (file.path.find("_MIP") != std::string::npos) continue;
    SCOPED_TRACE(file.path);
    Texture t;
    ASSERT_EQ(t.Load(Leaf(file.path).c_str(), 0, 0, Texture::kFormatArgb, kSystem), 0) << EngineCore::LastErrorText();
    ASSERT_EQ(t.Width(), static_cast<int>(file.picture.width));
    ASSERT_EQ(t.Height(), static_cast<int>(file.picture.height));
    // Samples a grid of about eight steps a side instead of every pixel. Both sides must be at
    // least 8, since a smaller one makes the step 0 and the loop would never end.
    for (uint32_t y = 0; y < file.picture.height; y += file.picture.height / 8) {
      for (uint32_t x = 0; x < file.picture.width; x += file.picture.width / 8) {
        const uint32_t expected = file.picture.At(x, y);
        const uint32_t got = Pixel(t, static_cast<int>(x), static_cast<int>(y));
        // Keyed pixels are compared exactly, with no tolerance, because keying clears colour and
        // alpha together. All other pixels must be opaque and within the file's own tolerance.
        if (file.keyed && expected == kDemoKeyColor) {
          EXPECT_EQ(got, 0u) << x << "," << y;  // keyed out: transparent black
        } else {
          EXPECT_EQ(got >> 24, 0xFFu) << x << "," << y;
          EXPECT_LE(MaxChannelDifference(got, expected), static_cast<int>(file.tolerance)) << x << "," << y;
        }
      }
    }
  }
  // The grass comes with its levels in separate files.
  const std::vector<DemoTextureFile> files = DemoTextureFiles();
  Texture grass;
  // The level count has to be set before Load, which takes from it how many files to look for: 3
  // means the base picture plus _MIP01 and _MIP02.
  grass.SetMipLevels(3);
  ASSERT_EQ(grass.Load("GRASS.BMP", 0, 0, Texture::kFormatArgb, kSystem | Texture::kMipFiles), 0)
      << EngineCore::LastErrorText();
  for (const DemoTextureFile& file : files) {
    const size_t mip = file.path.find("GRASS_MIP0");
    if (mip == std::string::npos) continue;
    // "GRASS_MIP0" is 10 characters long, so mip + 10 is the digit after it: GRASS_MIP02 gives
    // level 2. This holds for levels 1 to 9 only.
    const int level = file.path[mip + 10] - '0';
    EXPECT_EQ(LockedPixel(grass, level, 3, 5), file.picture.At(3, 5)) << level;
  }
}

TEST(TextureLoad, ColourKeyDefaults) {
  TextureFixture f;
  ArgbPicture picture(4, 1);
  picture.pixels = {0xFFFF00FF, 0xFF000000, 0xFF123456, 0xFF808080};
  f.Put("KEYS.BMP", WriteBmp(picture, 24));
  ArgbPicture alpha(2, 1);
  alpha.pixels = {0xFFFF00FF, 0x80808080};
  f.Put("ALPHA.PNG", WritePng(alpha, true));
  struct Case {
    const char* name;
    const char* file;
    uint32_t flags;
    uint32_t key;
    // One value per pixel from the left. The check loop runs over this list, so its length must
    // not exceed the picture's width: 4 for KEYS.BMP, 2 for ALPHA.PNG.
    std::vector<uint32_t> expected;
  } cases[] = {
      {"no flags: magenta keyed", "KEYS.BMP", 0, 0, {0x00000000, 0xFF000000, 0xFF123456, 0xFF808080}},
      {"no key", "KEYS.BMP", Texture::kNoColorKey, 0, {0xFFFF00FF, 0xFF000000, 0xFF123456, 0xFF808080}},
      // The texture's own colour, and opaque black with it once the staging copy is made.
      {"own colour", "KEYS.BMP", Texture::kColorKeyed, 0x123456, {0xFFFF00FF, 0x00000000, 0x00000000, 0xFF808080}},
      {"own colour 0 means magenta", "KEYS.BMP", Texture::kColorKeyed, 0, {0x00000000, 0x00000000, 0xFF123456, 0xFF808080}},
      // A picture with alpha is keyed while decoding; its alpha is kept after that.
      {"alpha picture", "ALPHA.PNG", 0, 0, {0x00000000, 0x80808080}},
      {"alpha picture, no key", "ALPHA.PNG", Texture::kNoColorKey, 0, {0xFFFF00FF, 0x80808080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture t;
    // Set before Load, which does the keying. The key carries no alpha: 0x123456 matches the
    // stored pixel 0xFF123456.
    t.SetColorKey(c.key);
    ASSERT_EQ(t.Load(c.file, 0, 0, Texture::kFormatArgb, kSystem | c.flags), 0) << EngineCore::LastErrorText();
    for (size_t x = 0; x < c.expected.size(); ++x) EXPECT_EQ(Pixel(t, static_cast<int>(x), 0), c.expected[x]) << x;
    if (std::string(c.file) == "ALPHA.PNG") {
      // The first alpha case passes no flags, so there it is Load that sets kNoColorKey. That is
      // how the half-transparent pixel keeps its alpha once the picture is decoded.
      EXPECT_TRUE(t.Flags() & Texture::kNoColorKey);
    }
  }
}

// A picture that cannot be read names itself and why, whichever way it is loaded.
TEST(TextureLoad, FailuresNameTheFileAndWhy) {
  TextureFixture f;
  const std::string text = "just some text, no picture";
  f.Put("NOTES.TGA", std::vector<uint8_t>(text.begin(), text.end()));
  std::vector<uint8_t> cut = WriteDds(MipChain(ArgbPicture(64, 64, 0xFF808080), 7), gpu::Format::kDxt1);
  // 100 bytes end inside the 128 that come before the first level, so not even the header is
  // whole.
  cut.resize(100);
  f.Put("CUT.DDS", cut);
  const struct {
    const char* file;
    const char* text;
  } cases[] = {
      {"NOTES.TGA", "Could not load picture NOTES.TGA: not a picture"},
      {"CUT.DDS", "Could not load picture CUT.DDS: damaged"},
  };
  for (const auto& c : cases) {
    Texture t;
    EXPECT_EQ(t.Load(c.file, 0, 0, Texture::kFormatArgb, kSystem), -1) << c.file;
    EXPECT_STREQ(EngineCore::LastErrorText(), c.text);
    int w = 0, h = 0, depth = 0, format = 0;
    // Asking only for the picture's size must fail with the same text as a full load, so a caller
    // can report either one alike.
    EXPECT_EQ(EngineCore::GetImageInfo(c.file, &w, &h, &depth, &format), -1);
    EXPECT_STREQ(EngineCore::LastErrorText(), c.text);
  }
}

TEST(TextureLoad, DdsFilesMustBeExactlyTheirLevels) {
  TextureFixture f;
  ArgbPicture grey(256, 256, 0xFF808080);
  const std::vector<uint8_t> exact = WriteDds(MipChain(grey, 9), gpu::Format::kDxt1);
  // DXT1 takes 8 bytes for each 4x4 block, and a level never takes less than one block. From 256
  // down to 1 the nine levels are 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8 = 43704 bytes,
  // after 128 bytes of header.
  ASSERT_EQ(exact.size(), 128u + 43704u);
  // One byte too many and one too few are both refused, each with its own message, so the size
  // check is exact in both directions.
  std::vector<uint8_t> longer = exact;
  longer.push_back(0);
  const std::vector<uint8_t> shorter(exact.begin(), exact.end() - 1);
  f.Put("EXACT.DDS", exact);
  f.Put("LONGER.DDS", longer);
  f.Put("SHORTER.DDS", shorter);
  int w = 0, h = 0, depth = 0, format = 0;
  EXPECT_EQ(EngineCore::GetImageInfo("EXACT.DDS", &w, &h, &depth, &format), 0);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(format, 9);
  EXPECT_EQ(EngineCore::GetImageInfo("LONGER.DDS", &w, &h, &depth, &format), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Could not load picture LONGER.DDS: damaged (its size does not match its header)");
  EXPECT_EQ(EngineCore::GetImageInfo("SHORTER.DDS", &w, &h, &depth, &format), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Could not load picture SHORTER.DDS: damaged");
  EXPECT_EQ(EngineCore::GetImageInfo("MISSING.DDS", &w, &h, &depth, &format), -1);
  // A file that is not there is told apart from a damaged one by the error code.
  EXPECT_EQ(EngineCore::LastErrorCode(), EngineCore::kErrorNotFound);

  // Read back through a block texture: the blocks are decoded.
  Texture t;
  ASSERT_EQ(t.Load("EXACT.DDS", 0, 0, 9, kSystem), 0) << EngineCore::LastErrorText();
  EXPECT_EQ(t.Format(), 9);
  // 0x80 keeps 16 in five bits and 32 in six. Widened by repeating the top bits, these become 0x84
  // for red and blue and 0x82 for green.
  EXPECT_EQ(Pixel(t, 100, 200), 0xFF848284u);  // grey as 5-6-5 holds it
}

TEST(TextureLoad, MipChainFromFilesTakesOnlyFilesOfTheLevelsSize) {
  TextureFixture f;
  f.Put("ROAD.DDS", WriteDds({ArgbPicture(8, 8, 0xFFFF0000)}, gpu::Format::kA8R8G8B8));
  f.Put("ROAD_MIP01.DDS", WriteDds({ArgbPicture(4, 4, 0xFF00FF00)}, gpu::Format::kA8R8G8B8));
  f.Put("ROAD_MIP02.DDS", WriteDds({ArgbPicture(2, 2, 0xFF0000FF)}, gpu::Format::kA8R8G8B8));
  f.Put("BAD.DDS", WriteDds({ArgbPicture(8, 8, 0xFFFF0000)}, gpu::Format::kA8R8G8B8));
  f.Put("BAD_MIP01.DDS", WriteDds({ArgbPicture(8, 8, 0xFF00FF00)}, gpu::Format::kA8R8G8B8));  // too big

  Texture road;
  road.SetMipLevels(3);
  ASSERT_EQ(road.Load("ROAD.DDS", 0, 0, Texture::kFormatArgb, kSystem | Texture::kMipFiles), 0)
      << EngineCore::LastErrorText();
  // Each file has its own solid colour, so a level filtered from the one above would show up as
  // red. The pixel read is the last of its level, which also shows that the level was filled to
  // its end.
  EXPECT_EQ(LockedPixel(road, 0, 7, 7), 0xFFFF0000u);
  EXPECT_EQ(LockedPixel(road, 1, 3, 3), 0xFF00FF00u);
  EXPECT_EQ(LockedPixel(road, 2, 1, 1), 0xFF0000FFu);

  Texture bad;
  bad.SetMipLevels(2);
  EXPECT_EQ(bad.Load("BAD.DDS", 0, 0, Texture::kFormatArgb, kSystem | Texture::kMipFiles), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Mip level 1 is 8x8, not 4x4");
  Texture missing;
  // An 8x8 picture does have a fourth level, of 1x1, so the count itself is valid and the load
  // fails only for want of ROAD_MIP03.DDS.
  missing.SetMipLevels(4);
  EXPECT_EQ(missing.Load("ROAD.DDS", 0, 0, Texture::kFormatArgb, kSystem | Texture::kMipFiles), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Could not locate bitmap file ROAD_MIP03.DDS");
}

TEST(TextureLoad, FailuresLeaveNothingBehind) {
  TextureFixture f;
  f.Put("NOISE.BMP", std::vector<uint8_t>(100, 0x42));
  // A non-null start value that is never dereferenced: only a call that really writes null on
  // failure can pass the check below.
  Texture* t = reinterpret_cast<Texture*>(0x1);
  EXPECT_EQ(EngineCore::CreateTexture(&t, "NOISE.BMP", kSystem, Texture::kFormatArgb), -1);
  EXPECT_EQ(t, nullptr);  // never the freed texture
  EXPECT_EQ(EngineCore::CreateTexture(&t, "NOTHERE.BMP", kSystem, Texture::kFormatArgb), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Could not locate bitmap file NOTHERE.BMP");
  EXPECT_EQ(f.Rec()->LiveTextures(), 0u);

  // Kinds 0 load nothing and succeed; a texture made and destroyed leaves no object.
  Texture none;
  // The file does not exist, so a result of 0 shows that no lookup took place.
  EXPECT_EQ(none.Load("NOTHERE.BMP", 0, 0, 8, 0), 0);
  f.Put("RED.TGA", WriteTga(ArgbPicture(4, 4, 0xFFFF0000), 24, false));
  ASSERT_EQ(EngineCore::CreateTexture(&t, "RED.TGA", kSystem | Texture::kVideoTexture, Texture::kFormat565), 0);
  EXPECT_EQ(t->Format(), Texture::kFormat565);
  EXPECT_EQ(LockedPixel(*t, 0, 1, 1), 0xF800u);
  // One device texture for each of the two kinds asked for, system and video. DestroyTexture must
  // release both, and t must not be used after it.
  EXPECT_EQ(f.Rec()->LiveTextures(), 2u);
  EXPECT_EQ(EngineCore::DestroyTexture(t), 0);
  EXPECT_EQ(f.Rec()->LiveTextures(), 0u);
}

TEST(TextureLoad, RenderTextureWithoutRenderTargetFormatsBecomesSystemTexture) {
  gpu::RecordingAdapter adapter = gpu::DefaultRecordingAdapter();
  // Must be done before the fixture is built, because the fixture creates its device from this
  // adapter.
  adapter.renderTargetFormats.clear();
  TextureFixture f({adapter});
  f.Put("RED.BMP", WriteBmp(ArgbPicture(8, 8, 0xFFFF0000), 24));
  Texture t;
  t.SetDepth(32);
  ASSERT_EQ(t.Load("RED.BMP", 0, 0, Texture::kFormatArgb, Texture::kRenderTexture | Texture::kVideoTexture), 0)
      << EngineCore::LastErrorText();
  // Comparing the masked bits for equality checks that the render flag has gone as well as that
  // the system kind is set.
  EXPECT_EQ(t.Flags() & (Texture::kKindMask | Texture::kRenderTexture), Texture::kSystemTexture);
  EXPECT_EQ(Pixel(t, 3, 3), 0xFFFF0000u);

  // With the formats a render texture is a device render target, black until drawn.
  TextureFixture g;
  Texture target;
  target.SetDepth(32);
  ASSERT_EQ(target.Init(16, 16, Texture::kFormatArgb, 1, Texture::kRenderTexture | Texture::kVideoTexture), 0);
  EXPECT_TRUE(target.Flags() & Texture::kRenderMade);
  EXPECT_EQ(Pixel(target, 5, 5) & 0xFFFFFF, 0u);
  target.FillRect(0, 0, 16, 16, 0xFF00FF00);
  EXPECT_EQ(Pixel(target, 5, 5), 0xFF00FF00u);
}

TEST(TextureLoad, PicturesInArchivesLoadAfterFilesOnDisk) {
  TextureFixture f;
  MasWriter mas;
  mas.AddCompressed("CRATE.TGA", WriteTga(ArgbPicture(8, 8, 0xFF804020), 24, true));
  mas.AddPlain("BOTH.BMP", WriteBmp(ArgbPicture(2, 2, 0xFF0000FF), 24));
  f.Put("TEX.MAS", mas.Build());
  // The same name with another colour, blue in the archive and green on disk, so the pixel read
  // back tells which source was used.
  f.Put("BOTH.BMP", WriteBmp(ArgbPicture(2, 2, 0xFF00FF00), 24));
  MasArchive* archive = nullptr;
  ASSERT_EQ(EngineCore::OpenMasFile(&archive, "TEX.MAS"), 0);
  Texture crate, both;
  ASSERT_EQ(crate.Load("CRATE.TGA", 0, 0, Texture::kFormatArgb, kSystem), 0) << EngineCore::LastErrorText();
  EXPECT_EQ(Pixel(crate, 7, 7), 0xFF804020u);
  ASSERT_EQ(both.Load("BOTH.BMP", 0, 0, Texture::kFormatArgb, kSystem), 0);
  EXPECT_EQ(Pixel(both, 0, 0), 0xFF00FF00u);  // the disk comes first
  // The archive's own texture loading goes through the texture device.
  Texture direct;
  // LoadTexture takes no flags, so the kind is set on the texture beforehand.
  direct.SetFlags(kSystem);
  EXPECT_EQ(archive->LoadTexture(&direct, "CRATE.TGA"), 0);
  EXPECT_EQ(Pixel(direct, 0, 0), 0xFF804020u);
}
