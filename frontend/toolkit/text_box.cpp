// Generic_Text_Box: a text file word-wrapped in the box and drawn.
#include "frontend/toolkit/text_box.h"

#include <algorithm>
#include <string>

#include "engine/util/data_file.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/screen_manager.h"
#include "shell/config.h"
#include "shell/trace_log.h"

namespace {

// Anchors of a line's top edge: its left, centre or right point.
constexpr int kAnchorTopLeft = 0;
constexpr int kAnchorTopRight = 1;
constexpr int kAnchorTopCentre = 2;

// The file's bytes, at most `limit` of them; empty when it cannot be opened.
std::string ReadTextFile(const std::string& path, size_t limit) {
  DataFile file;
  std::string text;
  // A file that cannot be opened gives the same empty string as an empty file.
  if (!file.OpenRead(path.c_str(), true)) return text;
  char chunk[4096];
  // The test is <= so that a text of exactly `limit` bytes gets one more read, which tells a file
  // that ends there from a longer one. With a limit of 65536, sixteen full chunks reach it and the
  // seventeenth read decides.
  while (text.size() <= limit) {
    const size_t got = file.Read(chunk, sizeof chunk);
    if (got == 0) break;
    text.append(chunk, got);
  }
  file.Close();
  if (text.size() > limit) {
    TRACE(2, "Text box file %s is longer than %zu bytes; the rest is not shown", path.c_str(), limit);
    text.resize(limit);
  }
  return text;
}

}  // namespace

Generic_Text_Box::~Generic_Text_Box() { lines_.clear(); }

// Goes by the name the manager reports after the switch. Without an attribute set the font already
// current is taken.
std::string Generic_Text_Box::UseFont1() {
  ScreenManager* manager = Manager();
  font_.clear();
  if (manager == nullptr) return font_;
  if (AttributeSet* set = GetAttributeSet()) manager->SetCurrentFont(set->GetFont(1).c_str());
  font_ = manager->GetCurrentFontName();
  return font_;
}

// Measures in font_, so UseFont1 must have run first; Wrap and Draw both call it before they
// measure.
void Generic_Text_Box::MeasureLine(const char* text, int* width, int* height) const {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (ScreenManager* manager = Manager()) manager->MeasureText(font_.c_str(), text, width, height);
}

int Generic_Text_Box::LineHeight() const {
  int h = 0;
  MeasureLine("A", nullptr, &h);
  return h;
}

// Words are collected in `line`, which is measured when a blank or line feed ends a word, before
// that character is added. If "aa bb" fits and "aa bb cc" does not, "aa bb" is stored and "cc"
// starts the next line. A line feed right after another stores an empty line, which keeps blank
// rows.
void Generic_Text_Box::Wrap(const std::string& text) {
  lines_.clear();
  linesPerView_ = 0;
  UseFont1();
  const int width = GetX1() - GetX0();
  const auto wide = [&](const std::string& line) {
    int w = 0;
    MeasureLine(line.c_str(), &w, nullptr);
    return w > width;
  };
  // A line grown past the width gives up its last word, which begins the next line; a line
  // of one word keeps it.
  std::string line;
  const auto breakIfWide = [&] {
    if (!wide(line)) return;
    const size_t blank = line.find_last_of(' ');
    // Without a blank, or with just a leading one, there is no earlier word to split off, and
    // splitting would store an empty line.
    if (blank == std::string::npos || blank == 0) return;
    lines_.push_back(line.substr(0, blank));
    line.erase(0, blank + 1);
  };
  for (const char c : text) {
    if (c == '\r') continue;  // a line ends at its line feed alone
    if (c == '\n') {
      breakIfWide();
      lines_.push_back(line);
      line.clear();
    } else if (c == ' ') {
      breakIfWide();
      line.push_back(c);
    } else {
      line.push_back(c);
    }
  }
  // The rest is measured as well: the file's last word may not fit either.
  breakIfWide();
  if (!line.empty()) lines_.push_back(line);
  const int height = LineHeight();
  // LineHeight is 0 without a manager, hence the guard against dividing by it. A box 100 pixels
  // high with lines of 16 gives 6.
  linesPerView_ = height > 0 ? (GetY1() - GetY0()) / height : 0;
}

void Generic_Text_Box::Bind() {
  const std::string path = std::string(GetConfig().GetOptionsDir()) + GetCaptionText(1);
  // An empty caption would leave just the folder as the path, so no read is tried; Wrap still runs
  // and drops the earlier lines.
  std::string text = GetCaptionText(1).empty() ? std::string() : ReadTextFile(path, kMaxFileBytes);
  Wrap(text);
}

void Generic_Text_Box::Draw(int* top, int* bottom, int* left, int* right) {
  ScreenManager* manager = Manager();
  if (manager == nullptr) return;
  const std::string font = UseFont1();
  const int height = LineHeight();
  const std::string& style = GetCaptionText(2);
  overflow_ = false;
  const int x0 = GetX0(), x1 = GetX1(), y0 = GetY0(), y1 = GetY1();
  // A negative first line, which SetFirstLine accepts, counts as 0 here; cast directly it would
  // become a huge index.
  const size_t first = static_cast<size_t>(std::max(firstLine_, 0));
  for (size_t i = first; i < lines_.size(); ++i) {
    // The row comes from the index, so an empty line skipped below still takes up its height.
    const int y = y0 + static_cast<int>(i - first) * height;
    if (y + height > y1) {
      overflow_ = true;
      break;
    }
    const std::string& line = lines_[i];
    if (line.empty()) continue;
    if (style == "c") {
      manager->DrawText(font.c_str(), line.c_str(), float(x0 + x1) * 0.5f, float(y), kAnchorTopCentre);
    } else if (style == "r") {
      manager->DrawText(font.c_str(), line.c_str(), float(x1), float(y), kAnchorTopRight);
    } else {
      manager->DrawText(font.c_str(), line.c_str(), float(x0), float(y), kAnchorTopLeft);
    }
  }
  if (top != nullptr) *top = Top();
  if (bottom != nullptr) *bottom = Bottom();
  if (left != nullptr) *left = Left();
  if (right != nullptr) *right = Right();
}

int Generic_Text_Box::OnMouseDown() {
  pressed_ = true;
  if (ScreenManager* manager = Manager()) manager->GetMousePosition(&lastMouseX_, &lastMouseY_);
  return 0;
}

int Generic_Text_Box::OnMouseUp() {
  pressed_ = false;
  return 0;
}

void Generic_Text_Box::OnFrame() {
  ScreenManager* manager = Manager();
  // overflow_ is what the last Draw found, so scrolling depends on the box having been drawn.
  if (manager == nullptr || !pressed_ || !overflow_) return;
  int x = 0, y = 0;
  manager->GetMousePosition(&x, &y);
  // Positive when the pointer has moved up: from 200 to 185 gives 15, which steps one line on. A
  // larger move in the same frame also steps one line.
  const int d = lastMouseY_ - y;
  if (d >= kScrollStep) ++firstLine_;
  if (d <= -kScrollStep) --firstLine_;
  firstLine_ = std::min(firstLine_, static_cast<int32_t>(lines_.size()) - linesPerView_ / 2);
  firstLine_ = std::max(firstLine_, 0);
  lastMouseX_ = x;
  lastMouseY_ = y;
}
