// The line tokenizer of scene files: prepares one line at a time (comments, blanks, case,
// block ends) and looks KEY=value pairs up on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class SceneTokenizer {
 public:
  enum State : int {
    kKeyLine = 0,   // a line that may carry keys
    kBlockEnd = 1,  // a line ending in "}": the current block ends
    kBlank = 2,     // an empty line or a comment
    kEnd = 3,       // no further complete line
  };
  // Lines keep at most kLineSize - 1 bytes; the rest of a longer line is dropped.
  static constexpr size_t kLineSize = 1024;

  // Reads lines out of `data`, which must outlive the tokenizer.
  SceneTokenizer(const uint8_t* data, size_t size);

  // Prepares the next line and returns its state. A last line without a line feed is never
  // used: the state becomes kEnd.
  int NextLine();
  int GetState() const { return state_; }
  // The current line after preparation.
  const char* Line() const { return line_; }

  // The value of `key` split at its first comma into the two outputs (either may be null),
  // each upper-cased. On a line with exactly one "=" the value is the whole rest of the
  // line; otherwise it runs to the next blank. 1 when the key is on the line, else 0.
  int GetString(const char* key, std::string* first, std::string* second);
  // The numbers of a "(a,b,...)" value; outputs after the first may be null, and a null
  // output ends the list. A missing number reads as 0. 1 when the key is on the line.
  int GetInts(const char* key, int* a, int* b = nullptr, int* c = nullptr, int* d = nullptr);
  int GetFloats(const char* key, float* a, float* b = nullptr, float* c = nullptr,
                float* d = nullptr);

 private:
  // Finds `key` by walking the line's KEY=value pairs; the value's text is copied into the
  // work buffer and `value_` points at it. False when the key is not on the line.
  bool FindPair(const char* key);
  // As FindPair, but a line with a single "=" gives the whole rest of the line.
  bool FindWhole(const char* key);

  const uint8_t* buffer_;
  size_t length_;
  size_t position_ = 0;
  int state_ = kBlank;
  char line_[kLineSize] = {};
  char work_[kLineSize] = {};
  const char* value_ = nullptr;
};
