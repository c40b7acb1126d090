// The tab navigation bar: a tree of tabs shown as rows, each tab naming a page. The root's
// children form the first row; the children of a selected tab form the next row below it.
// A click selects a tab, opens its row and shows its page; when the manager shows another
// page the bar selects that page's tab. The bar reads and writes its own CUSTOMDATA block
// (sizes, colours, the texture and the tree) and lays its tabs out as screen items in
// coordinates of the 800 x 600 virtual screen. docs/tab-bar.md has the rules.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontend/toolkit/gizmo.h"
#include "presentation/screen_item.h"

class LineParser;
class OscReader;

// One tab: its name (the text shown), the page it shows, the child opened with it, its
// children (owned) and its box.
struct TabNode {
  using Children = std::vector<std::unique_ptr<TabNode>>;

  std::string name;
  std::string page;
  std::string autoSelectChild;
  TabNode* parent = nullptr;
  Children children;
  int32_t notSelected = 1;
  ScreenItem item;
  // The engine font the name is drawn with; empty for the default text font.
  std::string font;

  // Appends a child named `name` (owned) and returns it.
  TabNode* AddChild(const char* childName);
};

class Generic_Tab_NavBar : public Gizmo {
 public:
  using Row = const TabNode::Children*;

  // The layout's space: the bar computes on the 800 x 600 virtual screen.
  static constexpr int kVirtualWidth = 800;
  static constexpr int kVirtualHeight = 600;
  static constexpr int kDefaultTabWidth = 100;
  static constexpr int kDefaultTabHeight = 40;
  static constexpr int kDefaultSpace = 5;
  static constexpr uint32_t kDefaultColourNotSelected = 0x80000000;
  static constexpr uint32_t kDefaultColourSelected = 0x80FFFF00;
  static constexpr uint32_t kDefaultColourRollover = 0x80000000;
  static constexpr float kDefaultRolloverPulseTime = 0.75f;
  static constexpr float kDefaultFontScale = 1.0f;
  static constexpr uint32_t kDefaultFontColour = 0xFFFFFFFF;
  // A row too far left moves right by at most this many steps (at least one).
  static constexpr int kMaxRightSteps = 99;
  // Tab blocks nested deeper than this are skipped whole.
  static constexpr int kMaxTabDepth = 32;
  // The name drawn in a tab: bottom-centre alignment one pixel below the box's edge.
  static constexpr int kTextOffsetX = 0;
  static constexpr int kTextOffsetY = 1;
  static constexpr int kTextAlignment = 5;
  // A bar without a tree shows this one.
  static constexpr const char kEmptyRootName[] = "Root";
  static constexpr const char kEmptyTabName[] = "Empty";

  Generic_Tab_NavBar() = default;
  // Frees the tree (and the tabs' items), the rows and the texture name.
  ~Generic_Tab_NavBar() override;

  // --- Gizmo operations ------------------------------------------------------------------
  // Every tab of every shown row: its box in the colour of its state and its name.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  // The block after a CUSTOMDATA line, read straight from the description's file; true.
  bool ReadCustomData(OscReader* reader) override;
  // The block in the syntax ReadCustomData reads.
  bool WriteCustomData(std::FILE* file, int indent) override;
  // Selects the tab of the page the layer shows (no page change).
  void OnRefresh() override;
  // Makes the tree when there is none, lays the tabs out, sizes the bar to them and shows
  // the first row (with the root's auto-select child selected).
  void OnLoaded() override;
  // A click on a tab of a shown row selects and opens it and shows its page; 0.
  int OnMouseDown() override;
  int OnMouseUp() override { return 0; }
  int OnMouseDrag() override { return 0; }
  int OnActivate() override { return 0; }
  int OnDeactivate() override { return 0; }
  void Bind() override {}
  void OnFrame() override {}

  // --- The operations the bar adds ---------------------------------------------------------
  // Selects the tab (its siblings not), shows its siblings' row, with `withParents` selects
  // its parents up to the root's children, with `open` opens its auto-select child (else
  // shows its children), with `goToPage` shows its page. Nothing for null.
  void SelectTab(TabNode* tab, bool withParents, bool open, bool goToPage);
  // Adds the list as a shown row unless it is one already.
  void ShowRow(Row children);
  // Places the tab's children a row below (x, y) and, when `centred`, the tab's own box;
  // see docs/tab-bar.md for the steps.
  void Layout(TabNode* tab, int x, int y, bool centred);
  // The tab whose page has that name (any case), depth first from `tab`; null when none.
  TabNode* FindTabByPage(TabNode* tab, const char* pageName) const;
  // The tab of the row under the virtual point (x, y); null when none.
  TabNode* TabAt(Row row, int x, int y) const;
  // True when the virtual point lies on the tab's box (edges included).
  bool HitTab(const TabNode* tab, int x, int y) const;

  // --- Fields ------------------------------------------------------------------------------
  TabNode* Root() const { return root_.get(); }
  // Takes the tree (replacing the one there was); the rows are cleared.
  void SetRoot(std::unique_ptr<TabNode> root);
  const std::vector<Row>& Rows() const { return rows_; }
  void ClearRows() { rows_.clear(); }
  const std::string& Texture() const { return texture_; }
  void SetTexture(const char* texture) { texture_ = texture != nullptr ? texture : ""; }
  int32_t TabWidth() const { return tabWidth_; }
  int32_t TabHeight() const { return tabHeight_; }
  int32_t SpaceHorizontal() const { return spaceHorizontal_; }
  int32_t SpaceVertical() const { return spaceVertical_; }
  void SetTabSize(int32_t width, int32_t height) {
    tabWidth_ = width;
    tabHeight_ = height;
  }
  void SetSpaces(int32_t horizontal, int32_t vertical) {
    spaceHorizontal_ = horizontal;
    spaceVertical_ = vertical;
  }
  uint32_t ColourNotSelected() const { return colourNotSelected_; }
  uint32_t ColourSelected() const { return colourSelected_; }
  uint32_t ColourRollover() const { return colourRollover_; }
  void SetColours(uint32_t notSelected, uint32_t selected, uint32_t rollover) {
    colourNotSelected_ = notSelected;
    colourSelected_ = selected;
    colourRollover_ = rollover;
  }
  float RolloverPulseTime() const { return rolloverPulseTime_; }
  float FontScale() const { return fontScale_; }
  void SetFontScale(float scale) { fontScale_ = scale; }
  uint32_t FontColourNotSelected() const { return fontColourNotSelected_; }
  uint32_t FontColourSelected() const { return fontColourSelected_; }
  uint32_t FontColourRollover() const { return fontColourRollover_; }
  void SetFontColours(uint32_t notSelected, uint32_t selected, uint32_t rollover) {
    fontColourNotSelected_ = notSelected;
    fontColourSelected_ = selected;
    fontColourRollover_ = rollover;
  }
  // The horizontal distance from one tab to the next: width and space, at least 1.
  int Step() const;

 private:
  // Reads a tab's block (up to its closing line) into `tab`; `depth` is the tab's level
  // (the root is 1).
  void ReadTabBlock(OscReader* reader, LineParser& parser, TabNode* tab, int depth);
  // Reads past a tab's block (nested ones too) without keeping anything.
  static void SkipTabBlock(OscReader* reader, LineParser& parser);
  // The next data line of the block, prepared; blank and comment lines are counted and
  // skipped. False at the end of the file.
  static bool NextBlockLine(OscReader* reader, LineParser& parser);
  // The key lines of the block (sizes, colours, scales, texture); the tree is not written.
  void WriteSettings(std::FILE* file, const std::string& indent) const;
  void WriteTab(std::FILE* file, const TabNode& tab, const std::string& indent) const;
  // The engine font of the gizmo's font 1 when the manager has it; "" otherwise.
  std::string TabFont() const;
  // The box of the tab in display pixels; false when the tab has no box.
  static bool TabBox(const TabNode& tab, int* x, int* y, int* width, int* height);
  // Grows (right, bottom) to hold every laid-out box of the tree under `tab`.
  static void Extent(const TabNode& tab, bool* any, int* right, int* bottom);

  std::unique_ptr<TabNode> root_;
  std::vector<Row> rows_;
  std::string texture_;
  int32_t tabWidth_ = kDefaultTabWidth;
  int32_t tabHeight_ = kDefaultTabHeight;
  int32_t spaceHorizontal_ = kDefaultSpace;
  int32_t spaceVertical_ = kDefaultSpace;
  uint32_t colourNotSelected_ = kDefaultColourNotSelected;
  uint32_t colourSelected_ = kDefaultColourSelected;
  uint32_t colourRollover_ = kDefaultColourRollover;
  float rolloverPulseTime_ = kDefaultRolloverPulseTime;
  float fontScale_ = kDefaultFontScale;
  uint32_t fontColourNotSelected_ = kDefaultFontColour;
  uint32_t fontColourSelected_ = kDefaultFontColour;
  uint32_t fontColourRollover_ = kDefaultFontColour;
};
