#include "engine/util/file_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "engine/util/tests/temp_folder.h"
#include "platform/os/os_path.h"

namespace {

std::string Escape(const char* name, size_t size = 1024) {
  std::string out(size, '\0');
  EXPECT_TRUE(SanitizeFileName(name, out.data(), size));
  return out.c_str();
}

std::string Unescape(const char* name) {
  char out[1024];
  EXPECT_TRUE(UnescapeFileName(name, out, sizeof(out)));
  return out;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

TEST(FileNames, EscapeAndEscapeAgain) {
  struct Case {
    const char* name;
    const char* escaped;
  } cases[] = {
      {"AUX.TXT", "+~41UX.TXT"},
      {"aux", "+~61ux"},
      {"COM1.LOG", "+~43OM1.LOG"},
      {"CON:x", "+~43ON:x"},
      {"clock$", "+~63lock$"},
      {"C:\\Data\\con\\x.txt", "C:\\Data\\+~63on\\x.txt"},
      {"a/nul/b", "a/+~6eul/b"},
      {"AUXILIARY.TXT", "AUXILIARY.TXT"},
      {"COM10", "COM10"},
      {"Falcon.veh", "Falcon.veh"},  // device names only count as whole components
      {"ICON.BMP", "ICON.BMP"},
      {"Lap*Times?.txt", "Lap+~2aTimes+~3f.txt"},
      {"A+B", "A+B"},
      {"Player \xc3\xb6.plr", "Player +~c3+~b6.plr"},
      {"tab\there", "tab+~09here"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string once = Escape(c.name);
    EXPECT_EQ(once, c.escaped) << c.name;
    EXPECT_EQ(Escape(once.c_str()), once) << c.name;  // escaping twice changes nothing
    EXPECT_EQ(Unescape(once.c_str()), c.name) << c.name;
  }
}

TEST(FileNames, EscapeSkipsPiecesThatDoNotFit) {
  EXPECT_EQ(Escape("ab*cd", 5), "abcd");  // "+~2a" does not fit, the letters after it do
  EXPECT_EQ(Escape("abcdef", 4), "abc");
  EXPECT_EQ(Escape("*", 1), "");
  char out[8] = "x";
  EXPECT_FALSE(SanitizeFileName(nullptr, out, sizeof(out)));
  EXPECT_FALSE(SanitizeFileName("a", nullptr, 8));
  EXPECT_FALSE(SanitizeFileName("a", out, 0));
}

TEST(FileNames, Unescape) {
  struct Case {
    const char* name;
    const char* plain;
  } cases[] = {
      {"Lap+~2aTimes", "Lap*Times"},
      {"x+~2", "x+~2"},      // too short for an escape
      {"+~00a", "a"},        // a decoded 0 adds nothing
      {"+~2A+~zz", "*+~zz"},  // upper-case digits decode; non-digits are copied
  };
  for (const Case& c : cases) EXPECT_EQ(Unescape(c.name), c.plain) << c.name;
  char out[4];
  EXPECT_FALSE(UnescapeFileName("abcdef", out, sizeof(out)));
  EXPECT_STREQ(out, "abc");
  EXPECT_FALSE(UnescapeFileName(nullptr, out, sizeof(out)));
}

TEST(FileNames, MakeSafeNameFlattensPaths) {
  char a[] = "Setups\\Oval/car.svm";
  MakeSafeName(a);
  EXPECT_STREQ(a, "Setups_Oval_car_svm");
  char b[] = "Lap+~2a.txt+~";
  MakeSafeName(b);
  EXPECT_STREQ(b, "Lap-~2a_txt+~");
}

// Only what lies below a known root is escaped; the root itself may hold blanks, bytes of
// 128 and above and device-like names.
TEST(FileNames, SanitizePathKeepsTheRoot) {
  TempFolder tmp;
  const std::string data = tmp / "home \xc3\xb6/con/data";
  ScopedEnv env("XDG_DATA_HOME", data.c_str());
  char out[1024];
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"Save\\Lap*.txt", "Save\\Lap+~2a.txt"},
      {os::DataHome() + "Lap*.txt", os::DataHome() + "Lap+~2a.txt"},
      {os::DataHome() + "aux\\n\xc3\xb6.plr", os::DataHome() + "+~61ux\\n+~c3+~b6.plr"},
      {data + "/vortrek", data + "/vortrek"},
      {tmp / "elsewhere/aux/Lap*.txt", tmp / "elsewhere/aux/Lap*.txt"},  // outside every root
      {os::CurrentDirectory() + "/x?", os::CurrentDirectory() + "/x+~3f"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SanitizePath(c.name.c_str(), out, sizeof(out))) << c.name;
    EXPECT_EQ(std::string(out), c.expected) << c.name;
  }
  EXPECT_FALSE(SanitizePath((os::DataHome() + "x").c_str(), out, 8));  // the root does not fit
}

TEST(FileNames, FileChecksum) {
  TempFolder tmp;
  const std::string path = tmp / "bytes.bin";
  WriteBytes(path, std::string("\x01\x02\x03", 3));
  struct Case {
    uint8_t modulus, weight;
    uint32_t sum;
  } cases[] = {
      {2, 1, 4},   // 1x1 + 2x0 + 3x1
      {0, 1, 1},   // modulus 0 counts as 1: weights 1, 0, 0
      {238, 123, 1 * 123 + 2 * 124 + 3 * 125},
      {2, 5, 5 + 0 + 3},  // a start weight above the modulus is used once as given
  };
  for (const Case& c : cases) {
    uint32_t sum = 99;
    EXPECT_TRUE(FileChecksum(path.c_str(), c.modulus, c.weight, &sum));
    EXPECT_EQ(sum, c.sum) << int(c.modulus) << " " << int(c.weight);
  }
  // A megabyte of 0xFF bytes: the weights cycle and the sum wraps at 32 bits.
  WriteBytes(path, std::string(1 << 20, '\xff'));
  uint32_t sum = 0;
  EXPECT_TRUE(FileChecksum(path.c_str(), 1, 255, &sum));  // weights 255, 0, 0, ...
  EXPECT_EQ(sum, 255u * 255u);
  EXPECT_TRUE(FileChecksum(path.c_str(), 255, 254, &sum));
  uint64_t expected = 0;
  unsigned k = 254;
  for (int i = 0; i < (1 << 20); ++i, k = (k + 1) % 255) expected += 255u * k;
  EXPECT_EQ(sum, static_cast<uint32_t>(expected));
  sum = 7;
  EXPECT_FALSE(FileChecksum((tmp / "missing").c_str(), 2, 1, &sum));
  EXPECT_EQ(sum, 0u);
}

TEST(FileNames, DeleteFileForcedRemovesReadOnlyFiles) {
  TempFolder tmp;
  const std::string path = tmp / "ReadOnly.txt";
  WriteBytes(path, "x");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_TRUE(DeleteFileForced((tmp / "READONLY.TXT").c_str()));  // case folds like every path
  EXPECT_FALSE(os::FileExists(path.c_str()));
  EXPECT_FALSE(DeleteFileForced(path.c_str()));
}
