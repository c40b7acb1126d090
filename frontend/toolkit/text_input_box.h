// Generic_Text_InputBox: the one-line editing field (player names, file names, network
// addresses, passwords, chat lines). It keeps its text in its own 257-byte buffer or in a
// caller's buffer, filters typed characters by mode, shows a "_" caret while editing and
// drops characters from the front of what it shows so that the end of a long text stays in
// view. Keys reach it only while it is the screen manager's text-input gizmo; a press makes
// it that gizmo, and Enter, Escape or the focus moving elsewhere ends the entry, calling
// OnCommit, where the application reads the text.
#pragma once

#include <cstdint>

#include "frontend/toolkit/gizmo.h"

class Generic_Text_InputBox : public Gizmo {
 public:
  // The own buffer's size: 256 characters and the terminator.
  static constexpr int kBufferSize = 257;
  static constexpr int kDefaultMaxLength = 256;
  // Filter modes.
  enum FilterMode : int32_t { kAnyText = 0, kFileName = 1, kNetworkAddress = 2 };
  // Key codes the field handles itself, compared whole (with a modifier held they are other
  // keys and go to the character lookup).
  static constexpr uint16_t kKeyEscape = 1;
  static constexpr uint16_t kKeyBackspace = 14;
  static constexpr uint16_t kKeyEnter = 28;
  static constexpr uint16_t kKeyPadMultiply = 55;
  static constexpr uint16_t kKeyPadMinus = 74;
  static constexpr uint16_t kKeyPadPlus = 78;

  // `buffer` null: the own buffer. A maximum length above 0 goes through SetMaxLength. An
  // initial text shorter than `maxLength` becomes the text and the initial text. A caller's
  // buffer must hold the maximum length in bytes (typing keeps to one character less and
  // the terminator).
  explicit Generic_Text_InputBox(char* buffer = nullptr, const char* initialText = nullptr, int32_t maxLength = 0,
                                 bool password = false, int32_t filterMode = kAnyText, bool keepEditOnEnter = false);
  ~Generic_Text_InputBox() override;

  // --- Gizmo operations -----------------------------------------------------------------------
  // Font 1; attribute entry 0 behind the field at its own size; the text (or one "*" per
  // character) with the caret while editing, its front dropped while it is wider than
  // GetX1 - GetX0. Returns the text rectangle when text was drawn.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  // HandleKeys; true when a code was acted on.
  bool OnKeys(int count, const uint16_t* codes) override;
  // HandleTypedText; true when a character was acted on.
  bool OnTypedText(const char* text, int count) override;
  // Becomes the manager's text-input gizmo, takes the focus and begins editing anew.
  int OnMouseDown() override;
  int OnMouseUp() override;
  int OnActivate() override;
  void Bind() override;
  void OnFrame() override;

  // --- Added operations -------------------------------------------------------------------------
  // With `restore` and restoreOnEdit: the text emptied and a non-empty initial text put back;
  // otherwise the caret to the end of the text. 0.
  virtual int BeginEdit(bool restore);
  // Each frame after the focus is brought up to date; 0.
  virtual int OnFocusFrame() { return 0; }
  // Editing ended, or Enter or Escape was pressed: the application reads the text here.
  virtual void OnCommit() {}

  // --- The interface ----------------------------------------------------------------------------
  // A non-null buffer of a size above 0 becomes the text (its size the maximum length), then
  // BeginEdit(true). Always false.
  bool SetBuffer(char* buffer, int32_t size);
  // -1 for null or the current text; else at most maximum length - 1 characters, cut at the
  // first one the filter refuses, the caret at the end; 0.
  int SetText(const char* text);
  // Takes only 0 <= n < 256; 0.
  int SetMaxLength(int32_t n);
  // Turning editing off (from on) calls OnCommit.
  void SetEditing(bool editing);
  // Each code in turn: Escape empties the text and ends the entry, Enter ends the entry,
  // Backspace removes the last character, keypad *, - and + are ignored, any other code
  // types its character when the filter takes it and there is room (taken back when a width
  // sample is set and the text became wider than it). 1 when a code was acted on (a
  // character the filter takes counts even when there is no room); 0 while keys are not
  // accepted.
  int HandleKeys(const uint16_t* codes, int count);
  // Each character in turn, typed as a key's character is by HandleKeys. 1 when one was
  // acted on; 0 while keys are not accepted.
  int HandleTypedText(const char* text, int count);
  // The filter of the mode, given a code page 850 character (0 to 255).
  bool AcceptChar(int c) const;
  // As a frame or a press sees the focus: the manager's text-input gizmo edits; a field that
  // lost that place while editing with its caret stops editing (and commits).
  void UpdateFocus();

  // --- Fields -----------------------------------------------------------------------------------
  const char* GetText() const { return text_; }
  int32_t GetCaret() const { return static_cast<int32_t>(caret_ - text_); }
  const char* GetInitialText() const { return initialText_; }
  int32_t GetMaxLength() const { return maxLength_; }
  int32_t GetFilterMode() const { return filterMode_; }
  void SetFilterMode(int32_t mode) { filterMode_ = mode; }
  bool IsEditing() const { return editing_; }
  bool IsCaretEnabled() const { return caretEnabled_; }
  void SetCaretEnabled(bool enabled) { caretEnabled_ = enabled; }
  bool IsPassword() const { return password_; }
  void SetPassword(bool password) { password_ = password; }
  bool GetRestoreOnEdit() const { return restoreOnEdit_; }
  void SetRestoreOnEdit(bool restore) { restoreOnEdit_ = restore; }
  bool GetKeepEditOnEnter() const { return keepEditOnEnter_; }
  void SetKeepEditOnEnter(bool keep) { keepEditOnEnter_ = keep; }
  bool GetAcceptKeys() const { return acceptKeys_; }
  void SetAcceptKeys(bool accept) { acceptKeys_ = accept; }
  // A text the field's text may not grow wider than (not copied; null: no limit).
  const char* GetWidthSample() const { return widthSample_; }
  void SetWidthSample(const char* sample) { widthSample_ = sample; }

 private:
  // Escape's and Enter's ending: without keepEditOnEnter editing stops and the field is no
  // longer the manager's text-input gizmo; OnCommit runs once in either case.
  void EndEntry();
  // Types one character when the filter takes it and there is room (taken back when a width
  // sample is set and the text became wider than it); true when the filter took it.
  bool TypeChar(int c);
  // How many characters typing may hold: the maximum length in the own buffer, one less in a
  // caller's (whose size the maximum length is, terminator included).
  int32_t TypingLimit() const;
  // Font 1 of the set made current; its name ("" without a manager).
  const char* UseFont1() const;

  bool editing_ = false;
  bool caretEnabled_ = true;
  bool password_ = false;
  bool restoreOnEdit_ = true;
  bool keepEditOnEnter_ = false;
  char ownBuffer_[kBufferSize] = {};
  char initialText_[kBufferSize] = {};
  int32_t filterMode_ = kAnyText;
  bool acceptKeys_ = true;
  char* text_ = ownBuffer_;
  char* caret_ = ownBuffer_;
  int32_t maxLength_ = kDefaultMaxLength;
  const char* widthSample_ = nullptr;
};
