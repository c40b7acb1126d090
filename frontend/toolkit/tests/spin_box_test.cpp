// The spin box and the drop-down menu spin box: the spin box's zones per style, its held
// repeat on the manager's frame time, its frame step, label alignment and drawing; the
// drop-down's stepping, arrows, menu, scrolling and the bounds of its entry list.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/gizmo_factory.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/spin_box.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "presentation/screen_item.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/bitmap_font_writer.h"

namespace {

// A spin box that records what the box asks of the application.
class RecordingSpinBox : public SpinBox {
 public:
  explicit RecordingSpinBox(int32_t style) : SpinBox(style) {}
  void ChangeValue(int direction) override { steps.push_back(direction); }
  int OnTextZonePressed() override {
    ++textZone;
    return 0;
  }
  void OnCommit() override { ++commits; }
  int OnFocusFrame() override {
    ++focusFrames;
    return 0;
  }
  std::vector<int> steps;
  int textZone = 0;
  int commits = 0;
  int focusFrames = 0;
};

// A drop-down whose entries the test gives and whose value changes it counts.
class RecordingDropDown : public Generic_DropDownMenuSpinBox {
 public:
  void OnBindValues() override {
    ClearEntries();
    for (const std::string& e : given) AddEntry(e.c_str());
    SetEntryCount(count < 0 ? static_cast<int32_t>(given.size()) : count);
  }
  void OnValueChanged(int direction) override { changes.push_back(direction); }
  std::vector<std::string> given;
  int count = -1;  // the entry count; -1: the entries'
  std::vector<int> changes;
};

// The spin box's geometry: a 200 x 40 gizmo at (100, 100), position 0 at (x0, 10) and
// position 1 at (x1, 30) of it.
void PlaceSpinBox(Gizmo& g, int x0, int x1) {
  g.SetRect(100, 140, 100, 300);
  g.Positions().Clear();
  g.Positions().Append(uint16_t(x0), 10);
  g.Positions().Append(uint16_t(x1), 30);
}

// A manager on the headless front end with fonts F1 to F3 (glyphs 1, 2 and 3 pixels a
// pixel), a layer "MAIN" with the pages "HOME", "CLICKED" and "RELEASED", and an attribute
// set with those fonts.
class SpinBoxTest : public WidgetFixture {
 protected:
  void SetUp() override {
    MakeManagerWithFonts(3);
    layer_ = AddLayerWithPages(*manager_, "MAIN", {"HOME", "CLICKED", "RELEASED"});
    home_ = manager_->FindPage("HOME");
    manager_->GoToPage("HOME", false);
    ObserveText();
  }

  // A gizmo of the layer itself (it stays while its actions change pages), with actions
  // going to "CLICKED" on a press and "RELEASED" on a release.
  template <class Kind, class... Args>
  Kind* AddGizmo(Args... args) {
    auto* g = new Kind(args...);
    g->SetAttributeSet(set_.get());
    manager_->AddLayerGizmo(g, layer_);
    AddPageActions(*g, "CLICKED", "RELEASED");
    return g;
  }

  Page* home_ = nullptr;
};

// --- The spin box ------------------------------------------------------------------------

TEST_F(SpinBoxTest, EachStyleSZonesGiveTheirStateStepEditingAndTextZone) {
  struct Case {
    const char* name;
    int style;
    int x0, x1;  // positions 0 and 1 (gizmo-relative X)
    int x;       // the press
    int state;
    std::vector<int> steps;
    bool editing;
    int textZone;
  };
  // X0 = 150 and X1 = 250 on the screen, or mirrored (X0 = 250, X1 = 150) for style 2.
  const Case cases[] = {
      {"0: left of X0", 0, 50, 150, 149, 3, {0}, false, 0},
      {"0: at X0", 0, 50, 150, 150, 0, {}, false, 0},
      {"0: between", 0, 50, 150, 200, 0, {}, false, 0},
      {"0: at X1", 0, 50, 150, 250, 0, {}, false, 0},
      {"0: right of X1", 0, 50, 150, 251, 4, {1}, false, 0},
      {"1: left of X0", 1, 50, 150, 149, 3, {0}, false, 0},
      {"1: at X0", 1, 50, 150, 150, 4, {1}, false, 0},
      {"1: between", 1, 50, 150, 200, 4, {1}, false, 0},
      {"1: at X1", 1, 50, 150, 250, 4, {1}, true, 1},
      {"1: right of X1", 1, 50, 150, 251, 4, {1}, true, 1},
      {"2: left of X0", 2, 50, 150, 149, 3, {1}, true, 1},
      {"2: at X0", 2, 50, 150, 150, 3, {1}, true, 1},
      {"2: between", 2, 50, 150, 200, 4, {0}, false, 0},
      {"2: right of X1", 2, 50, 150, 251, 4, {0}, false, 0},
      {"2 mirrored: right of X0", 2, 150, 50, 251, 4, {0}, false, 0},
      {"2 mirrored: between", 2, 150, 50, 200, 3, {1}, false, 0},
      {"2 mirrored: at X1", 2, 150, 50, 150, 3, {1}, true, 1},
      {"2 mirrored: left of X1", 2, 150, 50, 149, 3, {1}, true, 1},
      {"an unknown style", 3, 50, 150, 149, 0, {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* box = AddGizmo<RecordingSpinBox>(c.style);
    PlaceSpinBox(*box, c.x0, c.x1);
    fe_.ClearRecordedPages();
    manager_->SetMousePosition(c.x, 120);
    EXPECT_EQ(box->OnMouseDown(), 0);
    EXPECT_EQ(box->GetState(), c.state);
    EXPECT_EQ(box->steps, c.steps);
    EXPECT_EQ(box->IsEditing(), c.editing);
    EXPECT_EQ(box->textZone, c.textZone);
    // The CLICK actions follow every press, a zone or not.
    EXPECT_EQ(fe_.RecordedPageNames(), std::vector<std::string>{"CLICKED"});
    // An arrow zone's press ends an edit the text zone began, and that commits it.
    if (c.editing) {
      manager_->SetMousePosition(c.style == 1 ? 149 : 200, 120);
      box->OnMouseDown();
      EXPECT_FALSE(box->IsEditing());
      EXPECT_EQ(box->commits, 1);
    }
  }
}

TEST_F(SpinBoxTest, ReleaseFrameStepPointerAndDisabledLook) {
  auto* box = AddGizmo<RecordingSpinBox>(1);
  PlaceSpinBox(*box, 50, 150);
  // The release: 1 after a held zone, else 2; the RELEASE actions run.
  for (auto [before, after] : {std::pair{3, 1}, std::pair{4, 1}, std::pair{0, 2}, std::pair{2, 2}, std::pair{1, 2}}) {
    SCOPED_TRACE(before);
    box->SetState(before);
    fe_.ClearRecordedPages();
    EXPECT_EQ(box->OnMouseUp(), 0);
    EXPECT_EQ(box->GetState(), after);
    EXPECT_EQ(fe_.RecordedPageNames(), std::vector<std::string>{"RELEASED"});
  }

  struct Case {
    bool disabled;
    int state;
    bool pointerOn;
    int after;
  };
  const Case frames[] = {
      {true, 0, true, 5},   {true, 3, false, 5},  {false, 5, true, 0},  {false, 0, true, 2},
      {false, 1, true, 1},  {false, 3, true, 3},  {false, 4, true, 4},  {false, 2, false, 0},
      {false, 4, false, 0}, {false, 0, false, 0},
  };
  for (const Case& c : frames) {
    SCOPED_TRACE(testing::Message() << "disabled " << c.disabled << " state " << c.state << " on " << c.pointerOn);
    box->SetDisabled(c.disabled);
    box->SetState(c.state);
    manager_->SetMousePosition(c.pointerOn ? 200 : 400, 120);
    const int focus = box->focusFrames;
    box->OnFrame();
    EXPECT_EQ(box->GetState(), c.after);
    EXPECT_EQ(box->focusFrames, focus + 1);
  }

  // Disabled, presses, releases and holds are refused and change nothing.
  box->SetDisabled(true);
  box->OnFrame();
  manager_->SetMousePosition(149, 120);
  fe_.ClearRecordedPages();
  EXPECT_EQ(box->OnMouseDown(), -1);
  EXPECT_EQ(box->OnMouseUp(), -1);
  box->SetState(3);
  manager_->AdvanceClock(2.0f);
  EXPECT_EQ(box->OnMouseDrag(), -1);
  EXPECT_TRUE(box->steps.empty());
  EXPECT_TRUE(fe_.RecordedPageNames().empty());
  // Enabled again: back to 0 on the next frame, pointed at on the one after.
  box->OnFrame();
  box->SetDisabled(false);
  box->OnFrame();
  EXPECT_EQ(box->GetState(), 0);
  manager_->SetMousePosition(200, 120);
  box->OnFrame();
  EXPECT_EQ(box->GetState(), 2);

  // Enter and leave; no keys are taken.
  EXPECT_EQ(box->OnMouseLeave(), 0);
  EXPECT_EQ(box->GetState(), 0);
  EXPECT_EQ(box->OnMouseEnter(), 0);
  EXPECT_EQ(box->GetState(), 2);
  const uint16_t keys[] = {2, 28, 203};
  EXPECT_FALSE(box->OnKeys(3, keys));
}

TEST_F(SpinBoxTest, AHeldZoneRepeatsOnTheFrameTimeUpToFiveStepsAFrame) {
  struct Case {
    const char* name;
    int style;
    int pressX;
    std::vector<float> frames;  // frame times of the holds after the press
    std::vector<int> steps;     // the press's step, then every repeat
    float holdAfter;
    bool autoRepeat = true;
  };
  const Case cases[] = {
      {"just short of the delay", 1, 149, {0.849f}, {0}, 0.849f},
      {"the delay in small frames", 1, 149, {0.5f, 0.3f}, {0}, 0.8f},
      {"at the delay one step, back to 0.8", 1, 149, {0.85f}, {0, 0}, 0.8f},
      {"1.5 s: one step", 1, 200, {1.5f}, {1, 1}, 1.125f},
      {"2 s: two steps", 1, 200, {2.0f}, {1, 1, 1}, 1.375f},
      {"3.5 s: five steps", 1, 200, {3.5f}, {1, 1, 1, 1, 1, 1}, 2.125f},
      {"10 s: still five", 1, 149, {10.0f}, {0, 0, 0, 0, 0, 0}, 5.375f},
      {"long frames keep at five", 1, 149, {10.0f, 10.0f}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8.0625f},
      // Style 2's increment-look state steps down as its press did.
      {"style 2 repeats its press's direction", 2, 200, {0.85f}, {0, 0}, 0.8f},
      {"style 2's text zone repeats up", 2, 149, {0.85f}, {1, 1}, 0.8f},
      {"no auto repeat", 1, 149, {10.0f}, {0}, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* box = AddGizmo<RecordingSpinBox>(c.style);
    PlaceSpinBox(*box, 50, 150);
    box->SetAutoRepeat(c.autoRepeat);
    manager_->SetMousePosition(c.pressX, 120);
    box->OnMouseDown();
    for (float frame : c.frames) {
      manager_->AdvanceClock(frame);
      EXPECT_EQ(box->OnMouseDrag(), c.autoRepeat ? 0 : -1);
    }
    EXPECT_EQ(box->steps, c.steps);
    EXPECT_NEAR(box->GetHoldTime(), c.holdAfter, 1e-4);
    // Another press starts the hold again.
    box->OnMouseDown();
    EXPECT_EQ(box->GetHoldTime(), 0.0f);
  }

  // Only a held zone repeats: the text of style 0 and the released look do not.
  auto* box = AddGizmo<RecordingSpinBox>(0);
  PlaceSpinBox(*box, 50, 150);
  manager_->SetMousePosition(200, 120);
  box->OnMouseDown();
  manager_->AdvanceClock(5.0f);
  EXPECT_EQ(box->OnMouseDrag(), -1);
  box->SetState(1);
  EXPECT_EQ(box->OnMouseDrag(), -1);
  EXPECT_TRUE(box->steps.empty());
}

TEST_F(SpinBoxTest, TheLabelAlignmentAndTheValueText) {
  RecordingSpinBox box(1);
  struct Case {
    const char* caption;
    int before, after;
  };
  for (const Case& c : {Case{"l", 1, 0}, Case{"R", 0, 1}, Case{"c", 1, 2}, Case{"C", 0, 2}, Case{"x", 2, 2},
                        Case{"left", 0, 0}, Case{"", 2, 2}}) {
    SCOPED_TRACE(c.caption);
    box.SetLabelAlignment(c.before);
    box.SetCaptionText(2, c.caption);
    box.Bind();
    EXPECT_EQ(box.GetLabelAlignment(), c.after);
  }

  // The text: 255 characters at most, cut at a refused character; null and the same text
  // are refused.
  EXPECT_EQ(box.SetText(std::string(300, 'a').c_str()), 0);
  EXPECT_EQ(std::string(box.GetText()), std::string(255, 'a'));
  EXPECT_EQ(box.GetCaret(), 255);
  EXPECT_EQ(box.SetText("ab|c"), 0);
  EXPECT_STREQ(box.GetText(), "ab");
  EXPECT_EQ(box.SetText("ab"), -1);
  EXPECT_EQ(box.SetText(nullptr), -1);
  EXPECT_EQ(box.SetText("x\ty"), 0);
  EXPECT_STREQ(box.GetText(), "x");
  const char high[] = {'v', char(252), char(253), 'w', 0};
  EXPECT_EQ(box.SetText(high), 0);
  EXPECT_EQ(std::string(box.GetText()), std::string(high, 2));
}

TEST_F(SpinBoxTest, DrawsTheValueAndTheLabelPerStyle) {
  const int h1 = Height("F1"), h2 = Height("F2"), h3 = Height("F3");
  struct Case {
    const char* name;
    int style;
    int fontIndex;
    int alignment;
    const char* value;
    const char* label;
    bool position3;
    std::vector<DrawnText> texts;
  };
  // Positions 0 (50, 10) and 1 (150, 30): X0 = 150, X1 = 250; 2 (0, 40) and 3 (180, 60).
  const int valueW1 = Width("F1", "Medium"), valueW3 = Width("F3", "Hi");
  const int labelW = Width("F2", "Grip");
  const std::string longValue(200, 'W');
  std::string cutValue = longValue;
  while (Width("F1", cutValue.c_str()) > 100) cutValue.pop_back();
  const Case cases[] = {
      {"0: centred in positions 0 and 1, label right", 0, 0, 1, "Medium", "Grip", true,
       {{"Medium", 200 - valueW1 / 2, 120 - h1 / 2}, {"Grip", 280 - labelW, 150 - h2 / 2}}},
      {"0: a long value cut to X1 - X0", 0, 0, 0, longValue.c_str(), "Grip", true,
       {{cutValue, 200 - Width("F1", cutValue.c_str()) / 2, 0}, {"Grip", 100, 150 - h2 / 2}}},
      {"0: font 3 and a centred label", 0, 2, 2, "Hi", "Grip", true,
       {{"Hi", 200 - valueW3 / 2, 120 - h3 / 2}, {"Grip", 190 - labelW / 2, 150 - h2 / 2}}},
      {"1: from position 1, label left", 1, 0, 0, "Medium", "Grip", true, {{"Medium", 250, 130}, {"Grip", 100, 140}}},
      {"1: label right, ending at position 3", 1, 0, 1, "Medium", "Grip", true,
       {{"Medium", 250, 130}, {"Grip", 280 - labelW, 140}}},
      {"1: label centred between 2 and 3", 1, 0, 2, "Medium", "Grip", true,
       {{"Medium", 250, 130}, {"Grip", 190 - labelW / 2, 140}}},
      {"1: left without position 3", 1, 0, 0, "Medium", "Grip", false, {{"Medium", 250, 130}, {"Grip", 100, 140}}},
      {"1: no label", 1, 0, 1, "Medium", "", true, {{"Medium", 250, 130}}},
      {"2: as style 1", 2, 1, 1, "Medium", "Grip", true, {{"Medium", 250, 130}, {"Grip", 280 - labelW, 140}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSpinBox box(c.style);
    box.SetManager(manager_);
    box.SetLayer(layer_);
    box.SetPage(home_);
    box.SetAttributeSet(set_.get());
    PlaceSpinBox(box, 50, 150);
    box.Positions().Append(0, 40);
    if (c.position3) box.Positions().Append(180, 60);
    box.SetFontIndex(c.fontIndex);
    box.SetLabelAlignment(c.alignment);
    box.SetText(c.value);
    box.SetCaptionText(1, c.label);
    drawn_.clear();
    int rect[4] = {-7, -7, -7, -7};
    box.Draw(&rect[0], &rect[1], &rect[2], &rect[3]);
    EXPECT_EQ((std::vector<int>{rect[0], rect[1], rect[2], rect[3]}), (std::vector<int>{110, 130, 150, 250}));
    ASSERT_EQ(drawn_.size(), c.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(drawn_[i].text, c.texts[i].text);
      EXPECT_NEAR(drawn_[i].x, c.texts[i].x, 1);
      if (c.texts[i].y != 0) {
        EXPECT_NEAR(drawn_[i].y, c.texts[i].y, 1);
      }
    }
  }
}

// --- The drop-down menu spin box ---------------------------------------------------------

// The drop-down's layout: a 300 x 30 gizmo at (100, 200); the value text at (40, 5); the
// left arrow (0, 0)-(30, 30), the right arrow (270, 0)-(300, 30); the menu's scroll-up
// arrow (270, 30)-(300, 60) and scroll-down arrow (270, 150)-(300, 180); `rows` menu rows
// from (40, 35), 20 pixels apart.
void PlaceDropDown(Generic_DropDownMenuSpinBox& g, int rows) {
  g.SetRect(200, 230, 100, 400);
  g.Positions().Clear();
  const std::pair<int, int> places[12] = {{40, 5},    {0, 0},     {0, 0},     {0, 0},
                                          {0, 0},     {30, 30},   {270, 0},   {300, 30},
                                          {270, 30},  {300, 60},  {270, 150}, {300, 180}};
  for (auto [x, y] : places) g.Positions().Append(uint16_t(x), uint16_t(y));
  for (int r = 0; r < rows; ++r) g.Positions().Append(40, uint16_t(35 + 20 * r));
}

class DropDownTest : public SpinBoxTest {
 protected:
  RecordingDropDown* AddDropDown(std::vector<std::string> entries, int rows, int count = -1) {
    auto* d = AddGizmo<RecordingDropDown>();
    d->given = std::move(entries);
    d->count = count;
    PlaceDropDown(*d, rows);
    d->Bind();
    return d;
  }
  // The pointer at (x, y) of the gizmo.
  void Point(int x, int y) { manager_->SetMousePosition(100 + x, 200 + y); }
};

TEST_F(DropDownTest, StepWrapsAndNotifiesOncePerStep) {
  struct Case {
    const char* name;
    int entries;
    int count;
    int from;
    int direction;
    int to;
    bool notified;
  };
  const Case cases[] = {
      {"next", 3, -1, 0, 1, 1, true},
      {"next after the last: the first", 3, -1, 2, 1, 0, true},
      {"previous", 3, -1, 2, 0, 1, true},
      {"previous before the first: the last", 3, -1, 0, 0, 2, true},
      {"one entry", 1, -1, 0, 0, 0, true},
      {"no entries", 0, -1, 0, 0, 0, false},
      {"no entries, next", 0, -1, 0, 1, 0, false},
      {"a count above the entries wraps on the count", 2, 5, 0, 0, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> entries;
    for (int i = 0; i < c.entries; ++i) entries.push_back("E" + std::to_string(i));
    auto* d = AddDropDown(entries, 3, c.count);
    d->SetCurrentIndex(c.from);
    d->Step(c.direction);
    EXPECT_EQ(d->GetCurrentIndex(), c.to);
    EXPECT_EQ(d->changes, c.notified ? std::vector<int>{c.direction} : std::vector<int>{});
  }
}

TEST_F(DropDownTest, TheArrowsStepAndShowTheirLook) {
  auto* d = AddDropDown({"Low", "Medium", "High"}, 3);
  struct Step {
    const char* what;
    int x, y;
    int state;
    int index;
    std::vector<int> changes;
  };
  const Step steps[] = {
      {"frame over the left arrow", 15, 15, 6, 0, {}},
      {"press the left arrow", 15, 15, 1, 2, {0}},
      {"frame: a pressed arrow keeps its look", 150, 15, 1, 2, {0}},
      {"release", 15, 15, 6, 2, {0}},
      {"press on the left arrow's edge", 30, 15, 6, 2, {0}},
      {"frame over the right arrow", 285, 15, 7, 2, {0}},
      {"press the right arrow", 285, 15, 2, 0, {0, 1}},
      {"release", 285, 15, 7, 0, {0, 1}},
      {"frame over the value", 150, 15, 0, 0, {0, 1}},
      {"press on the value", 150, 15, 0, 0, {0, 1}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Point(s.x, s.y);
    const std::string what = s.what;
    if (what.rfind("press", 0) == 0) {
      EXPECT_EQ(d->OnMouseDown(), 0);
    } else if (what.rfind("release", 0) == 0) {
      EXPECT_EQ(d->OnMouseUp(), 0);
    } else {
      d->OnFrame();
    }
    EXPECT_EQ(d->GetState(), s.state);
    EXPECT_EQ(d->GetCurrentIndex(), s.index);
    EXPECT_EQ(d->changes, s.changes);
  }

  // OnClicked opens a closed menu and closes an open one; pressed looks stay.
  for (auto [before, after] : {std::pair{0, 3}, std::pair{6, 3}, std::pair{7, 3}, std::pair{3, 0}, std::pair{8, 0},
                               std::pair{9, 0}, std::pair{1, 1}, std::pair{2, 2}, std::pair{4, 4}, std::pair{5, 5}}) {
    SCOPED_TRACE(before);
    d->SetState(before);
    d->OnClicked();
    EXPECT_EQ(d->GetState(), after);
  }
  EXPECT_EQ(d->OnMouseEnter(), 0);
  d->SetState(3);
  EXPECT_EQ(d->OnMouseLeave(), 0);
  EXPECT_EQ(d->GetState(), 0);

  // Disabling an open menu closes it rather than showing the pressed scroll-up arrow, and
  // enabling it again leaves it closed.
  d->SetState(3);
  d->SetDisabled(true);
  EXPECT_EQ(d->GetState(), 0);
  EXPECT_FALSE(d->IsOpen());
  d->SetDisabled(false);
  EXPECT_EQ(d->GetState(), 0);
}

TEST_F(DropDownTest, ADoublePressOpensTheMenuAndAPickChangesTheIndexWithoutNotifying) {
  auto* d = AddDropDown({"One", "Two", "Three", "Four", "Five"}, 5);
  fe_.SetFrameTime(0.1);
  // The manager's double press on the value text opens the menu.
  for (int i = 0; i < 2; ++i) {
    fe_.MousePress(250, 215);
    fe_.Step();
    fe_.MouseRelease(250, 215);
    fe_.Step();
  }
  EXPECT_EQ(d->GetState(), Generic_DropDownMenuSpinBox::kOpen);
  EXPECT_TRUE(d->IsOpen());

  // Open, the second row under the pointer is drawn in font 2 and becomes the hovered one.
  const int h1 = Height("F1"), h2 = Height("F2");
  Point(45, 55 + h1 / 2);
  drawn_.clear();
  d->Draw(nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(drawn_.size(), 6u);
  EXPECT_EQ(drawn_[0].text, "One");  // the value at place 0
  EXPECT_EQ(drawn_[0].x, 140);
  EXPECT_EQ(drawn_[0].y, 205);
  const char* rows[] = {"One", "Two", "Three", "Four", "Five"};
  for (int r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(drawn_[size_t(r + 1)].text, rows[r]);
    EXPECT_EQ(drawn_[size_t(r + 1)].x, 140);
    // The pointed row in the larger font 2 keeps the row's middle line.
    EXPECT_NEAR(drawn_[size_t(r + 1)].y, 235 + 20 * r + (r == 1 ? h1 / 2 - h2 / 2 : 0), 1);
  }
  EXPECT_EQ(d->GetHoveredIndex(), 1);

  // The press picks it and closes the menu; only the arrows notify.
  EXPECT_EQ(d->OnMouseDown(), 0);
  EXPECT_EQ(d->GetState(), 0);
  EXPECT_EQ(d->GetCurrentIndex(), 1);
  EXPECT_TRUE(d->changes.empty());

  // A press in the open menu off every row keeps the current entry.
  d->SetState(3);
  Point(200, 300);
  d->Draw(nullptr, nullptr, nullptr, nullptr);
  d->OnMouseDown();
  EXPECT_EQ(d->GetCurrentIndex(), 1);
  EXPECT_EQ(d->GetState(), 0);
}

TEST_F(DropDownTest, TheMenuArrowsScrollWithinTheBound) {
  // 20 entries and 5 rows: 17 positions, so the scroll top stays below 20 + 4 - 17 = 7.
  std::vector<std::string> entries;
  for (int i = 0; i < 20; ++i) entries.push_back("E" + std::to_string(i));
  auto* d = AddDropDown(entries, 5);
  d->SetState(3);
  // Up at the top stays at 0; the release shows the pointed look.
  Point(285, 45);
  d->OnMouseDown();
  EXPECT_EQ(d->GetState(), 4);
  EXPECT_EQ(d->GetScrollTop(), 0);
  d->OnMouseUp();
  EXPECT_EQ(d->GetState(), 8);
  // Down by presses and by held frames, up to the bound.
  Point(285, 165);
  d->OnMouseDown();
  EXPECT_EQ(d->GetState(), 5);
  EXPECT_EQ(d->GetScrollTop(), 1);
  for (int frame = 0; frame < 10; ++frame) d->OnFrame();
  EXPECT_EQ(d->GetState(), 5);
  EXPECT_EQ(d->GetScrollTop(), 7);
  d->OnMouseUp();
  EXPECT_EQ(d->GetState(), 9);
  d->OnMouseDown();
  EXPECT_EQ(d->GetScrollTop(), 7);
  d->OnMouseUp();
  // The open menu shows rows from the scroll top.
  drawn_.clear();
  Point(200, 300);
  d->Draw(nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(drawn_.size(), 6u);
  EXPECT_EQ(drawn_[1].text, "E7");
  EXPECT_EQ(drawn_[5].text, "E11");
  // Held up, a frame at a time, to 0 and no further.
  Point(285, 45);
  d->OnMouseDown();
  for (int frame = 0; frame < 10; ++frame) d->OnFrame();
  EXPECT_EQ(d->GetScrollTop(), 0);
  d->OnMouseUp();
  // Open frames: the arrows' pointed looks, else open.
  for (auto [x, y, state] : {std::tuple{285, 45, 8}, std::tuple{285, 165, 9}, std::tuple{150, 100, 3}}) {
    Point(x, y);
    d->OnFrame();
    EXPECT_EQ(d->GetState(), state);
  }
  // A short list never scrolls down.
  auto* few = AddDropDown({"A", "B", "C", "D", "E"}, 5);
  few->SetState(3);
  Point(285, 165);
  few->OnMouseDown();
  EXPECT_EQ(few->GetScrollTop(), 0);
}

TEST_F(DropDownTest, ListsShorterThanTheirCountAreNeverReadPast) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    int count;
    int current, scrollTop;
    std::vector<std::string> drawn;
    int currentAfter;
  };
  const Case cases[] = {
      {"no entries", {}, 0, 0, 0, {}, 0},
      {"no entries, a count of 3", {}, 3, 2, 0, {}, 2},
      {"entries, a count of 0", {"A", "B"}, 0, 0, 0, {}, 0},
      {"a count above the entries", {"A", "B"}, 6, 5, 0, {"B", "A", "B"}, 1},
      {"a negative index", {"A", "B"}, 2, -3, 0, {"A", "A", "B"}, 0},
      {"a scroll top past the entries", {"A", "B"}, 9, 1, 4, {"B"}, 1},
      {"a negative scroll top", {"A", "B", "C"}, 3, 0, -2, {"A", "A", "B", "C"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* d = AddDropDown(c.entries, 5, c.count);
    d->SetCurrentIndex(c.current);
    d->SetScrollTop(c.scrollTop);
    d->SetState(3);
    Point(45, 40);  // over the first row
    drawn_.clear();
    d->Draw(nullptr, nullptr, nullptr, nullptr);
    std::vector<std::string> texts;
    for (const DrawnText& t : drawn_) texts.push_back(t.text);
    EXPECT_EQ(texts, c.drawn);
    EXPECT_EQ(d->GetCurrentIndex(), c.currentAfter);
    // Stepping past either end stays inside the count.
    d->Step(0);
    d->Step(1);
    d->Step(1);
    EXPECT_GE(d->GetCurrentIndex(), 0);
    drawn_.clear();
    d->Draw(nullptr, nullptr, nullptr, nullptr);
    d->OnMouseDown();  // a pick of whatever Draw found
    const int reachable = std::min(c.count, int(c.entries.size()));
    EXPECT_GE(d->GetCurrentIndex(), 0);
    EXPECT_LT(d->GetCurrentIndex(), std::max(1, reachable));
  }
}

TEST_F(DropDownTest, TheFactoryMakesOneAndBindCachesItsPlaces) {
  std::unique_ptr<Gizmo> g(GizmoFactory::CreateGizmo(nullptr, "GENERIC_DROPDOWNMENUSPINBOX"));
  auto* d = dynamic_cast<Generic_DropDownMenuSpinBox*>(g.get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetState(), 0);
  EXPECT_EQ(d->GetEntryCount(), 0);
  EXPECT_TRUE(d->Entries().empty());
  // Without entries it draws nothing and its arrows step nothing.
  d->SetManager(manager_);
  PlaceDropDown(*d, 2);
  d->Bind();
  int x = 0, y = 0;
  d->GetPlace(7, &x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 230);
  Point(15, 15);
  d->OnMouseDown();
  EXPECT_EQ(d->GetCurrentIndex(), 0);
  drawn_.clear();
  d->Draw(nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(drawn_.empty());
  // Places move with the gizmo at the next Bind.
  d->Move(10, 0);
  d->GetPlace(0, &x, &y);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 205);
}

}  // namespace
