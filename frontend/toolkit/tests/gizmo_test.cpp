// The gizmo base: the widget tree, the state machine, positions, the animation of the
// state's pictures with the focus sound, captions by state, and the attribute set's size,
// offsets and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_sample.h"
#include "engine/gfx/overlay/overlay_poly.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "player/plrfile.h"
#include "presentation/screen_item.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/bitmap_font_writer.h"

// A gizmo that counts its binds and draws.
class CountingGizmo : public Gizmo {
 public:
  // Replaces the base bind and only counts, so a test sees how often a gizmo was bound without any
  // pictures behind it.
  void Bind() override { ++binds; }
  // Leaves the four extent pointers untouched. The count alone shows whether an update reached
  // drawing.
  void Draw(int*, int*, int*, int*) override { ++draws; }
  int binds = 0;
  int draws = 0;
};

namespace {

// Paints the word font's sheet at the given scale and encodes it as a 32-bit TGA, ready to be put
// under a font's file name.
std::vector<uint8_t> GizmoTestFont(int scale) { return WriteTga(PaintBitmapFont(WordFontSheet(scale)), 32, false); }

}  // namespace

TEST(ToolkitGizmoTree, ChildrenLinksMovesAndFlags) {
  Layer layer;
  Page page;
  auto* root = new CountingGizmo;
  root->SetLayer(&layer);
  root->SetPage(&page);
  // The order is top, bottom, left, right, which matters as soon as the two spans differ.
  root->SetRect(10, 20, 10, 20);
  auto* last = new CountingGizmo;
  auto* first = new CountingGizmo;
  root->AddChild(last, false);
  // The true flag puts a child at the front, so this one becomes child 0 although it is added
  // second.
  root->AddChild(first, true);
  auto* grandchild = new CountingGizmo;
  // Only the root was given a layer and a page. The grandchild has to receive them through its
  // parent, which is already in the tree.
  first->AddChild(grandchild, false);

  struct ChildCase {
    int n;
    Gizmo* expected;
  };
  for (const ChildCase& c : {ChildCase{0, first}, ChildCase{1, last}, ChildCase{-1, nullptr}, ChildCase{2, nullptr}}) {
    EXPECT_EQ(root->GetChild(c.n), c.expected) << c.n;
  }
  EXPECT_EQ(root->ChildCount(), 2);
  for (const Gizmo* g : {static_cast<Gizmo*>(first), static_cast<Gizmo*>(last), static_cast<Gizmo*>(grandchild)}) {
    EXPECT_EQ(g->GetLayer(), &layer);
    EXPECT_EQ(g->GetPage(), &page);
  }

  // A gizmo that was never added yields null and leaves the count alone. It lives on the stack, so
  // the tree must not take it.
  CountingGizmo stranger;
  EXPECT_EQ(root->RemoveChild(&stranger), nullptr);
  EXPECT_EQ(root->ChildCount(), 2);

  // Three levels move; each gizmo binds once.
  root->Move(5, -3);
  // The grandchild's rectangle was never set and starts at 0, so its corner now equals the move
  // itself: 5 across, -3 down.
  EXPECT_EQ(grandchild->Left(), 5);
  EXPECT_EQ(grandchild->Top(), -3);
  EXPECT_EQ(root->Left(), 15);
  for (const CountingGizmo* g : {root, first, last, grandchild}) EXPECT_EQ(g->binds, 1);

  // Disabling and hiding both pass down the tree, but only hiding stops the hit test. After the
  // move the root spans 15 to 25 across and 7 to 17 down, so the point tested is within it.
  root->SetDisabled(true);
  EXPECT_TRUE(grandchild->IsDisabled());
  EXPECT_TRUE(last->IsDisabled());
  EXPECT_TRUE(root->HitTest(15, 17));  // disabled still hits
  root->SetVisible(false);
  EXPECT_FALSE(root->HitTest(15, 17));
  EXPECT_FALSE(grandchild->IsVisible());

  // Removal hands the child back and the root no longer counts it, so the test deletes it
  // separately.
  EXPECT_EQ(root->RemoveChild(last), last);
  EXPECT_EQ(root->ChildCount(), 1);
  delete last;
  delete root;
}

// States 0 to 3 act as two bits: 1 is down, 2 is over. Setting over in state 1 gives 3, and
// clearing down in 3 gives 2. State 4 behaves like 0 when the gizmo is enabled, so down gives 1,
// but while it is disabled no operation leaves 4.
TEST(ToolkitGizmoState, DownAndOverFollowTheStateTable) {
  enum Op { kDownOn, kDownOff, kOverOn, kOverOff };
  struct Case {
    int32_t from;
    bool disabled;
    Op op;
    int32_t to;
  };
  const Case cases[] = {
      {0, false, kDownOn, 1},  {0, false, kDownOff, 0}, {0, false, kOverOn, 2},  {0, false, kOverOff, 0},
      {1, false, kDownOn, 1},  {1, false, kDownOff, 0}, {1, false, kOverOn, 3},  {1, false, kOverOff, 1},
      {2, false, kDownOn, 3},  {2, false, kDownOff, 2}, {2, false, kOverOn, 2},  {2, false, kOverOff, 0},
      {3, false, kDownOn, 3},  {3, false, kDownOff, 2}, {3, false, kOverOn, 3},  {3, false, kOverOff, 1},
      {4, false, kDownOn, 1},  {4, false, kDownOff, 0}, {4, false, kOverOn, 2},  {4, false, kOverOff, 0},
      {4, true, kDownOn, 4},   {4, true, kDownOff, 4},  {4, true, kOverOn, 4},   {4, true, kOverOff, 4},
  };
  for (const Case& c : cases) {
    Gizmo g;
    g.SetDisabled(c.disabled);
    // Set after the disabled flag, so the case starts from exactly this state whatever the flag
    // does to it.
    g.SetState(c.from);
    switch (c.op) {
      case kDownOn: g.SetDown(true); break;
      case kDownOff: g.SetDown(false); break;
      case kOverOn: g.SetOver(true); break;
      case kOverOff: g.SetOver(false); break;
    }
    EXPECT_EQ(g.GetState(), c.to) << "from " << c.from << " op " << c.op << " disabled " << c.disabled;
  }
}

TEST(ToolkitGizmoPositions, OwnPointsThenTheSetsRelativeToTheCorner) {
  AttributeSet set;
  Gizmo g;
  g.SetRect(100, 150, 200, 300);
  EXPECT_EQ(g.GetX0(), -1);  // no set, no points
  g.SetAttributeSet(&set);
  EXPECT_EQ(g.GetX0(), -1);  // empty set
  set.OffsetPoints().Append(1, 2);
  set.OffsetPoints().Append(30, 40);
  // The gizmo's left is 200 and its top 100, so the set's point (1, 2) comes out as 201 and 102.
  EXPECT_EQ(g.GetX0(), 201);
  EXPECT_EQ(g.GetY0(), 102);
  g.Positions().Append(7, 8);  // own point 0 wins
  EXPECT_EQ(g.GetX0(), 207);
  EXPECT_EQ(g.GetY0(), 108);
  // The choice between own points and the set's is made for each index, not for the whole list:
  // the gizmo has no point 1, so 200 + 30 and 100 + 40 come from the set.
  EXPECT_EQ(g.GetX1(), 230);  // the set's point 1 serves
  EXPECT_EQ(g.GetY1(), 140);
  // Neither list has a point 2, and -1 reports that.
  EXPECT_EQ(g.GetPositionX(2), -1);
}

TEST(ToolkitGizmoSet, SizeOffsetsCaptionsAndFriends) {
  AttributeSet set;
  Gizmo g;
  g.SetRect(10, 20, 30, 40);
  g.ApplyAttributeSet(true, true);  // no set: nothing
  EXPECT_EQ(g.Width(), 10);
  g.SetAttributeSet(&set);
  // A size counts only when both sides are nonzero. With a height of 0 the width of 50 is ignored
  // too, and the gizmo keeps its 10.
  set.SetSize(50, 0);
  g.ApplyAttributeSet(true, true);
  EXPECT_EQ(g.Width(), 10);  // one side 0
  set.SetSize(50, 60);
  for (int i = 0; i < 2; ++i) set.OffsetPoints().Append(uint16_t(i + 1), uint16_t(i + 2));
  g.ApplyAttributeSet(true, true);
  EXPECT_EQ(g.Width(), 50);
  EXPECT_EQ(g.Height(), 60);
  EXPECT_FALSE(g.HasOffsets());  // two points are not enough
  set.OffsetPoints().Append(9, 9);
  // The second flag alone is enough to take the offsets over, now that a third point exists.
  g.ApplyAttributeSet(false, true);
  EXPECT_TRUE(g.HasOffsets());

  // A set without the sound gives an empty string, while a gizmo without a set gives null, so
  // callers must handle both.
  EXPECT_STREQ(g.GetClickSound(), "");
  set.SetSound(AttributeSet::kSoundClick, "Click");
  EXPECT_STREQ(g.GetClickSound(), "Click");
  Gizmo bare;
  EXPECT_EQ(bare.GetClickSound(), nullptr);
  EXPECT_EQ(bare.GetFontName(), nullptr);
  EXPECT_EQ(bare.GetAttributeEntry(0), nullptr);

  // Index -1 appends. An index past the end is dropped rather than growing the list, so "X" at 5
  // leaves three captions, and an index in range replaces.
  for (const char* text : {"A", "B", "C"}) g.SetCaption(text, -1);
  g.SetCaption("X", 5);
  EXPECT_EQ(g.CaptionCount(), 3);
  g.SetCaption("Y", 2);
  EXPECT_STREQ(g.GetCaption(2), "Y");
  EXPECT_STREQ(g.GetCaption(3), "");
  EXPECT_STREQ(g.GetCaption(-1), "");
  // An empty friend name still takes a slot, which keeps "PAL" at index 1. Past the end the answer
  // is null, unlike captions, which give an empty string.
  g.AddFriendName("");
  g.AddFriendName("PAL");
  EXPECT_STREQ(g.GetFriendName(0), "");
  EXPECT_STREQ(g.GetFriendName(1), "PAL");
  EXPECT_EQ(g.GetFriendName(2), nullptr);
  EXPECT_EQ(g.GoToPage("ANY"), -1);  // no manager
}

// Pictures of a 64 x 16 sheet for the state entries.
class ToolkitGizmoAnimation : public ::testing::Test {
 protected:
  void SetUp() override {
    fe_.Put("anim.tga", WriteTga(ArgbPicture(64, 16, 0xFF204080), 32, false));
    manager_ = &fe_.MakeManager<TestScreenManager>();
    // Each update then adds the same 0.04 s to a gizmo's animation time. Two updates gather 0.08
    // and leave the frame alone, the third reaches 0.12 and steps it.
    manager_->AdvanceClock(0.04f);
    set_ = std::make_unique<AttributeSet>(manager_);
  }
  // Makes a state's entry from the sheet's first 16 columns and hangs the sub-frames on it through
  // the last argument. Sub-frame n starts at column 16 * (n + 1), so three of them end at 64 and
  // fill the sheet.
  AttributeFrame* AddEntry(int subFrames, int rule) {
    AttributeFrame* entry = set_->Frames().AddFrame(0, 16, 0, 16, "anim.tga", false, false, nullptr);
    for (int n = 0; n < subFrames; ++n) {
      set_->Frames().AddFrame(0, 16, 16 * (n + 1), 16 * (n + 2), "anim.tga", false, false, entry);
    }
    entry->rule = rule;
    return entry;
  }
  // Each call destroys the gizmo made before it, so a reference from an earlier call must not be
  // used afterwards. The manager, rectangle and set are given before FinishLoad, and the picture
  // items can be counted once it returns.
  CountingGizmo& MakeGizmo() {
    gizmo_ = std::make_unique<CountingGizmo>();
    gizmo_->SetManager(manager_);
    gizmo_->SetRect(100, 116, 100, 116);
    gizmo_->SetAttributeSet(set_.get());
    gizmo_->FinishLoad();
    return *gizmo_;
  }
  // The frame index after every third update.
  std::vector<int> Steps(Gizmo& g, int steps) {
    std::vector<int> out;
    for (int s = 0; s < steps; ++s) {
      for (int i = 0; i < 3; ++i) g.Update();
      out.push_back(g.GetFrameIndex());
    }
    return out;
  }

  // Members are destroyed in reverse order: the gizmo goes before the set it points to, and both
  // go before the front end that made their manager.
  HeadlessFrontEnd fe_;
  TestScreenManager* manager_ = nullptr;
  std::unique_ptr<AttributeSet> set_;
  std::unique_ptr<CountingGizmo> gizmo_;
};

TEST_F(ToolkitGizmoAnimation, RulesStepEveryThirdUpdateAndHoldOrCycle) {
  struct Case {
    int rule;
    std::vector<int> indexes;
  };
  // With three sub-frames, rule 0 runs up to index 3 and stays there, while rule 1 goes round 0, 1
  // and 2 and does not reach 3.
  for (const Case& c : {Case{0, {1, 2, 3, 3}}, Case{1, {1, 2, 0, 1, 2, 0}}}) {
    set_->Frames().Clear();
    AddEntry(3, c.rule);
    CountingGizmo& g = MakeGizmo();
    EXPECT_EQ(g.GetItemCount(), 1);  // one surface for the entry and its sub-frames
    g.Update();
    g.Update();
    EXPECT_EQ(g.GetFrameIndex(), 0);
    g.Update();
    EXPECT_EQ(g.GetFrameIndex(), 1) << "rule " << c.rule;
    // One step was already taken by the three updates above, so one fewer is run here and its
    // index 1 is put back in front.
    std::vector<int> rest = Steps(g, int(c.indexes.size()) - 1);
    rest.insert(rest.begin(), 1);
    EXPECT_EQ(rest, c.indexes) << "rule " << c.rule;
    // Every update draws, not only those that change the frame: four steps make 12 draws.
    EXPECT_EQ(g.draws, 3 * int(c.indexes.size()));
  }

  // The current state keeps the time gathered; a new state starts it again.
  CountingGizmo& g = MakeGizmo();
  g.Update();
  EXPECT_FLOAT_EQ(g.GetAnimationTime(), 0.04f);
  g.SetState(0);
  EXPECT_FLOAT_EQ(g.GetAnimationTime(), 0.04f);
  g.SetState(2);
  EXPECT_FLOAT_EQ(g.GetAnimationTime(), 0.0f);
}

TEST_F(ToolkitGizmoAnimation, AnEntryWithoutSubFramesAndAnInvisibleGizmo) {
  AddEntry(0, 0);
  CountingGizmo& still = MakeGizmo();
  for (int i = 0; i < 6; ++i) still.Update();
  EXPECT_EQ(still.GetFrameIndex(), 0);

  set_->Frames().Clear();
  AddEntry(3, 0);
  CountingGizmo& hidden = MakeGizmo();
  hidden.SetVisible(false);
  for (int i = 0; i < 6; ++i) hidden.Update();
  EXPECT_EQ(hidden.GetFrameIndex(), 2);  // animates
  EXPECT_EQ(hidden.draws, 0);            // draws nothing
}

// The source rectangle shows from its own corner at the gizmo's top-left, cut at the
// surface's right edge.
TEST_F(ToolkitGizmoAnimation, APlacedFrameShowsItsSourceClippedToTheSurface) {
  // The source asks for columns 56 to 80 of a surface 64 wide, so 8 of the 24 columns remain. The
  // left texture coordinate is 56 / 64 and the right one ends at 1.
  set_->Frames().AddFrame(0, 16, 56, 80, "anim.tga", false, false, nullptr);
  CountingGizmo& g = MakeGizmo();
  g.Update();
  ASSERT_EQ(g.GetItemCount(), 1);
  const Frame& frame = g.GetItem(0)->frame;
  int x = 0, y = 0, w = 0, h = 0;
  frame.GetPosition(&x, &y);
  frame.GetSize(&w, &h);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{100, 100, 8, 16}));
  float u0 = 0, u2 = 0, v2 = 0;
  frame.Poly()->GetVertex(0, nullptr, nullptr, nullptr, &u0, nullptr, nullptr);
  frame.Poly()->GetVertex(2, nullptr, nullptr, nullptr, &u2, &v2, nullptr);
  EXPECT_FLOAT_EQ(u0, 56.0f / 64.0f);
  EXPECT_FLOAT_EQ(u2, 1.0f);
  EXPECT_FLOAT_EQ(v2, 1.0f);
  EXPECT_EQ(g.GetItem(1), nullptr);
}

TEST_F(ToolkitGizmoAnimation, TheFocusSoundPlaysOnceAtTheSecondStep) {
  if (!fe_.AudioStarted()) GTEST_SKIP() << "no recording audio output";
  fe_.Put("Audio/Options/Focus.wav", audio_test::ToneWav(0.1, 440));
  ASSERT_TRUE(manager_->LoadSound("Focus"));
  set_->SetSound(AttributeSet::kSoundFocus, "Focus");
  AddEntry(3, 1);
  CountingGizmo& g = MakeGizmo();
  // The volume belongs to the shared player file, so it is saved here and put back at the end for
  // the tests that follow.
  auto& volume = GetPlayerFile().sound.soundFXVolume;
  const float savedVolume = volume.Get();
  volume.Set(0.4f);
  // The front end's last sound volume tells whether a sound played.
  SetFrontEndSoundVolume(-1.0f);
  // The countdown falls by steps, not updates: the first step must leave the marker -1 in place,
  // the second plays and stores the player's 0.4, and a further full cycle must not play again.
  g.SetSoundCountdown(2);
  Steps(g, 1);
  EXPECT_EQ(GetFrontEndSoundVolume(), -1.0f);
  Steps(g, 1);
  EXPECT_FLOAT_EQ(GetFrontEndSoundVolume(), 0.4f);
  SetFrontEndSoundVolume(-1.0f);
  Steps(g, 3);
  EXPECT_EQ(GetFrontEndSoundVolume(), -1.0f);
  volume.Set(savedVolume);
  SetFrontEndSoundVolume(1.0f);
}

TEST(ToolkitGizmoCaption, FontsByStateCentringAndFailures) {
  HeadlessFrontEnd fe;
  for (const char* font : {"F1", "F2", "F3", "F4"}) fe.Put(std::string(font) + ".TGA", GizmoTestFont(1));
  TestScreenManager& manager = fe.MakeManager<TestScreenManager>();
  AttributeSet set(&manager);
  for (int n = 1; n <= 4; ++n) set.SetFont(n, ("F" + std::to_string(n)).c_str());
  Layer layer;
  layer.SetRect(0, 599, 0, 799);
  Page page;
  page.SetRect(100, 500, 100, 700);
  Gizmo g;
  g.SetManager(&manager);
  g.SetPage(&page);
  g.SetLayer(&layer);
  // The width of 101 is odd, so the centring below shows how the half is rounded.
  g.SetRect(200, 240, 300, 401);
  g.SetCaptionText(1, "OK");
  g.SetAttributeSet(&set);

  // Before the fonts exist the caption measures nothing and nothing is drawn.
  std::vector<std::pair<int, int>> drawn;
  text2d::SetDrawObserver([&](const char*, int x, int y, View*) { drawn.emplace_back(x, y); });
  int top = 0, bottom = 0, left = 0, right = 0;
  // Missing fonts are not a failure: the result is 0 even though nothing reaches the observer.
  EXPECT_EQ(g.DrawCaption(&top, &bottom, &left, &right), 0);
  EXPECT_TRUE(drawn.empty());
  for (int n = 1; n <= 4; ++n) ASSERT_TRUE(manager.AddFont(("F" + std::to_string(n)).c_str()));

  struct Case {
    int32_t state;
    bool disabled;
    const char* font;
  };
  // Disabled gizmos use the fourth font except in state 1, which keeps the second. Enabled ones
  // share the second font between states 1 and 2, and state 4 falls back to the first.
  const Case cases[] = {{0, false, "F1"}, {1, false, "F2"}, {2, false, "F2"}, {3, false, "F3"}, {4, false, "F1"},
                        {0, true, "F4"},  {1, true, "F2"},  {2, true, "F4"},  {3, true, "F4"},  {4, true, "F4"}};
  for (const Case& c : cases) {
    g.SetDisabled(c.disabled);
    g.SetState(c.state);
    manager.SetCurrentFont("F1");
    // Starts from a font other than the expected one, so a match can only come from DrawCaption
    // selecting it.
    manager.SetCurrentFont(c.font == std::string("F1") ? "F2" : "F1");
    EXPECT_EQ(g.DrawCaption(&top, &bottom, &left, &right), 0);
    EXPECT_STREQ(manager.GetCurrentFontName(), c.font) << "state " << c.state << " disabled " << c.disabled;
  }

  // Centred in the gizmo with integer halves: no position 0.
  g.SetDisabled(false);
  g.SetState(0);
  int w = 0, h = 0;
  // The text must be measured in the font that an enabled gizmo in state 0 draws with, or the
  // expected corner would be wrong.
  manager.SetCurrentFont("F1");
  manager.MeasureTranslatedText("OK", &w, &h);
  drawn.clear();
  ASSERT_EQ(g.DrawCaption(&top, &bottom, &left, &right), 0);
  // A text 20 wide, for example, would start at 300 + 81 / 2 = 340, the odd pixel being left on
  // the right.
  EXPECT_EQ(left, 300 + (101 - w) / 2);
  EXPECT_EQ(top, 200 + (40 - h) / 2);
  EXPECT_EQ(right - left, w);
  EXPECT_EQ(bottom - top, h);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].first, left);

  // Position 0 at or right of the page's left edge is used as it is.
  g.Positions().Append(4, 6);
  ASSERT_EQ(g.DrawCaption(&top, &bottom, &left, &right), 0);
  EXPECT_EQ(left, 304);
  EXPECT_EQ(top, 206);

  // No page or layer, no set, no caption.
  g.SetPage(nullptr);
  g.SetLayer(nullptr);
  // The three failing cases show the order of the checks. Without a page and layer the result is
  // -1, yet removing the set as well turns it into 0, so the set is looked at first. An empty
  // caption gives -1 even then, so it is checked before the set.
  EXPECT_EQ(g.DrawCaption(&top, &bottom, &left, &right), -1);
  g.SetAttributeSet(nullptr);
  EXPECT_EQ(g.DrawCaption(&top, &bottom, &left, &right), 0);
  g.SetCaptionText(1, "");
  EXPECT_EQ(g.DrawCaption(&top, &bottom, &left, &right), -1);
  // The observer holds a reference to the local list and must be removed before that list goes out
  // of scope.
  text2d::SetDrawObserver(nullptr);
}
