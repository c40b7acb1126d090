// Scene-file lines: block ends, comments, case, blanks after commas, key lookups and the
// lines that are cut or never used.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "engine/gfx/scene/scene_tokenizer.h"

namespace {

// A tokenizer over a copy of the text.
struct Lines {
  explicit Lines(std::string text) : bytes(std::move(text)), t(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}
  std::string bytes;
  SceneTokenizer t;
};

TEST(SceneTokenizer, LinePreparation) {
  struct Case {
    const char* text;
    int state;
    const char* line;  // the prepared line for key lines
  } cases[] = {
      {"  \tPOS=(1,2,3)\r\n", SceneTokenizer::kKeyLine, "POS=(1,2,3)"},
      {"pos=(1, 2,  3)\n", SceneTokenizer::kKeyLine, "POS=(1,2,3)"},
      {"// a comment\n", SceneTokenizer::kBlank, nullptr},
      {"   \n", SceneTokenizer::kBlank, nullptr},
      {"\n", SceneTokenizer::kBlank, nullptr},
      {"}\n", SceneTokenizer::kBlockEnd, nullptr},
      {"ZBIAS=(3) }\n", SceneTokenizer::kBlockEnd, nullptr},
      {"}\t \r\n", SceneTokenizer::kBlockEnd, nullptr},
      {"{\n", SceneTokenizer::kKeyLine, "{"},
      {"MeshFile=Track.mts   // the road\n", SceneTokenizer::kKeyLine, "MESHFILE=Track.mts"},
      // Values keep their case: a quoted part to its closing quote, then up to a blank.
      {"name=\"Ab c\"De fg=Hi jk\n", SceneTokenizer::kKeyLine, "NAME=\"Ab c\"De FG=Hi JK"},
      // A quote left open is closed by the line's end.
      {"a=\"Bc d=e\n", SceneTokenizer::kKeyLine, "A=\"Bc d=e"},
  };
  for (const Case& c : cases) {
    Lines l(c.text);
    EXPECT_EQ(l.t.NextLine(), c.state) << c.text;
    if (c.line != nullptr) {
      EXPECT_STREQ(l.t.Line(), c.line) << c.text;
    }
    EXPECT_EQ(l.t.NextLine(), SceneTokenizer::kEnd) << c.text;
  }
}

TEST(SceneTokenizer, LastLineWithoutLineFeedIsNeverUsed) {
  Lines l("VIEW=A\nVIEW=B");
  EXPECT_EQ(l.t.NextLine(), SceneTokenizer::kKeyLine);
  EXPECT_EQ(l.t.NextLine(), SceneTokenizer::kEnd);
  EXPECT_EQ(l.t.GetString("VIEW", nullptr, nullptr), 0);
  EXPECT_EQ(l.t.NextLine(), SceneTokenizer::kEnd);
}

TEST(SceneTokenizer, LongLinesAreCutAndTheRestDropped) {
  std::string text = "MESHFILE=" + std::string(3000, 'x') + " ZBIAS=(4)\nLODIN=(5)\n";
  Lines l(text);
  ASSERT_EQ(l.t.NextLine(), SceneTokenizer::kKeyLine);
  EXPECT_EQ(std::string(l.t.Line()).size(), SceneTokenizer::kLineSize - 1);
  std::string name;
  EXPECT_EQ(l.t.GetString("MESHFILE", &name, nullptr), 1);
  EXPECT_EQ(name.size(), SceneTokenizer::kLineSize - 1 - 9);
  int bias = -1;
  EXPECT_EQ(l.t.GetInts("ZBIAS", &bias), 0) << "the key beyond the cut is gone";
  // The next line starts after the long line's line feed.
  ASSERT_EQ(l.t.NextLine(), SceneTokenizer::kKeyLine);
  float lod = 0;
  EXPECT_EQ(l.t.GetFloats("LODIN", &lod), 1);
  EXPECT_EQ(lod, 5.0f);
}

TEST(SceneTokenizer, KeyLookups) {
  std::string a, b;
  {
    // One key: the whole rest of the line; with two keys each value runs to its blank.
    Lines l("MESHFILE=my mesh.mts\nMESHFILE=Track.mts ZBIAS=(3)\nPOS = (1,2,3)\nXPOS=(1,2,3)\n");
    l.t.NextLine();
    ASSERT_EQ(l.t.GetString("MESHFILE", &a, nullptr), 1);
    EXPECT_EQ(a, "MY MESH.MTS");
    l.t.NextLine();
    ASSERT_EQ(l.t.GetString("MESHFILE", &a, nullptr), 1);
    EXPECT_EQ(a, "TRACK.MTS");
    int bias = 0;
    ASSERT_EQ(l.t.GetInts("ZBIAS", &bias), 1);
    EXPECT_EQ(bias, 3);
    float x = 9;
    l.t.NextLine();
    EXPECT_EQ(l.t.GetFloats("POS", &x), 0) << "blanks around = make the key unreadable";
    l.t.NextLine();
    EXPECT_EQ(l.t.GetFloats("POS", &x), 0) << "keys match whole";
    EXPECT_EQ(x, 9.0f);
  }
  {
    Lines l("RESPONSE=Timing,vehicle\nACTOR=car\n");
    l.t.NextLine();
    ASSERT_EQ(l.t.GetString("RESPONSE", &a, &b), 1);
    EXPECT_EQ(a, "TIMING");
    EXPECT_EQ(b, "VEHICLE");
    l.t.NextLine();
    ASSERT_EQ(l.t.GetString("ACTOR", &a, &b), 1);
    EXPECT_EQ(a, "CAR");
    EXPECT_EQ(b, "");
  }
}

TEST(SceneTokenizer, Numbers) {
  struct Case {
    const char* line;
    float f[4];
  } cases[] = {
      {"K=(1.5,-2,3e2,.25)\n", {1.5f, -2.0f, 300.0f, 0.25f}},
      {"K=(5)\n", {5.0f, 0.0f, 0.0f, 0.0f}},
      {"K=(,7,)\n", {0.0f, 7.0f, 0.0f, 0.0f}},
      {"K=()\n", {0.0f, 0.0f, 0.0f, 0.0f}},
      {"K=\n", {0.0f, 0.0f, 0.0f, 0.0f}},
      {"K=(+2.,1e99,-1e99,1e-99)\n", {2.0f, FLT_MAX, -FLT_MAX, 0.0f}},
      {"K=(nan,inf,1,2)\n", {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    Lines l(c.line);
    l.t.NextLine();
    float f[4] = {-1, -1, -1, -1};
    ASSERT_EQ(l.t.GetFloats("K", &f[0], &f[1], &f[2], &f[3]), 1) << c.line;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f[i], c.f[i]) << c.line << " #" << i;
  }
  Lines l("K=(12,-3,99999999999,x)\n");
  l.t.NextLine();
  int n[4] = {-1, -1, -1, -1};
  ASSERT_EQ(l.t.GetInts("K", &n[0], &n[1], &n[2], &n[3]), 1);
  EXPECT_EQ(n[0], 12);
  EXPECT_EQ(n[1], -3);
  EXPECT_EQ(n[2], 2147483647);
  EXPECT_EQ(n[3], 0);
}

}  // namespace
