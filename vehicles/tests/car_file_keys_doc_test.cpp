// Every key the car-file readers know has its row in the key table, docs/car-file-keys.md.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "vehicles/vehicle_description.h"

namespace {

TEST(CarFileKeyTable, EveryKnownKeyHasItsRow) {
  std::ifstream in(std::string(VORTREK_SOURCE_DIR) + "/docs/car-file-keys.md");
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  // Rows start "| file | sections | `Key` |".
  const std::string doc = text.str();
  const auto keys = KnownCarFileKeys();
  EXPECT_GT(keys.size(), 250u);
  for (const CarFileKey& k : keys) {
    const std::string row = "| " + k.file + " | " + k.section + " | `" + k.key + "` |";
    EXPECT_NE(doc.find(row), std::string::npos) << row;
  }
}

}  // namespace
