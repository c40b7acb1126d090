// The select box: a vertical list of text rows with a scroll bar (two arrow zones, a track
// and a dragged thumb), one selected row, rows of TAB-separated columns, a font and a data
// text per row, sorting and word wrapping. The rows are the list's children, so the row
// order is the child order. Applications derive their lists from it and react to a
// selection in OnRowSelected.
//
// Rows count from 1 in SelectRow and SelectRowByText and from 0 everywhere else.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/toolkit/gizmo.h"

// One row: caption 1 is the text (columns separated by TAB), caption 2 the column layout.
class SelectBoxRow : public Gizmo {
 public:
  SelectBoxRow() = default;
  ~SelectBoxRow() override = default;

  // The columns, in the current font (the list makes the row's font current).
  void Draw(int* top, int* bottom, int* left, int* right) override;

  // The row takes no input of its own.
  int OnMouseEnter() override { return 0; }
  int OnMouseLeave() override { return 0; }
  int OnDragged() override { return 0; }
  int ReservedHook18() override { return 0; }
  int OnClicked() override { return 0; }
  int OnThirdPress() override { return 0; }
  int OnThirdRelease() override { return 0; }
  int OnScrollUp() override { return 0; }
  int OnScrollDown() override { return 0; }
  int OnMouseDown() override { return 0; }
  int OnMouseUp() override { return 0; }
  int OnMouseDrag() override { return 0; }
  int OnActivate() override { return 0; }
  int OnDeactivate() override { return 0; }

  // Empty: the list's font 1.
  const std::string& GetRowFont() const { return rowFont_; }
  void SetRowFont(const char* font) { rowFont_ = font != nullptr ? font : ""; }
  const std::string& GetRowData() const { return rowData_; }
  void SetRowData(const char* data) { rowData_ = data != nullptr ? data : ""; }

 private:
  std::string rowFont_;
  std::string rowData_;
};

class Generic_SelectBox : public Gizmo {
 public:
  // The buffer GetSelectedColumn answers in: 82 characters and the terminator.
  static constexpr int kColumnTextSize = 83;
  static constexpr int kDefaultMargin = 5;
  // A held arrow repeats once the button has been down longer than this.
  static constexpr float kRepeatDelay = 0.25f;
  // AddWrappedText uses at most this much of a text, in lines of at most kMaxWrapLine.
  static constexpr size_t kMaxWrapText = 700;
  static constexpr size_t kMaxWrapLine = 255;
  // The text whose height is the row height.
  static constexpr const char kRowHeightText[] = "Ttgjz";

  Generic_SelectBox();
  ~Generic_SelectBox() override = default;

  // --- Gizmo operations ------------------------------------------------------------------------
  // The thumb and the rows (DrawScrollBar).
  void Draw(int* top, int* bottom, int* left, int* right) override;
  bool OnKeys(int count, const uint16_t* codes) override;
  // The wheel: one row a notch.
  int OnScrollUp() override;
  int OnScrollDown() override;
  // A press on an arrow, the track, the thumb or a row; -1 when rows are not selectable and
  // the press is not on the scroll bar.
  int OnMouseDown() override;
  int OnMouseUp() override;
  // While held: the dragged thumb follows the pointer; a held arrow repeats.
  int OnMouseDrag() override;
  void Bind() override { Layout(); }

  // --- The operations the list adds ---------------------------------------------------------------
  // The visible rows and the highlight bar, their boxes merged into `box` (top, bottom, left,
  // right); -1 when the row height or the view height is below 1.
  virtual int DrawRows(int box[4]);
  // The thumb, then DrawRows; the union of what was drawn.
  virtual void DrawScrollBar(int* top, int* bottom, int* left, int* right);
  // The strings of the row just selected ("" for unset ones).
  virtual void OnRowSelected(const char* text, const char* layout, const char* font, const char* data);
  // After every AddRow.
  virtual void OnRowAdded(const char* text);

  // --- Rows ---------------------------------------------------------------------------------------
  // A row of `text`, laid out by `layout` (else the list's caption 2), at the front or the
  // end; the head rows beyond the maximum count are destroyed. -1 for a null text, else 0.
  int AddRow(const char* text, const char* layout, const char* font, const char* data, bool atFront);
  // The text (at most kMaxWrapText characters) word-wrapped into rows that fit the list's
  // width; a word wider than the list is cut character by character. -1 for null, else 0.
  int AddWrappedText(const char* text, const char* font);
  void ClearRows();
  int RowCount() const { return ChildCount(); }
  SelectBoxRow* GetRow(int n) const;
  // Number 1..RowCount: selected, scrolled into view when asked, OnRowSelected; 0. Out of
  // range: no selection, -1, nothing notified.
  int SelectRow(int number, bool scroll);
  // The first row of that text in any case, through SelectRow; -1 when none or null.
  int SelectRowByText(const char* text, bool scroll);
  // The 0-based index of the first row of that text in any case.
  bool FindRowByText(const char* text, int* index) const;
  SelectBoxRow* GetSelectedRow() const;
  int GetSelectedIndex() const { return selectedRow_; }
  // "" when unset; null without a selection.
  const char* GetSelectedText() const;
  const char* GetSelectedData() const;
  // Column n (from 0, split at TAB) of the selected row, cut to 82 characters; null without
  // a selection or when the row has fewer columns. Valid until the next call.
  const char* GetSelectedColumn(int n);
  // False when n is out of range.
  bool SetRowFont(int n, const char* font);
  // "" when unset or out of range.
  const char* GetRowFont(int n) const;
  void SetRowsSelectable(bool selectable) { rowsSelectable_ = selectable; }
  bool AreRowsSelectable() const { return rowsSelectable_; }
  // Mode 0 / 1: the key's decimal value, smallest / largest first; 2 / 3: the key's text in
  // any case, first / last. The key is the whole text (column -1) or column n. Equal keys
  // keep their order, and the selected row stays selected.
  void SortRows(int mode, int column);

  // --- Scrolling -------------------------------------------------------------------------------------
  int ScrollUp();
  int ScrollDown();
  int PageUp();
  int PageDown();
  // Row height, rows per view, first row and thumb from the font, the size and the rows.
  void Layout();
  // The row index under the screen Y (clamped to the view and the last row); -1 outside.
  int RowAtY(int y) const;

  // One TAB (the column separator) appended; -1 for null, else 0.
  static int AppendTab(std::string* text);

  // --- Fields ------------------------------------------------------------------------------------------
  int32_t GetRowSpacing() const { return rowSpacing_; }
  void SetRowSpacing(int32_t spacing) { rowSpacing_ = spacing; }
  int32_t GetMargin() const { return margin_; }
  void SetMargin(int32_t margin) { margin_ = margin; }
  bool IsUpHeld() const { return upHeld_; }
  bool IsDownHeld() const { return downHeld_; }
  bool IsThumbDragged() const { return thumbDragged_; }
  float GetHoldTime() const { return holdTime_; }
  int32_t GetFirstRow() const { return firstRow_; }
  void SetFirstRow(int32_t row) { firstRow_ = row; }
  int32_t GetThumbOffset() const { return thumbOffset_; }
  void SetThumbOffset(int32_t offset) { thumbOffset_ = offset; }
  int32_t GetTrackLength() const { return trackLength_; }
  int32_t GetRowHeight() const { return rowHeight_; }
  int32_t GetThumbHeight() const { return thumbHeight_; }
  int32_t GetMaxFirstRow() const { return maxFirstRow_; }
  int32_t GetRowsPerView() const { return rowsPerView_; }
  int32_t GetViewHeight() const { return viewHeight_; }
  int32_t GetMaxRows() const { return maxRows_; }
  // Below 0: no limit.
  void SetMaxRows(int32_t rows) { maxRows_ = rows; }
  // The pixels from one row's top to the next: spacing and height, at least 1.
  int RowStep() const;

 private:
  // The thumb for the first row and the first row for the thumb, rounded half up.
  int ThumbFromRow() const;
  int RowFromThumb() const;
  void TrimToMaxRows();
  void NotifySelected(const SelectBoxRow& row);
  // Column n of a row's text, cut to the column buffer's length; false when it has fewer.
  static bool ColumnOf(const std::string& text, int n, std::string* column);

  bool rowsSelectable_ = true;
  char columnText_[kColumnTextSize] = {};
  int32_t rowSpacing_ = 0;
  int32_t margin_ = kDefaultMargin;
  bool upHeld_ = false;
  bool downHeld_ = false;
  bool thumbDragged_ = false;
  float holdTime_ = 0.0f;
  int32_t firstRow_ = 0;
  int32_t thumbOffset_ = 0;
  int32_t trackLength_ = 0;
  int32_t rowHeight_ = 0;
  int32_t thumbHeight_ = 0;
  int32_t maxFirstRow_ = 0;
  int32_t rowsPerView_ = 0;
  int32_t selectedRow_ = -1;
  int32_t viewHeight_ = 0;
  int32_t maxRows_ = -1;
};
