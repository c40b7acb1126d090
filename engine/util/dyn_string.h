// DynString: the engine's growable heap string. It keeps a terminated text and the number
// of characters its buffer can hold; the buffer only grows, and a growing append allocates
// exactly what is needed (no reserve).
#pragma once

#include <cstddef>

class DynString {
 public:
  DynString() = default;
  explicit DynString(const char* text) { Assign(text); }
  DynString(const DynString& other);
  DynString(DynString&& other) noexcept;
  DynString& operator=(const DynString& other);
  DynString& operator=(DynString&& other) noexcept;
  ~DynString();

  // Copies a terminated text in, reusing the buffer when it is large enough. Returns 0, or
  // -1 when the source is null or memory ran out (the old text is then kept).
  int Assign(const char* source);

  // Appends a terminated text; a null source changes nothing. When memory runs out the old
  // text is kept.
  void Append(const char* source);

  // The text, "" when the string has never been assigned.
  const char* CStr() const { return text_ != nullptr ? text_ : ""; }
  // The buffer pointer itself, null when the string has never been assigned.
  const char* Text() const { return text_; }
  // Characters the buffer holds without its terminator; -1 while there is no buffer.
  int Capacity() const { return capacity_; }
  size_t Length() const;
  bool Empty() const { return text_ == nullptr || text_[0] == '\0'; }

  // Frees the buffer; the string is then as new.
  void Clear();

 private:
  char* text_ = nullptr;
  int capacity_ = -1;
};
