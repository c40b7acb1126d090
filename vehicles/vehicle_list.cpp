/*
 * Builds the table of car definitions from the files on disk, sorts it by number and answers
 * lookups by path, file name prefix and description. The selection and the filtered view both hold
 * indices into that table, so they mean something only for the table as last loaded. A load
 * therefore empties the filtered view, which stays empty until ApplyClassFilter runs. Definition
 * pointers handed out point into the table too and must not be kept across a load.
 */
#include "vehicles/vehicle_list.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/util/ascii.h"
#include "engine/util/dir_list.h"
#include "vehicles/companion_file.h"
#include "shell/config.h"
#include "shell/trace_log.h"

VehicleList& GetVehicleList() {
  static VehicleList list;
  return list;
}

int VehicleList::LoadAll() { return LoadFrom(GetConfig().GetVehiclesDir()); }

int VehicleList::LoadFrom(const char* folder) {
  definitions_.clear();
  filtered_.clear();
  cursor_ = 0;
  const std::vector<std::string> files = ListFilesBelow(folder != nullptr ? folder : "", "*.veh", false);
  definitions_.reserve(files.size());
  // The path is taken by value because the next line changes it to upper case in place.
  for (std::string path : files) {
    for (char& c : path) c = AsciiUpper(c);
    VehicleDefinition definition;
    definition.SetFile(path.c_str());
    if (definition.Load() == 0) {
      definitions_.push_back(std::move(definition));
    } else {
      TRACE(1, "Failed reading data for %s", path.c_str());
    }
  }
  // Selection sort by the integer value of the number (text that is no number counts 0):
  // each pass swaps the first smallest remaining entry into its place.
  const size_t count = definitions_.size();
  // Equal numbers may change their order, because the swap moves the displaced entry: 5a, 5b, 3
  // becomes 3, 5b, 5a.
  for (size_t i = 0; i < count; ++i) {
    size_t smallest = i;
    for (size_t j = i + 1; j < count; ++j) {
      if (std::atoi(definitions_[j].number) < std::atoi(definitions_[smallest].number)) smallest = j;
    }
    if (smallest != i) std::swap(definitions_[i], definitions_[smallest]);
  }
  // The selection survives a reload as an index, not as a car, so it can name another definition
  // afterwards. With an empty table it is 0, and GetCurrent returns null.
  if (current_ < 0 || current_ >= GetCount()) current_ = 0;
  return GetCount();
}

const VehicleDefinition* VehicleList::GetDefinition(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &definitions_[static_cast<size_t>(index)];
}

int VehicleList::FindIndexByFile(const char* path) const {
  if (path == nullptr) return -1;
  for (int i = 0; i < GetCount(); ++i) {
    if (AsciiEqualNoCase(definitions_[static_cast<size_t>(i)].filePath.c_str(), path)) return i;
  }
  return -1;
}

bool VehicleList::SelectByFile(const char* path) {
  const int index = FindIndexByFile(path);
  if (index < 0) return false;
  current_ = index;
  return true;
}

int VehicleList::SelectByPrefix(const char* prefix) {
  current_ = 0;
  if (prefix == nullptr) return current_;
  const size_t n = std::strlen(prefix);
  for (int i = 0; i < GetCount(); ++i) {
    if (AsciiCompareNoCaseN(definitions_[static_cast<size_t>(i)].fileName, prefix, n) == 0) {
      current_ = i;
      break;
    }
  }
  return current_;
}

const VehicleDefinition* VehicleList::GetCurrent() const { return GetDefinition(current_); }

// Unlike FindIndexByFile this moves the selection when the path is found; a failed search leaves
// it as it was.
const VehicleDefinition* VehicleList::FindByFile(const char* path) {
  if (path == nullptr || !SelectByFile(path)) return nullptr;
  return GetCurrent();
}

int VehicleList::FindByDescription(const char* text) const {
  if (text == nullptr) return -1;
  for (int i = 0; i < GetCount(); ++i) {
    if (AsciiEqualNoCase(definitions_[static_cast<size_t>(i)].description, text)) return i;
  }
  return -1;
}

// Splits the filter into words, sorts them into three term lists, then collects indices in three
// passes: AND matches, OR additions, NOT removals.
int VehicleList::ApplyClassFilter(const char* filter) {
  filtered_.clear();
  cursor_ = 0;
  if (filter == nullptr || filter[0] == '\0') {
    filter_.clear();
    for (int i = 0; i < GetCount(); ++i) filtered_.push_back(i);
    return GetFilteredCount();
  }
  filter_ = filter;
  std::vector<std::string> terms[3];  // AND, OR, NOT
  // Words before the first keyword count as AND terms. Keywords match only in upper case and as
  // words of their own, so "AND:X" is an ordinary term.
  int list = 0;
  const char* p = filter_.c_str();
  while (*p != '\0') {
    while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    const char* start = p;
    while (*p != '\0' && *p != ' ' && *p != ',' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
    // Only separators were left, so the text has ended.
    if (p == start) break;
    const std::string word(start, static_cast<size_t>(p - start));
    if (word == "AND:") {
      list = 0;
    } else if (word == "OR:") {
      list = 1;
    } else if (word == "NOT:") {
      list = 2;
    } else if (static_cast<int>(terms[list].size()) < kMaxFilterTerms) {
      terms[list].push_back(word);
    }
  }
  auto contains = [](const VehicleDefinition& d, const std::string& term) {
    return FindNoCase(d.classes, term.c_str()) != nullptr;
  };
  std::vector<bool> added(definitions_.size(), false);
  for (size_t i = 0; i < definitions_.size(); ++i) {
    // With no AND terms this stays true, so every definition passes and the OR pass finds nothing
    // left to add.
    bool all = true;
    for (const std::string& term : terms[0]) all = all && contains(definitions_[i], term);
    if (all) {
      added[i] = true;
      filtered_.push_back(static_cast<int>(i));
    }
  }
  // OR matches go behind the AND matches, so the view need not follow list order: AND hits 2 and 5
  // with OR hit 0 give 2, 5, 0.
  for (size_t i = 0; i < definitions_.size(); ++i) {
    if (added[i]) continue;
    for (const std::string& term : terms[1]) {
      if (contains(definitions_[i], term)) {
        added[i] = true;
        filtered_.push_back(static_cast<int>(i));
        break;
      }
    }
  }
  // Exclusion runs last, so a NOT term also removes what an AND or OR term let in.
  std::vector<int> kept;
  for (int index : filtered_) {
    bool excluded = false;
    for (const std::string& term : terms[2]) excluded = excluded || contains(definitions_[static_cast<size_t>(index)], term);
    if (!excluded) kept.push_back(index);
  }
  filtered_ = std::move(kept);
  return GetFilteredCount();
}

// A position out of range becomes index -1, which GetDefinition turns into null.
const VehicleDefinition* VehicleList::GetFiltered(int n) const { return GetDefinition(GetFilteredIndex(n)); }

int VehicleList::GetFilteredIndex(int n) const {
  if (n < 0 || n >= GetFilteredCount()) return -1;
  return filtered_[static_cast<size_t>(n)];
}

int VehicleList::FindFilteredPosition(const char* path) const {
  if (path == nullptr) return 0;
  for (int n = 0; n < GetFilteredCount(); ++n) {
    // GetFiltered cannot be null here: n is in range, and a load clears the indices of the old
    // table.
    if (AsciiEqualNoCase(GetFiltered(n)->filePath.c_str(), path)) return n;
  }
  return 0;
}
