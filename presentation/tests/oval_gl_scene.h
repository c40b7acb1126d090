// The demo oval on the OpenGL back end for the race-presentation golden images: the profile
// naming the oval's scene (its own cameras), the test choosing the camera, no mirror, and
// the demo cars loaded by slot; the profile is put back afterwards. Also the race the
// display pages of those images show: lap 5 of 10 in third place between two named cars.
#pragma once

#include <memory>
#include <string>

#include "engine/core/engine_core.h"
#include "player/plrfile.h"
#include "presentation/display_values.h"
#include "presentation/tests/vehgfx_fixture.h"

namespace ovaltest {

struct OvalGlScene {
  std::string savedScene;
  std::unique_ptr<VehicleGraphicsDemoScene> demo;

  // The oval at width x height with cars 0 .. cars - 1 loaded (car 0 the player's); false
  // without an OpenGL device, the track or a car.
  bool Load(int width, int height, int cars, VehicleGraphics::TimeSource clock) {
    savedScene = GetPlayerFile().scene.sceneFile.Get();
    GetPlayerFile().ResetToDefaults();
    const std::string oval = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn";
    GetPlayerFile().scene.sceneFile.Set(oval.c_str());
    GetPlayerFile().graphics.startingView.Set(9);  // the test chooses the camera
    GetPlayerFile().graphics.rearview.Set(false);
    demo = std::make_unique<VehicleGraphicsDemoScene>(nullptr, true, width, height, oval.c_str());
    if (!demo->ok) return false;
    EngineCore::AddSearchPath(VORTREK_DEMO_DIR);
    for (int id = 0; id < cars; ++id) {
      if (VehicleGraphicsDemoScene::LoadCar(id, clock).GetRootInstance() == nullptr) return false;
    }
    return true;
  }
  void Unload() {
    demo.reset();
    GetPlayerFile().ResetToDefaults();
    GetPlayerFile().scene.sceneFile.Set(savedScene.c_str());
  }
};

// Lap 5 of 10 of a green race in third place of ten, fourth gear, between two named cars.
inline void StageRaceValues(DisplayCarValues* v) {
  v->present = true;
  v->sessionType = 7;
  v->sessionPhase = 5;
  v->now = 140.25;
  v->raceLength = 10;
  v->carCount = 10;
  v->lapsCompleted = 4;
  v->place = 3;
  v->gear = 4;
  v->timingState = 2;
  v->lapStart = 122.0f;
  v->lastLap = 31.402f;
  v->bestLap = 31.12f;
  v->bestHolder = "Dale Renfro";
  v->carAhead = "Dale Renfro";
  v->gapAheadSeconds = 0.512f;
  v->carBehind = "Tomas Brandt";
  v->gapBehindSeconds = 1.204f;
  v->fuelLitres = 42.0f;
  v->fuelLapFactor = 0.4f;
}

}  // namespace ovaltest
