// TireManager: the tyre brands, loaded from the "*.tbc" files of the tyre folder.
// Least form: nothing is loaded yet; the vehicle dynamics subsystem puts the real table here.
#pragma once

#include <cstdint>
#include <string>

// One tyre brand as the car files ask for it. Least form: the values the physics-file
// reader takes from a brand.
struct TireBrand {
  std::string name;
  std::string fileText;   // the brand file's text
  uint32_t checksum = 0;  // the brand file's checksum
  int compoundCount = 0;
};

class TireManager {
 public:
  void LoadAll();
  void Free();
  // The loaded brand of that name, or null. Least form: no brand is loaded, so null; the
  // name asked last is kept for the callers' tests.
  const TireBrand* FindBrand(const char* name);
  const std::string& GetLastNameAsked() const { return lastNameAsked_; }

 private:
  std::string lastNameAsked_;
};

TireManager& GetTireManager();
