// The vehicle graphics file: a car's graphics template (the engine's scene-file syntax with
// tokens in angle brackets) turned into a plain scene file for one car. The tokens select
// lines by detail level, by viewer and by driver view, and insert the car's folders and
// slot number (docs/vehicle-graphics-file.md).
#pragma once

#include <string>

// What one preprocessing needs, taken from the vehicle list, the car and the profile (or
// given directly by tests and tools).
struct GraphicsFileInputs {
  std::string templatePath;  // the graphics file
  std::string vehiclePath;   // the car's .veh file (TEAMDIR is its folder)
  int slotId = 0;
  int detailLevel = 1;  // 0 the viewer, 1 to 4 low to max
  int inCar = 0;        // 1 for the cars counted as the player's
};

// Detail level and in-car flag. With a prefix file (the viewer): 0 and 0. A car in update
// mode 0 or 3: the player-car detail + 1 and 1. Any other car: the opponent-car detail + 1
// and 0. Detail settings outside 0..3 are held to it.
void SelectGraphicsDetail(bool prefixGiven, int updateMode, int playerDetail, int opponentDetail, int* detailLevel,
                          int* inCar);

// Writes the output scene file from the template, after the prefix file's lines when a
// prefix is given and opens. Any earlier output file is removed first, so a failure leaves
// no file. True when the output was written.
bool PreprocessGraphicsFile(const char* outputPath, const GraphicsFileInputs& inputs, const char* prefixPath);

// The preprocessor for the vehicle-list entry `vehicleIndex` in slot `slotId`: the entry's
// .veh and graphics paths, the detail level from the slot's car and the profile (or the
// viewer's with a prefix path).
void GraphicsFilePreprocessor(const char* outputPath, int vehicleIndex, int slotId, const char* prefixPath);
