// The demo installation's textures: the generator wrote them, each decodes to the picture
// it was painted from, and only the keyed fence uses the key colour.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gpu/image/image.h"
#include "tests/unit_support/test_files.h"
#include "tools/lib/demo_textures.h"

using namespace gpu;

namespace {

std::vector<uint8_t> ReadDemoFile(const std::string& path) {
  return test_files::ReadBytes(std::string(VORTREK_DEMO_DIR) + "/" + path);
}

}  // namespace

TEST(DemoTextures, EveryFileDecodesToItsPicture) {
  const std::vector<DemoTextureFile> files = DemoTextureFiles();
  ASSERT_GE(files.size(), 5u);
  // Indexed by the numeric value of the file type, with room for the five real types and kUnknown.
  bool seen[6] = {};
  for (const DemoTextureFile& file : files) {
    SCOPED_TRACE(file.path);
    // A mismatch does not stop the loop: the checks below work on the generator's bytes, not on
    // the installed copy.
    EXPECT_EQ(ReadDemoFile(file.path), file.bytes) << "the installation holds another file";
    ImageInfo info;
    ASSERT_EQ(GetImageInfo(file.bytes.data(), file.bytes.size(), &info), kOk);
    seen[static_cast<int>(info.fileType)] = true;
    PixelImage image;
    ASSERT_EQ(DecodeImage(file.bytes.data(), file.bytes.size(), 0, &image), kOk);
    // Both sizes must match before going on, because the loop below indexes the painted picture
    // with the decoded picture's positions.
    ASSERT_EQ(image.width, file.picture.width);
    ASSERT_EQ(image.height, file.picture.height);
    std::vector<uint32_t> argb;
    ASSERT_TRUE(ReadArgb(RegionOf(image), &argb));
    uint32_t worst = 0;
    bool keyColour = false;
    for (size_t i = 0; i < argb.size(); ++i) {
      // Compares the whole decoded value, alpha included, so a merely similar colour does not
      // count.
      keyColour |= argb[i] == kDemoKeyColor;
      // Shifts 0, 8 and 16 cover blue, green and red; alpha is left out of the tolerance.
      for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((argb[i] >> shift) & 0xFF);
        const int b = static_cast<int>((file.picture.pixels[i] >> shift) & 0xFF);
        worst = std::max(worst, static_cast<uint32_t>(std::abs(a - b)));
      }
    }
    EXPECT_LE(worst, file.tolerance);
    // Checked in both directions: a keyed file must contain the key, and the others must not.
    EXPECT_EQ(keyColour, file.keyed);
  }
  for (ImageFileType t : {ImageFileType::kBmp, ImageFileType::kTga, ImageFileType::kDds,
                          ImageFileType::kPng, ImageFileType::kJpeg}) {
    EXPECT_TRUE(seen[static_cast<int>(t)]) << ImageFileTypeName(t);
  }
}
