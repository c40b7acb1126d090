// The demo installation's first textures, painted procedurally: asphalt, grass, a wall, a
// catch fence keyed on magenta, a sky and the stock car's livery, in every picture format
// the engine reads. The generator writes them; tests decode them and compare with the
// pictures they were made from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/image_writer.h"

// The colour the engine keys out by default (opaque magenta); only keyed textures use it.
constexpr uint32_t kDemoKeyColor = 0xFFFF00FF;

struct DemoTextureFile {
  std::string path;            // below the installation, "/" separators
  std::vector<uint8_t> bytes;  // the file
  ArgbPicture picture;         // what level 0 shows
  uint32_t tolerance = 0;      // largest channel difference decoding may show (lossy formats)
  bool keyed = false;          // magenta marks transparent pixels
};

// The stock car's livery: a body of the given colour (ARGB), a yellow stripe and a white
// roundel with a black number bar. The landed car's body is blue.
constexpr uint32_t kDemoLiveryBody = 0xFF143CAA;
ArgbPicture PaintLivery(uint32_t body);

// Every file, in writing order (a picture's "_MIPnn" files follow it).
std::vector<DemoTextureFile> DemoTextureFiles();
