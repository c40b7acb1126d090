// Fuzzes the pit menu's saved choices: the bytes are read as a PitMod.dat file into a menu
// with realistic ranges; every choice must end inside its item's range.
#include <cstdint>
#include <string>

#include "fuzz/scratch_file.h"
#include "race/pit_menu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::WriteScratchFile("pitmod", ".dat", data, size);
  if (path.empty()) return 0;
  PitMenu menu;
  const int kChoices[PitMenu::kItems] = {2, 6, 4, 2, 3, 21, 21, 21, 21, 17, 41, 0};
  for (int i = 0; i < PitMenu::kItems; ++i) {
    menu[i].choices = kChoices[i];
    menu[i].current = 0;
  }
  menu.LoadChoices(path.c_str());
  menu.LoadChoicesFromText(reinterpret_cast<const char*>(data), size);
  for (int i = 0; i < PitMenu::kItems; ++i) {
    const int high = kChoices[i] > 0 ? kChoices[i] - 1 : 0;
    if (menu[i].current < 0 || menu[i].current > high) __builtin_trap();
    char text[128];
    menu.FormatValue(i, text, sizeof text, "Dry Compound", "Stop/Go", menu[i].current);
  }
  os::RemoveFile(path.c_str());
  return 0;
}
