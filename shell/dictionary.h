// Dictionary: the localised texts of the game, loaded from GAME.DIC in the front-end folder.
// Keys are the program's English texts; a key without a translation is shown as it is.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/util/dyn_string.h"

class Dictionary {
 public:
  // Size of the shared output buffer that display-only callers translate into.
  static constexpr size_t kSharedSize = 512;
  // Longest line of GAME.DIC read, with its line end.
  static constexpr int kLineSize = 256;
  // The key whose translation names the character-type locale of the language.
  static constexpr const char* kLocaleKey = "__OSC_LOCALE_STRING";

  Dictionary() = default;
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  // Reads "<folder>GAME.DIC" (or "<folder><name>" when a name is given), plain or gzip,
  // adds its pairs and sorts the dictionary. Returns the number of entries added; a file
  // that cannot be opened adds nothing.
  int Load(const char* folder, const char* name = nullptr);

  // 0 when stored; -1 when either text is missing or empty, or both are equal (a
  // translation equal to its key is never stored).
  int Add(const char* key, const char* translation);

  // Copies the translation of `key` into `out` (or the key itself when there is none),
  // cut to size - 1 characters and always terminated. A null `out` translates into the
  // shared buffer (SharedText), whatever `size` says. 0 on a hit, -1 otherwise; a null key
  // gives an empty text and -1.
  int Translate(const char* key, char* out, size_t size);
  // The shared output of Translate with a null buffer.
  const char* SharedText() const { return shared_; }

  // Number of entries.
  int GetCount() const { return static_cast<int>(entries_.size()); }
  // The locale named by the last load ("" when none was applied).
  const char* GetLocale() const { return locale_.CStr(); }
  // Frees every entry.
  void Clear();

 private:
  struct Entry {
    DynString key;
    DynString translation;
  };

  // Sorts by key in unsigned byte order, the order Translate searches in.
  void Sort();
  // Sorts when an entry was added since the last sort.
  void SortIfNeeded();
  // The entry whose key equals `key` byte for byte, or null.
  const Entry* Find(const char* key) const;

  std::vector<Entry> entries_;
  bool sorted_ = true;
  DynString locale_;
  char shared_[kSharedSize] = {};
};

Dictionary& GetDictionary();
