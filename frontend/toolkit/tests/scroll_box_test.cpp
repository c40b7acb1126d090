// The scroll box and its items: the grid layout, scrolling by wheel, arrows (pressed and
// held), and dragged thumb, hovering with its tooltip, the highlights and the thumb drawn,
// selection, what Bind reads, and the picture, text and gizmo items.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/gizmo_factory.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/scroll_box.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "tools/lib/bitmap_font_writer.h"

namespace {

// The box in every test: a 400 x 200 gizmo at (100, 100) with the back arrow at its top-left
// corner (100,100)-(120,120), the forward arrow at its bottom-left (100,280)-(120,300), the
// item area (130,100)-(480,300) (350 wide) and the thumb track (100,120)-(120,280).
constexpr int kTop = 100, kLeft = 100;
constexpr int kAreaLeft = 130, kAreaTop = 100, kAreaBottom = 300;
constexpr int kTrackTop = 120, kTrackBottom = 280;
constexpr int kThumbHeight = 20;

// A fixed-size item with a text.
class BlockItem : public ScrollBoxItem {
 public:
  BlockItem(Gizmo* owner, int w, int h, const char* text) : ScrollBoxItem(owner) {
    SetSize(w, h);
    text_ = text;
  }
};

class CountingScrollBox : public Generic_ScrollBox {
 public:
  int OnActivate() override { return ++activations; }
  int activations = 0;
};

// Fonts F1 and F2 (glyphs 1 and 2 pixels a pixel); the attribute set's entries 0 to 4 the
// background, 5 the thumb (10 x 20), 6 the selection frame and 7 the hover frame
// (100 x 50 each), each on a picture of its own.
class ScrollBoxTest : public WidgetFixture {
 protected:
  void SetUp() override {
    for (const char* name : {"back.tga", "thumb.tga", "sel.tga", "hover.tga"}) {
      fe_.Put(name, WriteTga(ArgbPicture(128, 64, 0xFF808080), 32, false));
    }
    MakeManagerWithFonts(2);
    for (int n = 0; n < 5; ++n) set_->Frames().AddFrame(0, 64, 0, 128, "back.tga", false, false, nullptr);
    set_->Frames().AddFrame(0, kThumbHeight, 0, 10, "thumb.tga", false, false, nullptr);
    set_->Frames().AddFrame(0, 50, 0, 100, "sel.tga", false, false, nullptr);
    set_->Frames().AddFrame(0, 50, 0, 100, "hover.tga", false, false, nullptr);
    layer_ = AddLayerWithPages(*manager_, "MAIN", {"HOME"});
    manager_->GoToPage("HOME", false);
  }

  // The box bound on the layer, with `count` items of 100 x 50 ("item0", "item1" ...), a
  // grid of 3 columns and cells of 100 x 50 spaced 10 (CAPTION2 "10 10").
  CountingScrollBox* AddBox(int count, int rows = 2) {
    auto* box = new CountingScrollBox;
    box->SetRect(kTop, kTop + 200, kLeft, kLeft + 400);
    const std::pair<int, int> places[8] = {{0, 0},   {20, 20},   {0, 180}, {20, 200},
                                           {30, 0},  {380, 200}, {0, 20},  {20, 180}};
    for (auto [x, y] : places) box->Positions().Append(uint16_t(x), uint16_t(y));
    box->SetAttributeSet(set_.get());
    box->SetCaptionText(2, "10 10");
    manager_->AddLayerGizmo(box, layer_);
    box->FinishLoad();
    for (int n = 0; n < count; ++n) {
      const std::string text = "item" + std::to_string(n);
      box->AddItem(new BlockItem(box, 100, 50, text.c_str()), true);
    }
    box->SetGrid(rows, 3, 100, 50);
    box->Bind();
    return box;
  }

  // Where a picture of the box was last placed.
  static std::pair<int, int> PlacedAt(const Gizmo& g, const char* picture) {
    int x = 0, y = 0;
    g.FindSurface(picture)->frame.GetPosition(&x, &y);
    return {x, y};
  }
  static void PutAt(const Gizmo& g, const char* picture, int x, int y) {
    g.FindSurface(picture)->frame.SetPosition(float(x), float(y));
  }
  void Frame(Generic_ScrollBox& box, float seconds) {
    manager_->AdvanceClock(seconds);
    box.OnFrame();
  }
};

struct Cell {
  int x, y;
  bool visible;
};

TEST_F(ScrollBoxTest, LayoutPlacesTheGridByAlignmentScrollAndOrientation) {
  struct Case {
    const char* name;
    int items, rows, columns;
    int areaRight;  // the item area's right edge (its left is 130)
    int alignment, orientation, scroll;
    int cellsPerRow, spare;
    std::vector<Cell> cells;
  };
  const int a = kAreaLeft, t = kAreaTop;
  const Case cases[] = {
      {"left", 3, 1, 3, 480, 0, 1, 0, 3, 20, {{a, t, true}, {a + 110, t, true}, {a + 220, t, true}}},
      {"centred from x + 10", 3, 1, 3, 480, 1, 1, 0, 3, 20,
       {{a + 10, t, true}, {a + 120, t, true}, {a + 230, t, true}}},
      {"right-aligned from x + 20", 3, 1, 3, 480, 2, 1, 0, 3, 20,
       {{a + 20, t, true}, {a + 130, t, true}, {a + 240, t, true}}},
      {"fewer items than cells take the spare", 2, 1, 3, 480, 1, 1, 0, 2, 130,
       {{a + 65, t, true}, {a + 175, t, true}}},
      {"rows; the fourth row lies half below the area", 4, 4, 1, 480, 0, 1, 0, 3, 20,
       {{a, t, true}, {a, t + 60, true}, {a, t + 120, true}, {a, t + 180, false}}},
      {"a vertical scroll of 40 moves every item up 40", 3, 3, 1, 480, 0, 1, 40, 3, 20,
       {{a, t - 40, false}, {a, t + 20, true}, {a, t + 80, true}}},
      {"a horizontal scroll moves them left", 3, 1, 3, 480, 0, 0, 40, 3, 20,
       {{a - 40, t, true}, {a + 70, t, true}, {a + 180, t, true}}},
      {"items beyond the grid are hidden", 3, 1, 2, 480, 0, 1, 0, 3, 20,
       {{a, t, true}, {a + 110, t, true}, {0, 0, false}}},
      {"an area narrower than a cell", 2, 1, 2, 200, 0, 1, 0, 0, 70, {{a, t, true}, {a + 110, t, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Generic_ScrollBox box;
    box.SetManager(manager_);
    for (int n = 0; n < c.items; ++n) box.AddItem(new BlockItem(&box, 100, 50, "x"), true);
    box.SetPlace(Generic_ScrollBox::kItemArea, kAreaLeft, kAreaTop);
    box.SetPlace(Generic_ScrollBox::kItemArea + 1, c.areaRight, kAreaBottom);
    box.SetSpacing(10, 10);
    box.SetGrid(c.rows, c.columns, 100, 50);
    box.SetAlignment(c.alignment);
    box.SetOrientation(c.orientation);
    box.SetScroll(c.scroll);
    box.LayoutItems();
    EXPECT_EQ(box.GetCellsPerRow(), c.cellsPerRow);
    EXPECT_EQ(box.GetSpareWidth(), c.spare);
    for (int n = 0; n < c.items; ++n) {
      SCOPED_TRACE(n);
      const ScrollBoxItem* item = box.GetItem(n);
      EXPECT_EQ(item->IsVisible(), c.cells[size_t(n)].visible);
      if (c.cells[size_t(n)].x == 0 && !c.cells[size_t(n)].visible) continue;  // never placed
      EXPECT_EQ(item->GetX(), c.cells[size_t(n)].x);
      EXPECT_EQ(item->GetY(), c.cells[size_t(n)].y);
    }
  }
}

TEST_F(ScrollBoxTest, WheelAndArrowPressesScrollByTheirStepWithinRange) {
  enum Op { kWheelUp, kWheelDown, kBackArrow, kForwardArrow };
  struct Case {
    const char* name;
    int mode, orientation, state;
    Op op;
    int from, maxScroll, to;
  };
  const Case cases[] = {
      {"wheel down, pixels", 0, 1, 0, kWheelDown, 0, 500, 32},
      {"wheel down, cells", 1, 1, 0, kWheelDown, 0, 500, 32},
      {"wheel up, cells", 1, 1, 0, kWheelUp, 100, 500, 68},
      {"wheel up past 0", 0, 1, 0, kWheelUp, 20, 500, 0},
      {"wheel down past the end", 0, 1, 0, kWheelDown, 490, 500, 500},
      {"wheel while scrolling is off", 0, 1, 4, kWheelDown, 0, 500, 32},
      {"back arrow, pixels: the scroll step", 0, 1, 0, kBackArrow, 50, 500, 40},
      {"forward arrow, pixels", 0, 1, 0, kForwardArrow, 50, 500, 60},
      {"back arrow, cells: a cell and its spacing", 1, 1, 0, kBackArrow, 200, 500, 140},
      {"forward arrow, cells, horizontal", 1, 0, 0, kForwardArrow, 0, 500, 110},
      {"back arrow clamps at 0", 1, 1, 0, kBackArrow, 30, 500, 0},
      {"forward arrow clamps at the end", 0, 1, 0, kForwardArrow, 95, 100, 100},
      {"no room to scroll", 0, 1, 0, kForwardArrow, 0, 0, 0},
      {"arrows do nothing in state 4", 0, 1, 4, kForwardArrow, 50, 500, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingScrollBox* box = AddBox(6);
    box->SetScrollState(c.state);
    box->SetStepMode(c.mode);
    box->SetOrientation(c.orientation);
    box->SetMaxScroll(c.maxScroll);
    box->SetScroll(c.from);
    switch (c.op) {
      case kWheelUp: EXPECT_EQ(box->OnScrollUp(), 0); break;
      case kWheelDown: EXPECT_EQ(box->OnScrollDown(), 0); break;
      case kBackArrow:
      case kForwardArrow:
        manager_->SetMousePosition(110, c.op == kBackArrow ? 110 : 290);
        EXPECT_EQ(box->OnMouseDown(), 0);
        EXPECT_EQ(box->activations, 1);
        EXPECT_EQ(box->GetScrollState(), c.state == 4 ? 4 : c.op == kBackArrow ? 2 : 3);
        EXPECT_EQ(box->GetState(), box->GetScrollState());
        break;
    }
    EXPECT_EQ(box->GetScroll(), c.to);
  }
}

TEST_F(ScrollBoxTest, AHeldArrowScrollsOnceAFrameAndTwiceOnceTheHoldPassesTheDelay) {
  CountingScrollBox* box = AddBox(6);
  box->SetScrollState(Generic_ScrollBox::kIdle);
  box->SetMaxScroll(1000);
  manager_->SetMousePosition(110, 290);
  box->OnMouseDown();
  EXPECT_EQ(box->GetScroll(), 10);
  // Frames of 0.25 s: held 0.25 and exactly 0.5 s scroll one step, 0.75 s two.
  const int expected[] = {20, 30, 50, 70};
  for (int scroll : expected) {
    Frame(*box, 0.25f);
    EXPECT_EQ(box->GetScroll(), scroll);
  }
  EXPECT_EQ(box->OnMouseUp(), 0);
  EXPECT_EQ(box->GetScrollState(), Generic_ScrollBox::kIdle);
  EXPECT_FALSE(box->IsMouseDown());
  Frame(*box, 0.25f);
  EXPECT_EQ(box->GetScroll(), 70);

  // The back arrow the same way, held from a fresh press.
  manager_->SetMousePosition(110, 110);
  box->OnMouseDown();
  EXPECT_EQ(box->GetScroll(), 60);
  Frame(*box, 0.6f);
  EXPECT_EQ(box->GetScroll(), 40);
}

TEST_F(ScrollBoxTest, ADraggedThumbMapsThePointerOntoTheScroll) {
  struct Case {
    const char* name;
    int mode, orientation;
    int trackBottom;  // the track runs from Y 120
    int pointerY;
    int to;  // from a scroll of 7
  };
  // The track's span less the thumb is 280 - 20 - 120 = 140 pixels for a largest scroll
  // of 280: two scroll pixels a pointer pixel.
  const Case cases[] = {
      {"at the track's top", 0, 1, kTrackBottom, 120, 0},
      {"halfway", 0, 1, kTrackBottom, 190, 140},
      {"truncated", 0, 1, kTrackBottom, 121, 2},
      {"at the end of the span", 0, 1, kTrackBottom, 260, 280},
      {"below the track", 0, 1, kTrackBottom, 400, 280},
      {"above the track", 0, 1, kTrackBottom, 50, 0},
      {"cells snap down to a whole cell (60)", 1, 1, kTrackBottom, 190, 120},
      {"cells at the end", 1, 1, kTrackBottom, 260, 240},
      {"a track no longer than the thumb", 0, 1, kTrackTop + kThumbHeight, 190, 7},
      {"a track shorter than the thumb", 0, 1, kTrackTop + 5, 190, 7},
      {"horizontal boxes have no thumb drag", 0, 0, kTrackBottom, 190, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingScrollBox* box = AddBox(6);
    box->SetScrollState(Generic_ScrollBox::kIdle);
    box->SetStepMode(c.mode);
    box->SetOrientation(c.orientation);
    box->SetMaxScroll(280);
    box->SetPlace(Generic_ScrollBox::kTrack + 1, 120, c.trackBottom);
    box->SetScroll(7);
    manager_->SetMousePosition(110, 122);  // on the track, off the arrows
    box->OnMouseDown();
    EXPECT_TRUE(box->IsThumbDragged());
    manager_->SetMousePosition(110, c.pointerY);
    Frame(*box, 0.02f);
    EXPECT_EQ(box->GetScroll(), c.to);
    box->OnMouseUp();
    EXPECT_FALSE(box->IsThumbDragged());
  }

  // A cell step of 0 leaves the scroll alone rather than dividing by it.
  CountingScrollBox* box = AddBox(6);
  box->SetStepMode(Generic_ScrollBox::kCells);
  box->SetGrid(2, 3, 100, 0);
  box->SetSpacing(10, 0);
  box->SetMaxScroll(280);
  box->SetScroll(7);
  manager_->SetMousePosition(110, 150);
  box->OnMouseDown();
  manager_->SetMousePosition(110, 190);
  Frame(*box, 0.02f);
  EXPECT_EQ(box->GetScroll(), 7);
}

TEST_F(ScrollBoxTest, PointingSetsTheTooltipAndPressesSelectTheItemUnderThePointer) {
  CountingScrollBox* box = AddBox(6);
  // Item 4 is the second row's middle item: (240, 160) to (340, 210).
  manager_->SetMousePosition(250, 170);
  Frame(*box, 0.02f);
  EXPECT_TRUE(box->IsHovering());
  EXPECT_EQ(box->GetHoveredIndex(), 4);
  EXPECT_EQ(box->GetTooltip(1), "item4");
  EXPECT_EQ(box->GetSelectedItem(), box->GetItem(0));
  // Scrolling is off (state 4), yet a press on an item selects it.
  box->OnMouseDown();
  EXPECT_EQ(box->GetSelectedIndex(), 4);
  EXPECT_EQ(box->GetSelectedItem()->GetText(), "item4");
  EXPECT_EQ(box->activations, 1);
  box->OnMouseUp();
  EXPECT_EQ(box->GetScrollState(), Generic_ScrollBox::kNoScrolling);

  // Off the items (the empty space under them): no hover, and a press keeps the selection.
  manager_->SetMousePosition(250, 250);
  Frame(*box, 0.02f);
  EXPECT_FALSE(box->IsHovering());
  box->OnMouseDown();
  EXPECT_EQ(box->GetSelectedIndex(), 4);
  // An item scrolled out of view cannot be pointed at.
  box->SetMaxScroll(100);
  box->SetScroll(60);
  box->LayoutItems();
  manager_->SetMousePosition(140, 80);  // on item 0, now above the area
  Frame(*box, 0.02f);
  EXPECT_FALSE(box->IsHovering());
  box->SetSelectedIndex(6);
  EXPECT_EQ(box->GetSelectedItem(), nullptr);
  box->SetSelectedIndex(-1);
  EXPECT_EQ(box->GetSelectedItem(), nullptr);
  EXPECT_EQ(box->AddItem(nullptr, true), -1);
  EXPECT_EQ(box->ItemCount(), 6);

  // Leaving the box ends the hover; a disabled box takes no press.
  manager_->SetMousePosition(250, 170);
  Frame(*box, 0.02f);
  EXPECT_EQ(box->OnMouseLeave(), 0);
  EXPECT_FALSE(box->IsHovering());
  box->OnMouseUp();
  box->SetDisabled(true);
  box->OnMouseDown();
  EXPECT_FALSE(box->IsMouseDown());
  EXPECT_EQ(box->activations, 2);
}

TEST_F(ScrollBoxTest, DrawShowsTheHighlightsWhileBothSwitchesAreOnAndTheThumbUnlessLocked) {
  CountingScrollBox* box = AddBox(6);
  box->SetSelectedIndex(1);
  manager_->SetMousePosition(250, 170);  // item 4
  Frame(*box, 0.02f);
  int drawn[4] = {};
  box->Draw(&drawn[0], &drawn[1], &drawn[2], &drawn[3]);
  EXPECT_EQ(PlacedAt(*box, "sel.tga"), std::make_pair(240, 100));
  EXPECT_EQ(PlacedAt(*box, "hover.tga"), std::make_pair(240, 160));
  EXPECT_EQ(drawn[0], box->Top());
  EXPECT_EQ(drawn[1], box->Bottom());
  EXPECT_EQ(drawn[2], box->Left());
  EXPECT_EQ(drawn[3], box->Right());
  // Every item got the item area as its clip.
  EXPECT_EQ(box->GetItem(5)->ClipX0(), kAreaLeft);
  EXPECT_EQ(box->GetItem(5)->ClipY1(), kAreaBottom);

  struct Switches {
    bool first, second;
  };
  for (Switches s : {Switches{false, true}, Switches{true, false}}) {
    SCOPED_TRACE(s.first);
    PutAt(*box, "sel.tga", 1, 1);
    PutAt(*box, "hover.tga", 1, 1);
    box->SetHighlights(s.first, s.second);
    box->Draw(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(PlacedAt(*box, "sel.tga"), std::make_pair(1, 1));
    EXPECT_EQ(PlacedAt(*box, "hover.tga"), std::make_pair(1, 1));
  }

  // The thumb: none in state 4; else down the track by the scroll's share of the span.
  box->SetHighlights(true, true);
  PutAt(*box, "thumb.tga", 1, 1);
  box->SetMaxScroll(300);
  box->SetScroll(100);
  box->Draw(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(PlacedAt(*box, "thumb.tga"), std::make_pair(1, 1));
  box->SetScrollState(Generic_ScrollBox::kIdle);
  box->Draw(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(PlacedAt(*box, "thumb.tga"), std::make_pair(100, kTrackTop + 140 * 100 / 300));
  box->SetMaxScroll(0);
  box->Draw(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(PlacedAt(*box, "thumb.tga"), std::make_pair(100, kTrackTop));
}

TEST_F(ScrollBoxTest, BindReadsThePlacesPicturesSpacingAlignmentAndTooltipLook) {
  struct Case {
    const char* caption2;
    int rowSpacing, columnSpacing, alignment;
  };
  // Before each Bind the spacing is (1, 2) and the alignment 1.
  const Case cases[] = {
      {"5 7 c", 5, 7, 1}, {"5 7 R", 5, 7, 2}, {"5 7 l", 5, 7, 0}, {"  5   7  ", 5, 7, 1},
      {"5", 5, 2, 1},     {"", 1, 2, 1},      {"5 7 x", 5, 7, 1}, {"5 7 center", 5, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption2);
    Generic_ScrollBox box;
    box.SetSpacing(2, 1);
    box.SetAlignment(1);
    box.SetCaptionText(2, c.caption2);
    box.Bind();
    EXPECT_EQ(box.GetRowSpacing(), c.rowSpacing);
    EXPECT_EQ(box.GetColumnSpacing(), c.columnSpacing);
    EXPECT_EQ(box.GetAlignment(), c.alignment);
  }

  CountingScrollBox* box = AddBox(6);
  box->SetSelectedIndex(3);
  box->SetTooltip(2, "old");
  box->SetTooltipFont("Other");
  box->Bind();
  EXPECT_EQ(box->GetSelectedIndex(), 0);
  EXPECT_EQ(box->GetState(), Generic_ScrollBox::kNoScrolling);
  EXPECT_EQ(box->GetThumbPicture(), set_->Frames().GetFrame(5));
  EXPECT_EQ(box->GetSelectionPicture(), set_->Frames().GetFrame(6));
  EXPECT_EQ(box->GetHoverPicture(), set_->Frames().GetFrame(7));
  EXPECT_EQ(box->GetPlace(Generic_ScrollBox::kItemArea).x, kAreaLeft);
  EXPECT_EQ(box->GetPlace(Generic_ScrollBox::kItemArea + 1).y, kAreaBottom);
  EXPECT_EQ(box->GetTooltip(2), "");
  EXPECT_EQ(box->TooltipFont(), Gizmo::kTooltipFont);
  EXPECT_EQ(box->TooltipMap(), Gizmo::kTooltipMap);
  EXPECT_EQ(box->TooltipBackground(), 0xFF000000u);
  EXPECT_EQ(box->TooltipFontColour(), 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(box->TooltipScaleX(), 1.2f);

  // Without positions the places fall back to the gizmo's corners.
  Generic_ScrollBox bare;
  bare.SetRect(10, 60, 20, 220);
  bare.Bind();
  for (int n = 0; n < Generic_ScrollBox::kPlaceCount; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(bare.GetPlace(n).x, n % 2 == 0 ? 20 : 220);
    EXPECT_EQ(bare.GetPlace(n).y, n % 2 == 0 ? 10 : 60);
  }
}

TEST_F(ScrollBoxTest, TheFactoryMakesAnEmptyLockedBoxOnRow17) {
  std::unique_ptr<Gizmo> made(GizmoFactory::CreateGizmo(nullptr, "generic_scrollbox"));
  auto* box = dynamic_cast<Generic_ScrollBox*>(made.get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetOrientation(), Generic_ScrollBox::kVertical);
  EXPECT_EQ(box->GetStepMode(), Generic_ScrollBox::kPixels);
  EXPECT_EQ(box->GetScrollState(), Generic_ScrollBox::kNoScrolling);
  EXPECT_FLOAT_EQ(box->GetRepeatDelay(), 0.5f);
  EXPECT_EQ(box->GetScrollStep(), 10);
  EXPECT_EQ(box->ItemCount(), 0);
  // Read from a description it has no grid: items added show nowhere until one is set.
  box->AddItem(new BlockItem(box, 10, 10, "a"), true);
  box->Bind();
  EXPECT_FALSE(box->GetItem(0)->IsVisible());
}

// --- The items -----------------------------------------------------------------------------

TEST_F(ScrollBoxTest, ItemsCompareByBytesAndContainTheirEdges) {
  Generic_ScrollBox owner;
  BlockItem a(&owner, 0, 0, "B"), b(&owner, 0, 0, "a"), c(&owner, 0, 0, "\xE9t\xE9"), d(&owner, 0, 0, "ab");
  EXPECT_TRUE(ScrollBoxItem::LessByText(&a, &b));   // 'B' < 'a'
  EXPECT_TRUE(ScrollBoxItem::LessByText(&d, &c));   // bytes above 127 sort last
  EXPECT_TRUE(ScrollBoxItem::LessByText(&b, &d));   // a prefix first
  EXPECT_FALSE(ScrollBoxItem::LessByText(&b, &b));
  std::vector<ScrollBoxItem*> items = {&c, &d, &b, &a};
  std::sort(items.begin(), items.end(), ScrollBoxItem::LessByText);
  EXPECT_EQ(items, (std::vector<ScrollBoxItem*>{&a, &b, &d, &c}));

  BlockItem item(&owner, 100, 50, "x");
  item.SetPos(10, 20);
  struct Point {
    int x, y;
    bool inside;
  };
  for (Point p : {Point{10, 20, true}, Point{110, 70, true}, Point{9, 20, false}, Point{111, 30, false},
                  Point{50, 71, false}, Point{50, 19, false}}) {
    SCOPED_TRACE(p.x * 1000 + p.y);
    EXPECT_EQ(item.Contains(p.x, p.y), p.inside);
  }
}

TEST_F(ScrollBoxTest, ATextItemMeasuresItselfAndDrawsItsTextAlignedAndCutToTheArea) {
  Generic_ScrollBox owner;
  owner.SetManager(manager_);
  ScrollBoxTextItem item(&owner);
  item.SetText("Harlo Racer", "F1");
  EXPECT_EQ(item.GetWidth(), Width("F1", "Harlo Racer"));
  EXPECT_EQ(item.GetHeight(), Height("F1"));
  item.SetFont("F2");
  EXPECT_EQ(item.GetWidth(), Width("F2", "Harlo Racer"));
  item.SetText(nullptr);
  EXPECT_EQ(item.GetText(), "");
  EXPECT_EQ(item.GetWidth(), 0);

  // On a background picture of 200 x 40 (the owner's) the item is the picture's size.
  owner.SetAttributeSet(set_.get());
  owner.FinishLoad();
  ScrollBoxTextItem framed(&owner);
  framed.SetPicture(owner.FindSurface("sel.tga"));
  framed.SetText("Oval", "F1");
  EXPECT_EQ(framed.GetWidth(), 100);
  EXPECT_EQ(framed.GetHeight(), 50);
  const int tw = Width("F1", "Oval"), th = Height("F1");
  ASSERT_GT(tw, 0);
  framed.SetClip(0, 800, 0, 600);
  ObserveText();
  struct Case {
    int alignment;
    int x;
  };
  for (Case c : {Case{0, 300 + 10}, Case{1, 300 + (100 - tw) / 2}, Case{2, 300 + 100 - tw}}) {
    SCOPED_TRACE(c.alignment);
    drawn_.clear();
    framed.SetAlignment(c.alignment);
    framed.DrawAt(300, 200);
    ASSERT_EQ(drawn_.size(), 1u);
    EXPECT_EQ(drawn_[0].text, "Oval");
    EXPECT_EQ(drawn_[0].x, c.x);
    EXPECT_EQ(drawn_[0].y, 200 + (50 - th) / 2);
  }
  EXPECT_EQ(PlacedAt(owner, "sel.tga"), std::make_pair(300, 200));

  // Cut from its end to the room left up to the area's right edge.
  drawn_.clear();
  framed.SetAlignment(0);
  framed.SetClip(0, 310 + Width("F1", "Ov"), 0, 600);
  framed.DrawAt(300, 200);
  ASSERT_EQ(drawn_.size(), 1u);
  EXPECT_EQ(drawn_[0].text, "Ov");
  drawn_.clear();
  framed.SetClip(0, 305, 0, 600);
  framed.DrawAt(300, 200);
  EXPECT_TRUE(drawn_.empty());
}

TEST_F(ScrollBoxTest, AGizmoItemMovesItsGizmoAndHidingItDisablesIt) {
  Generic_ScrollBox owner;
  auto child = std::make_unique<Gizmo>();
  child->SetRect(10, 40, 20, 120);
  auto* grandchild = new Gizmo;
  grandchild->SetRect(15, 25, 30, 40);
  child->AddChild(grandchild, false);
  ScrollBoxGizmoItem item(&owner, child.get());
  EXPECT_EQ(item.GetX(), 20);
  EXPECT_EQ(item.GetY(), 10);
  EXPECT_EQ(item.GetWidth(), 100);
  EXPECT_EQ(item.GetHeight(), 30);
  item.DrawAt(200, 300);
  EXPECT_EQ(child->Left(), 200);
  EXPECT_EQ(child->Top(), 300);
  EXPECT_EQ(child->Width(), 100);
  EXPECT_EQ(child->Height(), 30);
  EXPECT_EQ(grandchild->Left(), 210);
  item.SetVisible(false);
  EXPECT_FALSE(item.IsVisible());
  EXPECT_FALSE(child->IsVisible());
  EXPECT_TRUE(child->IsDisabled());
  item.SetVisible(true);
  EXPECT_TRUE(child->IsVisible());
  EXPECT_FALSE(child->IsDisabled());
}

}  // namespace
