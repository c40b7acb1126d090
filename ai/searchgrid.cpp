// SearchGrid, least form: every call the lifecycle makes, with no work yet.
#include "ai/searchgrid.h"

SearchGrid& GetSearchGrid() {
  static SearchGrid manager;
  return manager;
}

void SearchGrid::Build() {}
void SearchGrid::Clear() {}
