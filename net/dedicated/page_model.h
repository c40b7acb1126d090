// The operator's pages as data: every page's controls with their identifiers, kinds, labels,
// initial texts, states and places on a page of 80 x 22 cells. OperatorPageModel keeps them and is
// the shared implementation of OperatorView that both views build on; the operator's own
// actions (a press, typing, a selection ...) go through its Act* methods, which change the
// control as the control itself would and then tell the page procedures.
#pragma once

#include <string>
#include <vector>

#include "net/dedicated/operator_view.h"

constexpr int kPageWidth = 80;
constexpr int kPageHeight = 22;

struct OperatorListItem {
  std::string text;
  int data = 0;
  bool selected = false;
};

struct OperatorControl {
  int id = 0;
  OperatorControlKind kind = OperatorControlKind::kStatic;
  std::string label;  // the text beside the control (a button's or check box's own text)
  std::string text;   // a static's or edit's text
  int x = 0, y = 0, width = 0, height = 1;
  bool enabled = true;
  bool visible = true;
  // Lists.
  bool multiSelect = false;
  bool sorted = false;
  std::vector<OperatorListItem> items;
  int extent = 0;
  int top = 0;
  int caret = 0;  // the item the keyboard is on
  // Combos.
  std::vector<std::string> comboItems;
  int comboIndex = -1;
  // Track bars.
  int low = 0, high = 0, pos = 0;
  // Check boxes.
  bool checked = false;
  // Edits: the most characters the operator may type (0: no limit).
  int limit = 0;

  // True when the operator can act on it.
  bool Usable() const { return enabled && visible && kind != OperatorControlKind::kStatic && kind != OperatorControlKind::kGroup; }
};

struct OperatorPage {
  int number = 0;
  std::string caption;
  std::vector<OperatorControl> controls;
};

// Receives what the operator did (the page procedures).
class OperatorEventSink {
 public:
  virtual ~OperatorEventSink() = default;
  virtual void OnControl(int page, int id, OperatorEvent event) = 0;
};

class OperatorPageModel : public OperatorView {
 public:
  // A page as it is made, with its initial texts and states.
  static OperatorPage MakePage(int number);
  static constexpr const char* kCaption = "Korvan Vortrek TM 2004 Dedicated Server";

  void CreatePage(int page) override;
  void DestroyPage(int page) override;
  bool PageExists(int page) const override { return FindPage(page) != nullptr; }
  void ShowPage(int page) override;
  int ShownPage() const override { return shown_; }

  void SetText(int page, int id, const std::string& text) override;
  std::string GetText(int page, int id) const override;
  void Enable(int page, int id, bool enabled) override;
  bool IsEnabled(int page, int id) const override;

  int ListAdd(int page, int id, const std::string& text, int data) override;
  void ListRemove(int page, int id, int index) override;
  void ListClear(int page, int id) override;
  int ListCount(int page, int id) const override;
  std::string ListText(int page, int id, int index) const override;
  int ListData(int page, int id, int index) const override;
  void ListSelect(int page, int id, int index, bool selected) override;
  std::vector<int> ListSelection(int page, int id) const override;
  void ListSetExtent(int page, int id, int extent) override;
  int ListExtent(int page, int id) const override;
  int ListTop(int page, int id) const override;
  void ListSetTop(int page, int id, int top) override;
  int ListRows(int page, int id) const override;

  void ComboFill(int page, int id, const std::vector<std::string>& items) override;
  void ComboSelect(int page, int id, int index) override;
  int ComboIndex(int page, int id) const override;

  void TrackSetRange(int page, int id, int low, int high) override;
  void TrackSetPos(int page, int id, int pos) override;
  int TrackPos(int page, int id) const override;
  void TrackRange(int page, int id, int* low, int* high) const override;

  void SetCheck(int page, int id, bool checked) override;
  bool IsChecked(int page, int id) const override;

  void SetLimit(int page, int id, int characters) override;
  int Limit(int page, int id) const override;

  // The operator's actions. Each is refused (false, nothing changed) when the page does not
  // exist, the control is missing, of another kind, disabled or hidden, or the value does
  // not fit the control.
  bool ActPress(OperatorEventSink& sink, int page, int id);
  // Typing a whole text into an edit: cut at its first carriage return and at the edit's
  // limit; then the edit loses the focus.
  bool ActType(OperatorEventSink& sink, int page, int id, const std::string& text);
  // Selects the item (index -1: clears the selection); `add` keeps the others selected in a
  // multiple-selection list.
  bool ActSelect(OperatorEventSink& sink, int page, int id, int index, bool add);
  // Turns one item's selection over (a multiple-selection list's click or Space).
  bool ActToggle(OperatorEventSink& sink, int page, int id, int index);
  bool ActDoubleClick(OperatorEventSink& sink, int page, int id, int index);
  bool ActCombo(OperatorEventSink& sink, int page, int id, int index);
  // Track bars take any position and keep it inside their range.
  bool ActTrack(OperatorEventSink& sink, int page, int id, int pos);
  bool ActCheck(OperatorEventSink& sink, int page, int id, bool checked);
  bool ActClose(OperatorEventSink& sink, int page);

  OperatorPage* FindPage(int page);
  const OperatorPage* FindPage(int page) const;
  OperatorControl* Find(int page, int id);
  const OperatorControl* Find(int page, int id) const;
  const std::vector<OperatorPage>& Pages() const { return pages_; }

 protected:
  // Called after any change to a control or to which page is shown (views redraw).
  virtual void Changed() {}

 private:
  OperatorControl* Usable(int page, int id, OperatorControlKind kind);

  std::vector<OperatorPage> pages_;
  int shown_ = 0;
};

// Longest text of a chat line kept, and the number of chat lines kept.
constexpr size_t kChatSendLimit = 127;
constexpr int kChatLinesKept = 128;
