// Counts the data files of one kind below a game folder, for the least scene and vehicle
// lists (the real lists scan with the directory list and read each file).
#pragma once

#include <string>

// Files in `folder` and every subfolder whose names end in `extension` (".scn"), compared
// without regard to ASCII case. A folder that cannot be listed counts 0.
int CountDataFiles(const std::string& folder, const char* extension);
