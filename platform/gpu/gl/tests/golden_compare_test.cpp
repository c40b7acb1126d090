// The screenshot comparison of the integration tests: a front-end page drawn as the game
// draws it (a panel, a button, its caption in the 24-pixel face) against its golden
// picture. The small noise of a software rasteriser passes; a moved button or a changed
// caption fails and leaves the picture beside the golden one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/tools/golden_compare.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/image_writer.h"

namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;

// The page: a gradient background, a button at (buttonX, 100) and its caption.
gltest::Image Page(int buttonX, const char* caption) {
  ArgbPicture p(kWidth, kHeight, 0xFF000000u);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) p.At(x, y) = 0xFF000000u | ((20 + y / 8) << 8) | (40 + y / 4);
  }
  for (int y = 100; y < 140; ++y) {
    for (int x = buttonX; x < buttonX + 120; ++x) p.At(uint32_t(x), uint32_t(y)) = 0xFF3060A0u;
  }
  DrawRasterText(&p, caption, 24, buttonX + 12, 106, 0xFFFFFF);
  gltest::Image image;
  image.width = p.width;
  image.height = p.height;
  image.pixels = p.pixels;
  return image;
}

// Every pixel off by up to 3 in a channel, and a few edge pixels by much more: the run-to-run
// differences of a software rasteriser.
gltest::Image Noisy(gltest::Image image) {
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const uint32_t b = image.pixels[i] & 0xFFu;
    const uint32_t shifted = (i % 7 == 0 && b >= 3) ? b - 3 : (i % 5 == 0 && b <= 252 ? b + 3 : b);
    image.pixels[i] = (image.pixels[i] & ~0xFFu) | shifted;
  }
  for (uint32_t k = 0; k < 12; ++k) image.pixels[size_t(100 + k) * kWidth + 40] ^= 0x00404040u;
  return image;
}

struct Folder {
  std::filesystem::path dir;
  Folder() {
    dir = std::filesystem::path(testing::TempDir()) / ("golden_compare_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~Folder() { std::filesystem::remove_all(dir); }
  std::string Put(const char* name, const gltest::Image& image) const {
    const std::string path = (dir / name).string();
    EXPECT_TRUE(gltest::WritePng(path, image)) << path;
    return path;
  }
};

TEST(GoldenCompare, NoisePassesWhileAMovedButtonOrAChangedCaptionFails) {
  Folder f;
  const gltest::Image page = Page(60, "Options");
  ASSERT_GT(DrawRasterText(nullptr, "Options", 24, 0, 0, 0), 0) << "the font layer's face is missing";
  // The golden picture is written in update mode from the screenshot.
  golden_tool::Request write;
  write.picture = f.Put("shot.png", page);
  write.golden = (f.dir / "page.png").string();
  write.update = true;
  std::string message;
  ASSERT_EQ(golden_tool::Compare(write, &message), golden_tool::kMatch) << message;
  ASSERT_TRUE(std::filesystem::exists(write.golden));

  struct Case {
    const char* what;
    gltest::Image shot;
    int expected;
  };
  const Case cases[] = {
      {"the same page", page, golden_tool::kMatch},
      {"rasteriser noise", Noisy(page), golden_tool::kMatch},
      {"the button 3 pixels to the right", Page(63, "Options"), golden_tool::kMismatch},
      {"a caption changed by one letter", Page(60, "Optians"), golden_tool::kMismatch},
      {"another size", [] {
         gltest::Image small = Page(60, "Options");
         small.height = kHeight - 1;
         small.pixels.resize(size_t(kWidth) * small.height);
         return small;
       }(), golden_tool::kMismatch},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(golden_tool::ActualPath(write.golden));
    golden_tool::Request compare;
    compare.picture = f.Put("shot.png", c.shot);
    compare.golden = write.golden;
    EXPECT_EQ(golden_tool::Compare(compare, &message), c.expected) << c.what << ": " << message;
    // A mismatch leaves the picture drawn beside the golden one.
    EXPECT_EQ(std::filesystem::exists(golden_tool::ActualPath(write.golden)), c.expected == golden_tool::kMismatch)
        << c.what;
  }
}

// A popup over a scene that differs run to run: only its rectangle is kept as the golden
// picture and compared, so the scene around it may change while a change inside it fails.
TEST(GoldenCompare, ARectangleIsComparedAloneAndMustLieInThePicture) {
  Folder f;
  const auto withScene = [](gltest::Image image, uint32_t shade) {
    for (uint32_t y = 0; y < 90; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) image.pixels[size_t(y) * kWidth + x] = 0xFF000000u | shade * 0x010101u;
    }
    return image;
  };
  golden_tool::Request write;
  write.picture = f.Put("shot.png", withScene(Page(60, "Quit"), 40));
  write.golden = (f.dir / "popup.png").string();
  write.update = true;
  write.cropped = true;
  write.x = 50;
  write.y = 95;
  write.width = 140;
  write.height = 50;
  std::string message;
  ASSERT_EQ(golden_tool::Compare(write, &message), golden_tool::kMatch) << message;
  gltest::Image stored;
  ASSERT_TRUE(gltest::ReadPng(write.golden, &stored));
  EXPECT_EQ(stored.width, 140u);
  EXPECT_EQ(stored.height, 50u);

  struct Case {
    const char* what;
    gltest::Image shot;
    uint32_t x, y;
    int expected;
  };
  const Case cases[] = {
      {"another scene around it", withScene(Page(60, "Quit"), 200), 50, 95, golden_tool::kMatch},
      {"the button 3 pixels to the right", withScene(Page(63, "Quit"), 40), 50, 95, golden_tool::kMismatch},
      {"a changed caption", withScene(Page(60, "Quiz"), 40), 50, 95, golden_tool::kMismatch},
      {"the rectangle past the right edge", Page(60, "Quit"), kWidth - 139, 95, golden_tool::kError},
      {"the rectangle past the bottom edge", Page(60, "Quit"), 50, kHeight - 49, golden_tool::kError},
  };
  for (const Case& c : cases) {
    golden_tool::Request compare = write;
    compare.update = false;
    compare.picture = f.Put("shot.png", c.shot);
    compare.x = c.x;
    compare.y = c.y;
    EXPECT_EQ(golden_tool::Compare(compare, &message), c.expected) << c.what << ": " << message;
  }
}

TEST(GoldenCompare, UnreadablePicturesAreErrorsNotMatches) {
  Folder f;
  const std::string shot = f.Put("shot.png", Page(60, "Back"));
  std::FILE* bad = std::fopen((f.dir / "bad.png").string().c_str(), "wb");
  ASSERT_NE(bad, nullptr);
  std::fputs("not a picture", bad);
  std::fclose(bad);
  struct Case {
    std::string picture, golden;
  };
  const Case cases[] = {
      {shot, (f.dir / "missing.png").string()},
      {shot, (f.dir / "bad.png").string()},
      {(f.dir / "missing.png").string(), shot},
  };
  for (const Case& c : cases) {
    golden_tool::Request r;
    r.picture = c.picture;
    r.golden = c.golden;
    std::string message;
    EXPECT_EQ(golden_tool::Compare(r, &message), golden_tool::kError) << c.picture << " " << c.golden;
    EXPECT_FALSE(message.empty());
  }
  EXPECT_EQ(golden_tool::ActualPath("a/b/page.png"), "a/b/page.actual.png");
}

}  // namespace
