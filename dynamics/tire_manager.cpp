// TireManager, least form: every call the lifecycle makes, with no work yet.
#include "dynamics/tire_manager.h"

TireManager& GetTireManager() {
  static TireManager manager;
  return manager;
}

void TireManager::LoadAll() {}
void TireManager::Free() {}

const TireBrand* TireManager::FindBrand(const char* name) {
  lastNameAsked_ = name != nullptr ? name : "";
  return nullptr;
}
