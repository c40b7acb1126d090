// LineParser: reads one line of a text data file written as blank-separated key=value pairs
// with parenthesised tuples ("SIZE=(640,480) COLOR=(1.0,0.5,0.2) NAME=\"Pit Wall\"").
// The caller fills the raw line (normally with DataFile::ReadLine), calls Prepare to
// normalise and classify it, then asks for the keys it expects.
#pragma once

#include <cstddef>

class LineParser {
 public:
  static constexpr int kLineSize = 384;  // bytes of the raw line and of the work buffer

  // Line classes returned by Prepare.
  enum LineClass : int {
    kData = 0,         // something scannable is left (also text before a comment)
    kEmpty = 1,        // nothing left, or only a blank
    kCloseBrace = 2,   // the normalised line ends in "}"
    kCommentOnly = 3,  // "//" with nothing before it
    kNoWord = 4,       // no word can be scanned from what is left
  };

  LineParser();

  // The raw line buffer of kLineSize bytes the caller fills.
  char* RawLine() { return raw_; }
  const char* RawLine() const { return raw_; }
  // Copies a terminated text into the raw line, cut to kLineSize - 1 characters.
  void SetLine(const char* text);

  // Normalises the raw line in place: leading white space goes, line ends and blanks inside
  // parentheses are dropped, everything outside double quotes is upper-cased, a "//" comment
  // is cut off and trailing blanks are removed. Returns the line class.
  int Prepare();

  // Finds `key` among the line's KEY=VALUE pairs, taken strtok-style: keys end at "=" and
  // values at a blank. So a key written with blanks around its "=" never matches, and after
  // two blanks the next key carries a leading blank. 1 when found with a value (Token() then
  // points at it), else 0.
  int FindKey(const char* key);
  int FindKeyAlias(const char* key) { return FindKey(key); }

  // The value found by the last key search (inside the work buffer), or null.
  const char* Token() const { return token_; }

  // Reads KEY="text" from the first pair of the line only. The text keeps its case and
  // blanks; an unquoted value is returned too (upper-cased by Prepare). The copy is cut to
  // fit `size` bytes including its terminator. 1 when copied.
  int GetQuoted(const char* key, char* out, size_t size);

  // Reads KEY=FIRST,SECOND into two buffers (either may be null), each upper-cased and cut
  // to its size. A missing part or a null buffer ends early. 1 when the key was found.
  int GetStringPair(const char* key, char* first, size_t firstSize, char* second, size_t secondSize);

  // Tuple readers. The number of values asked for is the position of the last non-null
  // output; "(a,b,...)" must scan exactly that many values. A single value may also be
  // written without parentheses. 1 on success; outputs scanned before a mismatch may be
  // written even when the result is 0. With every output null the result is 0.
  int GetBools(const char* key, bool* a, bool* b = nullptr, bool* c = nullptr, bool* d = nullptr);
  int GetInts(const char* key, int* a, int* b = nullptr, int* c = nullptr, int* d = nullptr);
  int GetFloats(const char* key, float* a, float* b = nullptr, float* c = nullptr, float* d = nullptr,
                float* e = nullptr, float* f = nullptr, float* g = nullptr, float* h = nullptr);
  int GetDoubles(const char* key, double* a, double* b = nullptr, double* c = nullptr,
                 double* d = nullptr);

 private:
  // Finds the key and scans `count` ints (1 to 4) into values; *scanned says how many.
  int ScanInts(const char* key, int count, int* values, int* scanned);

  char work_[kLineSize];
  char* token_ = nullptr;
  char raw_[kLineSize];
};
