// The README's list of default keys for a new player, read back and checked against the
// controls' keyboard preset and the game's fixed keys, by the names of the game's own key
// table: the two cannot drift apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "presentation/camera_manager.h"
#include "shell/controls.h"
#include "shell/key_names.h"
#include "shell/vidman.h"
#include "tests/unit_support/test_files.h"

namespace {

// The rows "| first | second |" of the README table whose header's first cell is `header`,
// in order; the header and its rule line are not rows.
std::vector<std::pair<std::string, std::string>> TableRows(const std::string& text, const std::string& header) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside) {
      inside = line.rfind("| " + header + " |", 0) == 0;
      continue;
    }
    if (line.empty() || line[0] != '|') break;
    if (line.rfind("|---", 0) == 0) continue;
    const size_t middle = line.find(" | ");
    const size_t end = line.rfind(" |");
    if (middle == std::string::npos || end == std::string::npos || end <= middle) continue;
    rows.emplace_back(line.substr(2, middle - 2), line.substr(middle + 3, end - middle - 3));
  }
  return rows;
}

std::string ReadReadme() {
  const char* source = std::getenv("VORTREK_SOURCE_DIR");
  return test_files::ReadText(std::string(source != nullptr ? source : ".") + "/README.md");
}

TEST(ReadmeKeys, TheListedKeysAreTheDefaultBindings) {
  const std::string readme = ReadReadme();
  ASSERT_FALSE(readme.empty()) << "README.md not found (VORTREK_SOURCE_DIR)";

  std::map<std::string, int> controls;
  for (int c = 0; c < kNumControls; ++c) controls[ControlName(c)] = c;
  const auto rows = TableRows(readme, "control");
  std::map<std::string, std::string> listed;
  for (const auto& [name, key] : rows) {
    SCOPED_TRACE(name);
    const auto found = controls.find(name);
    ASSERT_NE(found, controls.end()) << "not a control of the game";
    BindingSource source;
    ASSERT_TRUE(ControlPresetSource(1, found->second, &source)) << "no key in the keyboard preset";
    EXPECT_EQ(source.kind, kBindingKey);
    EXPECT_EQ(key, BindingSourceName(source));
    listed[name] = key;
  }
  // What a newcomer needs to drive, look around and stop.
  for (int c : {kControlAccelerate, kControlBrake, kControlSteerLeft, kControlSteerRight, kControlShiftUp,
                kControlShiftDown, kControlPause}) {
    EXPECT_EQ(listed.count(ControlName(c)), 1u) << ControlName(c) << " is not listed";
  }

  const auto others = TableRows(readme, "other keys");
  std::map<std::string, std::string> other(others.begin(), others.end());
  const auto name = [](int code) { return std::string(KeyScanCodeName(code)); };
  EXPECT_EQ(other["Screenshot (into the per-user data folder)"], name(VidMan::kScreenshotKey));
  EXPECT_EQ(other["Frame rate"], name(CameraManager::kKeyLeftCtrl) + "+" + name(VidMan::kFrameRateKey & 0xFF));
  EXPECT_EQ(other["Cameras"], name(CameraManager::kKeyHome) + ", " + name(CameraManager::kKeyEnd) + ", " +
                                  name(CameraManager::kKeyPageUp) + ", " + name(CameraManager::kKeyPageDown) + ", " +
                                  name(CameraManager::kKeyInsert) + ", " + name(CameraManager::kKeyDelete));
}

}  // namespace
