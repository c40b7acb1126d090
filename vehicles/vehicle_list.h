// VehicleList: the car entries the game offers, one VehicleDefinition per "*.veh" file of
// the vehicles folder (Config VEHICLESDIR) and its subfolders, sorted by car number, with a
// current entry and a view filtered by vehicle class.
#pragma once

#include <string>
#include <vector>

#include "vehicles/vehicle_definition.h"

class VehicleList {
 public:
  // At most this many terms in each of the filter's AND, OR and NOT lists.
  static constexpr int kMaxFilterTerms = 49;

  // Reads every definition below the vehicles folder; returns how many were read.
  int LoadAll();
  // Reads every "*.veh" below `folder` (a test's own tree; LoadAll passes VEHICLESDIR).
  int LoadFrom(const char* folder);
  int GetCount() const { return static_cast<int>(definitions_.size()); }
  const VehicleDefinition* GetDefinition(int index) const;

  // The index of the definition with this full path (case ignored), or -1; the current
  // entry stays where it is.
  int FindIndexByFile(const char* path) const;
  // Selects the definition with this full path (case ignored); false when none has it.
  bool SelectByFile(const char* path);
  // Selects the first definition whose file name begins with `prefix` (case ignored), else
  // index 0. Returns the index selected.
  int SelectByPrefix(const char* prefix);
  int GetCurrentIndex() const { return current_; }
  void SetCurrentIndex(int index) { current_ = index; }
  // The current definition, or null when the index is out of range.
  const VehicleDefinition* GetCurrent() const;
  // SelectByFile, then GetCurrent; null for a null path.
  const VehicleDefinition* FindByFile(const char* path);
  // The index of the first definition whose description equals `text` (case ignored), or -1.
  int FindByDescription(const char* text) const;

  // Keeps the definitions whose classes match the filter ("AND:", "OR:", "NOT:" terms);
  // an empty or null filter keeps all in list order. Returns the number kept.
  int ApplyClassFilter(const char* filter);
  int GetFilteredCount() const { return static_cast<int>(filtered_.size()); }
  // The filtered definition n, or null.
  const VehicleDefinition* GetFiltered(int n) const;
  // The list index of filtered position n, or -1.
  int GetFilteredIndex(int n) const;
  void SetFilterCursor(int n) { cursor_ = n; }
  int GetFilterCursor() const { return cursor_; }
  // The filtered position of the definition with this path (0 when absent).
  int FindFilteredPosition(const char* path) const;

 private:
  std::vector<VehicleDefinition> definitions_;
  int current_ = 0;
  std::string filter_;
  std::vector<int> filtered_;
  int cursor_ = 0;
};

VehicleList& GetVehicleList();
