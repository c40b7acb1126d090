// TireManager: the tyre brands, loaded from the "*.tbc" files of the tyre folder.
// Least form: nothing is loaded yet; the vehicle dynamics subsystem puts the real table here.
#pragma once

class TireManager {
 public:
  void LoadAll();
  void Free();
};

TireManager& GetTireManager();
