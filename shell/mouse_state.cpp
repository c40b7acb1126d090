// MouseState: pointer range and position, movement, buttons, wheel and cursors.
#include "shell/mouse_state.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/util/safe_snprintf.h"
#include "net/netcomm.h"
#include "platform/os/os_path.h"
#include "platform/window/cursor_file.h"
#include "platform/window/window.h"
#include "shell/config.h"
#include "shell/trace_log.h"

namespace {

// The front end's screen when no desktop size is known (a dedicated server, no display).
constexpr int kFallbackWidth = 800;
constexpr int kFallbackHeight = 600;
// Longest cursor path, as the options folder and file name are joined.
constexpr size_t kMaxCursorPath = 255;
// Cursor files are small (a 256 x 256 true-colour cursor is about 260 kB); anything much
// larger is not one and is not read into memory.
constexpr size_t kMaxCursorFileSize = 1u << 20;

// Adds without wrapping: the movement and the wheel saturate if nobody reads them.
int32_t SaturatingAdd(int32_t a, int64_t b) {
  // The sum is formed in 64 bits, so it can pass the 32-bit limits and be compared with them.
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

// 1 / (half the span); an empty span has no scale (0) rather than a division by zero.
float HalfSpanScale(int32_t low, int32_t high) {
  // The range 0 to 799 has a span of 799 and a scale of 1 / 399.5. The subtraction is done in 64
  // bits because two 32-bit ends can lie further apart than 32 bits hold.
  const int64_t span = static_cast<int64_t>(high) - low;
  return span == 0 ? 0.0f : 1.0f / (static_cast<float>(span) * 0.5f);
}

int32_t Limit(int32_t v, int32_t low, int32_t high) {
  if (v > high) v = high;
  // The lower bound comes last and wins in an inverted range: low 10 and high 0 give 10 for every
  // value.
  if (v < low) v = low;
  return v;
}

// On false the vector may hold part of the file, so its content counts only when the result is
// true.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
  FILE* f = os::OpenFile(path, "rb");
  if (f == nullptr) return false;
  bytes->clear();
  uint8_t chunk[4096];
  size_t n;
  bool ok = true;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
    // Checked before the chunk is appended, so the vector never grows past the limit.
    if (bytes->size() + n > kMaxCursorFileSize) {
      ok = false;
      break;
    }
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  return ok;
}

}  // namespace

void MouseState::Init() {
  int width = kFallbackWidth, height = kFallbackHeight;
  if (!wnd::GetDesktopSize(&width, &height)) {
    width = kFallbackWidth;
    height = kFallbackHeight;
  }
  // Both ends belong to the range, so a width of 800 gives 0 to 799.
  SetRange(0, 0, width - 1, height - 1);
  for (int i = 0; i < kCursorFiles; ++i) {
    char name[16];
    SafeSnprintf(name, sizeof(name) - 1, "Cursor%02d.cur", i);
    // A file that fails to load takes no slot, so the cursors after it move down by one index.
    LoadCursor(name);
  }
  SelectCursor(0);
}

void MouseState::SetRange(int left, int top, int right, int bottom) {
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  // The pointer starts in the middle, 399 for 0 to 799, without counting as movement. The 64-bit
  // sum keeps large ends from overflowing.
  x_ = static_cast<int32_t>((static_cast<int64_t>(left) + right) >> 1);
  y_ = static_cast<int32_t>((static_cast<int64_t>(top) + bottom) >> 1);
  scaleX_ = HalfSpanScale(left_, right_);
  scaleY_ = HalfSpanScale(top_, bottom_);
  // Needs the new scale from just above. On 0 to 799 the normalised value runs from 0 to 2, with
  // the middle close to 1.
  normalX_ = static_cast<float>(x_) * scaleX_;
  normalY_ = static_cast<float>(y_) * scaleY_;
}

void MouseState::OnMessage(int x, int y, int kind, int data) {
  int32_t* const buttons[3] = {&leftButton_, &middleButton_, &rightButton_};
  // Only the change from up to down counts as a press, so this must run before the switch stores
  // the new button state. The place recorded is the held position, not the coordinates of this
  // message.
  if (kind >= kLeftButton && kind <= kRightButton && data != 0 && *buttons[kind] == 0) {
    presses_[kind] = Press{true, x_, y_};
  }
  switch (kind) {
    case kLeftButton: leftButton_ = data; break;
    case kMiddleButton: middleButton_ = data; break;
    case kRightButton: rightButton_ = data; break;
    case kWheel: wheel_ = SaturatingAdd(wheel_, data); break;
    // Any other kind is taken as a pointer move, the only case that uses x and y.
    default: Move(x, y); break;
  }
}

bool MouseState::TakePress(int kind, int* x, int* y) {
  if (kind < kLeftButton || kind > kRightButton || !presses_[kind].made) return false;
  if (x != nullptr) *x = presses_[kind].x;
  if (y != nullptr) *y = presses_[kind].y;
  // Taking a press clears it, so each one is reported once.
  presses_[kind] = Press{};
  return true;
}

void MouseState::BeginMessages() {
  // Drops presses nobody took; the button states themselves are kept.
  for (Press& press : presses_) press = Press{};
}

void MouseState::OnRelativeMove(int dx, int dy) {
  // A move to the held position plus the movement gives exactly (dx, dy).
  Move(SaturatingAdd(x_, dx), SaturatingAdd(y_, dy));
}

void MouseState::Move(int x, int y) {
  const int64_t dx = static_cast<int64_t>(x) - x_;
  const int64_t dy = static_cast<int64_t>(y) - y_;
  if (dx == 0 && dy == 0) return;
  // Movement is added before the position is limited: at the right edge 799, a move to 805 still
  // adds 6 while the position stays at 799.
  moveX_ = SaturatingAdd(moveX_, dx);
  moveY_ = SaturatingAdd(moveY_, dy);
  if (captured_) {
    // While captured, the position returns to the middle after every move, 400 for 0 to 799, so it
    // cannot run into an edge and the motion is found only in the movement sums.
    x_ = static_cast<int32_t>((static_cast<int64_t>(right_) + 1 + left_) / 2);
    y_ = static_cast<int32_t>((static_cast<int64_t>(bottom_) + 1 + top_) / 2);
  } else {
    // Limits are applied one after the other, so an inverted range cannot trap a value.
    x_ = Limit(x, left_, right_);
    y_ = Limit(y, top_, bottom_);
  }
  normalX_ = static_cast<float>(x_) * scaleX_;
  normalY_ = static_cast<float>(y_) * scaleY_;
}

int MouseState::TakeWheel() {
  const int wheel = wheel_;
  // Reading resets the sum, so each wheel step reaches one caller only.
  wheel_ = 0;
  return wheel;
}

// Appends to the next free slot. Every failure returns before the count changes, so the slots
// below the count hold created cursors.
bool MouseState::LoadCursor(const char* fileName) {
  if (fileName == nullptr || cursorCount_ >= kCursorSlots) return false;
  char path[kMaxCursorPath + 1];
  if (SafeSnprintf(path, kMaxCursorPath, "%s%s", GetConfig().GetOptionsDir(), fileName) < 0) {
    TRACE(1, "Cursor path too long for %s", fileName);
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    TRACE(1, "Could not read cursor file %s", path);
    return false;
  }
  wnd::CursorImage image;
  std::string error;
  if (!wnd::ReadCursorFile(bytes.data(), bytes.size(), &image, &error)) {
    TRACE(1, "Cursor file %s refused: %s", path, error.c_str());
    return false;
  }
  wnd::CursorHandle cursor = wnd::CreateCursor(image);
  if (cursor == nullptr) {
    TRACE(1, "Could not create the cursor of %s", path);
    return false;
  }
  cursors_[cursorCount_++] = cursor;
  return true;
}

bool MouseState::SelectCursor(int index) {
  // A refused index leaves the current cursor and selection unchanged.
  if (index < 0 || index >= cursorCount_ || cursors_[index] == nullptr) return false;
  wnd::SetCursor(cursors_[index]);
  selectedCursor_ = index;
  return true;
}

void MouseState::DestroyCursors() {
  // The window lets go of its cursor before the handles are destroyed, so it is not left showing a
  // destroyed one.
  wnd::SetCursor(nullptr);
  for (int i = 0; i < cursorCount_; ++i) {
    wnd::DestroyCursor(cursors_[i]);
    cursors_[i] = nullptr;
  }
  // Later loads fill the table from slot 0 again.
  cursorCount_ = 0;
}

void MouseState::SetCaptured(bool captured) {
  captured_ = captured;
  // A dedicated server records the state but leaves the window layer alone. The position is not
  // changed here; centring happens with the next move.
  if (!GetNetComm().IsDedicatedServer()) wnd::SetRelativeMouseMode(captured);
}

wnd::CursorHandle MouseState::GetCursorHandle(int index) const {
  return (index >= 0 && index < cursorCount_) ? cursors_[index] : nullptr;
}

void ShowMouseCursor() {
  if (GetNetComm().IsDedicatedServer()) return;
  wnd::ShowCursor(true);
}

void HideMouseCursor() {
  if (GetNetComm().IsDedicatedServer()) return;
  wnd::ShowCursor(false);
}
