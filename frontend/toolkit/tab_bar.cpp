// Generic_Tab_NavBar: reading and writing its block, layout, selection, input and drawing.
#include "frontend/toolkit/tab_bar.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/gfx/view/view.h"
#include "engine/util/line_parser.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/osc_reader.h"
#include "frontend/toolkit/screen_manager.h"
#include "shell/trace_log.h"

namespace {

// Layout positions are held within this many virtual pixels of the origin, so that a
// description with huge sizes cannot overflow the arithmetic or the items' pixel values.
constexpr int64_t kCoordinateLimit = 1 << 20;

// The clamp runs while the value is still 64 bits wide, so the cast cannot lose bits:
// 3,000,000,000 becomes 1048576, and -5 stays -5.
int Held(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, -kCoordinateLimit, kCoordinateLimit)); }

// Each part is cut to its low byte, not clamped, so 256 packs as 0 and -1 as 255. (128, 255, 255,
// 0) gives 0x80FFFF00. Channel takes the bytes out at the same shifts, which lets a written colour
// read back unchanged.
uint32_t PackArgb(int a, int r, int g, int b) {
  return (static_cast<uint32_t>(a & 0xFF) << 24) | (static_cast<uint32_t>(r & 0xFF) << 16) |
         (static_cast<uint32_t>(g & 0xFF) << 8) | static_cast<uint32_t>(b & 0xFF);
}

// The colour's bytes a, r, g, b.
int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

// The quoted (or bare) value of KEY=value on the line's first pair into `out`.
bool QuotedValue(LineParser& parser, const char* key, std::string* out) {
  char value[LineParser::kLineSize];
  // A line without the key leaves `out` untouched, so callers can try several keys with one
  // string.
  if (parser.GetQuoted(key, value, sizeof(value)) == 0) return false;
  *out = value;
  return true;
}

bool IsTabLine(LineParser& parser) {
  std::string ignored;
  return QuotedValue(parser, "Tab", &ignored);
}

// Display pixels per virtual pixel: a display 1600 wide gives 2.0. The mouse and the layout use
// virtual units while the items' boxes come back in display pixels, so each comparison between
// them needs these factors.
float DisplayScaleX() { return static_cast<float>(View::ScreenWidth()) / Generic_Tab_NavBar::kVirtualWidth; }
float DisplayScaleY() { return static_cast<float>(View::ScreenHeight()) / Generic_Tab_NavBar::kVirtualHeight; }

}  // namespace

// The returned pointer stays valid when more children are added: a growing vector moves the
// unique_ptrs, not the nodes they own. A null name becomes an empty one.
TabNode* TabNode::AddChild(const char* childName) {
  auto child = std::make_unique<TabNode>();
  child->name = childName != nullptr ? childName : "";
  child->parent = this;
  children.push_back(std::move(child));
  return children.back().get();
}

Generic_Tab_NavBar::~Generic_Tab_NavBar() {
  // The rows are raw pointers to `children` vectors inside the tree, so they must go before the
  // tree does. SetRoot and ReadCustomData keep the same order.
  rows_.clear();
  root_.reset();
}

void Generic_Tab_NavBar::SetRoot(std::unique_ptr<TabNode> root) {
  rows_.clear();
  root_ = std::move(root);
  // SelectTab takes a null parent as the top of the tree, so a node that once hung under another
  // tab must lose that link here.
  if (root_ != nullptr) root_->parent = nullptr;
}

// The sum is made in 64 bits because two large 32-bit settings could overflow. The lower bound of
// 1 also protects Layout, which divides by the step: a width of 0 with no space would otherwise
// divide by zero. The defaults give 100 + 5 = 105.
int Generic_Tab_NavBar::Step() const {
  const int64_t step = int64_t(tabWidth_) + int64_t(spaceHorizontal_);
  return static_cast<int>(std::clamp<int64_t>(step, 1, INT32_MAX));
}

// --- Reading and writing the block --------------------------------------------------------

bool Generic_Tab_NavBar::NextBlockLine(OscReader* reader, LineParser& parser) {
  for (;;) {
    if (!reader->ReadCustomLine(parser.RawLine(), LineParser::kLineSize)) {
      // At the end of the input the parser is emptied, so the previous line cannot be matched
      // again by a caller.
      parser.SetLine("");
      return false;
    }
    const int kind = parser.Prepare();
    if (kind == LineParser::kEmpty || kind == LineParser::kCommentOnly || parser.RawLine()[0] == '\0') {
      reader->CountSkippedLine();
      continue;
    }
    return true;
  }
}

// Only the tree and the rows are reset. A setting whose key is absent from the block keeps the
// value it had. The opening brace needs no case of its own, since it matches none of the keys.
// Input that ends before the closing line still gives true, with what was read so far.
bool Generic_Tab_NavBar::ReadCustomData(OscReader* reader) {
  rows_.clear();
  root_.reset();
  if (reader == nullptr) return false;
  LineParser parser;
  struct IntKey {
    const char* key;
    int32_t* field;
  };
  // These tables tie each key to the field it fills. WriteSettings holds its own list of the same
  // keys, so a setting added to one must be added to the other to survive a write and a read.
  const IntKey intKeys[] = {{"TabWidth", &tabWidth_},
                            {"TabHeight", &tabHeight_},
                            {"TabSpaceHorizontal", &spaceHorizontal_},
                            {"TabSpaceVertical", &spaceVertical_}};
  struct FloatKey {
    const char* key;
    float* field;
  };
  const FloatKey floatKeys[] = {{"RolloverPulseTime", &rolloverPulseTime_}, {"TabFontScale", &fontScale_}};
  struct ColourKey {
    const char* key;
    uint32_t* field;
  };
  const ColourKey colourKeys[] = {{"ColorNotSelected_ARGB", &colourNotSelected_},
                                  {"ColorSelected_ARGB", &colourSelected_},
                                  {"ColorRollover_ARGB", &colourRollover_},
                                  {"TabFontColorNotSelected", &fontColourNotSelected_},
                                  {"TabFontColorSelected", &fontColourSelected_},
                                  {"TabFontColorRollover", &fontColourRollover_}};

  while (NextBlockLine(reader, parser) && parser.RawLine()[0] != '}') {
    for (const IntKey& k : intKeys) {
      int value = 0;
      // The field is assigned only when the key was found, so the local's starting 0 never
      // replaces a setting on a line about something else.
      if (parser.GetInts(k.key, &value) != 0) *k.field = value;
    }
    for (const FloatKey& k : floatKeys) {
      float value = 0.0f;
      if (parser.GetFloats(k.key, &value) != 0) *k.field = value;
    }
    for (const ColourKey& k : colourKeys) {
      int a = 0, r = 0, g = 0, b = 0;
      if (parser.GetInts(k.key, &a, &r, &g, &b) != 0) *k.field = PackArgb(a, r, g, b);
    }
    std::string value;
    if (QuotedValue(parser, "Texture", &value)) texture_ = value;
    // ReadTabBlock and SkipTabBlock both consume the inner closing line. The loop then fetches a
    // fresh line, so the tree's `}` is not taken for the end of this block.
    if (QuotedValue(parser, "Tab", &value)) {
      if (root_ == nullptr) {
        root_ = std::make_unique<TabNode>();
        root_->name = value;
        ReadTabBlock(reader, parser, root_.get(), 1);
      } else {
        // A second tree: its block is read past so that its closing line does not end ours.
        TRACE(1, "Tab bar: a second tree \"%s\" on line %d is ignored", value.c_str(), reader->LineNumber());
        SkipTabBlock(reader, parser);
      }
    }
  }
  return true;
}

// Recurses once per nested Tab line, and each call ends at its own closing line, which keeps the
// braces paired. Lines with other keys, and the opening brace, are passed over.
void Generic_Tab_NavBar::ReadTabBlock(OscReader* reader, LineParser& parser, TabNode* tab, int depth) {
  while (NextBlockLine(reader, parser) && parser.RawLine()[0] != '}') {
    std::string value;
    if (QuotedValue(parser, "Page", &value)) {
      tab->page = value;
    } else if (QuotedValue(parser, "AutoSelectChild", &value)) {
      tab->autoSelectChild = value;
    } else if (QuotedValue(parser, "Tab", &value)) {
      // The root is level 1, so a Tab line inside level 31 still makes a tab at level 32, while
      // one inside level 32 is skipped. This bounds the recursion whatever the input holds.
      if (depth < kMaxTabDepth) {
        ReadTabBlock(reader, parser, tab->AddChild(value.c_str()), depth + 1);
      } else {
        TRACE(1, "Tab bar: the tab \"%s\" on line %d nests deeper than %d levels and is skipped", value.c_str(),
              reader->LineNumber(), kMaxTabDepth);
        SkipTabBlock(reader, parser);
      }
    }
  }
}

void Generic_Tab_NavBar::SkipTabBlock(OscReader* reader, LineParser& parser) {
  // Each Tab line opens one more block; each closing line ends one.
  int open = 1;
  // The count starts at 1 for the Tab line the caller has already read. One nested tab takes it 1,
  // 2, 1, 0. Counting instead of recursing means that the depth of a skipped block costs no stack,
  // and the end of the input stops the loop too.
  while (open > 0 && NextBlockLine(reader, parser)) {
    if (parser.RawLine()[0] == '}') {
      --open;
    } else if (IsTabLine(parser)) {
      ++open;
    }
  }
}

bool Generic_Tab_NavBar::WriteCustomData(std::FILE* file, int indent) {
  if (file == nullptr) return false;
  // A negative indent would turn into a huge size_t, so it is held to 0 before the cast.
  const std::string in(static_cast<size_t>(std::clamp(indent, 0, 256)), ' ');
  std::fprintf(file, "%s%s\n", in.c_str(), "CUSTOMDATA");
  std::fprintf(file, "%s{\n", in.c_str());
  WriteSettings(file, in);
  if (root_ != nullptr) WriteTab(file, *root_, in + "  ");
  std::fprintf(file, "%s}\n", in.c_str());
  return true;
}

void Generic_Tab_NavBar::WriteSettings(std::FILE* file, const std::string& indent) const {
  const char* in = indent.c_str();
  const auto integer = [&](const char* key, int32_t value) { std::fprintf(file, "  %s%s=%d\n", in, key, value); };
  // Colours go out as four decimal numbers in the order a, r, g, b that ReadCustomData expects:
  // 0x80FFFF00 is written as (128, 255, 255, 0).
  const auto colour = [&](const char* key, uint32_t value) {
    std::fprintf(file, "  %s%s=(%d, %d, %d, %d)\n", in, key, Channel(value, 24), Channel(value, 16),
                 Channel(value, 8), Channel(value, 0));
  };
  const auto real = [&](const char* key, float value) {
    std::fprintf(file, "  %s%s=%.3f\n", in, key, static_cast<double>(value));
  };
  integer("TabWidth", tabWidth_);
  integer("TabHeight", tabHeight_);
  integer("TabSpaceHorizontal", spaceHorizontal_);
  integer("TabSpaceVertical", spaceVertical_);
  colour("ColorNotSelected_ARGB", colourNotSelected_);
  colour("ColorSelected_ARGB", colourSelected_);
  colour("ColorRollover_ARGB", colourRollover_);
  real("RolloverPulseTime", rolloverPulseTime_);
  std::fprintf(file, "  %s%s=\"%s\"\n", in, "Texture", texture_.c_str());
  real("TabFontScale", fontScale_);
  colour("TabFontColorNotSelected", fontColourNotSelected_);
  colour("TabFontColorSelected", fontColourSelected_);
  colour("TabFontColorRollover", fontColourRollover_);
}

// Writes a tab before its children and the children in their stored order, so reading the block
// back rebuilds the same row order. Page and AutoSelectChild are written even when empty.
void Generic_Tab_NavBar::WriteTab(std::FILE* file, const TabNode& tab, const std::string& indent) const {
  const char* in = indent.c_str();
  std::fprintf(file, "%s%s=\"%s\"\n", in, "Tab", tab.name.c_str());
  std::fprintf(file, "%s{\n", in);
  std::fprintf(file, "  %s%s=\"%s\"\n", in, "Page", tab.page.c_str());
  std::fprintf(file, "  %s%s=\"%s\"\n", in, "AutoSelectChild", tab.autoSelectChild.c_str());
  for (const auto& child : tab.children) WriteTab(file, *child, indent + "  ");
  std::fprintf(file, "%s}\n", in);
}

// --- Layout ---------------------------------------------------------------------------------

std::string Generic_Tab_NavBar::TabFont() const {
  // A missing manager, font name or font record all end in an empty string, which Draw passes on
  // as a null font.
  const char* name = GetFontName();
  if (Manager() == nullptr || name == nullptr || name[0] == '\0') return {};
  const ScreenManager::FontRecord* font = Manager()->FindFont(name);
  return font != nullptr ? font->fontName : std::string();
}

// The start of the children's row is settled first, then each child is laid out one step after the
// last. With a step of 105, three children of a tab at x 210 start at 105, so the middle one is
// under it. Two children start at 210 itself, because (2 - 1) / 2 is 0 in whole numbers.
void Generic_Tab_NavBar::Layout(TabNode* tab, int xIn, int yIn, bool centred) {
  if (tab == nullptr) return;
  const int64_t step = Step();
  const int64_t n = static_cast<int64_t>(tab->children.size());
  // The left edge wins when a row is too wide for the screen. Take ten children from x 0 with a
  // step of 105 and Left() at 0: the row ends at 1050, so it moves left by 250 / 105 + 1 = 3 steps
  // to -315, and then right by 3 steps back to 0.
  int64_t x = xIn;
  const int64_t y = yIn;
  // Children centred under the tab.
  if (centred) x -= ((n - 1) / 2) * step;
  // A row that would pass the right edge moves left by whole steps.
  if (x + n * step > kVirtualWidth) x -= ((x + n * step - kVirtualWidth) / step + 1) * step;
  // A row that starts left of the bar moves right by whole steps.
  if (x < Left()) x += std::clamp<int64_t>((Left() - x) / step, 1, kMaxRightSteps) * step;
  // With the default sizes a tab at y 0 puts its children at 0 + 40 + 5 = 45.
  const int64_t childY = y + tabHeight_ + spaceVertical_;
  for (int64_t i = 0; i < n; ++i) {
    Layout(tab->children[static_cast<size_t>(i)].get(), Held(x + i * step), Held(childY), true);
  }
  // Only the outermost call from OnLoaded passes false, so the root places its children but gets
  // no box of its own.
  if (!centred) return;
  // The item takes fractions of the screen, so virtual x 200 becomes 0.25 whatever the display's
  // size.
  const float fx = static_cast<float>(Held(x)) / kVirtualWidth;
  const float fy = static_cast<float>(Held(y)) / kVirtualHeight;
  const float fw = static_cast<float>(Held(tabWidth_)) / kVirtualWidth;
  const float fh = static_cast<float>(Held(tabHeight_)) / kVirtualHeight;
  // The font is looked up here and kept on the tab, so a later change of the gizmo's font shows
  // only after another Layout.
  tab->font = TabFont();
  // A texture that cannot be loaded leaves a plain box, so the tab is still seen and clicked.
  if (tab->item.CreateTextItemRelative(tab->name.c_str(), colourNotSelected_, texture_.c_str(), fx, fy, 0, fw, fh,
                                       0, nullptr) != 0 &&
      !texture_.empty()) {
    tab->item.CreateTextItemRelative(tab->name.c_str(), colourNotSelected_, "", fx, fy, 0, fw, fh, 0, nullptr);
  }
}

bool Generic_Tab_NavBar::TabBox(const TabNode& tab, int* x, int* y, int* width, int* height) {
  if (!tab.item.IsCreated()) return false;
  int depth = 0;
  tab.item.GetPosition(x, y, &depth);
  tab.item.GetSize(width, height);
  return true;
}

void Generic_Tab_NavBar::Extent(const TabNode& tab, bool* any, int* right, int* bottom) {
  int x = 0, y = 0, w = 0, h = 0;
  // The first box found sets the limits directly instead of being compared with the starting 0, so
  // a tree lying wholly at negative positions is still measured correctly.
  if (TabBox(tab, &x, &y, &w, &h)) {
    *right = *any ? std::max(*right, x + w) : x + w;
    *bottom = *any ? std::max(*bottom, y + h) : y + h;
    *any = true;
  }
  // The children are visited even when the tab has no box, as is the case for the root.
  for (const auto& child : tab.children) Extent(*child, any, right, bottom);
}

void Generic_Tab_NavBar::OnLoaded() {
  if (root_ == nullptr) {
    root_ = std::make_unique<TabNode>();
    root_->name = kEmptyRootName;
    root_->AddChild(kEmptyTabName);
  }
  // The first row lies below Top(), not on it: the root takes up one tab height and one vertical
  // space although it is not drawn.
  Layout(root_.get(), Left(), Top(), false);
  bool any = false;
  int right = 0, bottom = 0;
  Extent(*root_, &any, &right, &bottom);
  // An unknown display size gives a scale of 0, which must not be divided by; the bar then keeps
  // the size it had.
  if (any && DisplayScaleX() > 0.0f && DisplayScaleY() > 0.0f) {
    // Back to the virtual screen, rounded up so that the bar covers every tab's last pixel.
    const int r = static_cast<int>(std::ceil(static_cast<float>(right) / DisplayScaleX()));
    // At a scale of 2 a bottom of 61 display pixels is 30.5 virtual ones, and becomes 31.
    const int b = static_cast<int>(std::ceil(static_cast<float>(bottom) / DisplayScaleY()));
    SetSize(r - Left(), b - Top());
  }
  rows_.clear();
  ShowRow(&root_->children);
  if (!root_->autoSelectChild.empty()) {
    for (const auto& child : root_->children) {
      // The name must match exactly, including case, and the first match is taken. Selecting it
      // may also change the page shown.
      if (child->name == root_->autoSelectChild) {
        SelectTab(child.get(), false, true, true);
        break;
      }
    }
  }
}

// --- Selection ------------------------------------------------------------------------------

void Generic_Tab_NavBar::ShowRow(Row children) {
  if (children == nullptr) return;
  // Rows are compared by address, so two different tabs with equal children still count as two
  // rows.
  if (std::find(rows_.begin(), rows_.end(), children) == rows_.end()) rows_.push_back(children);
}

// Works in two directions: up through the parents to mark the path and show their rows, then down
// through auto-select children. Rows are added as they are met, so rows_ is not in order from top
// to bottom.
void Generic_Tab_NavBar::SelectTab(TabNode* tab, bool withParents, bool open, bool goToPage) {
  if (tab == nullptr) return;
  tab->notSelected = 0;
  TabNode* parent = tab->parent;
  if (parent != nullptr) {
    for (const auto& sibling : parent->children) {
      if (sibling.get() != tab) sibling->notSelected = 1;
    }
    ShowRow(&parent->children);
    // The parents follow the caller's page rule, so that following the shown page never
    // shows another one.
    if (withParents && parent != root_.get()) SelectTab(parent, true, false, goToPage);
  }
  // When the named child exists it takes over, and this tab's own page is not requested. A name
  // that matches no child falls through and the tab behaves as if it had none.
  if (open && !tab->autoSelectChild.empty()) {
    for (const auto& child : tab->children) {
      if (child->name == tab->autoSelectChild) {
        // The child's page is the one shown.
        SelectTab(child.get(), false, true, true);
        return;
      }
    }
  }
  if (!tab->children.empty()) ShowRow(&tab->children);
  if (goToPage && !tab->page.empty() && Manager() != nullptr) Manager()->GoToPage(tab->page.c_str(), false);
}

// A tab is tested before its children and children in order, so when two tabs name the same page
// the first in that order is found.
TabNode* Generic_Tab_NavBar::FindTabByPage(TabNode* tab, const char* pageName) const {
  if (tab == nullptr || pageName == nullptr) return nullptr;
  if (strcasecmp(tab->page.c_str(), pageName) == 0) return tab;
  for (const auto& child : tab->children) {
    if (TabNode* found = FindTabByPage(child.get(), pageName)) return found;
  }
  return nullptr;
}

void Generic_Tab_NavBar::OnRefresh() {
  Layer* layer = GetLayer();
  Page* page = layer != nullptr ? layer->CurrentPage() : nullptr;
  if (page == nullptr || root_ == nullptr) return;
  TabNode* tab = FindTabByPage(root_.get(), page->Name().c_str());
  // A page the tree does not name leaves the rows as they are.
  if (tab == nullptr) return;
  // The rows are cleared only once a tab is found. Selecting with `open` and `goToPage` false
  // marks the path without moving on to an auto-select child or asking for a page again.
  rows_.clear();
  SelectTab(tab, true, false, false);
}

// --- Input and drawing ----------------------------------------------------------------------

bool Generic_Tab_NavBar::HitTab(const TabNode* tab, int x, int y) const {
  int bx = 0, by = 0, bw = 0, bh = 0;
  if (tab == nullptr || !TabBox(*tab, &bx, &by, &bw, &bh)) return false;
  // The point is brought into display pixels to match the box: at a scale of 2, virtual x 100 is
  // tested as 200. As both edges count, boxes that touch share a line, and TabAt gives it to the
  // earlier tab.
  const float px = static_cast<float>(x) * DisplayScaleX();
  const float py = static_cast<float>(y) * DisplayScaleY();
  return px >= static_cast<float>(bx) && px <= static_cast<float>(bx + bw) && py >= static_cast<float>(by) &&
         py <= static_cast<float>(by + bh);
}

TabNode* Generic_Tab_NavBar::TabAt(Row row, int x, int y) const {
  if (row == nullptr) return nullptr;
  for (const auto& tab : *row) {
    if (HitTab(tab.get(), x, y)) return tab.get();
  }
  return nullptr;
}

int Generic_Tab_NavBar::OnMouseDown() {
  if (Manager() == nullptr) return 0;
  int x = 0, y = 0;
  Manager()->GetMousePosition(&x, &y);
  TabNode* hit = nullptr;
  for (Row row : rows_) {
    if ((hit = TabAt(row, x, y)) != nullptr) break;
  }
  if (hit == nullptr) return 0;
  // `hit` points to a node owned by the tree, so it outlives the cleared list. Rows opened under
  // other tabs disappear here.
  rows_.clear();
  // This must come before SelectTab, which may mark an auto-select child; done afterwards it would
  // undo that mark.
  for (const auto& child : hit->children) child->notSelected = 1;
  if (!hit->children.empty()) ShowRow(&hit->children);
  SelectTab(hit, true, true, true);
  return 0;
}

void Generic_Tab_NavBar::Draw(int* top, int* bottom, int* left, int* right) {
  int mx = 0, my = 0;
  // Without a manager there is no mouse position, so the rollover colours are not used.
  const bool pointer = Manager() != nullptr;
  if (pointer) Manager()->GetMousePosition(&mx, &my);
  const float scaleX = DisplayScaleX() * fontScale_;
  const float scaleY = DisplayScaleY() * fontScale_;
  bool drawn = false;
  for (Row row : rows_) {
    for (const auto& tab : *row) {
      if (!tab->item.IsCreated()) continue;
      uint32_t colour = colourNotSelected_, fontColour = fontColourNotSelected_;
      // Being selected is tested first, so a selected tab under the pointer keeps its selected
      // colours.
      if (tab->notSelected == 0) {
        colour = colourSelected_;
        fontColour = fontColourSelected_;
      } else if (pointer && HitTab(tab.get(), mx, my)) {
        colour = colourRollover_;
        fontColour = fontColourRollover_;
      }
      tab->item.SetColor(colour);
      tab->item.Draw(nullptr);
      int ix = 0, iy = 0, depth = 0;
      // The text is drawn at the depth of the box it belongs to.
      tab->item.GetPosition(&ix, &iy, &depth);
      tab->item.DrawTextInBox(tab->name.c_str(), kTextOffsetX, kTextOffsetY, depth, fontColour, scaleX, scaleY,
                              kTextAlignment, tab->font.empty() ? nullptr : tab->font.c_str(), false, nullptr);
      drawn = true;
    }
  }
  // The caller's box is written only when at least one tab was drawn, and it becomes the bar's own
  // rectangle, not the union of the tabs. Each pointer may be null.
  if (drawn) {
    if (top != nullptr) *top = Top();
    if (bottom != nullptr) *bottom = Bottom();
    if (left != nullptr) *left = Left();
    if (right != nullptr) *right = Right();
  }
}
