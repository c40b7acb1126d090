// Typed key=value records: settings files made of named entries, each line a key, "=" and
// the value in double quotes, optionally followed by a "//" comment, grouped under section
// headers in square brackets. A record is declared by constructing its entries in order
// while its list is open for registration; the list then reads every entry from a file and
// writes them back in declaration order.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/util/dyn_string.h"

class DataFile;
class KeyValueEntry;

// The ordered entries of one settings file. The list does not own its entries; they must
// outlive its use (a record normally holds the list and its entries side by side).
class KeyValueList {
 public:
  KeyValueList() = default;
  ~KeyValueList();
  KeyValueList(const KeyValueList&) = delete;
  KeyValueList& operator=(const KeyValueList&) = delete;

  // Stores the flag. Above 0 this list becomes the one newly initialised entries join;
  // 0 leaves no list open for registration.
  void SetRegistering(int flag);
  bool IsRegistering() const { return registering_ > 0; }

  // Appends an entry at the end (KeyValueEntry::Register does this for the open list).
  void Append(KeyValueEntry* entry);

  // Reads every entry in order from one open file; returns how many were found. Entries in
  // file order are read in one pass; others are found by rescanning.
  int ReadAll(DataFile& file);
  // Writes the heading (when given) and then every entry; false when a write failed.
  bool WriteAll(DataFile& file, const char* heading = nullptr);
  // Calls every entry's reset step.
  void ResetAll();

  int GetCount() const { return static_cast<int>(entries_.size()); }
  KeyValueEntry* GetEntry(int index) const;

 private:
  int8_t registering_ = 0;
  std::vector<KeyValueEntry*> entries_;
};

// The list open for registration, or null.
KeyValueList* GetRegisteringList();

// One named entry. The base keeps its value as text and writes key="value".
class KeyValueEntry {
 public:
  // Longest line read from a settings file, with its line end.
  static constexpr int kLineSize = 384;

  KeyValueEntry() = default;
  virtual ~KeyValueEntry() = default;
  KeyValueEntry(const KeyValueEntry&) = delete;
  KeyValueEntry& operator=(const KeyValueEntry&) = delete;

  // Parses the value text of the entry's line. The base stores the text.
  virtual bool Parse(const char* text);
  // Writes the entry's line. The base writes key="value text" and a line break.
  virtual bool Write(DataFile& file);
  // Returns the value to its default; the base has none.
  virtual void Reset() {}

  // Sets key, value text and comment (null counts as empty) and registers.
  void Init(const char* key, const char* value, const char* comment = nullptr);
  // Appends this entry to the list open for registration, if any.
  void Register();

  // Looks for this entry's line from the file's position on (keys compare case-sensitively)
  // and parses its value. When the line found was the first one read the file stays after
  // it; otherwise the file goes back to where the search began, so the next entry searches
  // from the same place. False when the key is not in the rest of the file; the file
  // position and the value are then unchanged.
  bool Read(DataFile& file);

  const char* GetKey() const { return key_.CStr(); }
  const char* GetComment() const { return comment_.CStr(); }
  const char* GetValueText() const { return value_.CStr(); }

 protected:
  void SetKey(const char* key) { key_.Assign(key != nullptr ? key : ""); }
  void SetComment(const char* comment) { comment_.Assign(comment != nullptr ? comment : ""); }
  void SetValueText(const char* text) { value_.Assign(text != nullptr ? text : ""); }
  // Writes key="valueText", then " // comment" when asked and the comment is not empty,
  // then a line break.
  bool WriteLine(DataFile& file, const char* valueText, bool withComment) const;

 private:
  DynString key_;
  DynString comment_;
  DynString value_;
};

// A section header: its name between "[ " and " ]", written after an empty line. Reading
// matches the header line itself, which keeps entries read in file order in one pass.
class KeyValueSection : public KeyValueEntry {
 public:
  void Init(const char* name);
  bool Parse(const char* text) override;
  bool Write(DataFile& file) override;
};

// A text value, written without comment.
class KeyValueString : public KeyValueEntry {
 public:
  void Init(const char* key, const char* value, const char* comment = nullptr) {
    KeyValueEntry::Init(key, value, comment);
  }
  const char* Get() const { return GetValueText(); }
  void Set(const char* text) { SetValueText(text); }
};

// The conversions of each numeric kind: Parse is false when the text holds no value (the
// entry then keeps its value); values beyond the type are limited to it.
struct KeyValueBoolKind {
  using Value = uint8_t;
  static bool Parse(const char* text, Value* value);  // false only for the exact text "0"
  static void Format(Value value, char* out, int size);  // "1" or "0"
};
struct KeyValueShortKind {
  using Value = uint16_t;
  static bool Parse(const char* text, Value* value);
  static void Format(Value value, char* out, int size);  // "%d"
};
struct KeyValueIntKind {
  using Value = int32_t;
  static bool Parse(const char* text, Value* value);
  static void Format(Value value, char* out, int size);  // "%d"
};
struct KeyValueFloatKind {
  using Value = float;
  static bool Parse(const char* text, Value* value);  // not-a-number counts as no value
  static void Format(Value value, char* out, int size);  // "%.5f"
};

// A numeric entry with its default and the bounds applied on reading and setting.
template <typename Kind>
class KeyValueNumber : public KeyValueEntry {
 public:
  using Value = typename Kind::Value;

  // Registers the entry; with setValue the value starts at the default.
  void Init(const char* key, Value defaultValue, Value minimum, Value maximum,
            const char* comment = nullptr, bool setValue = true);

  // An empty or unreadable text leaves the value unchanged (false); any other is clamped.
  bool Parse(const char* text) override;
  bool Write(DataFile& file) override;
  void Reset() override { value_ = default_; }

  Value Get() const { return value_; }
  // Stores the value clamped to the bounds.
  void Set(Value value) { value_ = Clamp(value); }
  Value GetDefault() const { return default_; }
  Value GetMin() const { return min_; }
  Value GetMax() const { return max_; }
  Value Clamp(Value value) const { return value < min_ ? min_ : (value > max_ ? max_ : value); }

 private:
  Value value_{};
  Value default_{};
  Value min_{};
  Value max_{};
};

using KeyValueBool = KeyValueNumber<KeyValueBoolKind>;
using KeyValueShort = KeyValueNumber<KeyValueShortKind>;
using KeyValueInt = KeyValueNumber<KeyValueIntKind>;
using KeyValueFloat = KeyValueNumber<KeyValueFloatKind>;

extern template class KeyValueNumber<KeyValueBoolKind>;
extern template class KeyValueNumber<KeyValueShortKind>;
extern template class KeyValueNumber<KeyValueIntKind>;
extern template class KeyValueNumber<KeyValueFloatKind>;

// A pair of ints written "(%d, %d)" with its default pair; reading succeeds only when both
// numbers are there.
class KeyValueIntPair : public KeyValueEntry {
 public:
  void Init(const char* key, int32_t first, int32_t second, const char* comment = nullptr,
            bool setValue = true);
  bool Parse(const char* text) override;
  bool Write(DataFile& file) override;
  void Reset() override {
    first_ = defaultFirst_;
    second_ = defaultSecond_;
  }

  int32_t GetFirst() const { return first_; }
  int32_t GetSecond() const { return second_; }
  void Set(int32_t first, int32_t second) {
    first_ = first;
    second_ = second;
  }

 private:
  int32_t first_ = 0;
  int32_t second_ = 0;
  int32_t defaultFirst_ = 0;
  int32_t defaultSecond_ = 0;
};
