// The check box (its toggle, pointer states and label) and the drop-down list (its states
// and the visibility of its items).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/check_box.h"
#include "frontend/toolkit/drop_down.h"
#include "frontend/toolkit/gizmo_factory.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/scroll_box.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "tools/lib/bitmap_font_writer.h"

namespace {

// OnActivate returns the running count, which is not 0, so a test that expects 0 from OnMouseDown
// also shows that this result is not passed on.
class CountingCheckBox : public Generic_CheckBox {
 public:
  int OnActivate() override { return ++activations; }
  int activations = 0;
};

class CountingDropDown : public Generic_DropDown {
 public:
  int OnActivate() override { return ++activations; }
  int OnDeactivate() override { return ++deactivations; }
  int activations = 0;
  int deactivations = 0;
};

// An item that counts its destruction.
class TrackedItem : public ScrollBoxItem {
 public:
  // The counter belongs to the test and must outlive the item, whose destructor writes to it.
  TrackedItem(Gizmo* owner, int* destroyed) : ScrollBoxItem(owner), destroyed_(destroyed) {}
  ~TrackedItem() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

// Font F1 (glyphs 1 pixel a pixel) in the attribute set; one layer "MAIN" with page "HOME".
class CheckBoxTest : public WidgetFixture {
 protected:
  void SetUp() override {
    MakeManagerWithFonts(1);
    layer_ = AddLayerWithPages(*manager_, "MAIN", {"HOME"});
    manager_->GoToPage("HOME", false);
  }

  // A 300 x 20 check box at (100, 200): the box (100,200)-(120,220), the label from
  // (130, 202) to (400, 218).
  CountingCheckBox* AddCheckBox() {
    auto* box = new CountingCheckBox;
    // The order is top, bottom, left, right, the same as the four results of Draw.
    box->SetRect(200, 220, 100, 400);
    // The pairs are offsets from the rectangle's top left corner: the first two span the tick box,
    // the last two the label, so (30, 2) is the point (130, 202).
    for (auto [x, y] : {std::pair{0, 0}, std::pair{20, 20}, std::pair{30, 2}, std::pair{300, 18}}) {
      box->Positions().Append(uint16_t(x), uint16_t(y));
    }
    box->SetAttributeSet(set_.get());
    manager_->AddLayerGizmo(box, layer_);
    box->FinishLoad();
    box->Bind();
    return box;
  }
};

// States 0 and 1 are unticked and ticked, 2 and 3 the same with the pointer on them, and 4 is
// locked. A toggle ends in 0 or 1 even from a pointed-at state: 2 becomes 1, not 3. The pair x 100
// and x 101 fixes the left edge as outside and the next pixel as inside.
TEST_F(CheckBoxTest, APressStrictlyInsideTheBoxTogglesAndEveryPressActivates) {
  struct Case {
    const char* name;
    int from;
    int x, y;
    int to;
  };
  const Case cases[] = {
      {"unticked, inside", 0, 110, 210, 1},
      {"ticked, inside", 1, 110, 210, 0},
      {"unticked and pointed at", 2, 110, 210, 1},
      {"ticked and pointed at", 3, 110, 210, 0},
      {"locked", 4, 110, 210, 4},
      {"near the corner", 0, 101, 201, 1},
      {"on the box's left edge", 0, 100, 210, 0},
      {"on the box's bottom edge", 1, 110, 220, 1},
      {"on the label", 0, 200, 210, 0},
      {"on the label, pointed at", 3, 200, 210, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new box for each case keeps the expected count at 1. The press is sent straight to it, so
    // the boxes of earlier cases at the same place do not interfere.
    CountingCheckBox* box = AddCheckBox();
    box->SetCheckState(c.from);
    manager_->SetMousePosition(c.x, c.y);
    EXPECT_EQ(box->OnMouseDown(), 0);
    EXPECT_EQ(box->GetCheckState(), c.to);
    EXPECT_EQ(box->GetState(), c.to);
    EXPECT_EQ(box->activations, 1);
  }
}

// Entering turns 0 into 2 and 1 into 3, and leaving turns them back. States 2 and 3 are unchanged
// by a second entry, and 4 by either call.
TEST_F(CheckBoxTest, ThePointerLightsAndDimsTheBoxWithoutChangingWhatItHolds) {
  struct Case {
    int from, entered, left;
  };
  for (Case c : {Case{0, 2, 0}, Case{1, 3, 1}, Case{2, 2, 0}, Case{3, 3, 1}, Case{4, 4, 4}}) {
    SCOPED_TRACE(c.from);
    Generic_CheckBox box;
    box.SetCheckState(c.from);
    EXPECT_EQ(box.OnMouseEnter(), 0);
    EXPECT_EQ(box.GetCheckState(), c.entered);
    EXPECT_EQ(box.GetState(), c.entered);
    EXPECT_EQ(box.OnMouseLeave(), 0);
    EXPECT_EQ(box.GetCheckState(), c.left);
  }
  // A new box is ticked and shows it; Bind shows the check state again.
  Generic_CheckBox fresh;
  EXPECT_EQ(fresh.GetCheckState(), Generic_CheckBox::kTicked);
  EXPECT_TRUE(fresh.IsTicked());
  EXPECT_EQ(fresh.GetState(), Generic_CheckBox::kTicked);
  // The shown state is moved away from the check state first, so that the check after Bind proves
  // it was restored.
  fresh.SetState(Gizmo::kNormal);
  fresh.Bind();
  EXPECT_EQ(fresh.GetState(), Generic_CheckBox::kTicked);
}

// Only a single letter picks an alignment: "left" begins with l and still leaves the alignment at
// 1, as the empty text does.
TEST_F(CheckBoxTest, TheLabelIsDrawnByTheAlignmentCaption2Gives) {
  struct Case {
    const char* caption2;
    int alignment;
  };
  const int w = Width("F1", "Sound on");
  ASSERT_GT(w, 0);
  const int leftX = 130, rightX = 400;
  // The label has 270 pixels of room. A text 70 wide would start at 130 on the left, at 130 + 200
  // / 2 = 230 centred, and at 330 on the right.
  const int xs[3] = {leftX, leftX + (rightX - leftX - w) / 2, rightX - w};
  // Each from alignment 1: other texts keep it.
  for (Case c : {Case{"l", 0}, Case{"C", 1}, Case{"r", 2}, Case{"R", 2}, Case{"", 1}, Case{"left", 1}}) {
    SCOPED_TRACE(c.caption2);
    CountingCheckBox* box = AddCheckBox();
    box->SetLabelAlignment(1);
    box->SetCaptionText(1, "Sound on");
    box->SetCaptionText(2, c.caption2);
    // Both captions are set after the Bind inside AddCheckBox, so the box is bound again before
    // its alignment is read.
    box->Bind();
    EXPECT_EQ(box->GetLabelAlignment(), c.alignment);
    ObserveText();
    drawn_.clear();
    int drawn[4] = {Gizmo::kEmptyBox[0], Gizmo::kEmptyBox[1], Gizmo::kEmptyBox[2], Gizmo::kEmptyBox[3]};
    box->Draw(&drawn[0], &drawn[1], &drawn[2], &drawn[3]);
    ASSERT_EQ(drawn_.size(), 1u);
    EXPECT_EQ(drawn_[0].text, "Sound on");
    EXPECT_EQ(drawn_[0].x, xs[c.alignment]);
    EXPECT_EQ(drawn_[0].y, 202);
    // The gizmo's rectangle, widened to the label.
    EXPECT_EQ(drawn[0], 200);
    // The label starts 2 pixels below the top, so a font taller than 18 pixels passes the gizmo's
    // bottom of 220 and the expected value has to follow it.
    EXPECT_EQ(drawn[1], std::max(220, 202 + Height("F1")));
    EXPECT_EQ(drawn[2], 100);
    EXPECT_EQ(drawn[3], std::max(400, xs[c.alignment] + w));
  }
  // No label, nothing drawn.
  CountingCheckBox* box = AddCheckBox();
  drawn_.clear();
  // The odd starting values act as markers: a top still at 1 shows that Draw left it alone.
  int drawn[4] = {1, 2, 3, 4};
  box->Draw(&drawn[0], &drawn[1], &drawn[2], &drawn[3]);
  EXPECT_TRUE(drawn_.empty());
  EXPECT_EQ(drawn[0], 1);
}

// --- The drop-down list ------------------------------------------------------------------------

TEST_F(CheckBoxTest, ADropDownShowsItsItemsTogetherOnlyWhileOpen) {
  // Follows one list through a full open and close by clicks, then through single pointer moves
  // from chosen states, and last through a page refresh. All steps use the same three items, which
  // are expected to be shown together or not at all.
  CountingDropDown list;
  list.SetManager(manager_);
  std::vector<std::unique_ptr<Gizmo>> gizmos;
  for (int n = 0; n < 3; ++n) {
    gizmos.push_back(std::make_unique<Gizmo>());
    // The items are stacked without gaps, at y 230 to 250, 250 to 270 and 270 to 290, each from x
    // 100 to 300.
    gizmos.back()->SetRect(230 + 20 * n, 250 + 20 * n, 100, 300);
    EXPECT_EQ(list.AddItem(new ScrollBoxGizmoItem(&list, gizmos.back().get())), 0);
    // Hidden (and disabled) right after being added.
    EXPECT_FALSE(list.GetItem(n)->IsVisible());
    EXPECT_FALSE(gizmos.back()->IsVisible());
    EXPECT_TRUE(gizmos.back()->IsDisabled());
  }
  EXPECT_EQ(list.AddItem(nullptr), -1);
  EXPECT_EQ(list.ItemCount(), 3);
  // An item counts only when it is both visible and enabled, so one that is shown but still
  // disabled would be caught.
  auto shown = [&] {
    int count = 0;
    for (auto& g : gizmos) count += g->IsVisible() && g->IsEnabled() ? 1 : 0;
    return count;
  };

  // A press holds the closed list; its release opens it, and the next click closes it.
  EXPECT_EQ(list.OnMouseEnter(), 0);
  EXPECT_EQ(list.GetState(), Generic_DropDown::kClosedOver);
  EXPECT_EQ(list.OnMouseDown(), 0);
  EXPECT_EQ(list.GetState(), Generic_DropDown::kClosedPressed);
  EXPECT_EQ(list.activations, 1);
  EXPECT_EQ(shown(), 0);
  EXPECT_EQ(list.OnMouseUp(), 0);
  EXPECT_EQ(list.GetState(), Generic_DropDown::kOpenOver);
  EXPECT_EQ(list.deactivations, 1);
  EXPECT_EQ(shown(), 3);
  // The press alone keeps the items up; they go away on the release below.
  list.OnMouseDown();
  EXPECT_EQ(list.GetState(), Generic_DropDown::kOpenPressed);
  EXPECT_EQ(shown(), 3);
  list.OnMouseUp();
  EXPECT_EQ(list.GetState(), Generic_DropDown::kClosedOver);
  EXPECT_EQ(shown(), 0);
  EXPECT_EQ(list.activations, 2);
  EXPECT_EQ(list.deactivations, 2);

  // Leaving and entering by state; leaving while pressed open stays pointed at only when an
  // item holds the pointer.
  struct Case {
    const char* name;
    int from;
    bool enter;  // else leave
    int pointerY;
    int to;
  };
  // States 0 to 2 are closed, closed with the pointer on it and closed while pressed; 3 to 5 are
  // the same three for the open list. Entering a pressed list drops the press, so 2 becomes 1 and
  // 5 becomes 4.
  const Case cases[] = {
      {"enter closed", 0, true, 0, 1},   {"enter closed pressed", 2, true, 0, 1},
      {"enter open", 3, true, 0, 4},     {"enter open pressed", 5, true, 0, 4},
      {"leave closed", 0, false, 0, 0},  {"leave pointed", 1, false, 0, 0},
      {"leave pressed", 2, false, 0, 0}, {"leave open pointed", 4, false, 0, 3},
      {"leave open", 3, false, 0, 3},    {"leave pressed open onto an item", 5, false, 255, 4},
      {"leave pressed open elsewhere", 5, false, 400, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list.SetState(c.from);
    // The point (150, 255) falls on the second item, while y 400 is below all three. That
    // difference alone decides between 4 and 3 when a pressed open list is left.
    manager_->SetMousePosition(150, c.pointerY);
    EXPECT_EQ(c.enter ? list.OnMouseEnter() : list.OnMouseLeave(), 0);
    EXPECT_EQ(list.GetState(), c.to);
    // The list is shared between cases, so the items must follow the new state whatever the case
    // before left: "enter open" comes after two closed results and still expects all three.
    EXPECT_EQ(shown(), c.to >= 3 ? 3 : 0);
  }

  // A page shown again closes the list.
  list.SetState(Generic_DropDown::kOpenOver);
  list.ShowItems();
  EXPECT_EQ(shown(), 3);
  list.OnRefresh();
  EXPECT_EQ(list.GetState(), Generic_DropDown::kClosed);
  EXPECT_EQ(shown(), 0);
  int drawn[4] = {1, 2, 3, 4};
  list.Draw(&drawn[0], &drawn[1], &drawn[2], &drawn[3]);
  EXPECT_EQ(drawn[0], 1);
}

TEST_F(CheckBoxTest, TheDropDownDestroysItsItemsAndTheFactoryMakesBothKinds) {
  // The counter is declared outside the inner block so that it is still there when the list's
  // destructor runs at the block's end. A count of 2 means each item was destroyed once, which
  // makes the list the owner of what AddItem takes.
  int destroyed = 0;
  {
    Generic_DropDown list;
    list.AddItem(new TrackedItem(&list, &destroyed));
    list.AddItem(new TrackedItem(&list, &destroyed));
  }
  EXPECT_EQ(destroyed, 2);

  // One type name is given in capitals and the other in small letters, so the factory is also
  // shown to accept both spellings. The unique_ptr takes over the raw pointer it returns.
  std::unique_ptr<Gizmo> check(GizmoFactory::CreateGizmo(nullptr, "GENERIC_CHECKBOX"));
  auto* box = dynamic_cast<Generic_CheckBox*>(check.get());
  // The cast gives null when the factory makes another kind, and the ASSERT ends the test before
  // the pointer is used.
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetCheckState(), Generic_CheckBox::kTicked);
  EXPECT_EQ(box->GetLabelAlignment(), Generic_CheckBox::kLabelLeft);
  std::unique_ptr<Gizmo> drop(GizmoFactory::CreateGizmo(nullptr, "generic_dropdown"));
  auto* list = dynamic_cast<Generic_DropDown*>(drop.get());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ItemCount(), 0);
  EXPECT_EQ(list->GetState(), Generic_DropDown::kClosed);
}

}  // namespace
