// The search for a file a vehicle file names (a .veh's physics, sound and graphics files,
// a .hdv's engine, damage and gear files), shared by every reader of vehicle files.
#pragma once

#include <string>
#include <vector>

// Finds `name` for the vehicle file `ownFile`: `extension` (".HDV") is appended when the name
// holds no "."; the name is then looked for beside `ownFile`, in the installation's vehicles
// folder (Config VEHICLESDIR) and in "common\" of the installation folder, in that order.
// Returns true with the found path in `out`; otherwise traces "Could not find %s" (level 1),
// leaves `out` empty and returns false. Case differences on disk are found by the path layer.
// A reader with its own trace rules passes `trace` to report the miss in their place.
using CompanionTrace = void (*)(const char* format, ...);
bool FindCompanionFile(const char* ownFile, const char* name, const char* extension, std::string* out,
                       CompanionTrace trace = nullptr);

// The files matching `pattern` ("*.veh") in `folder` and every subfolder, in the folder
// list's order (sorted by name with `sortByName`), each as `folder` as given (without a
// trailing separator), "\\" and its path below it: the paths stay relative when the folder
// is. An empty folder lists the current one, with bare relative paths.
std::vector<std::string> ListFilesBelow(const std::string& folder, const char* pattern, bool sortByName);
