// DynString: assignment reuses the buffer; growth reallocates to the exact size.
#include "engine/util/dyn_string.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

// A null source text makes Assign change nothing, so copying a never-assigned string gives another
// never-assigned one. The copy's capacity is the text's length, not the source's capacity.
DynString::DynString(const DynString& other) { Assign(other.text_); }

DynString::DynString(DynString&& other) noexcept
    : text_(std::exchange(other.text_, nullptr)), capacity_(std::exchange(other.capacity_, -1)) {}

DynString& DynString::operator=(const DynString& other) {
  if (this != &other) {
    // Assign ignores a null source, so without this branch the old text would survive the
    // assignment.
    if (other.text_ == nullptr) {
      Clear();
    } else {
      Assign(other.text_);
    }
  }
  return *this;
}

DynString& DynString::operator=(DynString&& other) noexcept {
  // On self-move the free would destroy the very text that is taken over next.
  if (this != &other) {
    std::free(text_);
    text_ = std::exchange(other.text_, nullptr);
    capacity_ = std::exchange(other.capacity_, -1);
  }
  return *this;
}

DynString::~DynString() { std::free(text_); }

void DynString::Clear() {
  std::free(text_);
  text_ = nullptr;
  capacity_ = -1;
}

size_t DynString::Length() const { return text_ != nullptr ? std::strlen(text_) : 0; }

int DynString::Assign(const char* source) {
  if (source == nullptr) return -1;
  const size_t n = std::strlen(source);
  // The null test comes first because a capacity of -1 turns into a huge size_t and would pass the
  // comparison. After a reuse the capacity stays: "ABC" put into a buffer for 5 still reports 5.
  if (text_ != nullptr && static_cast<size_t>(capacity_) >= n) {
    // The source may lie inside our own buffer.
    std::memmove(text_, source, n + 1);
    return 0;
  }
  // The length must fit the int capacity_.
  if (n >= static_cast<size_t>(INT_MAX)) return -1;
  char* buffer = static_cast<char*>(std::malloc(n + 1));
  if (buffer == nullptr) return -1;
  std::memcpy(buffer, source, n + 1);
  // The old buffer goes only once the new one is filled, so a failed allocation leaves the text
  // intact.
  std::free(text_);
  text_ = buffer;
  capacity_ = static_cast<int>(n);
  return 0;
}

void DynString::Append(const char* source) {
  if (source == nullptr) return;
  if (text_ == nullptr) {
    Assign(source);
    return;
  }
  const size_t length = std::strlen(text_);
  const size_t added = std::strlen(source);
  const size_t total = length + added;
  // With "ABC" in a buffer for 5, appending "DE" stays in place (total 5); a further "F" makes 6
  // and allocates 7 bytes.
  if (static_cast<size_t>(capacity_) < total) {
    if (total >= static_cast<size_t>(INT_MAX)) return;
    char* buffer = static_cast<char*>(std::malloc(total + 1));
    if (buffer == nullptr) return;
    std::memcpy(buffer, text_, length);
    // The source is copied before the old buffer is freed: it may lie inside it.
    std::memcpy(buffer + length, source, added + 1);
    std::free(text_);
    text_ = buffer;
    capacity_ = static_cast<int>(total);
    return;
  }
  std::memmove(text_ + length, source, added);
  text_[total] = '\0';
}
