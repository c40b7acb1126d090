/*
 * Plays small generated movies through the engine's open and close calls and checks the pixels
 * that land in textures. The fixture writes a five-frame movie into a temporary folder and
 * replaces the movie clock with a fake one, so frames fall due only when a test advances it. Each
 * frame has its own red value, which lets a single pixel tell which frame was copied. The last two
 * tests open movies from the demo installation through a search path, which they add first and
 * remove at the end.
 */
#include "engine/gfx/movie/movie.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/tests/texture_fixture.h"
#include "platform/movie/movie_decoder.h"
#include "engine/timer/tests/fake_tick_clock.h"
#include "tools/lib/demo_drivers.h"
#include "tools/lib/demo_movie.h"
#include "tools/lib/mas_writer.h"

namespace {

using FakeClock = FakeTickClock;

// Five 8 x 4 frames; frame i has red 40 x i, green 100, blue 200.
std::vector<std::vector<uint8_t>> Frames() {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 5; ++i) {
    std::vector<uint8_t> f(8 * 4 * 4);
    // 32 pixels of four bytes, in the order blue, green, red, alpha. Red reaches 160 in the last
    // frame, so it fits a byte.
    for (int p = 0; p < 32; ++p) {
      f[p * 4] = 200;
      f[p * 4 + 1] = 100;
      f[p * 4 + 2] = static_cast<uint8_t>(40 * i);
      f[p * 4 + 3] = 255;
    }
    frames.push_back(f);
  }
  return frames;
}

class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place with the folder's
    // unique ending.
    char tmpl[] = "/tmp/vortrek_movies_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::string error;
    ASSERT_TRUE(mov::WriteTestMovie(dir_ + "/INTRO.BIK", 8, 4, 10, Frames(), &error)) << error;
    Movie::SetClock(&clock_);
  }
  void TearDown() override {
    // The fake clock is a member of the fixture and dies with it, so the movies must stop pointing
    // to it first.
    Movie::SetClock(nullptr);
    (void)!std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  TextureFixture textures_;  // an engine with a recording device for the target textures
  std::string dir_;
  FakeClock clock_;
};

TEST_F(MovieTest, SharedByNameAndPlayedFrameByFrame) {
  Movie* a = nullptr;
  Movie* b = nullptr;
  ASSERT_EQ(EngineCore::OpenMovie(&a, (dir_ + "/intro").c_str(), 0, nullptr), 0);
  // Both spellings fold to the same upper-case key, so the second open returns the first movie
  // with one more reference.
  ASSERT_EQ(EngineCore::OpenMovie(&b, (dir_ + "/INTRO.bik").c_str(), 0, nullptr), 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->References(), 2);
  EXPECT_EQ(a->GetFrameCount(), 5u);
  EXPECT_EQ(a->Width(), 8);

  Texture target;
  ASSERT_EQ(target.Init(8, 4, Texture::kFormatArgb, 1, Texture::kSystemTexture), 0);
  // Frame 0 shows at once; the counter is then 1.
  EXPECT_EQ(a->Update(&target, 0), 0);
  // Red 0, green 100 (0x64) and blue 200 (0xC8) make frame 0.
  EXPECT_EQ(Pixel(target, 3, 2) & 0xFFFFFF, 0x0064C8u);
  // Not due yet: nothing new is decoded.
  clock_.Advance(0.05);
  EXPECT_EQ(a->Update(&target, 0), 0);
  EXPECT_EQ(Pixel(target, 3, 2) & 0xFF0000, 0u);
  // The first step comes 0.15 s after frame 0 and later ones 0.1 s apart, so each pass decodes
  // exactly one frame. The counter runs 2, 3, 4, 0, and only the last value makes Update return 1.
  for (int i = 1; i < 5; ++i) {
    clock_.Advance(0.1);
    const int result = a->Update(&target, 0);
    EXPECT_EQ((Pixel(target, 3, 2) >> 16) & 0xFF, 40u * i) << "frame " << i;
    EXPECT_EQ(result, i == 4 ? 1 : 0) << "after the last frame the counter wraps to 0";
  }
  // The picture is frame 0 again, but the counter has already moved on to 1, hence the result 0.
  clock_.Advance(0.1);
  EXPECT_EQ(a->Update(&target, 0), 0) << "the next due frame";
  EXPECT_EQ((Pixel(target, 3, 2) >> 16) & 0xFF, 0u);

  // Works without advancing the clock, since a jump does not wait for a due frame. Frame 3 has red
  // 3 x 40 = 120.
  EXPECT_EQ(a->ShowFrame(&target, 0, 3), 0);
  EXPECT_EQ((Pixel(target, 0, 0) >> 16) & 0xFF, 120u);
  EXPECT_EQ(a->ShowFrame(&target, 0, 5), 0);  // equal to the frame count: ignored
  EXPECT_EQ((Pixel(target, 0, 0) >> 16) & 0xFF, 120u);

  // The first close only drops the count from 2 to 1, so the movie stays listed until its other
  // holder closes it.
  EngineCore::CloseMovie(b);
  EXPECT_EQ(EngineMovies::Count(), 1);
  EngineCore::CloseMovie(a);
  EXPECT_EQ(EngineMovies::Count(), 0);
}

TEST_F(MovieTest, FromACompressedArchiveEntryAndIntoASmallTexture) {
  std::ifstream in(dir_ + "/INTRO.BIK", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  MasWriter mas;
  mas.AddCompressed("PACKED.BIK", bytes);
  ASSERT_TRUE(mas.WriteFile(dir_ + "/MOVIES.MAS"));
  MasArchive* archive = nullptr;
  ASSERT_EQ(EngineCore::OpenMasFile(&archive, (dir_ + "/MOVIES.MAS").c_str()), 0);
  Movie* m = nullptr;
  // The bare name gains its extension in the lookup and is found in the open archive, so the movie
  // is decoded from memory rather than from a file.
  ASSERT_EQ(EngineCore::OpenMovie(&m, "packed", 0, nullptr), 0);
  EXPECT_EQ(m->GetFrameCount(), 5u);
  // A 4 x 2 texture of 565 pixels: the 8 x 4 frame is clipped to it.
  Texture small;
  ASSERT_EQ(small.Init(4, 2, Texture::kFormat565, 1, Texture::kSystemTexture), 0);
  EXPECT_EQ(m->ShowFrame(&small, Movie::kWholeFrame, 2), 0);
  // Pixel 3, 1 is the last one of the small texture. 565 keeps five bits of red, so only the top
  // five bits are compared; 80 has none below them.
  EXPECT_EQ((Pixel(small, 3, 1) >> 16) & 0xF8, 80u & 0xF8);
  EngineCore::CloseMovie(m);
  EngineCore::CloseMasFile(archive);

  Movie* missing = nullptr;
  EXPECT_EQ(EngineCore::OpenMovie(&missing, "nothing", 0, nullptr), -1);
  EXPECT_EQ(missing, nullptr);
  // The message shows the folded name with its extension added, not the name as passed.
  EXPECT_STREQ(EngineCore::LastErrorText(), "Error: file not found for BINK file NOTHING.BIK");
}

}  // namespace

namespace {

TEST(DemoMovie, OpensFromTheInstallationWithItsFrameCount) {
  TextureFixture textures;
  EngineCore::AddSearchPath(VORTREK_DEMO_PATH("/Options/Movies"));
  Movie* m = nullptr;
  ASSERT_EQ(EngineCore::OpenMovie(&m, "INTRO", 0, nullptr), 0) << EngineCore::LastErrorText();
  EXPECT_EQ(m->GetFrameCount(), 24u);
  EXPECT_EQ(m->Width(), 64);
  Texture t;
  ASSERT_EQ(t.Init(64, 32, Texture::kFormatRgb, 1, Texture::kSystemTexture), 0);
  EXPECT_EQ(m->ShowFrame(&t, 0, 10), 0);
  uint32_t c = 0;
  t.ReadPixel(21, 5, &c);  // inside the stripe of frame 10 (columns 20-27)
  // The texture is new, so this stripe pixel and the background pixel read next both come from the
  // one ShowFrame call.
  EXPECT_EQ(c & 0xFFFFFF, 0xF0C828u);
  t.ReadPixel(5, 5, &c);
  EXPECT_EQ(c & 0xFFFFFF, 0x141978u);
  EngineCore::CloseMovie(m);
  EngineCore::RemoveSearchPath(VORTREK_DEMO_PATH("/Options/Movies"));
}

// Every movie a championship or career race plays is in the installation's movie folder:
// the season opener, the demo track's own, the race and constructors' wins, and the
// champion's movie of each demo driver (named after the driver, as profiles name them).
TEST(DemoMovie, EveryRaceMovieOpensFromTheMovieFolder) {
  TextureFixture textures;
  EngineCore::AddSearchPath(VORTREK_DEMO_PATH("/Movies"));
  // Names are given without extension and in mixed case, which leaves both to the lookup.
  std::vector<std::string> names = {"Season", "Oval", "winRace", "winconstructors"};
  for (const demo_drivers::Driver& d : demo_drivers::kDrivers) names.push_back(demo_drivers::FullName(d));
  for (const std::string& name : names) {
    Movie* m = nullptr;
    ASSERT_EQ(EngineCore::OpenMovie(&m, name.c_str(), 0, nullptr), 0) << name << ": " << EngineCore::LastErrorText();
    EXPECT_EQ(m->GetFrameCount(), static_cast<uint32_t>(demo_movie::kFrames)) << name;
    // Closed inside the loop, so each name is opened afresh and no movie outlives its pass.
    EngineCore::CloseMovie(m);
  }
  EngineCore::RemoveSearchPath(VORTREK_DEMO_PATH("/Movies"));
}

}  // namespace
