// The toolkit's small pieces that need no device: screen rectangles, point lists and
// attribute sets, the segment clipping of Blit::FillRect, and the removal of a folder tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/delete_folder_tree.h"
#include "frontend/toolkit/screen_rect.h"
#include "platform/os/os_path.h"

// SetRect takes top and bottom before left and right, so this rectangle spans x 100 to 300 and y
// 50 to 150.
TEST(ScreenRect, CornersOffsetsAndHitTest) {
  ScreenRect r;
  r.SetRect(50, 150, 100, 300);  // top, bottom, left, right
  // All four offsets unset: every corner -1.
  EXPECT_EQ(r.GetX0(), -1);
  EXPECT_EQ(r.GetY0(), -1);
  EXPECT_EQ(r.GetX1(), -1);
  EXPECT_EQ(r.GetY1(), -1);
  r.SetOffsets(5, 6, 70, 80);
  // Both corners are measured from the left and top edges, the second one too: 100 + 70 = 170 and
  // 50 + 80 = 130.
  EXPECT_EQ(r.GetX0(), 105);
  EXPECT_EQ(r.GetY0(), 56);
  EXPECT_EQ(r.GetX1(), 170);
  EXPECT_EQ(r.GetY1(), 130);
  // From four points of the screen: the same corners come back.
  r.SetOffsetsFromPoints(110, 60, 290, 140);
  EXPECT_EQ(r.GetX0(), 110);
  EXPECT_EQ(r.GetY0(), 60);
  EXPECT_EQ(r.GetX1(), 290);
  EXPECT_EQ(r.GetY1(), 140);

  struct Case {
    int x, y;
    bool hit;
  };
  const Case cases[] = {
      {100, 100, true}, {300, 100, true}, {200, 50, true}, {200, 150, true},  // each edge
      {99, 100, false}, {301, 100, false}, {200, 49, false}, {200, 151, false},  // one outside
  };
  // The hit test goes by the rectangle's edges, both inclusive, and not by the corners set above:
  // (100, 100) hits although the first corner is at x 110.
  for (const Case& c : cases) EXPECT_EQ(r.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(ScreenRect, MovesSizesAndNames) {
  ScreenRect r;
  r.SetRect(10, 30, 20, 60);
  r.MoveTo(100, 200);
  EXPECT_EQ(r.Left(), 100);
  EXPECT_EQ(r.Top(), 200);
  // Width is right minus left, 60 - 20 = 40, without the extra one that the inclusive hit test
  // might suggest. MoveTo keeps it.
  EXPECT_EQ(r.Width(), 40);
  EXPECT_EQ(r.Height(), 20);
  r.Translate(-5, 7);
  EXPECT_EQ(r.Left(), 95);
  EXPECT_EQ(r.Right(), 135);
  EXPECT_EQ(r.Top(), 207);
  EXPECT_EQ(r.Bottom(), 227);
  // Resizing holds the left and top edges and moves the others: 95 + 300 = 395 and 207 + 200 =
  // 407.
  r.SetSize(300, 200);
  EXPECT_EQ(r.Right(), 395);
  EXPECT_EQ(r.Bottom(), 407);
  r.SetName("Main Menu");
  EXPECT_EQ(r.Name(), "MAIN MENU");
}

TEST(AttributeSet, PointsSizesOffsetPairsAndLookup) {
  PositionList points;
  points.Append(1, 2);
  EXPECT_TRUE(points.Set(1, 3, 4));  // at the count: appends
  EXPECT_EQ(points.Count(), 2);
  EXPECT_TRUE(points.Set(0, 9, 9));  // replaces
  EXPECT_FALSE(points.Set(3, 5, 5));  // beyond the count
  // Starting at 7 shows that a failed Get writes zeros instead of leaving its outputs alone.
  uint16_t a = 7, b = 7;
  EXPECT_TRUE(points.Get(0, &a, &b));
  EXPECT_EQ(a, 9);
  EXPECT_EQ(b, 9);
  // Index 2 equals the count: Set would append there, but Get has nothing to read and fails.
  EXPECT_FALSE(points.Get(2, &a, &b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(points.Get(-1, &a, &b));

  AttributeSet set;
  struct SizeCase {
    int w, h, wantW, wantH;
  };
  // Each axis is clamped to zero by itself, so a negative width leaves the height as given.
  for (const SizeCase& c : {SizeCase{-5, 20, 0, 20}, SizeCase{30, -1, 30, 0}, SizeCase{12, 34, 12, 34}}) {
    set.SetSize(c.w, c.h);
    EXPECT_EQ(set.Width(), c.wantW);
    EXPECT_EQ(set.Height(), c.wantH);
  }
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  set.OffsetPoints().Append(1, 2);
  set.OffsetPoints().Append(3, 4);
  EXPECT_FALSE(set.GetOffsetPairs(&x0, &y0, &x1, &y1));  // two: nothing
  set.OffsetPoints().Append(5, 6);
  ASSERT_TRUE(set.GetOffsetPairs(&x0, &y0, &x1, &y1));  // three: the first two
  EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{1, 2, 3, 4}));

  AttributeSetList list;
  auto button = std::make_unique<AttributeSet>();
  button->SetName("BigButton");
  button->SetSound(AttributeSet::kSoundClick, "click.wav");
  button->SetFont(2, "2003Euro24");
  // Taken before the move empties the unique_ptr. The pointer serves for identity checks and reads
  // while the list holds the set, so it must not be used after Clear.
  AttributeSet* added = button.get();
  list.Append(std::move(button));
  EXPECT_EQ(list.Find("BIGBUTTON"), added);
  EXPECT_EQ(list.Find("bigbutton"), added);
  EXPECT_EQ(list.Find("SmallButton"), nullptr);
  EXPECT_EQ(added->GetSound(AttributeSet::kSoundClick), "click.wav");
  EXPECT_EQ(added->GetFont(2), "2003Euro24");
  // A font slot that was not set reads as an empty string.
  EXPECT_EQ(added->GetFont(5), "");
  list.Clear();
  EXPECT_EQ(list.Find("BigButton"), nullptr);
}

TEST(BlitFillRect, ClipsTheSegmentToTheTexture) {
  // On a texture of 100 x 50: x within 0..99, y within 0..49.
  struct Case {
    const char* what;
    int x0, y0, x1, y1;
    bool accepted;
    int wx0, wy0, wx1, wy1;
  };
  // A cut end slides along the segment. From (-10, 0) to (10, 20), x reaches 0 halfway, at y 10;
  // from (90, 0) to (110, 20), x reaches 99 at y 9. The last case shrinks to (0, 5) at both ends
  // and is refused.
  const Case cases[] = {
      {"inside", 10, 10, 20, 30, true, 10, 10, 20, 30},
      {"one end left of x", -10, 0, 10, 20, true, 0, 10, 10, 20},
      {"one end right of x", 90, 0, 110, 20, true, 90, 0, 99, 9},
      {"one end above y", 0, -10, 20, 10, true, 10, 0, 20, 10},
      {"one end below y", 0, 40, 20, 60, true, 0, 40, 9, 49},
      {"spanning the whole axis", -50, 5, 150, 5, true, 0, 5, 99, 5},
      {"both ends left", -5, 0, -1, 10, false, 0, 0, 0, 0},
      {"both ends below", 0, 50, 10, 70, false, 0, 0, 0, 0},
      {"a single point after clipping", -10, 5, 0, 5, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // ClipSegment rewrites the ends through its pointers, so it works on copies of the constant
    // case.
    int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    const bool accepted = Blit::ClipSegment(&x0, &y0, &x1, &y1, 100, 50);
    EXPECT_EQ(accepted, c.accepted) << c.what;
    // The wanted ends of refused cases are only fillers, so they are not compared.
    if (accepted && c.accepted) {
      EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{c.wx0, c.wy0, c.wx1, c.wy1})) << c.what;
    }
  }
}

namespace {
// The temporary stream closes at the end of the statement, so the file is complete on return. The
// folder must already exist.
void WriteFile(const std::string& path) { std::ofstream(path) << "x"; }
}  // namespace

TEST(DeleteFolderTree, RemovesTheTreeButNothingALinkPointsAt) {
  TempFolder temp;
  const std::string root = temp / "tree";
  const std::string outside = temp / "outside";
  ASSERT_TRUE(os::MakeDirectories((root + "/a/b").c_str()));
  ASSERT_TRUE(os::MakeDirectory(outside.c_str()));
  WriteFile(root + "/top.txt");
  WriteFile(root + "/a/middle.txt");
  WriteFile(root + "/a/b/locked.txt");
  // On POSIX, removing a file needs write permission on its folder, not on the file, so a
  // read-only file must not stop the deletion.
  ASSERT_EQ(::chmod((root + "/a/b/locked.txt").c_str(), 0444), 0);
  WriteFile(outside + "/keep.txt");
  // A walk that followed this link would delete keep.txt; the link itself has to go, or its folder
  // would not be empty.
  ASSERT_EQ(::symlink(outside.c_str(), (root + "/a/to_outside").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/keep.txt").c_str(), (root + "/file_link").c_str()), 0);
  // The target does not exist, so a check that follows links would miss this entry and leave
  // folder b impossible to remove.
  ASSERT_EQ(::symlink((temp / "nothing").c_str(), (root + "/a/b/dangling").c_str()), 0);

  EXPECT_TRUE(DeleteFolderTree(root.c_str()));
  EXPECT_FALSE(os::PathExists(root.c_str()));
  EXPECT_TRUE(os::FileExists((outside + "/keep.txt").c_str()));

  // A missing folder, an overlong name and an empty path each report failure.
  EXPECT_FALSE(DeleteFolderTree((temp / "missing").c_str()));
  EXPECT_FALSE(DeleteFolderTree(std::string(1024, 'x').c_str()));
  EXPECT_FALSE(DeleteFolderTree(""));
}
