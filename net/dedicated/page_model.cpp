// The operator's pages: their controls as made, and the model both views share.
#include "net/dedicated/page_model.h"

#include <algorithm>

#include "engine/util/ascii.h"

namespace {

// Builds the operator's pages and keeps their state, so that both views work on the same controls.
// MakePage puts a page together from the small builders below, CreatePage stores it in pages_, and
// from then on controls are found by page number and identifier. The plain setters serve the
// program and change a control without any event. The Act methods stand for the operator and
// report an OperatorEvent to the sink once the model holds the new state. A page must be created
// before its controls are filled, because calls on an absent control have no effect.
OperatorControl Make(int id, OperatorControlKind kind, const char* label, const char* text, int x, int y, int width,
             int height = 1) {
  OperatorControl c;
  c.id = id;
  c.kind = kind;
  c.label = label;
  c.text = text;
  c.x = x;
  c.y = y;
  c.width = width;
  c.height = height;
  return c;
}

// The label is the fixed heading and the text is the value that SetText replaces later; the line
// mode writes both.
OperatorControl Static(int id, const char* label, const char* text, int x, int y, int width) {
  return Make(id, OperatorControlKind::kStatic, label, text, x, y, width);
}
// The caption goes into the label and the text stays empty. The width follows the caption: "Exit"
// has 4 characters and becomes 8 wide, so at column 70 it ends within the 80 columns of the page.
OperatorControl Button(int id, const char* text, int x, int y, bool enabled = true) {
  OperatorControl c = Make(id, OperatorControlKind::kButton, text, "", x, y, static_cast<int>(std::string(text).size()) + 4);
  c.enabled = enabled;
  return c;
}
// The height is also what ListRows returns as the number of lines shown. `sorted` decides where
// ListAdd inserts, and `multi` whether selecting one item clears the others.
OperatorControl List(int id, const char* label, int x, int y, int width, int height, bool multi, bool sorted) {
  OperatorControl c = Make(id, OperatorControlKind::kList, label, "", x, y, width, height);
  c.multiSelect = multi;
  c.sorted = sorted;
  return c;
}
// The limit binds what the operator types (ActType), not what the program writes with SetText.
OperatorControl Edit(int id, const char* label, int x, int y, int width, int limit) {
  OperatorControl c = Make(id, OperatorControlKind::kEdit, label, "", x, y, width);
  c.limit = limit;
  return c;
}
OperatorControl Combo(int id, const char* label, int x, int y, int width) {
  return Make(id, OperatorControlKind::kCombo, label, "", x, y, width);
}
OperatorControl Track(int id, const char* label, int x, int y, int width, bool enabled = true) {
  OperatorControl c = Make(id, OperatorControlKind::kTrackBar, label, "", x, y, width);
  c.enabled = enabled;
  return c;
}
OperatorControl Check(int id, const char* label, int x, int y) {
  return Make(id, OperatorControlKind::kCheck, label, "", x, y, static_cast<int>(std::string(label).size()) + 4);
}

// The lower bound wins when the bounds are reversed: Clamp(5, 3, 1) gives 3. std::clamp would be
// undefined there.
int Clamp(int v, int low, int high) { return std::max(low, std::min(v, high)); }

// A strict order, as std::upper_bound needs: two texts that differ only in ASCII case are neither
// less than the other.
bool LessNoCase(const std::string& a, const std::string& b) { return AsciiCompareNoCase(a.c_str(), b.c_str()) < 0; }

}  // namespace

// Returns a page in its initial state without storing it. Identifiers are unique within a page but
// not across pages: 1034 is the chat list on the status page, Exit on the events page and Finish
// on the options page. Negative ones mark group frames and fixed notices, which the line mode does
// not print. The order of the controls matters too, since the line mode writes them in it.
OperatorPage OperatorPageModel::MakePage(int number) {
  OperatorPage p;
  p.number = number;
  using K = OperatorControlKind;
  switch (number) {
    case kPageStartup:
      p.controls.push_back(Static(-1, "", "Initializing Korvan Vortrek TM 2004 Dedicated Server...", 2, 10, 70));
      break;
    case kPageClosing:
      p.controls.push_back(Static(-1, "", "Closing Korvan Vortrek TM 2004 Dedicated Server...", 2, 10, 70));
      break;
    case kPageStatus:
      p.caption = kCaption;
      // CarryOperatorLine has identifiers of this page written into its shortcuts: 1005 and 1185
      // for the next session and event, 1024 and 1007 for chat, 1033 and 1006 for boot, 2 for
      // exit. Renumber them in both places.
      p.controls = {
          Make(-1, K::kGroup, "Game Information:", "", 0, 1, 80),
          Static(1047, "Game Name:", "Game Name", 2, 2, 37),
          Static(1046, "Game Version:", "Game Version", 2, 3, 37),
          Static(1044, "Connection:", "LAN", 2, 4, 37),
          Static(1048, "Frame Rate:", "Frame Rate", 2, 5, 37),
          Static(1067, "Clients:", "Clients", 2, 6, 37),
          Static(1186, "Track:", "Track", 41, 2, 38),
          Static(1187, "Event:", "Event", 41, 3, 38),
          Static(1193, "Session Info:", "Session Info", 41, 4, 38),
          Static(1195, "Vote Status:", "No vote in progress", 41, 5, 38),
          Static(1194, "Uptime:", "Uptime", 41, 6, 38),
          Make(-2, K::kGroup, "Clients:", "", 0, 7, 32),
          List(1033, "", 2, 8, 28, 8, false, false),
          Button(1006, "Boot Client", 2, 17, false),
          List(1034, "Chat:", 33, 8, 46, 8, false, false),
          Edit(1024, "", 33, 17, 32, 80),
          Button(1007, "Send Chat", 66, 17, false),
          Button(1005, "Next Session >>", 2, 20),
          Button(1185, "Next Event >>", 23, 20),
          Button(1035, "Config >>", 42, 20),
          Button(2, "Exit", 70, 20),
      };
      break;
    case kPageEvents:
      p.caption = kCaption;
      // The "exit" shortcut presses 1034 here. List 1000 is sorted while 1003 keeps the order of
      // insertion, so the selected events stay in the sequence in which they were added.
      p.controls = {
          List(1000, "Available Events:", 2, 2, 30, 8, true, true),
          Button(1001, "   Add >>", 34, 4),
          Button(1002, "<< Remove ", 34, 6),
          List(1003, "Selected Events:", 48, 2, 30, 8, true, false),
          Static(1040, "", "Available Event Location", 2, 11, 38),
          Static(1045, "", "Available Event Track Type", 2, 12, 38),
          Static(1041, "", "Selected Event Location", 48, 11, 31),
          Static(1046, "", "Selected Event Track Type", 48, 12, 31),
          Button(1004, "+", 48, 13),
          Button(1005, "-", 54, 13),
          Combo(1042, "Connection Type:", 2, 15, 30),
          Track(1200, "Upload Speed:", 2, 17, 30, false),
          Static(1043, "", "", 52, 17, 20),
          Track(1201, "Players:", 2, 18, 30),
          Static(1036, "", "", 52, 18, 20),
          Button(1032, "Config >>", 48, 20, false),
          Button(1034, "Exit", 70, 20),
      };
      break;
    case kPageOptions: {
      p.caption = kCaption;
      p.controls = {
          Make(-1, K::kGroup, "Event Options", "", 0, 1, 80),
          Edit(1024, "Race Name:", 2, 2, 40, 23),
          Edit(1025, "Password:", 2, 3, 40, 15),
          Combo(1028, "Flag Rules:", 2, 5, 20),
          Combo(1029, "Fuel Usage:", 2, 6, 20),
          Combo(1030, "Tire Usage:", 2, 7, 20),
          Combo(1031, "Mech Failures:", 2, 8, 20),
          Combo(1032, "Weather:", 2, 9, 20),
          Track(1198, "Race Length:", 2, 11, 20),
          Static(1037, "", "", 44, 11, 6),
          Track(1199, "Damage Mult:", 2, 12, 20),
          Static(1038, "", "", 44, 12, 6),
      };
      const char* const checks[12] = {"Steering Help",     "Braking Help",  "Anti-Lock Braking",
                                      "Traction Control",  "Stability Control", "Invulnerability",
                                      "Spin Recovery",     "Auto Shifting", "Auto Clutch",
                                      "Auto Pace Lap",     "Auto Pit Stop", "Duplicate Vehicles"};
      // Yields the identifiers 1006 to 1017 on rows 2 to 13, in the order of the names above.
      // Moving a name in the table therefore gives it another identifier, and the code that reads
      // the check box by number would see the wrong option.
      for (int i = 0; i < 12; ++i) p.controls.push_back(Check(1006 + i, checks[i], 54, 2 + i));
      // Continues the run with 1018 to 1021 on rows 14 to 17. These boxes exist and can be found
      // by identifier, but being invisible they are left out of the line mode's listing.
      for (int i = 0; i < 4; ++i) {
        OperatorControl spare = Check(1018 + i, "Spare", 54, 14 + i);
        spare.visible = false;
        p.controls.push_back(spare);
      }
      p.controls.push_back(Button(1035, "<< Back", 50, 20));
      // The "finish" shortcut presses this button by its number, whichever page is shown.
      p.controls.push_back(Button(1034, "Finish", 68, 20));
      break;
    }
    default:
      break;
  }
  return p;
}

// The pointer leads into pages_, so it must not be kept across CreatePage or DestroyPage.
OperatorPage* OperatorPageModel::FindPage(int page) {
  for (OperatorPage& p : pages_) {
    if (p.number == page) return &p;
  }
  return nullptr;
}
// The cast is sound because the other overload only searches and changes nothing; the result is
// const again for the caller.
const OperatorPage* OperatorPageModel::FindPage(int page) const { return const_cast<OperatorPageModel*>(this)->FindPage(page); }

// Null stands for an absent page as well as for an absent identifier, so callers need one test for
// both.
OperatorControl* OperatorPageModel::Find(int page, int id) {
  OperatorPage* p = FindPage(page);
  if (p == nullptr) return nullptr;
  for (OperatorControl& c : p->controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}
const OperatorControl* OperatorPageModel::Find(int page, int id) const { return const_cast<OperatorPageModel*>(this)->Find(page, id); }

// A second call for an existing page changes nothing: its texts, lists and selections stay as they
// are. To get the initial state back, destroy the page first.
void OperatorPageModel::CreatePage(int page) {
  if (PageExists(page)) return;
  OperatorPage p = MakePage(page);
  // Number 0 means "no page" in ShowPage and shown_, so no page may be stored under it.
  if (p.number == 0) return;
  pages_.push_back(std::move(p));
  Changed();
}

void OperatorPageModel::DestroyPage(int page) {
  // Cleared before the page goes, so that shown_ does not name a page that is gone.
  if (shown_ == page) shown_ = 0;
  std::erase_if(pages_, [page](const OperatorPage& p) { return p.number == page; });
  Changed();
}

void OperatorPageModel::ShowPage(int page) {
  // An absent page leaves the shown one in place: with only page 3 made and shown, ShowPage(5)
  // stays on 3, while ShowPage(0) hides it. LineModeView::ShowPage compares the number before and
  // after the call to learn whether the page really changed.
  shown_ = page == 0 || PageExists(page) ? page : shown_;
  Changed();
}

// Works on a control of any kind and applies no edit limit. No event is sent, so a caller that
// wants the page procedures to react must report the change itself, as the "say" shortcut does.
void OperatorPageModel::SetText(int page, int id, const std::string& text) {
  if (OperatorControl* c = Find(page, id)) {
    c->text = text;
    Changed();
  }
}
std::string OperatorPageModel::GetText(int page, int id) const {
  const OperatorControl* c = Find(page, id);
  return c != nullptr ? c->text : std::string();
}
void OperatorPageModel::Enable(int page, int id, bool enabled) {
  if (OperatorControl* c = Find(page, id)) {
    c->enabled = enabled;
    Changed();
  }
}
// An absent control reads as disabled.
bool OperatorPageModel::IsEnabled(int page, int id) const {
  const OperatorControl* c = Find(page, id);
  return c != nullptr && c->enabled;
}

namespace {
// Lets the list, combo, track, check and limit methods treat a control of the wrong kind like an
// absent one. Null passes through, so the result of Find can be handed in unchecked.
OperatorControl* AsKind(OperatorControl* c, OperatorControlKind kind) { return c != nullptr && c->kind == kind ? c : nullptr; }
const OperatorControl* AsKind(const OperatorControl* c, OperatorControlKind kind) { return c != nullptr && c->kind == kind ? c : nullptr; }
}  // namespace

int OperatorPageModel::ListAdd(int page, int id, const std::string& text, int data) {
  OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kList);
  if (c == nullptr) return -1;
  auto at = c->items.end();
  if (c->sorted) {
    // upper_bound places a text after those equal to it, so equal names keep the order in which
    // they were added. Adding "beta" to "Alpha", "Beta", "Gamma" gives index 2.
    at = std::upper_bound(c->items.begin(), c->items.end(), text,
                          [](const std::string& t, const OperatorListItem& item) { return LessNoCase(t, item.text); });
  }
  const int index = static_cast<int>(at - c->items.begin());
  c->items.insert(at, OperatorListItem{text, data, false});
  // Keeps the caret on its item when one is inserted before it: caret 2 with an insertion at 1
  // becomes 3.
  if (c->caret > index) ++c->caret;
  Changed();
  return index;
}
void OperatorPageModel::ListRemove(int page, int id, int index) {
  OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kList);
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) return;
  c->items.erase(c->items.begin() + index);
  const int count = static_cast<int>(c->items.size());
  // The caret follows its item when an earlier one goes (caret 3, item 1 removed: 2) and steps
  // back when the last item under it goes (five items, caret 4, item 4 removed: 3). In a list that
  // becomes empty it rests at 0.
  if (c->caret > index || c->caret >= count) c->caret = std::max(0, c->caret - 1);
  if (c->top > 0 && c->top >= count) c->top = std::max(0, count - 1);
  // Keeps the same first line in view when an item above it goes: of ten items with top 3,
  // removing item 1 gives top 2.
  if (c->top > 0 && c->top > index) --c->top;
  Changed();
}
void OperatorPageModel::ListClear(int page, int id) {
  if (OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kList)) {
    c->items.clear();
    c->top = 0;
    c->caret = 0;
    Changed();
  }
}
int OperatorPageModel::ListCount(int page, int id) const {
  const OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kList);
  return c != nullptr ? static_cast<int>(c->items.size()) : 0;
}
std::string OperatorPageModel::ListText(int page, int id, int index) const {
  const OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kList);
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) return {};
  return c->items[index].text;
}
// Returns -1 for an absent list or item, so data of -1 cannot be told from a miss.
int OperatorPageModel::ListData(int page, int id, int index) const {
  const OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kList);
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) return -1;
  return c->items[index].data;
}
// The program's way to select, without an event; ActSelect is the operator's. The caret moves to
// the item even when it is being deselected.
void OperatorPageModel::ListSelect(int page, int id, int index, bool selected) {
  OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kList);
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) return;
  if (!c->multiSelect && selected) {
    for (OperatorListItem& item : c->items) item.selected = false;
  }
  c->items[index].selected = selected;
  c->caret = index;
  Changed();
}
// Indices come in ascending order. They go stale with the first insertion or removal, so a caller
// that removes several items should work from the last one back.
std::vector<int> OperatorPageModel::ListSelection(int page, int id) const {
  std::vector<int> out;
  if (const OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kList)) {
    for (size_t i = 0; i < c->items.size(); ++i) {
      if (c->items[i].selected) out.push_back(static_cast<int>(i));
    }
  }
  return out;
}
// Unlike the other list setters this does not call Changed().
void OperatorPageModel::ListSetExtent(int page, int id, int extent) {
  if (OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kList)) c->extent = std::max(0, extent);
}
int OperatorPageModel::ListExtent(int page, int id) const {
  const OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kList);
  return c != nullptr ? c->extent : 0;
}
int OperatorPageModel::ListTop(int page, int id) const {
  const OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kList);
  return c != nullptr ? c->top : 0;
}
void OperatorPageModel::ListSetTop(int page, int id, int top) {
  if (OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kList)) {
    // The last item is the furthest top: five items and a top of 9 give 4. For an empty list the
    // inner max turns -1 into 0.
    c->top = Clamp(top, 0, std::max(0, static_cast<int>(c->items.size()) - 1));
    Changed();
  }
}
int OperatorPageModel::ListRows(int page, int id) const {
  const OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kList);
  return c != nullptr ? c->height : 0;
}

void OperatorPageModel::ComboFill(int page, int id, const std::vector<std::string>& items) {
  if (OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kCombo)) {
    c->comboItems = items;
    // An index into the old items could lie past the end of the new ones. The line mode reads
    // comboItems[comboIndex] whenever the index is not negative, so it must be -1 or in range at
    // all times.
    c->comboIndex = -1;
    Changed();
  }
}
void OperatorPageModel::ComboSelect(int page, int id, int index) {
  OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kCombo);
  if (c == nullptr) return;
  // An index out of range clears the selection here, whereas ActCombo refuses it and keeps the old
  // one.
  c->comboIndex = index >= 0 && index < static_cast<int>(c->comboItems.size()) ? index : -1;
  Changed();
}
int OperatorPageModel::ComboIndex(int page, int id) const {
  const OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kCombo);
  return c != nullptr ? c->comboIndex : -1;
}

void OperatorPageModel::TrackSetRange(int page, int id, int low, int high) {
  if (OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kTrackBar)) {
    c->low = low;
    // A reversed range shrinks to its lower end: 10 and 5 become 10..10. The position is then
    // drawn into the new range, so position 8 becomes 5 under 1..5.
    c->high = std::max(low, high);
    c->pos = Clamp(c->pos, c->low, c->high);
    Changed();
  }
}
void OperatorPageModel::TrackSetPos(int page, int id, int pos) {
  if (OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kTrackBar)) {
    // Clamped to the range as it stands now, so set the range before the position; otherwise the
    // position may be cut to the old bounds.
    c->pos = Clamp(pos, c->low, c->high);
    Changed();
  }
}
int OperatorPageModel::TrackPos(int page, int id) const {
  const OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kTrackBar);
  return c != nullptr ? c->pos : 0;
}
void OperatorPageModel::TrackRange(int page, int id, int* low, int* high) const {
  const OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kTrackBar);
  *low = c != nullptr ? c->low : 0;
  *high = c != nullptr ? c->high : 0;
}

void OperatorPageModel::SetCheck(int page, int id, bool checked) {
  if (OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kCheck)) {
    c->checked = checked;
    Changed();
  }
}
bool OperatorPageModel::IsChecked(int page, int id) const {
  const OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kCheck);
  return c != nullptr && c->checked;
}

// 0 means no limit, as ActType tests for a limit above 0; negative values become 0. Text already
// in the edit is not shortened.
void OperatorPageModel::SetLimit(int page, int id, int characters) {
  if (OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kEdit)) {
    c->limit = std::max(0, characters);
    Changed();
  }
}
int OperatorPageModel::Limit(int page, int id) const {
  const OperatorControl* c = AsKind(Find(page, id), OperatorControlKind::kEdit);
  return c != nullptr ? c->limit : 0;
}

// The common gate of the Act methods that work on a control: right page, identifier and kind, and
// the control's own Usable() as well. Null means the operator's action is refused.
OperatorControl* OperatorPageModel::Usable(int page, int id, OperatorControlKind kind) {
  OperatorControl* c = AsKind(Find(page, id), kind);
  return c != nullptr && c->Usable() ? c : nullptr;
}

// True says that the press was delivered, not that the page procedures did something with it.
bool OperatorPageModel::ActPress(OperatorEventSink& sink, int page, int id) {
  if (Usable(page, id, OperatorControlKind::kButton) == nullptr) return false;
  sink.OnControl(page, id, OperatorEvent::kPressed);
  return true;
}

bool OperatorPageModel::ActType(OperatorEventSink& sink, int page, int id, const std::string& text) {
  OperatorControl* c = Usable(page, id, OperatorControlKind::kEdit);
  if (c == nullptr) return false;
  // Keeps the text up to the first carriage return, or all of it when there is none, since find
  // then returns npos.
  std::string typed = text.substr(0, text.find('\r'));
  // With the race name's limit of 23, a text of 30 is cut to 23 and still accepted.
  if (c->limit > 0 && typed.size() > static_cast<size_t>(c->limit)) typed.resize(c->limit);
  c->text = typed;
  Changed();
  sink.OnControl(page, id, OperatorEvent::kTextChanged);
  // One call stands for the whole entry, so the loss of focus follows at once and marks the text
  // as final. Both reports pass page and identifier rather than `c`, which is not touched again
  // once a handler has run.
  sink.OnControl(page, id, OperatorEvent::kFocusLost);
  return true;
}

// Index -1 clears the selection, even with `add`. The event is sent also when the selection ends
// up as it was.
bool OperatorPageModel::ActSelect(OperatorEventSink& sink, int page, int id, int index, bool add) {
  OperatorControl* c = Usable(page, id, OperatorControlKind::kList);
  if (c == nullptr || index < -1 || index >= static_cast<int>(c->items.size())) return false;
  // With items 0 and 2 selected, index 3 gives 0, 2 and 3 with `add` in a multiple-selection list,
  // and 3 alone otherwise.
  if (!add || !c->multiSelect || index == -1) {
    for (OperatorListItem& item : c->items) item.selected = false;
  }
  if (index >= 0) {
    c->items[index].selected = true;
    c->caret = index;
  }
  Changed();
  sink.OnControl(page, id, OperatorEvent::kSelectionChanged);
  return true;
}

bool OperatorPageModel::ActToggle(OperatorEventSink& sink, int page, int id, int index) {
  OperatorControl* c = Usable(page, id, OperatorControlKind::kList);
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) return false;
  // A single-selection list has no toggling: acting on the selected item again leaves it selected.
  if (!c->multiSelect) return ActSelect(sink, page, id, index, false);
  c->items[index].selected = !c->items[index].selected;
  c->caret = index;
  Changed();
  sink.OnControl(page, id, OperatorEvent::kSelectionChanged);
  return true;
}

// An item already selected stays so together with the rest of a multiple selection, and only the
// double click is reported. Otherwise the selection event goes first, so that the handler of the
// double click finds the item selected.
bool OperatorPageModel::ActDoubleClick(OperatorEventSink& sink, int page, int id, int index) {
  OperatorControl* c = Usable(page, id, OperatorControlKind::kList);
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) return false;
  // The click that makes a double click selects the item first, as a mouse does.
  if (!c->items[index].selected) {
    for (OperatorListItem& item : c->items) item.selected = false;
    c->items[index].selected = true;
    Changed();
    sink.OnControl(page, id, OperatorEvent::kSelectionChanged);
  }
  c->caret = index;
  sink.OnControl(page, id, OperatorEvent::kDoubleClicked);
  return true;
}

// Unlike ActSelect this takes no -1: the operator can change a combo's choice but not clear it.
bool OperatorPageModel::ActCombo(OperatorEventSink& sink, int page, int id, int index) {
  OperatorControl* c = Usable(page, id, OperatorControlKind::kCombo);
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->comboItems.size())) return false;
  c->comboIndex = index;
  Changed();
  sink.OnControl(page, id, OperatorEvent::kComboChanged);
  return true;
}

bool OperatorPageModel::ActTrack(OperatorEventSink& sink, int page, int id, int pos) {
  OperatorControl* c = Usable(page, id, OperatorControlKind::kTrackBar);
  if (c == nullptr) return false;
  // A position out of range is moved to the nearest end and not refused: 9 under 1..5 becomes 5,
  // and the action still counts as done.
  c->pos = Clamp(pos, c->low, c->high);
  Changed();
  sink.OnControl(page, id, OperatorEvent::kTrackMoved);
  return true;
}

// Sets the given state rather than flipping it, and reports it even if the box already had it.
bool OperatorPageModel::ActCheck(OperatorEventSink& sink, int page, int id, bool checked) {
  OperatorControl* c = Usable(page, id, OperatorControlKind::kCheck);
  if (c == nullptr) return false;
  c->checked = checked;
  Changed();
  sink.OnControl(page, id, OperatorEvent::kCheckChanged);
  return true;
}

// Only passes the request on, with 0 as the identifier because no control is involved. The page
// stays as it is until the sink hides or destroys it.
bool OperatorPageModel::ActClose(OperatorEventSink& sink, int page) {
  if (!PageExists(page)) return false;
  sink.OnControl(page, 0, OperatorEvent::kPageClosed);
  return true;
}
