/*
 * Checks how RecordTree turns text lines into nested records and finds them again, and how
 * TrimLine fits a line into its buffer. The fixture writes real files for the one test that goes
 * through Load; the others pass strings to LoadText and touch no disk. Lookups go by name through
 * Find, by path through FindPath, or by bucket through HashName and BucketHead. Trees are local to
 * their test or case, so no records carry over.
 */
#include "engine/util/record_tree.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

namespace {

class RecordTreeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vortrek_records_XXXXXX";
    // mkdtemp writes the real name over the X's, so tmpl has to be a writable array and is copied
    // to dir_ only after the call succeeds.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { (void)!std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // caller passes the path to Load.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};

TEST_F(RecordTreeFiles, FirstLoadedRecordWinsAcrossFiles) {
  RecordTree tree;
  ASSERT_TRUE(tree.Load(Write("a.rcd", "Track=first\n").c_str()));
  ASSERT_TRUE(tree.Load(Write("b.rcd", "TRACK=second\n").c_str()));
  RecordNode* found = tree.Find("TRACK");
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->GetValue(), "first");
  // Both stay in one bucket, in load order.
  ASSERT_NE(found->NextSibling(), nullptr);
  EXPECT_STREQ(found->NextSibling()->GetValue(), "second");
  EXPECT_EQ(found->GetFileIndex(), 0);
  EXPECT_EQ(found->NextSibling()->GetFileIndex(), 1);
  EXPECT_EQ(tree.FileCount(), 2);
  // A load that fails takes no file index: the count stays at 2.
  EXPECT_FALSE(tree.Load((dir_ + "/missing.rcd").c_str()));
  EXPECT_EQ(tree.FileCount(), 2);
}

TEST(RecordTree, LinesBlocksAndLookups) {
  struct Case {
    const char* text;
    const char* path;      // looked up with FindPath
    const char* expected;  // value, or null when the lookup must fail
  } cases[] = {
      {"  Name = Oval  // comment\n", "Name", "Oval"},
      {"{\nA=1\n}\n", "A", "1"},  // "{" before any record: children at the top level
      {"Season\n{\n  Race\n  {\n    Laps=200\n  }\n}\n", "season\\RACE\\laps", "200"},
      {"Season\n{\n  Race\n  {\n    Laps=200\n  }\n}\n", "Season/Race/Laps", "200"},
      {"A=1\n}\nB=2\n", "B", nullptr},  // an unmatched "}" ends the file
      {"A=1\n}\nB=2\n", "A", "1"},
      {"Flag\n", "Flag", ""},           // no "=": a name without a value
      {"Key=\n", "Key", ""},
      {"Jos\xe9 Mu\xf1oz=99\n", "JOS\xc9 MU\xd1OZ", nullptr},  // only ASCII folds
      {"Jos\xe9 Mu\xf1oz=99\n", "jos\xe9 mu\xf1oz", "99"},     // accented names are kept
      {"A=b=c\n", "A", "b=c"},
  };
  // A fresh tree per case keeps a record of an earlier case, such as "A", from answering a later
  // lookup.
  for (const Case& c : cases) {
    RecordTree tree;
    tree.LoadText(c.text, "case");
    RecordNode* node = tree.FindPath(c.path);
    if (c.expected == nullptr) {
      EXPECT_EQ(node, nullptr) << c.text;
    } else {
      ASSERT_NE(node, nullptr) << c.text;
      EXPECT_STREQ(node->GetValue(), c.expected) << c.text;
    }
  }
}

TEST(RecordTree, ChildrenAndHash) {
  RecordTree tree;
  tree.LoadText("P\n{\nx=1\ny=2\nX=3\n}\n", "t");
  RecordNode* p = tree.Find("p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->CountChildren(), 3);
  // A negative index gives the first child, while 3, one past the last of three, gives null.
  EXPECT_STREQ(p->ChildAt(-3)->GetName(), "x");
  EXPECT_EQ(p->ChildAt(3), nullptr);
  // "x=1" and "X=3" are both kept and both match; the earlier one is returned.
  EXPECT_STREQ(p->FindChild("X")->GetValue(), "1");
  EXPECT_EQ(p->ChildAt(1)->Parent(), p);
  EXPECT_EQ(RecordTree::HashName("A"), 4);
  EXPECT_EQ(RecordTree::HashName("a"), 4);
  EXPECT_EQ(RecordTree::HashName(""), 0);
  EXPECT_EQ(RecordTree::HashName(nullptr), -1);
  // Bytes above 0x7f are negative where char is signed, and a sum of them could give a bucket
  // below 0.
  for (const char* name : {"\xe9", "Jos\xe9", "\xff\xfe\xfd"}) {
    const int b = RecordTree::HashName(name);
    EXPECT_GE(b, 0) << name;
    EXPECT_LT(b, RecordTree::kBuckets) << name;
  }
}

TEST(RecordTree, DeepNestingIsRefusedNotACrash) {
  std::string text = "Top\n";
  // Each round opens a block and names a record in it, and none is closed, so the depth grows to
  // 10000.
  for (int i = 0; i < 10000; ++i) text += "{\nN\n";
  RecordTree tree;
  tree.LoadText(text.c_str(), "deep");
  EXPECT_TRUE(tree.LastLoadTooDeep());
  // Records read before the depth limit stay in the tree.
  EXPECT_NE(tree.Find("Top"), nullptr);
  tree.Clear();
  EXPECT_EQ(tree.Find("Top"), nullptr);
  EXPECT_EQ(tree.FileCount(), 0);
}

TEST(RecordTree, LongLinesAreCutWithoutOverflow) {
  const std::string name(700, 'N');
  const std::string text = name + "=" + std::string(700, 'v') + "\n";
  RecordTree tree;
  tree.LoadText(text.c_str(), "long");
  // The bucket comes from 255 letters, not 700, because the name is hashed as it was kept after
  // the cut.
  RecordNode* node = tree.BucketHead(RecordTree::HashName(std::string(255, 'N').c_str()));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(std::string(node->GetName()).size(), 255u);
}

TEST(TrimLine, TrimsAndCutsComments) {
  char out[16];
  EXPECT_TRUE(TrimLine(" \t abc // x", out, sizeof out));
  EXPECT_STREQ(out, "abc");
  EXPECT_FALSE(TrimLine("   // only", out, sizeof out));
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(TrimLine(nullptr, out, sizeof out));
  // Sixteen bytes hold 15 characters and the terminator; a cut line still counts as having text.
  EXPECT_TRUE(TrimLine("0123456789abcdefghij", out, sizeof out));
  EXPECT_STREQ(out, "0123456789abcde");
}

}  // namespace
