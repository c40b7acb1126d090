// LineParser: normalising, classifying and key/tuple reading of one data line.
#include "engine/util/line_parser.h"

#include <locale.h>

#include <cstdio>
#include <cstring>

#include "engine/util/ascii.h"

namespace {

// strtok with the caller holding the position: skips leading delimiters, cuts the token at
// the next delimiter and continues behind it.
char* NextToken(char* start, char** save, const char* delims) {
  // A null start continues at the saved position. The delimiters may differ from call to call,
  // which lets FindKey alternate between "=" and a blank.
  char* s = start != nullptr ? start : *save;
  if (s == nullptr) return nullptr;
  s += std::strspn(s, delims);
  // Nothing but delimiters was left. The position stays on the terminator, so later calls return
  // null too.
  if (*s == '\0') {
    *save = s;
    return nullptr;
  }
  char* end = s + std::strcspn(s, delims);
  if (*end != '\0') {
    *end = '\0';
    *save = end + 1;
  } else {
    *save = end;
  }
  return s;
}

// Copies a terminated text into a buffer of `size` bytes, cut to fit.
void CopyCut(char* out, size_t size, const char* text) {
  // A size of 0 would wrap in size - 1 and lift the limit on the copy.
  if (size == 0) return;
  size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// Number scanning must not follow the process locale (the dictionary may set one whose
// decimal point is a comma); this switches the calling thread to "C" for its lifetime.
class ScopedCLocale {
 public:
  ScopedCLocale() {
    // Created once and shared by all later scopes, so it is not freed here.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // If the locale could not be created, previous_ stays 0 and the destructor leaves the thread's
    // locale alone.
    if (cLocale != static_cast<locale_t>(0)) previous_ = uselocale(cLocale);
  }
  ~ScopedCLocale() {
    if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
  }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

// Gives the tuple length to scan for: the position of the last wanted output, counting gaps.
// Outputs (a, null, c) give 3; the middle value is scanned and then dropped.
template <typename T>
int LastNonNull(T* const* outs, int n) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (outs[i] != nullptr) count = i + 1;
  }
  return count;
}

// Indexed by count - 1, so a count of 0 must be turned away before the lookup. sscanf ignores the
// surplus pointers it is passed for shorter formats.
const char* const kIntFormats[4] = {"(%d)", "(%d,%d)", "(%d,%d,%d)", "(%d,%d,%d,%d)"};
const char* const kFloatFormats[8] = {
    "(%f)",          "(%f,%f)",          "(%f,%f,%f)",          "(%f,%f,%f,%f)",
    "(%f,%f,%f,%f,%f)", "(%f,%f,%f,%f,%f,%f)", "(%f,%f,%f,%f,%f,%f,%f)", "(%f,%f,%f,%f,%f,%f,%f,%f)"};
const char* const kDoubleFormats[4] = {"(%lf)", "(%lf,%lf)", "(%lf,%lf,%lf)", "(%lf,%lf,%lf,%lf)"};

}  // namespace

LineParser::LineParser() {
  work_[0] = '\0';
  raw_[0] = '\0';
}

// Stores the text as given; Prepare must run before the lookups can rely on blank-free tuples.
void LineParser::SetLine(const char* text) {
  CopyCut(raw_, sizeof(raw_), text != nullptr ? text : "");
}

// Rewrites raw_ in one pass and then classifies the result. For example, the line pos=( 1, 2 ) //
// start becomes POS=(1,2) and returns kData.
int LineParser::Prepare() {
  raw_[kLineSize - 1] = '\0';  // the caller may have filled the whole buffer
  const char* in = raw_;
  while (*in != '\0' && IsAsciiSpace(*in)) ++in;

  // The result is never longer than its source, so it is written over the raw line.
  char* out = raw_;
  bool inQuotes = false;
  int depth = 0;
  bool slashSeen = false;
  bool comment = false;
  for (; *in != '\0'; ++in) {
    const char c = *in;
    if (c == '"') {
      // Quoted text keeps its case and blanks, and a double slash inside it starts no comment.
      inQuotes = !inQuotes;
      *out++ = c;
      // Only two adjacent slashes start a comment; any other character in between resets the flag.
      slashSeen = false;
      continue;
    }
    if (inQuotes) {
      *out++ = c;
      continue;
    }
    if (c == '\r' || c == '\n') {
      slashSeen = false;
      continue;
    }
    if (c == '/') {
      if (slashSeen) {
        --out;  // the first slash of the comment goes again
        comment = true;
        break;
      }
      *out++ = c;
      slashSeen = true;
      continue;
    }
    slashSeen = false;
    if (c == '(') {
      ++depth;
      *out++ = c;
    } else if (c == ')') {
      --depth;
      *out++ = c;
    } else if (depth != 0 && IsAsciiSpace(c)) {
      // Blanks inside a tuple go, so a tuple is always one blank-free token.
    } else {
      *out++ = AsciiUpper(c);
    }
  }
  *out = '\0';

  size_t length = static_cast<size_t>(out - raw_);
  while (length > 1 && raw_[length - 1] == ' ') raw_[--length] = '\0';

  // This is decided before the brace test, so "}" followed by a comment is kData, not kCloseBrace.
  if (comment) return length == 0 ? kCommentOnly : kData;
  if (length == 0) return kEmpty;
  const char last = raw_[length - 1];
  if (last == ' ') return kEmpty;
  // Only the last character counts, so a line with data in front of the brace is also kCloseBrace.
  if (last == '}') return kCloseBrace;
  bool anyWord = false;
  for (size_t i = 0; i < length && !anyWord; ++i) anyWord = !IsAsciiSpace(raw_[i]);
  if (!anyWord) return kNoWord;
  return kData;
}

// Walks the key=value pairs and leaves token_ on the value of the first matching key. In A=1
// POS=(1,2) it reads the name A, skips 1, reads the name POS and stops at (1,2). A value ends at
// the first blank, which is why Prepare strips blanks from tuples.
int LineParser::FindKey(const char* key) {
  token_ = nullptr;
  if (key == nullptr) return 0;
  // Tokenising writes terminators into the text, so it works on a copy and raw_ stays whole for
  // the next lookup. token_ points into work_ and is overwritten by that lookup.
  std::memcpy(work_, raw_, sizeof(work_));
  work_[kLineSize - 1] = '\0';
  char* save = nullptr;
  char* name = NextToken(work_, &save, "=");
  while (name != nullptr) {
    if (AsciiEqualNoCase(name, key)) {
      token_ = NextToken(nullptr, &save, " ");
      return token_ != nullptr ? 1 : 0;
    }
    NextToken(nullptr, &save, " ");  // the rest of this pair
    name = NextToken(nullptr, &save, "=");
  }
  return 0;
}

// Reads a value that may contain blanks, which FindKey would cut. Only the first key of the line
// is compared. TITLE="Big Door" yields Big Door with its case kept; an empty pair of quotes at the
// end of the line returns 0 and leaves `out` untouched.
int LineParser::GetQuoted(const char* key, char* out, size_t size) {
  token_ = nullptr;
  if (key == nullptr || out == nullptr || size == 0) return 0;
  std::memcpy(work_, raw_, sizeof(work_));
  work_[kLineSize - 1] = '\0';
  char* save = nullptr;
  char* name = NextToken(work_, &save, "=");
  if (name == nullptr || !AsciiEqualNoCase(name, key)) return 0;
  token_ = NextToken(nullptr, &save, "\"");
  if (token_ == nullptr) return 0;
  CopyCut(out, size, token_);
  return 1;
}

// A result of 1 means that the key has a value, not that both parts were there: KEY=A fills
// `first` and leaves `second` as the caller set it. Without a usable `first` the second part is
// not read either.
int LineParser::GetStringPair(const char* key, char* first, size_t firstSize, char* second,
                              size_t secondSize) {
  if (!FindKey(key)) return 0;
  // The value lies further along in the same buffer, so the ranges can overlap.
  std::memmove(work_, token_, std::strlen(token_) + 1);
  token_ = work_;
  char* save = nullptr;
  const char* part = NextToken(work_, &save, ",");
  if (part == nullptr || first == nullptr || firstSize == 0) return 1;
  CopyCut(first, firstSize, part);
  AsciiUpperInPlace(first);
  part = NextToken(nullptr, &save, ",");
  if (part == nullptr || second == nullptr || secondSize == 0) return 1;
  CopyCut(second, secondSize, part);
  AsciiUpperInPlace(second);
  return 1;
}

// Shared by GetInts and GetBools. `values` must have room for four ints whatever the count, as
// pointers to all four go to sscanf. `scanned` reports how many were read even when the result is
// 0.
int LineParser::ScanInts(const char* key, int count, int* values, int* scanned) {
  *scanned = 0;
  if (count == 0 || !FindKey(key)) return 0;
  ScopedCLocale cLocale;
  int n = std::sscanf(token_, kIntFormats[count - 1], &values[0], &values[1], &values[2], &values[3]);
  // A single value may stand without parentheses: KEY=5 fails the "(%d)" format and is read here.
  if (count == 1 && n != 1) n = std::sscanf(token_, "%d", &values[0]);
  *scanned = n > 0 ? n : 0;
  return n == count ? 1 : 0;
}

// Returns 1 only when every value up to the last wanted output was read, but writes what it got:
// (1,2) with three outputs sets the first two and returns 0.
int LineParser::GetInts(const char* key, int* a, int* b, int* c, int* d) {
  int* outs[4] = {a, b, c, d};
  int values[4] = {};
  int scanned = 0;
  const int result = ScanInts(key, LastNonNull(outs, 4), values, &scanned);
  for (int i = 0; i < scanned; ++i) {
    if (outs[i] != nullptr) *outs[i] = values[i];
  }
  return result;
}

// Values are read as numbers, nonzero meaning true; a word such as TRUE returns 0 and sets
// nothing.
int LineParser::GetBools(const char* key, bool* a, bool* b, bool* c, bool* d) {
  bool* outs[4] = {a, b, c, d};
  int values[4] = {};
  int scanned = 0;
  const int result = ScanInts(key, LastNonNull(outs, 4), values, &scanned);
  for (int i = 0; i < scanned; ++i) {
    if (outs[i] != nullptr) *outs[i] = values[i] != 0;
  }
  return result;
}

int LineParser::GetFloats(const char* key, float* a, float* b, float* c, float* d, float* e,
                          float* f, float* g, float* h) {
  float* outs[8] = {a, b, c, d, e, f, g, h};
  const int count = LastNonNull(outs, 8);
  // The count test also keeps the format index below from becoming -1.
  if (count == 0 || !FindKey(key)) return 0;
  float v[8] = {};
  int n;
  {
    ScopedCLocale cLocale;
    n = std::sscanf(token_, kFloatFormats[count - 1], &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &v[6], &v[7]);
    if (count == 1 && n != 1) n = std::sscanf(token_, "%f", &v[0]);
  }
  // When sscanf reports -1 for an input failure, the loop does not run and the outputs keep their
  // values.
  for (int i = 0; i < n; ++i) {
    if (outs[i] != nullptr) *outs[i] = v[i];
  }
  return n == count ? 1 : 0;
}

// Works as GetFloats does, with formats of its own because sscanf needs %lf to store into a
// double.
int LineParser::GetDoubles(const char* key, double* a, double* b, double* c, double* d) {
  double* outs[4] = {a, b, c, d};
  const int count = LastNonNull(outs, 4);
  if (count == 0 || !FindKey(key)) return 0;
  double v[4] = {};
  int n;
  {
    ScopedCLocale cLocale;
    n = std::sscanf(token_, kDoubleFormats[count - 1], &v[0], &v[1], &v[2], &v[3]);
    if (count == 1 && n != 1) n = std::sscanf(token_, "%lf", &v[0]);
  }
  for (int i = 0; i < n; ++i) {
    if (outs[i] != nullptr) *outs[i] = v[i];
  }
  return n == count ? 1 : 0;
}
