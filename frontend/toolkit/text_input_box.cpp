// Generic_Text_InputBox: the one-line editing field.
#include "frontend/toolkit/text_input_box.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/surface.h"
#include "shell/key_names.h"

namespace {

constexpr int kAnchorLeftMiddle = 6;
// The display copy: one "*" per character for at most this many, or at most this many
// characters of the text, then the caret.
constexpr size_t kMaxPasswordShown = 256;
constexpr size_t kMaxTextShown = 255;
// Characters dropped from the front of a display copy at most.
constexpr int kMaxDropped = 255;

}  // namespace

Generic_Text_InputBox::Generic_Text_InputBox(char* buffer, const char* initialText, int32_t maxLength,
                                             bool password, int32_t filterMode, bool keepEditOnEnter)
    : password_(password), keepEditOnEnter_(keepEditOnEnter), filterMode_(filterMode) {
  // The field edits the caller's memory in place and does not free it, so the buffer must outlive
  // the field's use of it.
  if (buffer != nullptr) {
    text_ = buffer;
    caret_ = buffer;
  }
  if (maxLength > 0) SetMaxLength(maxLength);
  if (initialText != nullptr && maxLength > 0) {
    // Shorter than the given length, and never past the own buffers.
    const size_t limit = static_cast<size_t>(std::min(maxLength, kBufferSize - 1));
    // The initial text is taken whole or not at all. With a maxLength of 8, "abcdefg" is copied
    // with its terminator, while "abcdefgh" measures 8 and is left out. The second copy, in
    // initialText_, is what BeginEdit can restore later.
    const size_t length = strnlen(initialText, limit);
    if (length < static_cast<size_t>(maxLength) && initialText[length] == '\0') {
      std::memcpy(text_, initialText, length);
      text_[length] = '\0';
      std::memcpy(initialText_, initialText, length);
      initialText_[length] = '\0';
      caret_ = text_ + length;
    }
  }
}

Generic_Text_InputBox::~Generic_Text_InputBox() = default;

// --- The interface ---------------------------------------------------------------------------

bool Generic_Text_InputBox::SetBuffer(char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return false;
  // The size is stored directly, so SetMaxLength's upper bound does not apply to a caller's
  // buffer. It counts the terminator.
  maxLength_ = size;
  text_ = buffer;
  caret_ = buffer;
  // The caller's buffer may hold anything: without a terminator in it, its last byte becomes
  // one, so nothing reads past it.
  if (strnlen(buffer, static_cast<size_t>(size)) == static_cast<size_t>(size)) buffer[size - 1] = '\0';
  // Must follow the terminator check, since BeginEdit may measure the text with strlen. It either
  // restores the initial text or puts the caret behind what the buffer holds.
  BeginEdit(true);
  return false;
}

// Returns -1 when there is nothing to do and 0 once the field has been rewritten, even if the
// filter or the length cut the text short. With a maxLength_ of 16 at most 15 characters are
// taken.
int Generic_Text_InputBox::SetText(const char* text) {
  if (text == nullptr || std::strcmp(text, text_) == 0) return -1;
  // Copied first: the new text may lie in the field's own buffer.
  const size_t room = maxLength_ > 1 ? static_cast<size_t>(maxLength_ - 1) : 0;
  const std::string copy(text, strnlen(text, room));
  text_[0] = '\0';
  caret_ = text_;
  // The first refused character ends the copy instead of being skipped: "ab|cd" leaves "ab".
  for (const char c : copy) {
    // The filter sees the text taken so far (a file name's blank needs a character before it).
    if (!AcceptChar(static_cast<unsigned char>(c))) break;
    *caret_++ = c;
    *caret_ = '\0';
  }
  return 0;
}

int Generic_Text_InputBox::SetMaxLength(int32_t n) {
  // A length out of range is ignored and the old one stays. Text already in the field is not
  // shortened.
  if (n >= 0 && n < kDefaultMaxLength) maxLength_ = n;
  return 0;
}

// Commits just on the change from editing to not editing, so a second call with false does not
// commit again. The flag is already off when OnCommit runs.
void Generic_Text_InputBox::SetEditing(bool editing) {
  const bool was = editing_;
  editing_ = editing;
  if (was && !editing) OnCommit();
}

int Generic_Text_InputBox::BeginEdit(bool restore) {
  // Emptying the field first also matters to SetText, which would otherwise return early if the
  // text were still equal to the initial one.
  if (restore && restoreOnEdit_) {
    text_[0] = '\0';
    caret_ = text_;
    if (initialText_[0] != '\0') SetText(initialText_);
  } else {
    caret_ = text_ + std::strlen(text_);
  }
  return 0;
}

int32_t Generic_Text_InputBox::TypingLimit() const {
  // For a caller's buffer maxLength_ includes the terminator, so a size of 16 allows 15 typed
  // characters; the own buffer allows maxLength_ itself.
  return text_ == ownBuffer_ ? maxLength_ : maxLength_ - 1;
}

bool Generic_Text_InputBox::AcceptChar(int c) const {
  // Holds in every filter mode. Callers pass the byte as unsigned: 0xE9 must arrive as 233, since
  // a negative value would be refused as below 32.
  if (c < 32 || c > 252 || c == '|') return false;
  switch (filterMode_) {
    case kFileName:
      if (c == '\\' || c == '/' || c == ':' || c == '.') return false;
      // A blank is refused as the first character of a file name. This reads text_, so the
      // characters before it must already be stored.
      if (c == ' ') return text_[0] != '\0';
      return true;
    case kNetworkAddress:
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == ':';
    default:
      return true;
  }
}

// Commits once on either path: SetEditing does it if editing was on, otherwise the OnCommit at the
// end does.
void Generic_Text_InputBox::EndEntry() {
  if (!keepEditOnEnter_) {
    const bool wasEditing = editing_;
    SetEditing(false);  // commits when editing stops
    if (ScreenManager* manager = Manager()) {
      // If the manager still named this field, the next UpdateFocus would turn editing on again.
      if (manager->GetTextInputGizmo() == this) manager->ClearTextInputGizmo();
    }
    if (wasEditing) return;
  }
  OnCommit();
}

int Generic_Text_InputBox::HandleKeys(const uint16_t* codes, int count) {
  if (!acceptKeys_ || codes == nullptr) return 0;
  int acted = 0;
  for (int i = 0; i < count; ++i) {
    const uint16_t code = codes[i];
    switch (code) {
      // Escape commits too, but with the text emptied first.
      case kKeyEscape:
        text_[0] = '\0';
        caret_ = text_;
        EndEntry();
        acted = 1;
        break;
      case kKeyEnter:
        EndEntry();
        acted = 1;
        break;
      case kKeyBackspace:
        // The caret stands at the terminator, so removing the last character is just moving it
        // back. In an empty field the key still counts as acted on.
        if (caret_ > text_) *--caret_ = '\0';
        acted = 1;
        break;
      // These codes stop here: they are not turned into characters and do not count as acted on.
      case kKeyPadMultiply:
      case kKeyPadMinus:
      case kKeyPadPlus:
        break;
      default:
        if (TypeChar(ScanCodeToChar(code))) acted = 1;
        break;
    }
  }
  return acted;
}

int Generic_Text_InputBox::HandleTypedText(const char* text, int count) {
  if (!acceptKeys_ || text == nullptr) return 0;
  int acted = 0;
  for (int i = 0; i < count; ++i) {
    if (TypeChar(static_cast<unsigned char>(text[i]))) acted = 1;
  }
  return acted;
}

bool Generic_Text_InputBox::TypeChar(int c) {
  if (!AcceptChar(c)) return false;
  // A full field still reports the character as handled, though it is not stored.
  if (caret_ - text_ >= TypingLimit()) return true;
  *caret_++ = static_cast<char>(c);
  *caret_ = '\0';
  ScreenManager* manager = Manager();
  // The width can be judged only with the character in place, so it is added first and taken back
  // if the text has become wider than the sample.
  if (widthSample_ != nullptr && manager != nullptr) {
    const char* font = UseFont1();
    int sample = 0, width = 0;
    manager->MeasureText(font, widthSample_, &sample, nullptr);
    manager->MeasureText(font, text_, &width, nullptr);
    if (width > sample) *--caret_ = '\0';
  }
  return true;
}

// The manager's text input gizmo decides and editing_ follows it. Losing that place ends editing
// through SetEditing, which commits the text.
void Generic_Text_InputBox::UpdateFocus() {
  ScreenManager* manager = Manager();
  const bool focused = manager != nullptr && manager->GetTextInputGizmo() == this;
  const bool showing = editing_ && caretEnabled_;
  if (focused && !showing) {
    SetEditing(true);
  } else if (!focused && showing) {
    SetEditing(false);
  }
}

// --- Gizmo operations ------------------------------------------------------------------------

const char* Generic_Text_InputBox::UseFont1() const {
  ScreenManager* manager = Manager();
  if (manager == nullptr) return "";
  if (AttributeSet* set = GetAttributeSet()) manager->SetCurrentFont(set->GetFont(1).c_str());
  return manager->GetCurrentFontName();
}

void Generic_Text_InputBox::Draw(int* top, int* bottom, int* left, int* right) {
  ScreenManager* manager = Manager();
  if (manager == nullptr) return;
  const std::string font = UseFont1();
  const AttributeFrame* background = GetAttributeEntry(0);
  if (background != nullptr && background->surface != nullptr) {
    // The background keeps its frame's own size and is placed at the gizmo's top left corner, not
    // stretched to the gizmo's rectangle.
    const int w = background->right - background->left, h = background->bottom - background->top;
    PlaceNamedSurface(background->surface->Name().c_str(), Left(), Top(), Left() + w, Top() + h);
  }
  const size_t length = std::strlen(text_);
  std::string shown = password_ ? std::string(std::min(length, kMaxPasswordShown), '*')
                                : std::string(text_, std::min(length, kMaxTextShown));
  if (editing_ && caretEnabled_) shown.push_back('_');
  const int room = GetX1() - GetX0();
  // Characters go from the front so that the end, with the caret, stays visible. With 100 pixels
  // of room and 10 per character, 12 characters and the caret measure 130, so three are dropped.
  for (int dropped = 0; dropped < kMaxDropped && !shown.empty(); ++dropped) {
    int w = 0;
    manager->MeasureText(font.c_str(), shown.c_str(), &w, nullptr);
    if (w <= room) break;
    shown.erase(0, 1);
  }
  if (shown.empty()) return;
  const int x0 = GetX0(), y0 = GetY0(), x1 = GetX1(), y1 = GetY1();
  manager->DrawText(font.c_str(), shown.c_str(), float(x0), float(y0 + y1) * 0.5f, kAnchorLeftMiddle);
  if (top != nullptr) *top = y0;
  if (bottom != nullptr) *bottom = y1;
  if (left != nullptr) *left = x0;
  if (right != nullptr) *right = x1;
}

bool Generic_Text_InputBox::OnKeys(int count, const uint16_t* codes) { return HandleKeys(codes, count) != 0; }

bool Generic_Text_InputBox::OnTypedText(const char* text, int count) { return HandleTypedText(text, count) != 0; }

int Generic_Text_InputBox::OnMouseDown() {
  // The manager must name this field before UpdateFocus runs, or UpdateFocus would not start
  // editing. OnActivate then sets the text and caret for the new edit.
  if (ScreenManager* manager = Manager()) manager->SetTextInputGizmo(this);
  UpdateFocus();
  OnActivate();
  return 0;
}

int Generic_Text_InputBox::OnMouseUp() {
  OnDeactivate();
  return 0;
}

int Generic_Text_InputBox::OnActivate() {
  BeginEdit(true);
  return 0;
}

void Generic_Text_InputBox::Bind() { BeginEdit(true); }

void Generic_Text_InputBox::OnFrame() {
  // Another gizmo may have taken the text input since the last frame; this is where the field
  // notices and commits.
  UpdateFocus();
  OnFocusFrame();
}
