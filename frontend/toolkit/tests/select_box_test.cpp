// The select box: rows, lookups and selection, scrolling and its scroll bar under scripted
// presses and drags, word wrapping and sorting, on the headless front end with bitmap fonts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/gizmo_factory.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/select_box.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/bitmap_font_writer.h"

namespace {

struct Selection {
  std::string text, layout, font, data;
  bool operator==(const Selection&) const = default;
};

// A list that records what it is told.
class RecordingList : public Generic_SelectBox {
 public:
  void OnRowSelected(const char* text, const char* layout, const char* font, const char* data) override {
    selections.push_back({text, layout, font, data});
  }
  void OnRowAdded(const char* text) override { added.emplace_back(text); }
  int OnActivate() override {
    ++activated;
    return 0;
  }
  std::vector<Selection> selections;
  std::vector<std::string> added;
  int activated = 0;
};

constexpr int kTop = 100, kLeft = 100, kRight = 400;
constexpr int kThumbHeight = 30, kThumbWidth = 10;
// Position 0 relative to the list: the scroll-bar column starts 280 pixels in (X 380), the
// up-arrow zone is 20 pixels high.
constexpr int kBarX = 280, kArrow = 20;

// A manager on the headless front end with fonts F1 (rows, double size) and F2 (the
// selected row), and the list's set: entries 0 to 2 a background, 3 the thumb (10 x 30),
// 4 the highlight bar (200 x 24).
class SelectBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fe_.Put("F1.TGA", WriteTga(PaintBitmapFont(WordFontSheet(2)), 32, false));
    fe_.Put("F2.TGA", WriteTga(PaintBitmapFont(WordFontSheet(1)), 32, false));
    fe_.Put("F3.TGA", WriteTga(PaintBitmapFont(WordFontSheet(1)), 32, false));
    fe_.Put("thumb.tga", WriteTga(ArgbPicture(16, 32, 0xFFE0E0E0), 32, false));
    fe_.Put("bar.tga", WriteTga(ArgbPicture(256, 32, 0xFF2060C0), 32, false));
    manager_ = &fe_.MakeManager<TestScreenManager>();
    ASSERT_TRUE(manager_->AddFont("F1"));
    ASSERT_TRUE(manager_->AddFont("F2"));
    set_ = std::make_unique<AttributeSet>(manager_);
    set_->SetFont(1, "F1");
    set_->SetFont(2, "F2");
    for (int i = 0; i < 3; ++i) set_->Frames().AddFrame(0, 32, 0, 16, "thumb.tga", false, false, nullptr);
    set_->Frames().AddFrame(0, kThumbHeight, 0, kThumbWidth, "thumb.tga", false, false, nullptr);
    set_->Frames().AddFrame(0, 24, 0, 200, "bar.tga", false, false, nullptr);
    layer_ = new Layer(Layer::kNormal);
    layer_->SetName("MAIN");
    layer_->SetRect(0, 599, 0, 799);
    manager_->AddLayer(layer_);
    rowHeight_ = 0;
    manager_->MeasureText("F1", Generic_SelectBox::kRowHeightText, nullptr, &rowHeight_);
    ASSERT_GT(rowHeight_, 0);
  }

  // A list whose view holds 10 rows (and half a row more) with a track of `track` pixels:
  // Y0 = top + 20, Y1 = Y0 + thumb height + track.
  RecordingList* AddList(int rows, int track = 60) {
    auto* list = new RecordingList;
    list->SetRect(kTop, kTop + 10 * rowHeight_ + rowHeight_ / 2, kLeft, kRight);
    list->Positions().Append(kBarX, kArrow);
    list->Positions().Append(kRight - kLeft, uint16_t(kArrow + kThumbHeight + track));
    list->Positions().Append(5, 0);
    list->SetAttributeSet(set_.get());
    manager_->AddLayerGizmo(list, layer_);
    list->FinishLoad();
    for (int i = 0; i < rows; ++i) list->AddRow(("Row " + std::to_string(i)).c_str(), nullptr, nullptr, nullptr, false);
    list->Layout();
    list->added.clear();
    return list;
  }
  void Press(Gizmo& g, int x, int y) {
    manager_->SetMousePosition(x, y);
    g.OnMouseDown();
  }
  std::vector<std::string> Texts(const Generic_SelectBox& list) const {
    std::vector<std::string> texts;
    for (int i = 0; i < list.RowCount(); ++i) texts.emplace_back(list.GetChildText(i));
    return texts;
  }

  HeadlessFrontEnd fe_;
  TestScreenManager* manager_ = nullptr;
  std::unique_ptr<AttributeSet> set_;
  Layer* layer_ = nullptr;
  int rowHeight_ = 0;
};

TEST_F(SelectBoxTest, RowsLookupsAndSelectionCountAsTheirCallersExpect) {
  RecordingList* list = AddList(0);
  list->SetCaptionText(2, "0 100");
  ASSERT_EQ(list->AddRow("Alpha", nullptr, "F3", "a-data", false), 0);
  ASSERT_EQ(list->AddRow("Beta", "0 50R", nullptr, nullptr, false), 0);
  ASSERT_EQ(list->AddRow("Name\tTime", nullptr, nullptr, nullptr, false), 0);
  EXPECT_EQ(list->AddRow(nullptr, nullptr, nullptr, nullptr, false), -1);
  EXPECT_EQ(list->added, (std::vector<std::string>{"Alpha", "Beta", "Name\tTime"}));
  EXPECT_EQ(list->GetRow(0)->GetCaptionText(2), "0 100");  // the list's layout
  EXPECT_EQ(list->GetRow(1)->GetCaptionText(2), "0 50R");

  struct Case {
    const char* what;
    int got, want;
  };
  int found = -1;
  const bool foundBeta = list->FindRowByText("BETA", &found);
  const Case counts[] = {
      {"FindRowByText counts from 0, any case", foundBeta ? found : -99, 1},
      {"FindRowByText of an absent text", list->FindRowByText("Gamma", nullptr) ? 1 : 0, 0},
      {"FindRowByText of null", list->FindRowByText(nullptr, &found) ? 1 : 0, 0},
      {"SetRowFont out of range", list->SetRowFont(3, "F1") ? 1 : 0, 0},
      {"SetRowFont below 0", list->SetRowFont(-1, "F1") ? 1 : 0, 0},
      {"SetRowFont on row 1", list->SetRowFont(1, "F2") ? 1 : 0, 1},
  };
  for (const Case& c : counts) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_STREQ(list->GetChildText(0), "Alpha");
  EXPECT_EQ(list->GetChildText(3), nullptr);
  EXPECT_EQ(list->GetChildText(-1), nullptr);
  EXPECT_STREQ(list->GetRowFont(0), "F3");
  EXPECT_STREQ(list->GetRowFont(1), "F2");
  EXPECT_STREQ(list->GetRowFont(2), "");
  EXPECT_STREQ(list->GetRowFont(3), "");

  // No selection yet: the lookups answer null.
  EXPECT_EQ(list->GetSelectedRow(), nullptr);
  EXPECT_EQ(list->GetSelectedText(), nullptr);
  EXPECT_EQ(list->GetSelectedData(), nullptr);
  EXPECT_EQ(list->GetSelectedColumn(0), nullptr);

  // SelectRow counts from 1; out of range leaves no selection and tells nobody.
  struct Select {
    int number;
    int result, index;
    size_t notes;
  };
  for (const Select& s : {Select{1, 0, 0, 1}, Select{0, -1, -1, 1}, Select{4, -1, -1, 1}, Select{3, 0, 2, 2}}) {
    SCOPED_TRACE(s.number);
    EXPECT_EQ(list->SelectRow(s.number, false), s.result);
    EXPECT_EQ(list->GetSelectedIndex(), s.index);
    EXPECT_EQ(list->selections.size(), s.notes);
  }
  EXPECT_EQ(list->selections[0], (Selection{"Alpha", "0 100", "F3", "a-data"}));
  EXPECT_EQ(list->selections[1], (Selection{"Name\tTime", "0 100", "", ""}));
  EXPECT_STREQ(list->GetSelectedText(), "Name\tTime");
  EXPECT_STREQ(list->GetSelectedData(), "");
  EXPECT_STREQ(list->GetSelectedColumn(1), "Time");
  EXPECT_STREQ(list->GetSelectedColumn(0), "Name");
  EXPECT_EQ(list->GetSelectedColumn(2), nullptr);
  EXPECT_EQ(list->GetSelectedColumn(-1), nullptr);

  // SelectRowByText ignores case and counts through SelectRow.
  EXPECT_EQ(list->SelectRowByText("bEtA", false), 0);
  EXPECT_EQ(list->GetSelectedIndex(), 1);
  EXPECT_EQ(list->SelectRowByText("nobody", false), -1);
  EXPECT_EQ(list->SelectRowByText(nullptr, false), -1);
  EXPECT_EQ(list->GetSelectedIndex(), 1);

  // A column longer than the column buffer comes back cut to 82 characters; a row text
  // longer than any fixed copy is split whole.
  const std::string longColumn(200, 'x');
  list->AddRow((std::string(150, 'a') + "\t" + longColumn).c_str(), nullptr, nullptr, nullptr, false);
  list->SelectRow(4, false);
  EXPECT_EQ(std::string(list->GetSelectedColumn(1)), longColumn.substr(0, 82));

  // AppendTab adds the column separator.
  std::string text = "Name";
  EXPECT_EQ(Generic_SelectBox::AppendTab(&text), 0);
  EXPECT_EQ(text, "Name\t");
  EXPECT_EQ(Generic_SelectBox::AppendTab(nullptr), -1);

  // ClearRows empties the list and the selection.
  list->ClearRows();
  EXPECT_EQ(list->RowCount(), 0);
  EXPECT_EQ(list->GetSelectedIndex(), -1);
  EXPECT_EQ(list->GetChildText(0), nullptr);
}

TEST_F(SelectBoxTest, MaximumRowsTrimTheHeadAndCaption3SetsTheSpacing) {
  RecordingList* list = AddList(0);
  list->SetMaxRows(3);
  for (const char* text : {"one", "two", "three", "four"}) list->AddRow(text, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(Texts(*list), (std::vector<std::string>{"two", "three", "four"}));
  list->AddRow("zero", nullptr, nullptr, nullptr, true);  // at the front: trimmed at once
  EXPECT_EQ(Texts(*list), (std::vector<std::string>{"two", "three", "four"}));

  // CAPTION3 "4": four pixels between rows; an empty one keeps them; the step never drops
  // below one pixel.
  list->SetCaptionText(3, "4 spare words");
  list->AddRow("five", nullptr, nullptr, nullptr, false);
  EXPECT_EQ(list->GetRowSpacing(), 4);
  list->SetCaptionText(3, "");
  list->AddRow("six", nullptr, nullptr, nullptr, false);
  EXPECT_EQ(list->GetRowSpacing(), 4);
  list->Layout();
  EXPECT_EQ(list->GetRowsPerView(), (10 * rowHeight_ + rowHeight_ / 2) / (rowHeight_ + 4));
  int box[4] = {600, 0, 800, 0};
  ASSERT_EQ(list->DrawRows(box), 0);
  EXPECT_EQ(list->GetRow(1)->Top() - list->GetRow(0)->Top(), rowHeight_ + 4);
  list->SetRowSpacing(-1000);
  list->Layout();
  EXPECT_EQ(list->RowStep(), 1);
  EXPECT_GE(list->RowAtY(kTop + 2), 0);
}

TEST_F(SelectBoxTest, ScrollingTheThumbAndTheRowUnderThePointer) {
  // Fewer rows than fit: nothing to scroll and no thumb drawn (the drawn box stays left of
  // the scroll-bar column).
  RecordingList* few = AddList(5);
  EXPECT_EQ(few->GetRowsPerView(), 10);
  EXPECT_EQ(few->GetMaxFirstRow(), 0);
  int top = 0, bottom = 0, left = 0, right = 0;
  few->Draw(&top, &bottom, &left, &right);
  EXPECT_EQ(right, kLeft + kBarX - Generic_SelectBox::kDefaultMargin);
  few->SetVisible(false);

  // Thirty rows, ten in view: the first row and the thumb convert both ways rounding half
  // up, on tracks where the halves occur.
  struct RowToThumb {
    int track, firstRow, thumb;
  };
  for (const RowToThumb& c : {RowToThumb{30, 1, 2}, RowToThumb{30, 3, 5}, RowToThumb{30, 20, 30},
                              RowToThumb{10, 1, 1}, RowToThumb{10, 19, 10}, RowToThumb{10, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "track " << c.track << " row " << c.firstRow);
    RecordingList* list = AddList(30, c.track);
    ASSERT_EQ(list->GetMaxFirstRow(), 20);
    ASSERT_EQ(list->GetTrackLength(), c.track);
    list->SetFirstRow(c.firstRow + 1);
    list->ScrollUp();
    EXPECT_EQ(list->GetFirstRow(), c.firstRow);
    EXPECT_EQ(list->GetThumbOffset(), c.thumb);
    list->SetVisible(false);
  }
  struct ThumbToRow {
    int track, thumb, firstRow;
  };
  for (const ThumbToRow& c : {ThumbToRow{8, 1, 3}, ThumbToRow{8, 3, 8}, ThumbToRow{40, 1, 1},
                              ThumbToRow{40, 39, 20}, ThumbToRow{40, -50, 0}, ThumbToRow{40, 500, 20}}) {
    SCOPED_TRACE(testing::Message() << "track " << c.track << " thumb " << c.thumb);
    RecordingList* list = AddList(30, c.track);
    // Grab the thumb at its middle, then drag: the thumb's middle follows the pointer and
    // never leaves the track.
    Press(*list, kLeft + kBarX + 5, list->GetY0() + kThumbHeight / 2);
    ASSERT_TRUE(list->IsThumbDragged());
    manager_->SetMousePosition(kLeft + kBarX + 5, list->GetY0() + c.thumb + kThumbHeight / 2);
    list->OnMouseDrag();
    EXPECT_EQ(list->GetThumbOffset(), std::clamp(c.thumb, 0, c.track));
    EXPECT_EQ(list->GetFirstRow(), c.firstRow);
    list->OnMouseUp();
    EXPECT_FALSE(list->IsThumbDragged());
    list->SetVisible(false);
  }

  RecordingList* list = AddList(30, 40);
  // Paging: from the last page it stays; a page is held to the ends.
  struct Page {
    int from;
    bool down;
    int to;
  };
  for (const Page& p : {Page{20, true, 20}, Page{15, true, 20}, Page{3, true, 13}, Page{5, false, 0}, Page{13, false, 3}}) {
    list->SetFirstRow(p.from);
    p.down ? list->PageDown() : list->PageUp();
    EXPECT_EQ(list->GetFirstRow(), p.to) << p.from << (p.down ? " down" : " up");
    EXPECT_EQ(list->GetThumbOffset(), int(double(p.to) / 20 * 40 + 0.5));
  }
  // The wheel: one row a notch.
  list->SetFirstRow(5);
  list->OnScrollDown();
  EXPECT_EQ(list->GetFirstRow(), 6);
  list->OnScrollUp();
  list->OnScrollUp();
  EXPECT_EQ(list->GetFirstRow(), 4);

  // The row under the pointer: the edges are outside, a pixel inside is the first and the
  // last visible row; the half row below the view holds to the last visible row.
  const int bottomEdge = list->Bottom();
  struct At {
    int y, row;
  };
  for (const At& a : {At{kTop, -1}, At{bottomEdge, -1}, At{kTop + 1, 4}, At{bottomEdge - 1, 13},
                      At{kTop + rowHeight_, 5}, At{kTop - 5, -1}}) {
    EXPECT_EQ(list->RowAtY(a.y), a.row) << a.y;
  }
  // Drawn: ten rows from the first row, the thumb in the scroll-bar column.
  list->Draw(&top, &bottom, &left, &right);
  EXPECT_EQ(list->GetRow(4)->Top(), kTop);
  EXPECT_EQ(list->GetRow(13)->Top(), kTop + 9 * rowHeight_);
  EXPECT_EQ(right, kLeft + kBarX + kThumbWidth);
}

TEST_F(SelectBoxTest, HeldArrowsRepeatAfterAQuarterSecond) {
  RecordingList* list = AddList(30, 40);
  list->SetFirstRow(10);
  list->Layout();
  struct Step {
    const char* what;
    float held;
    int firstRow, state;
  };
  // The up arrow (above Y0), then the down arrow (from Y1).
  const int x = kLeft + kBarX + 5;
  for (int arrow = 0; arrow < 2; ++arrow) {
    const bool up = arrow == 0;
    const int d = up ? -1 : 1;
    manager_->SetDragTime(0.0f);
    Press(*list, x, up ? list->GetY0() - 1 : list->GetY1());
    EXPECT_EQ(list->IsUpHeld(), up);
    EXPECT_EQ(list->IsDownHeld(), !up);
    const Step steps[] = {
        {"after the press", -1.0f, 10 + d, up ? 1 : 2},
        {"held 0.1 s", 0.1f, 10 + d, up ? 1 : 2},
        {"held 0.25 s", 0.25f, 10 + d, up ? 1 : 2},
        {"held 0.26 s", 0.26f, 10 + 2 * d, up ? 1 : 2},
        {"the next frame", 0.3f, 10 + 3 * d, up ? 1 : 2},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(std::string(up ? "up: " : "down: ") + s.what);
      if (s.held >= 0.0f) {
        manager_->SetDragTime(s.held);
        list->OnMouseDrag();
        EXPECT_EQ(list->GetHoldTime(), s.held);
      }
      EXPECT_EQ(list->GetFirstRow(), s.firstRow);
      EXPECT_EQ(list->GetState(), s.state);
    }
    list->OnMouseUp();
    EXPECT_FALSE(list->IsUpHeld() || list->IsDownHeld() || list->IsThumbDragged());
    EXPECT_EQ(list->GetState(), Gizmo::kNormal);
    EXPECT_EQ(list->GetHoldTime(), 0.0f);
    list->OnMouseDrag();
    EXPECT_EQ(list->GetFirstRow(), 10 + 3 * d);
    list->SetFirstRow(10);
    list->Layout();
  }
  manager_->SetDragTime(0.0f);
}

TEST_F(SelectBoxTest, PressesSelectTheRowUnderThePointerAndTheTrackPages) {
  RecordingList* list = AddList(30, 40);
  list->SetFirstRow(5);
  list->ScrollDown();
  list->ScrollUp();
  ASSERT_EQ(list->GetFirstRow(), 5);
  // On the third visible row: row 7 is selected and told, nothing scrolls.
  Press(*list, kLeft + 50, kTop + 2 * rowHeight_ + 1);
  EXPECT_EQ(list->GetSelectedIndex(), 7);
  EXPECT_EQ(list->GetFirstRow(), 5);
  ASSERT_EQ(list->selections.size(), 1u);
  EXPECT_EQ(list->selections[0].text, "Row 7");
  EXPECT_EQ(list->activated, 1);
  EXPECT_EQ(list->GetState(), Gizmo::kNormal);
  list->OnMouseUp();

  // The track: above the thumb a page up, below it a page down.
  const int x = kLeft + kBarX + 5;
  Press(*list, x, list->GetY0() + list->GetThumbOffset() + kThumbHeight + 1);
  EXPECT_EQ(list->GetFirstRow(), 15);
  Press(*list, x, list->GetY0() + list->GetThumbOffset() - 1);
  EXPECT_EQ(list->GetFirstRow(), 5);
  EXPECT_EQ(list->GetSelectedIndex(), 7);  // the scroll bar leaves the selection alone
  list->OnMouseUp();

  // Below the last row of a short list: nothing is selected and nobody told.
  RecordingList* shortList = AddList(3);
  shortList->SelectRow(2, false);
  shortList->selections.clear();
  Press(*shortList, kLeft + 50, kTop + 5 * rowHeight_);
  EXPECT_EQ(shortList->GetSelectedIndex(), -1);
  EXPECT_TRUE(shortList->selections.empty());
  Press(*shortList, kLeft + 50, kTop + rowHeight_ * 2 + 2);
  EXPECT_EQ(shortList->GetSelectedIndex(), 2);
  EXPECT_EQ(shortList->selections.size(), 1u);

  // Rows not selectable: a press on them is refused without activating; the scroll bar
  // still works.
  list->SetRowsSelectable(false);
  list->activated = 0;
  list->selections.clear();
  manager_->SetMousePosition(kLeft + 50, kTop + 3 * rowHeight_);
  EXPECT_EQ(list->OnMouseDown(), -1);
  EXPECT_EQ(list->GetSelectedIndex(), 7);
  EXPECT_TRUE(list->selections.empty());
  EXPECT_EQ(list->activated, 0);
  manager_->SetMousePosition(x, list->GetY1() + 1);
  EXPECT_EQ(list->OnMouseDown(), 0);
  EXPECT_EQ(list->GetFirstRow(), 6);
  EXPECT_EQ(list->GetState(), 2);
  EXPECT_EQ(list->activated, 1);
  list->OnMouseUp();
}

TEST_F(SelectBoxTest, SelectingWithScrollBringsTheRowIntoView) {
  RecordingList* list = AddList(30, 40);
  struct Case {
    int first, number;
    bool scroll;
    int firstAfter;
  };
  for (const Case& c : {Case{0, 5, true, 0}, Case{0, 12, true, 11}, Case{0, 12, false, 0}, Case{15, 3, true, 2},
                        Case{0, 30, true, 20}}) {
    list->SetFirstRow(c.first);
    list->Layout();
    list->SelectRow(c.number, c.scroll);
    EXPECT_EQ(list->GetFirstRow(), c.firstAfter) << c.number;
  }
}

TEST_F(SelectBoxTest, WrappedTextFitsTheListAndAlwaysEnds) {
  RecordingList* list = AddList(0);
  const int width = (kLeft + kBarX - Generic_SelectBox::kDefaultMargin) - (kLeft + 5);
  auto fits = [&](const Generic_SelectBox& l) {
    for (int i = 0; i < l.RowCount(); ++i) {
      if (TextWidth(*manager_, "F1", l.GetChildText(i)) > width) return false;
    }
    return true;
  };

  // Words: 150 of "word " make 750 characters, of which 700 are used.
  std::string words;
  for (int i = 0; i < 150; ++i) words += "w" + std::to_string(i % 10) + "rd ";
  ASSERT_EQ(list->AddWrappedText(words.c_str(), "F3"), 0);
  EXPECT_GT(list->RowCount(), 1);
  EXPECT_TRUE(fits(*list));
  std::string joined;
  for (int i = 0; i < list->RowCount(); ++i) {
    std::string row = list->GetChildText(i);
    EXPECT_NE(row.front(), ' ') << i;
    while (!row.empty() && row.back() == ' ') row.pop_back();
    joined += (i > 0 ? " " : "") + row;
    EXPECT_STREQ(list->GetRowFont(i), "F3");
  }
  EXPECT_EQ(joined, words.substr(0, 699));
  EXPECT_EQ(list->AddWrappedText(nullptr, nullptr), -1);

  // No blank: cut character by character, each row as full as fits.
  list->ClearRows();
  const std::string solid(80, 'M');
  ASSERT_EQ(list->AddWrappedText(solid.c_str(), nullptr), 0);
  EXPECT_TRUE(fits(*list));
  std::string all;
  for (int i = 0; i < list->RowCount(); ++i) all += list->GetChildText(i);
  EXPECT_EQ(all, solid);
  const int perRow = int(std::string(list->GetChildText(0)).size());
  EXPECT_GT(TextWidth(*manager_, "F1", std::string(size_t(perRow + 1), 'M').c_str()), width);
  EXPECT_STREQ(list->GetRowFont(0), "");

  // Narrower than one character: one character a row, and the wrapping ends.
  list->ClearRows();
  list->Positions().Append(6, 0);  // position 3: the right limit one pixel past the left
  ASSERT_EQ(list->AddWrappedText("ab cd", nullptr), 0);
  EXPECT_EQ(Texts(*list), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(SelectBoxTest, SortingByValueOrTextKeepsEqualKeysAndTheSelection) {
  RecordingList* list = AddList(0);
  struct Case {
    int mode, column;
    std::vector<std::string> order;
  };
  // Texts "9", "10", "x10" (value 0) and "09" (equal to "9" by value); the second column
  // reverses the first.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"9", "b"}, {"10", "a"}, {"x10", "D"}, {"09", "c"}};
  const Case cases[] = {
      {0, -1, {"x10", "9", "09", "10"}},
      {1, -1, {"10", "9", "09", "x10"}},
      {2, -1, {"09", "10", "9", "x10"}},
      {3, -1, {"x10", "9", "10", "09"}},
      {2, 1, {"10", "9", "09", "x10"}},
      {3, 1, {"x10", "09", "9", "10"}},
      {7, -1, {"9", "10", "x10", "09"}},  // an unknown mode keeps the order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " column " << c.column);
    list->ClearRows();
    for (const auto& [first, second] : rows) list->AddRow((first + "\t" + second).c_str(), nullptr, nullptr, nullptr, false);
    list->SelectRowByText("9\tb", false);
    list->selections.clear();
    list->SortRows(c.mode, c.column);
    std::vector<std::string> order;
    for (int i = 0; i < list->RowCount(); ++i) {
      const std::string text = list->GetChildText(i);
      order.push_back(text.substr(0, text.find('\t')));
    }
    EXPECT_EQ(order, c.order);
    ASSERT_NE(list->GetSelectedText(), nullptr);
    EXPECT_STREQ(list->GetSelectedText(), "9\tb");
    EXPECT_TRUE(list->selections.empty());
    EXPECT_EQ(list->RowCount(), 4);
  }
}

TEST_F(SelectBoxTest, DrawnRowsUseTheirFontsAndTheHighlightCentresOnTheSelectedRow) {
  RecordingList* list = AddList(0);
  list->AddRow("plain", nullptr, nullptr, nullptr, false);
  list->AddRow("own font", nullptr, "F3", nullptr, false);
  list->AddRow("missing font", nullptr, "NoSuchFont", nullptr, false);
  list->AddRow("selected", nullptr, "F3", nullptr, false);
  list->SelectRow(4, false);
  int box[4] = {600, 0, 800, 0};
  ASSERT_EQ(list->DrawRows(box), 0);
  // The rows sit one step apart from the top, inset by the margin, left of the scroll bar.
  for (int i = 0; i < 4; ++i) {
    const Gizmo* row = list->GetRow(i);
    EXPECT_EQ(row->Top(), kTop + i * rowHeight_) << i;
    EXPECT_EQ(row->Bottom(), row->Top() + rowHeight_) << i;
    EXPECT_EQ(row->Left(), kLeft + 5) << i;
    EXPECT_EQ(row->Right(), kLeft + kBarX - 5) << i;
  }
  EXPECT_TRUE(manager_->HasFont("F3"));  // loaded for the row that names it
  EXPECT_FALSE(manager_->HasFont("NoSuchFont"));
  // The highlight bar (24 high) is centred on the selected row at position 2's X.
  const int barTop = kTop + 3 * rowHeight_ - std::abs(24 - rowHeight_) / 2;
  EXPECT_EQ(box[0], kTop);
  EXPECT_EQ(box[1], std::max(kTop + 4 * rowHeight_, barTop + 24));
  EXPECT_EQ(box[2], kLeft + 5);
  EXPECT_EQ(box[3], kLeft + kBarX - 5);

  // Without a manager there is no font height: nothing is laid out or drawn.
  RecordingList bare;
  bare.SetRect(kTop, kTop + 100, kLeft, kRight);
  bare.AddRow("row", nullptr, nullptr, nullptr, false);
  EXPECT_EQ(bare.DrawRows(box), -1);
  EXPECT_EQ(bare.GetRowsPerView(), 0);
  EXPECT_EQ(bare.RowAtY(kTop + 5), -1);
}

TEST_F(SelectBoxTest, TheFactoryMakesTheListOnRow8) {
  std::unique_ptr<Gizmo> made(GizmoFactory::CreateGeneric(8));
  auto* list = dynamic_cast<Generic_SelectBox*>(made.get());
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->AreRowsSelectable());
  EXPECT_EQ(list->GetMargin(), 5);
  EXPECT_EQ(list->GetSelectedIndex(), -1);
  EXPECT_EQ(list->GetMaxRows(), -1);
  EXPECT_EQ(list->GetRowSpacing(), 0);
  EXPECT_FALSE(list->OnKeys(0, nullptr));
}

}  // namespace
