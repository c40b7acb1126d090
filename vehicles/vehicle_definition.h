// VehicleDefinition: one car entry of the game, read from a vehicle definition file (.veh):
// the files of its physics, head physics, sounds and graphics, the cockpit camera and mirror
// geometry, number, team, driver, classes and colour, and the car's paint schemes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VehicleDefinition {
  std::string filePath;         // the .veh's path (upper case when the list read it)
  std::string physicsFile;      // HDVehicle, found with ".HDV"
  std::string headPhysicsFile;  // HeadPhysics, found with ".INI"
  std::string soundFile;        // Sounds, found with ".SFX"
  std::string graphicsFile;     // Graphics, found with ".GEN"
  char genString[16] = {};
  std::string animBaseName;
  float eyePoint[3] = {0, 0, 0};
  float cameraTarget[3] = {0, 0, 0};  // else the eye point
  float mirrorPos[3] = {0, 0, 0};     // else the eye point 0.08 lower
  float mirrorNorm[3] = {0, 0, 0};
  float steeringWheelAxis[3] = {0, 0, 1.0f};
  float flowCenter[3] = {0, 0.6f, 0.2f};
  char fileName[32] = {};  // the file's name without folder
  char number[7] = {};
  char commId[7] = {};  // else the number
  char team[64] = {};
  char driverName[64] = {};    // Driver without its commas
  char driverFirst[64] = {};   // Driver up to the first comma
  char driverSecond[64] = {};  // after it, one leading blank skipped
  char description[64] = {};   // else "#<number> <team>"
  char engine[64] = {};
  char manufacturer[64] = {};
  char classes[256] = {};
  char fullTeamName[128] = {};
  char teamFounded[16] = {};
  char teamHeadquarters[64] = {};
  char teamStarts[16] = {};
  char teamPoles[16] = {};
  char teamWins[16] = {};
  char teamWorldChampionships[18] = {};
  uint32_t color = 0xFFFFFFFFu;  // ARGB
  char ownPaintScheme[64] = {};  // the file's name with ".dds"
  int32_t paintSchemeCount = 0;
  std::vector<std::string> paintSchemes;

  // Sets the file path and the file name (31 characters kept) from `path`.
  void SetFile(const char* path);
  // Reads the file set with SetFile (or `path` when given): 0, or -1 with "Could not open
  // %s" when it cannot be opened. Finds the paint schemes and the companion files.
  int Load(const char* path = nullptr);

  // Rebuilds the paint-scheme list from the .veh's folder and stores its count.
  int FindPaintSchemes();
  // Scheme n's path into `out` (size bytes, cut with its terminator); false when missing.
  bool GetPaintSchemePath(int n, char* out, size_t size) const;
  // The description from the ".txt" beside scheme n; false when missing.
  bool GetPaintSchemeDescription(int n, char* out, size_t size) const;
};

// Reads the first `description` line's quoted value of a paint scheme's text file into
// `out`; false when the file cannot be opened or has no such line.
bool ReadSchemeDescription(const char* textFile, char* out, size_t size);
