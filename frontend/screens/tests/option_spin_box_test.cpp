// The option spin box's binding protocol on small boxes: stepping with wrap-around, the item
// of a value, a stored value outside the range shown without being written, the unbound box,
// and the refresh list a bound box joins once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/screens/option_spin_box.h"
#include "frontend/screens/tests/option_spin_box_fixture.h"
#include "shell/key_value.h"

namespace {

// Drives single boxes over a local key-value record instead of a profile key, so that only the
// step from stored number to shown text and back is at work. A test initialises the record, builds
// a box from a range and items, hands the record over with SetValue, then calls Show, ChangeValue,
// Bind or the mouse handlers and compares the box's text and the record. Only the tests about the
// refresh list and the mouse give the box the fixture's manager. Each record is declared before
// its box and so outlives it.
class OptionSpinBoxProtocol : public OptionSpinBoxFixture {};

struct ProtocolCase {
  const char* what;
  int32_t minimum, maximum, step;
  std::vector<const char*> items;
  int32_t stored;
  int steps;       // > 0 that many up, < 0 that many down, 0 only shown
  int shows;       // extra shows before the steps
  std::string shown;
  int32_t after;   // the record after the steps
};

TEST_F(OptionSpinBoxProtocol, StepsWrapAndShowTheItemOfTheValue) {
  const ProtocolCase cases[] = {
      {"the top stepped up wraps to the bottom", 0, 2, 1, {"A", "B", "C"}, 2, 1, 0, "A", 0},
      {"the bottom stepped down wraps to the top", 0, 2, 1, {"A", "B", "C"}, 0, -1, 0, "C", 2},
      {"a step of 5 shows (value - minimum) / 5", 0, 20, 5, {"0", "5", "10", "15", "20"}, 10, 0, 0, "10", 10},
      {"a step of 5 from a minimum of 10", 10, 30, 5, {"10", "15", "20", "25", "30"}, 25, 0, 0, "25", 25},
      {"stepping by 5 up wraps", 0, 20, 5, {"0", "5", "10", "15", "20"}, 20, 1, 0, "0", 0},
      {"7 in 0..2 shows the top and stays stored", 0, 2, 1, {"A", "B", "C"}, 7, 0, 5, "C", 7},
      {"7 in 0..2 stepped down stores 1", 0, 2, 1, {"A", "B", "C"}, 7, -1, 3, "B", 1},
      {"7 in 0..2 stepped up stores 0", 0, 2, 1, {"A", "B", "C"}, 7, 1, 3, "A", 0},
      {"below the range shows the bottom", 2, 4, 1, {"2", "3", "4"}, 0, 0, 2, "2", 0},
      {"fewer items than values: the last item", 0, 5, 1, {"A", "B"}, 4, 0, 0, "B", 4},
      {"a step below 1 counts as 1", 0, 3, 0, {"A", "B", "C", "D"}, 2, 0, 0, "C", 2},
      {"two steps up", 0, 2, 1, {"A", "B", "C"}, 1, 2, 0, "A", 0},
  };
  for (const ProtocolCase& c : cases) {
    KeyValueInt record;
    // The record's own bounds, 0 to 100, are wider than the range of each case, so a stored 7
    // survives Set and whatever wrap or limit follows is the box's doing.
    record.Init("Test Option", 0, 0, 100);
    record.Set(c.stored);
    OptionSpinBox box(c.minimum, c.maximum, 1);
    box.SetSteps(c.step, c.step);
    for (const char* item : c.items) box.AddItem(item);
    box.SetValue(OptionValue(&record));
    box.Show();
    // Repeated shows catch a box that writes back what it displays: 7 in 0..2 shows "C" five more
    // times and must still be stored as 7.
    for (int i = 0; i < c.shows; ++i) box.Show();
    // The sign of the count picks the loop: a positive one runs this, a negative one the next,
    // zero neither. A step starts from the value shown, so a stored 7 counts as 2 and goes down to
    // 1 or wraps up to 0.
    for (int i = 0; i < c.steps; ++i) box.ChangeValue(1);
    for (int i = 0; i > c.steps; --i) box.ChangeValue(0);
    EXPECT_EQ(std::string(box.GetText()), c.shown) << c.what;
    EXPECT_EQ(record.Get(), c.after) << c.what;
  }
}

TEST_F(OptionSpinBoxProtocol, AnyDirectionButOneStepsDown) {
  KeyValueInt record;
  record.Init("Test Option", 1, 0, 2);
  OptionSpinBox box(0, 2, 1);
  box.SetValue(OptionValue(&record));
  // Only a direction of exactly 1 means up, so even 2 takes the record from 1 to 0.
  for (int direction : {0, -1, 2}) {
    record.Set(1);
    box.ChangeValue(direction);
    EXPECT_EQ(record.Get(), 0) << direction;
  }
}

TEST_F(OptionSpinBoxProtocol, AnUnboundBoxNeitherStepsNorShows) {
  OptionSpinBox box(0, 2, 1);
  box.AddItem("A");
  box.AddItem("B");
  // The box has items but no record, so this text must outlast both steps, the show and the bind.
  box.SetText("set by the member");
  box.ChangeValue(1);
  box.ChangeValue(0);
  box.Show();
  box.Bind();
  EXPECT_STREQ(box.GetText(), "set by the member");
}

TEST_F(OptionSpinBoxProtocol, ABoolRecordStepsAsZeroAndOne) {
  KeyValueBool record;
  record.Init("Test Flag", 0, 0, 1);
  OptionSpinBox box(0, 1, 1);
  box.AddItem("Off");
  box.AddItem("On");
  box.SetValue(OptionValue(&record));
  box.ChangeValue(1);
  EXPECT_EQ(record.Get(), 1);
  EXPECT_STREQ(box.GetText(), "On");
  // The second step up wraps from 1 to 0, so a flag toggles.
  box.ChangeValue(1);
  EXPECT_EQ(record.Get(), 0);
  EXPECT_STREQ(box.GetText(), "Off");
}

TEST_F(OptionSpinBoxProtocol, ItemTextsAreCutTo63Characters) {
  KeyValueInt record;
  record.Init("Test Option", 0, 0, 1);
  OptionSpinBox box(0, 0, 1);
  const std::string longItem(100, 'x');
  box.AddItem(longItem.c_str());
  box.SetValue(OptionValue(&record));
  box.Show();
  EXPECT_EQ(std::string(box.GetText()), std::string(63, 'x'));
}

// A box that counts the manager's refreshes.
class CountingBox : public OptionSpinBox {
 public:
  CountingBox() : OptionSpinBox(0, 2, 1) {}
  bool Refresh() override {
    ++refreshes;
    return OptionSpinBox::Refresh();
  }
  int refreshes = 0;
};

TEST_F(OptionSpinBoxProtocol, BindingJoinsTheRefreshListOnceAndARefreshShowsTheRecord) {
  KeyValueInt record;
  record.Init("Test Option", 0, 0, 2);
  CountingBox box;
  for (const char* item : {"A", "B", "C"}) box.AddItem(item);
  box.SetValue(OptionValue(&record));
  box.SetManager(manager_);
  // If each bind added an entry, the single refresh below would count three.
  for (int i = 0; i < 3; ++i) box.Bind();
  EXPECT_STREQ(box.GetText(), "A");
  // Writing the record does not tell the box; the text moves from "A" to "C" through the manager's
  // refresh.
  record.Set(2);
  manager_->RefreshRegisteredGizmos();
  EXPECT_EQ(box.refreshes, 1);
  EXPECT_STREQ(box.GetText(), "C");
}

TEST_F(OptionSpinBoxProtocol, ReleaseAndAnUnheldDragTurnTheTextStateNormal) {
  KeyValueInt record;
  record.Init("Test Option", 1, 0, 2);
  OptionSpinBox box(0, 2, 1);
  for (const char* item : {"A", "B", "C"}) box.AddItem(item);
  box.SetValue(OptionValue(&record));
  box.SetManager(manager_);

  box.SetFontIndex(OptionSpinBox::kTextHighlighted);
  box.OnMouseUp();
  EXPECT_EQ(box.GetFontIndex(), OptionSpinBox::kTextNormal);
  EXPECT_STREQ(box.GetText(), "B");

  box.SetFontIndex(OptionSpinBox::kTextHighlighted);
  // With no arrow held, a drag returns -1 and only resets the text state.
  box.SetState(SpinBox::kSpinNormal);
  EXPECT_EQ(box.OnMouseDrag(), -1);
  EXPECT_EQ(box.GetFontIndex(), OptionSpinBox::kTextNormal);

  // A disabled box takes no press.
  box.SetDisabled(true);
  EXPECT_EQ(box.OnMouseDown(), -1);
  EXPECT_EQ(record.Get(), 1);
}

}  // namespace
