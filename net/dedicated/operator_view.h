// The operator's view of the dedicated server: the pages and their controls as a program sees
// them. The page procedures (DedicatedServerWindow) act only through this interface; the line
// mode and the terminal view are its implementations over one page model (OperatorPageModel).
// Controls are addressed by page number and identifier; an unknown address does nothing.
#pragma once

#include <string>
#include <vector>

enum class OperatorControlKind { kStatic, kGroup, kButton, kEdit, kList, kCombo, kTrackBar, kCheck };

// Page numbers.
constexpr int kPageStartup = 1;
constexpr int kPageClosing = 2;
constexpr int kPageStatus = 3;
constexpr int kPageEvents = 4;
constexpr int kPageOptions = 5;

// What the operator did to a control, reported to the page procedures after the view has
// changed the control (the selection, the text, the position ...).
enum class OperatorEvent {
  kPressed,          // a button
  kTextChanged,      // an edit's text changed
  kFocusLost,        // an edit lost the focus (its text is final)
  kSelectionChanged, // a list's selection changed
  kDoubleClicked,    // a list item was double-clicked (or Enter pressed on it)
  kComboChanged,     // a combo's selection changed
  kTrackMoved,       // a track bar's position changed
  kCheckChanged,     // a check box toggled
  kPageClosed,       // the page was asked to close (the window's close box)
};

class OperatorView {
 public:
  virtual ~OperatorView() = default;

  // Makes the pages (their controls with their initial texts and states); none is shown.
  virtual void CreatePage(int page) = 0;
  virtual void DestroyPage(int page) = 0;
  virtual bool PageExists(int page) const = 0;
  // Shows page n (0: none) and hides the one shown before.
  virtual void ShowPage(int page) = 0;
  virtual int ShownPage() const = 0;

  virtual void SetText(int page, int id, const std::string& text) = 0;
  virtual std::string GetText(int page, int id) const = 0;
  virtual void Enable(int page, int id, bool enabled) = 0;
  virtual bool IsEnabled(int page, int id) const = 0;

  // Lists. Add returns the new item's index (sorted lists insert in order), -1 when the
  // control is no list.
  virtual int ListAdd(int page, int id, const std::string& text, int data) = 0;
  virtual void ListRemove(int page, int id, int index) = 0;
  virtual void ListClear(int page, int id) = 0;
  virtual int ListCount(int page, int id) const = 0;
  virtual std::string ListText(int page, int id, int index) const = 0;
  virtual int ListData(int page, int id, int index) const = 0;
  // Selects or deselects one item; a single-selection list deselects the others.
  virtual void ListSelect(int page, int id, int index, bool selected) = 0;
  virtual std::vector<int> ListSelection(int page, int id) const = 0;
  virtual void ListSetExtent(int page, int id, int extent) = 0;
  virtual int ListExtent(int page, int id) const = 0;
  // The first line shown and the number of lines shown.
  virtual int ListTop(int page, int id) const = 0;
  virtual void ListSetTop(int page, int id, int top) = 0;
  virtual int ListRows(int page, int id) const = 0;

  virtual void ComboFill(int page, int id, const std::vector<std::string>& items) = 0;
  virtual void ComboSelect(int page, int id, int index) = 0;
  virtual int ComboIndex(int page, int id) const = 0;

  virtual void TrackSetRange(int page, int id, int low, int high) = 0;
  virtual void TrackSetPos(int page, int id, int pos) = 0;
  virtual int TrackPos(int page, int id) const = 0;
  virtual void TrackRange(int page, int id, int* low, int* high) const = 0;

  virtual void SetCheck(int page, int id, bool checked) = 0;
  virtual bool IsChecked(int page, int id) const = 0;

  virtual void SetLimit(int page, int id, int characters) = 0;
  virtual int Limit(int page, int id) const = 0;

  // The view's own output of a chat line and of a status refresh (the line mode writes
  // them; the terminal view shows them on the pages already).
  virtual void ReportChat(const std::string& /*line*/) {}
  virtual void ReportStatus() {}
};
