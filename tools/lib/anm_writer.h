// Writes .ANM animation files (node animations; track animations for tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AnmKeyOut {
  float position[3] = {0, 0, 0};
  float orientation[4] = {1, 0, 0, 0};  // w, x, y, z
};

struct AnmNodeOut {
  std::string name;
  int32_t id = 0;
  std::vector<AnmKeyOut> keys;
};

struct AnmFileOut {
  std::string name;
  uint32_t typeFlags = 1;
  float frameRate = 20.0f;
  float duration = 0.0f;  // recomputed by the reader for node animations
  std::vector<AnmNodeOut> nodes;
  // Track animations: tracks of key sets of 36-byte keys.
  std::vector<std::vector<std::vector<std::vector<uint8_t>>>> tracks;
};

std::vector<uint8_t> WriteAnmFile(const AnmFileOut& file);
