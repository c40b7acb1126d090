// SearchGrid: the spatial grid over the loaded scene that the AI drivers search.
// Least form: nothing is built yet; the AI subsystem puts the real grid here.
#pragma once

class SearchGrid {
 public:
  void Build();
  void Clear();
};

SearchGrid& GetSearchGrid();
