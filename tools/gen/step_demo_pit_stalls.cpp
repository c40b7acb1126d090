// The demo oval's pit stalls: the 86 stall meshes and their plain texture as loose files in
// the track's folder (the scene file's stall blocks name them), the default stall pictures
// in the data folder and one car's own pictures beside its paint scheme.
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_pit_stalls.h"

namespace {

using namespace demo_pit_stalls;

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

bool WriteDemoPitStalls(GenContext& ctx) {
  const std::string track = "Tracks/Oval/";
  if (!GenMakeDirs(ctx.Path("Tracks/Oval"))) return false;
  for (int stall = 0; stall < kStalls; ++stall) {
    if (!GenWriteFile(ctx.Path(track + DemoStallMeshFile(kBoxPrefix, stall)), Bytes(DemoStallBoxMesh(stall))) ||
        !GenWriteFile(ctx.Path(track + DemoStallMeshFile(kBoardPrefix, stall)), Bytes(DemoStallBoardMesh(stall))))
      return false;
  }
  // Grey for the scene's own, yellow for the defaults, the car's purple for its own.
  const std::string car = std::string("Vehicles/Stock/") + kOwnPicturesCar + "/";
  return GenWriteFile(ctx.Path(track + kSceneTexture), Bytes(WriteBmp(DemoStallPicture(kBoxPrefix, 0x707070), 24))) &&
         GenWriteFile(ctx.Path(kDefaultBox), Bytes(WriteBmp(DemoStallPicture(kBoxPrefix, 0xE0C020), 24))) &&
         GenWriteFile(ctx.Path(kDefaultBoard), Bytes(WriteBmp(DemoStallPicture(kBoardPrefix, 0xE0C020), 24))) &&
         GenMakeDirs(ctx.Path("Vehicles/Stock/" + std::string(kOwnPicturesCar))) &&
         GenWriteFile(ctx.Path(car + kOwnPicturesCar + "PBOX.bmp"),
                      Bytes(WriteBmp(DemoStallPicture(kBoxPrefix, 0x8C28B4), 24))) &&
         GenWriteFile(ctx.Path(car + kOwnPicturesCar + "PLPOP.bmp"),
                      Bytes(WriteBmp(DemoStallPicture(kBoardPrefix, 0x8C28B4), 24)));
}

}  // namespace

VORTREK_GEN_STEP("demo_pit_stalls", 51, WriteDemoPitStalls);
