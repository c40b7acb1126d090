// PartSet: release and the sponsor limit.
#include "presentation/part_set.h"

void PartSet::Release() {
  // Assigning a fresh PartSet puts the scale back to 1.0 too, so the current value is saved first
  // and restored afterwards.
  const float keep = scale;
  *this = PartSet();
  scale = keep;
}

void PartSet::ClearLists() {
  layerColours.clear();
  wordValues.clear();
  decals.clear();
  sponsors.clear();
}

bool PartSet::AddSponsor(const std::string& name) {
  if (static_cast<int>(sponsors.size()) >= kMaxSponsors) return false;
  sponsors.push_back(name);
  return true;
}
