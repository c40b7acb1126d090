// Typed key=value records: registration, the line search, and each kind's text form.
#include "shell/key_value.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/safe_snprintf.h"

namespace {

// Settings entries attach themselves to whichever list this shared pointer names, so a list must
// be opened before its entries are initialised. Reading then runs from the list to each entry's
// line search and on to the Parse of its kind; writing runs through the kind's Write, which
// formats the value and mostly ends in the common line writer. Numeric and pair entries hold their
// value in typed fields and leave the base's text empty. Text that cannot be parsed leaves a typed
// value as it was.
KeyValueList* g_registeringList = nullptr;

// Room for any formatted value: "%.5f" of the largest float is 46 characters.
constexpr int kValueTextSize = 64;

// A decimal integer at the start of `text` (leading blanks allowed), limited to [lo, hi].
// False when no digit is there.
bool ParseInteger(const char* text, long long lo, long long hi, long long* value, const char** end) {
  // strtoll stops at the first character that is not part of the number, so "12abc" gives 12. A
  // number too large for long long comes back as the nearest end of that type, which the limits
  // below then narrow further.
  char* stop = nullptr;
  long long v = std::strtoll(text, &stop, 10);
  if (stop == text) return false;
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  *value = v;
  // Lets a caller go on parsing right after the number, as the pair does to reach its comma.
  if (end != nullptr) *end = stop;
  return true;
}

const char* SkipBlanks(const char* p) {
  while (IsAsciiSpace(*p)) ++p;
  return p;
}

}  // namespace

// --- KeyValueList -------------------------------------------------------------------

KeyValueList* GetRegisteringList() { return g_registeringList; }

KeyValueList::~KeyValueList() {
  // Without this, an entry initialised after the list is gone would register through a dangling
  // pointer.
  if (g_registeringList == this) g_registeringList = nullptr;
}

void KeyValueList::SetRegistering(int flag) {
  // A negative flag closes this list but leaves the shared pointer as it is; Register checks the
  // flag too, so nothing is added then.
  registering_ = static_cast<int8_t>(flag);
  if (flag > 0) {
    g_registeringList = this;
  } else if (flag == 0) {
    g_registeringList = nullptr;
  }
}

void KeyValueList::Append(KeyValueEntry* entry) {
  if (entry != nullptr) entries_.push_back(entry);
}

KeyValueEntry* KeyValueList::GetEntry(int index) const {
  // An index outside the list gives null rather than reading past the end.
  if (index < 0 || index >= GetCount()) return nullptr;
  return entries_[static_cast<size_t>(index)];
}

int KeyValueList::ReadAll(DataFile& file) {
  int found = 0;
  for (KeyValueEntry* entry : entries_) {
    // Counts lines found, not values accepted: Read reports true even when the kind rejects the
    // text.
    if (entry->Read(file)) ++found;
  }
  return found;
}

bool KeyValueList::WriteAll(DataFile& file, const char* heading) {
  bool ok = true;
  if (heading != nullptr) ok = file.WriteString(heading);
  // Write stands before "&& ok" so that the remaining entries are still written after one has
  // failed.
  for (KeyValueEntry* entry : entries_) ok = entry->Write(file) && ok;
  return ok;
}

void KeyValueList::ResetAll() {
  for (KeyValueEntry* entry : entries_) entry->Reset();
}

// --- KeyValueEntry ------------------------------------------------------------------

void KeyValueEntry::Init(const char* key, const char* value, const char* comment) {
  SetKey(key);
  SetValueText(value);
  SetComment(comment);
  // Registration comes last, and each Init made while a list is open appends the entry again, so
  // it should run once per entry.
  Register();
}

void KeyValueEntry::Register() {
  KeyValueList* list = g_registeringList;
  // With no list open the entry still works alone; it is just not part of any ReadAll or WriteAll.
  if (list != nullptr && list->IsRegistering()) list->Append(this);
}

bool KeyValueEntry::Parse(const char* text) {
  SetValueText(text);
  return true;
}

bool KeyValueEntry::Write(DataFile& file) { return WriteLine(file, GetValueText(), false); }

bool KeyValueEntry::WriteLine(DataFile& file, const char* valueText, bool withComment) const {
  if (withComment && !comment_.Empty()) {
    return file.Printf("%s=\"%s\" // %s\n", GetKey(), valueText, GetComment());
  }
  return file.Printf("%s=\"%s\"\n", GetKey(), valueText);
}

bool KeyValueEntry::Read(DataFile& file) {
  const long start = file.Tell();
  char line[kLineSize];
  int linesRead = 0;
  while (file.ReadLine(line, sizeof line) != nullptr) {
    // Comment and empty lines are passed over before the count below, so an entry that follows
    // them still counts as the first line read and keeps the one-pass reading going.
    if (line[0] == '/' && line[1] == '/') continue;
    line[std::strcspn(line, "\r\n")] = '\0';
    if (line[0] == '\0') continue;
    ++linesRead;

    char* equals = std::strchr(line, '=');
    const size_t keyLength = equals != nullptr ? static_cast<size_t>(equals - line) : std::strlen(line);
    // Comparing the lengths first keeps a key from matching a longer one that starts the same.
    // Blanks are not trimmed, so "Key =" does not match "Key". A line without "=" is compared
    // whole, which is how section headers are found.
    if (keyLength != key_.Length() || std::strncmp(line, GetKey(), keyLength) != 0) continue;

    char* value = equals != nullptr ? equals + 1 : line + keyLength;
    // The comment goes first so that a quote inside it is not taken for the closing one. For
    // Key="5" // max 10 the value becomes "5" with a trailing blank, then loses its opening quote,
    // and the cut at the last quote leaves 5.
    if (char* comment = std::strstr(value, "//")) *comment = '\0';
    if (*value == '"') ++value;
    if (char* lastQuote = std::strrchr(value, '"')) *lastQuote = '\0';
    Parse(value);

    // Lines passed on the way belong to other entries, so the search position is restored for
    // them. After a match on the first line nothing was passed and the file can move on.
    if (linesRead > 1) file.Seek(start);
    return true;
  }
  file.Seek(start);
  return false;
}

// --- KeyValueSection ----------------------------------------------------------------

void KeyValueSection::Init(const char* name) {
  DynString header("[ ");
  header.Append(name != nullptr ? name : "");
  header.Append(" ]");
  // The whole header, such as "[ Video ]", serves as the key, so the line search needs no special
  // case for sections.
  KeyValueEntry::Init(header.CStr(), nullptr, nullptr);
}

// A header holds no value, so there is nothing to store and finding the line is enough.
bool KeyValueSection::Parse(const char* /*text*/) { return true; }

bool KeyValueSection::Write(DataFile& file) { return file.Printf("\n%s\n", GetKey()); }

// --- Numeric kinds ------------------------------------------------------------------

bool KeyValueBoolKind::Parse(const char* text, Value* value) {
  // Empty text counts as no value, so the entry keeps what it has. Other text is compared as a
  // whole: "00" gives 1, not 0.
  if (text[0] == '\0') return false;
  *value = std::strcmp(text, "0") == 0 ? 0 : 1;
  return true;
}

void KeyValueBoolKind::Format(Value value, char* out, int size) {
  SafeSnprintf(out, static_cast<size_t>(size) - 1, "%s", value != 0 ? "1" : "0");
}

bool KeyValueShortKind::Parse(const char* text, Value* value) {
  long long v = 0;
  // Limiting happens before the cast, so nothing wraps: "-5" gives 0 and "70000" gives 65535.
  if (!ParseInteger(text, 0, std::numeric_limits<Value>::max(), &v, nullptr)) return false;
  *value = static_cast<Value>(v);
  return true;
}

void KeyValueShortKind::Format(Value value, char* out, int size) {
  SafeSnprintf(out, static_cast<size_t>(size) - 1, "%d", static_cast<int>(value));
}

bool KeyValueIntKind::Parse(const char* text, Value* value) {
  long long v = 0;
  if (!ParseInteger(text, std::numeric_limits<Value>::min(), std::numeric_limits<Value>::max(), &v,
                    nullptr)) {
    return false;
  }
  *value = static_cast<Value>(v);
  return true;
}

void KeyValueIntKind::Format(Value value, char* out, int size) {
  SafeSnprintf(out, static_cast<size_t>(size) - 1, "%d", static_cast<int>(value));
}

bool KeyValueFloatKind::Parse(const char* text, Value* value) {
  char* stop = nullptr;
  const double v = std::strtod(text, &stop);
  // Infinity passes this test and is limited below, but not-a-number would slip through every
  // comparison, including those in Clamp, so it is refused here.
  if (stop == text || std::isnan(v)) return false;
  // Beyond the float range the value becomes the largest float of its sign.
  constexpr double kMax = std::numeric_limits<float>::max();
  *value = static_cast<float>(v > kMax ? kMax : (v < -kMax ? -kMax : v));
  return true;
}

void KeyValueFloatKind::Format(Value value, char* out, int size) {
  // Five decimals are kept, so a value may come back slightly changed after writing and reading: a
  // third is stored as 0.33333.
  SafeSnprintf(out, static_cast<size_t>(size) - 1, "%.5f", static_cast<double>(value));
}

template <typename Kind>
void KeyValueNumber<Kind>::Init(const char* key, Value defaultValue, Value minimum, Value maximum,
                                const char* comment, bool setValue) {
  default_ = defaultValue;
  min_ = minimum;
  max_ = maximum;
  // The default is taken as given, without clamping. With setValue false the current value
  // survives the registration.
  if (setValue) value_ = defaultValue;
  KeyValueEntry::Init(key, nullptr, comment);
}

template <typename Kind>
bool KeyValueNumber<Kind>::Parse(const char* text) {
  Value parsed{};
  if (text == nullptr || !Kind::Parse(text, &parsed)) return false;
  // This second limit applies the entry's own bounds after those of the type: a short bounded to
  // 10..100 turns "70000" into 65535 and then into 100.
  value_ = Clamp(parsed);
  return true;
}

template <typename Kind>
bool KeyValueNumber<Kind>::Write(DataFile& file) {
  char text[kValueTextSize];
  Kind::Format(value_, text, sizeof text);
  return WriteLine(file, text, true);
}

// The template bodies live in this file, so a new kind needs its instantiation here, or code using
// it will not link.
template class KeyValueNumber<KeyValueBoolKind>;
template class KeyValueNumber<KeyValueShortKind>;
template class KeyValueNumber<KeyValueIntKind>;
template class KeyValueNumber<KeyValueFloatKind>;

// --- KeyValueIntPair ----------------------------------------------------------------

void KeyValueIntPair::Init(const char* key, int32_t first, int32_t second, const char* comment,
                           bool setValue) {
  defaultFirst_ = first;
  defaultSecond_ = second;
  if (setValue) Reset();
  KeyValueEntry::Init(key, nullptr, comment);
}

bool KeyValueIntPair::Parse(const char* text) {
  // "(a, b)": blanks may stand around the numbers.
  if (text == nullptr) return false;
  const char* p = SkipBlanks(text);
  if (*p != '(') return false;
  constexpr long long kLo = std::numeric_limits<int32_t>::min();
  constexpr long long kHi = std::numeric_limits<int32_t>::max();
  long long a = 0;
  long long b = 0;
  // On success p moves to just behind the first number. In "(3, -4)" it then stands on the comma,
  // and the second call starts after it and skips the blank.
  if (!ParseInteger(p + 1, kLo, kHi, &a, &p)) return false;
  p = SkipBlanks(p);
  if (*p != ',') return false;
  if (!ParseInteger(p + 1, kLo, kHi, &b, nullptr)) return false;
  // Both halves are stored only once both numbers have been read, so a failed parse never leaves a
  // half-changed pair. Text after the second number is not examined.
  first_ = static_cast<int32_t>(a);
  second_ = static_cast<int32_t>(b);
  return true;
}

bool KeyValueIntPair::Write(DataFile& file) {
  char text[kValueTextSize];
  // The longest pair, two times -2147483648, takes 26 characters and fits the buffer easily.
  SafeSnprintf(text, sizeof text - 1, "(%d, %d)", static_cast<int>(first_), static_cast<int>(second_));
  return WriteLine(file, text, false);
}
