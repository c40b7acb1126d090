/*
 * Exercises Dictionary, which maps interface texts to translations, from file parsing to lookup.
 * The fixture writes a dictionary file into a temporary folder, loads it and checks both the
 * returned count and what Translate puts in the caller's buffer. A lookup returns 0 for a stored
 * key; otherwise it returns -1 and hands back the key itself, so a caller has text to show either
 * way. Further tests cover gzip input, buffer limits, direct Add calls, the locale entry and the
 * generated demo file.
 */
#include "shell/dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "engine/util/data_file.h"
#include "engine/util/tests/temp_folder.h"

namespace {

// Lines as a translator writes them: comments, blanks, CR-LF ends, a repeated pair, keys
// out of order and keys with bytes of 128 and above.
const char kDictionary[] =
    "// GAME.DIC of a test language\n"
    "\n"
    "\"PAUSED\"=\"En pause\" // shown while paused\n"
    "\"Zed\"=\"Zulu\"\r\n"
    "\"A\"=\"A\"\n"
    "\"http://x\"=\"cut inside the key\"\n"
    "\"Speed\"=\"Vite//sse\"\n"
    "no equals sign here\n"
    "\"\"=\"empty key\"\n"
    "\"empty\"=\"\"\n"
    "  \"spaced\"  =  \"with blanks\"  \n"
    "\"\xC3\xA9t\xC3\xA9\"=\"summer\"\n"
    "\"\xFF" "end\"=\"last byte\"\n"
    "\"apple\"=\"Apfel\"\n"
    "\"Apple\"=\"Pomme\"\n";

// GoogleTest builds a new fixture for each test, so folder and dictionary start empty and no
// entries carry over.
class DictionaryTest : public ::testing::Test {
 protected:
  std::string Write(const char* name, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test loads it. Binary mode keeps the CR-LF ends as written.
    std::ofstream(folder_ / name, std::ios::binary) << text;
    return folder_.Path() + "/";
  }
  TempFolder folder_;
  Dictionary dict_;
};

TEST_F(DictionaryTest, LoadSkipsCommentsAndBadLinesAndFindsEveryKeptKey) {
  const std::string dir = Write("GAME.DIC", kDictionary);
  // Seven pairs survive: PAUSED, Zed, spaced, the two keys with high bytes, apple and Apple.
  EXPECT_EQ(dict_.Load(dir.c_str()), 7);
  EXPECT_EQ(dict_.GetCount(), 7);

  struct Case {
    const char* key;
    int result;
    const char* text;
  };
  // Cutting at "//" leaves "Speed"="Vite without its closing quote, so the whole pair is dropped
  // rather than stored shortened. The "\xFF" "end" literal is split because the e would otherwise
  // be read as another hex digit.
  const Case cases[] = {
      {"PAUSED", 0, "En pause"},           // comment after the translation ignored
      {"Zed", 0, "Zulu"},                  // carriage return cut
      {"A", -1, "A"},                      // a translation equal to its key is not stored
      {"http:", -1, "http:"},              // "//" inside the quotes cut the line
      {"Speed", -1, "Speed"},              // ... also inside the translation
      {"empty", -1, "empty"},
      {"spaced", 0, "with blanks"},
      {"\xC3\xA9t\xC3\xA9", 0, "summer"},  // bytes of 128 and above
      {"\xFF" "end", 0, "last byte"},
      {"apple", 0, "Apfel"},               // case-sensitive
      {"Apple", 0, "Pomme"},
      {"APPLE", -1, "APPLE"},
      {"missing", -1, "missing"},
      {"", -1, ""},
  };
  for (const Case& c : cases) {
    char out[Dictionary::kSharedSize];
    EXPECT_EQ(dict_.Translate(c.key, out, sizeof out), c.result) << c.key;
    EXPECT_STREQ(out, c.text) << c.key;
  }
}

TEST_F(DictionaryTest, GzipFileAndOtherNameReadTheSame) {
  DataFile file;
  ASSERT_TRUE(file.OpenWrite((folder_ / "LANG.DIC").c_str(), DataFile::kGzipBest, true, false));
  ASSERT_TRUE(file.WriteString(kDictionary));
  // Close has to come before Load, so that the compressed data is complete on disk.
  ASSERT_TRUE(file.Close());

  const std::string dir = folder_.Path() + "/";
  EXPECT_EQ(dict_.Load(dir.c_str(), "LANG.DIC"), 7);
  char out[64];
  EXPECT_EQ(dict_.Translate("Zed", out, sizeof out), 0);
  EXPECT_STREQ(out, "Zulu");
}

TEST_F(DictionaryTest, MissingFileAddsNothing) {
  const std::string dir = folder_.Path() + "/";
  // A missing file counts as zero entries, not as a negative error code.
  EXPECT_EQ(dict_.Load(dir.c_str()), 0);
  EXPECT_EQ(dict_.GetCount(), 0);
}

TEST_F(DictionaryTest, OutputIsCutToItsSizeAndNullOutputUsesTheSharedBuffer) {
  ASSERT_EQ(dict_.Add("short", "a much longer translation"), 0);

  // A 600-character key is copied back cut to the buffer; the bytes after it are untouched.
  const std::string longKey(600, 'k');
  // The 16 extra bytes lie beyond the size passed to Translate, so a write past that limit would
  // change a '#'.
  char guarded[Dictionary::kSharedSize + 16];
  std::memset(guarded, '#', sizeof guarded);
  EXPECT_EQ(dict_.Translate(longKey.c_str(), guarded, Dictionary::kSharedSize), -1);
  EXPECT_EQ(std::strlen(guarded), Dictionary::kSharedSize - 1);
  for (size_t i = Dictionary::kSharedSize; i < sizeof guarded; ++i) ASSERT_EQ(guarded[i], '#');

  char small[8];
  EXPECT_EQ(dict_.Translate("short", small, sizeof small), 0);
  // Seven characters plus the terminator fill the 8 bytes.
  EXPECT_STREQ(small, "a much ");

  // With a null output the size of 0 is ignored and the shared buffer's own size sets the cut. The
  // next such call overwrites that text.
  EXPECT_EQ(dict_.Translate(longKey.c_str(), nullptr, 0), -1);
  EXPECT_EQ(std::strlen(dict_.SharedText()), Dictionary::kSharedSize - 1);
  EXPECT_EQ(dict_.Translate("short", nullptr, 0), 0);
  EXPECT_STREQ(dict_.SharedText(), "a much longer translation");

  EXPECT_EQ(dict_.Translate(nullptr, small, sizeof small), -1);
  EXPECT_STREQ(small, "");
}

TEST_F(DictionaryTest, AddRefusesEmptyAndIdentityAndKeepsLookupsSorted) {
  EXPECT_EQ(dict_.Add(nullptr, "x"), -1);
  EXPECT_EQ(dict_.Add("x", nullptr), -1);
  EXPECT_EQ(dict_.Add("", "x"), -1);
  EXPECT_EQ(dict_.Add("x", ""), -1);
  EXPECT_EQ(dict_.Add("same", "same"), -1);
  // Added out of order after no load: lookups still find every key.
  for (const char* key : {"m", "c", "x", "a", "\x80"}) ASSERT_EQ(dict_.Add(key, "T"), 0);
  // Lookups run only after all the adds, so an insertion that broke the order would show here.
  // "\x80" is negative where char is signed, so inserting and searching must order it alike.
  for (const char* key : {"m", "c", "x", "a", "\x80"}) {
    char out[4];
    EXPECT_EQ(dict_.Translate(key, out, sizeof out), 0) << key;
  }
}

TEST_F(DictionaryTest, LocaleKeySetsTheCharacterLocale) {
  const std::string dir = Write("GAME.DIC", "\"__OSC_LOCALE_STRING\"=\"C\"\n");
  // The locale entry counts as a loaded pair like any other.
  EXPECT_EQ(dict_.Load(dir.c_str()), 1);
  EXPECT_STREQ(dict_.GetLocale(), "C");
}

TEST(DemoDictionary, TheGeneratedFileGivesTheShellsTexts) {
  Dictionary dict;
  EXPECT_GT(dict.Load(VORTREK_DEMO_PATH("/Options/")), 0);
  char out[Dictionary::kSharedSize];
  for (const char* key : {"PAUSED", "Screen Saved", "Beginning Pace Lap"}) {
    EXPECT_EQ(dict.Translate(key, out, sizeof out), 0) << key;
    EXPECT_STRNE(out, key);
  }
  EXPECT_STREQ(dict.GetLocale(), "");
}

}  // namespace
