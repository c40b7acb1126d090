// Fixtures of the vehicle graphics tests and benchmarks: the engine on the recording device
// and the demo installation as the current folder, with a track scene the cars load into.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/display_settings.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/scene/scene.h"
#include "engine/util/tests/temp_folder.h"
#include "engine/gfx/view/view.h"
#include "platform/gpu/gl/gl_backend.h"
#include "platform/gpu/gl/tests/gl_test_support.h"
#include "platform/gpu/gpu.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "presentation/tests/vehgfx_shapes.h"
#include "presentation/vehgfx.h"
#include "presentation/weather.h"
#include "shell/config.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

// The engine's own graphics device, which scenes build their device resources on: the
// recording back end, or (golden images) the OpenGL back end at a small back buffer.
struct VehicleGraphicsRecordingEngine {
  DisplayAdapterList adapters;
  bool ok = false;
  explicit VehicleGraphicsRecordingEngine(bool gl = false, int width = 640, int height = 480) {
    EngineCore::Init(nullptr, 0, 0, 0);
    GraphicsDevice& device = GraphicsDevice::Global();
    if (gl) {
      device.SetSystemFactory([] {
        auto system = gpu::CreateGlSystem();
        gltest::PinLoadedLibraries();  // the leak checker can still name the driver
        return system;
      });
    } else {
      device.SetSystemFactory([] { return std::unique_ptr<gpu::System>(gpu::CreateRecordingSystem()); });
    }
    ok = device.Init() == 0 && adapters.Build(device, 0) > 0;
    if (!ok) return;
    if (gl) {
      // A window of any size, not one of the display's modes.
      ok = device.CreateDevice(adapters.GetAdapter(0), nullptr, width, height, 7, request_flags::kWindowed, 0) == 0;
      if (ok) View::SetScreenSize(width, height);
    } else {
      ok = adapters.SelectDisplayMode(device, 0, width, height, 7, 60, 1, 0) == 0;
    }
  }
  ~VehicleGraphicsRecordingEngine() {
    EngineCore::Shutdown();
    GraphicsDevice::Global().Shutdown();
    GraphicsDevice::Global().SetSystemFactory(nullptr);
  }
};

// The demo installation as the current folder with its vehicle list, a save folder of its
// own, and an empty track scene on the recording device that the cars load into.
struct VehicleGraphicsDemoScene {
  VehicleGraphicsRecordingEngine engine;
  TempFolder save;
  std::string previous = os::CurrentDirectory();
  std::string oldSave;
  std::string sceneFolder;
  Scene* scene = nullptr;
  bool ok = false;

  // `trackText`: the track scene's file (an empty track without it); `gl`: on the OpenGL
  // back end at width x height; `scenePath`: a scene file of the installation to load
  // instead of `trackText`.
  explicit VehicleGraphicsDemoScene(const char* trackText = nullptr, bool gl = false, int width = 640, int height = 480,
                                    const char* scenePath = nullptr)
      : engine(gl, width, height) {
    if (!engine.ok) return;
    // A car's graphics take their damage model from the player's loaded physics description:
    // none here, whatever car an earlier session in this process described.
    GetVehicleDescription() = VehicleDescription();
    os::ChangeDirectory(VORTREK_DEMO_DIR);
    GetConfig().SetSeasonDir("Season04\\");
    GetConfig().SetVehiclesDir("Vehicles\\");
    GetVehicleList().LoadAll();
    oldSave = GetConfig().GetSaveDir();
    GetConfig().SetSaveDir((save.Path() + "/").c_str());
    std::string track = save / "track.scn";
    if (scenePath != nullptr) {
      // The scene's archives and textures are found in its own folder, as a session loads it.
      track = scenePath;
      sceneFolder = track.substr(0, track.find_last_of('/'));
      EngineCore::AddSearchPath(sceneFolder.c_str());
    } else {
      FILE* f = std::fopen(track.c_str(), "w");
      if (f == nullptr) return;
      std::fputs(trackText != nullptr ? trackText : "// an empty track\n", f);
      std::fclose(f);
    }
    if (EngineCore::LoadScene(&scene, track.c_str(), 0) != 0) return;
    GetVidMan().SetTrackScene(scene);
    GetDynMan().ResetSlots();
    // The list in slot order, as a fresh DynMan has it: the car at the player's index (0) is
    // slot 0's whatever field a test before listed.
    GetDynMan().BuildVehicleList();
    ok = true;
  }
  ~VehicleGraphicsDemoScene() {
    for (int id = 0; id <= VehicleSlot::kPaceCarSlot; ++id) {
      Graphics(id).Unload();
      Graphics(id).SetTimeSource(nullptr);
    }
    GetDynMan().ResetSlots();
    GetVidMan().SetTrackScene(nullptr);
    if (scene != nullptr) EngineCore::UnloadScene(scene);
    if (!sceneFolder.empty()) EngineCore::RemoveSearchPath(sceneFolder.c_str());
    GetConfig().SetSaveDir(oldSave.c_str());
    GetVehicleList().LoadFrom("Nothing");
    os::ChangeDirectory(previous.c_str());
    GetWeather().SetSunLight(1.0f);
    GetPlayerFile().ResetKeys();
  }
  VehicleGraphicsDemoScene(const VehicleGraphicsDemoScene&) = delete;
  VehicleGraphicsDemoScene& operator=(const VehicleGraphicsDemoScene&) = delete;

  static VehicleSlot& Slot(int id) { return *GetDynMan().GetSlotById(id); }
  static VehicleGraphics& Graphics(int id) { return Slot(id).GetVehicle().GetGraphics(); }
  // Slot `id` takes the first stock car (the pace car's entry for the pace-car slot) and
  // loads its graphics; the car in slot 0 is this machine's.
  static VehicleGraphics& LoadCar(int id, VehicleGraphics::TimeSource clock) {
    int index = 0;
    for (int i = 0; i < GetVehicleList().GetCount(); ++i) {
      const bool pace = GetVehicleList().GetDefinition(i)->graphicsFile.find("PACECAR") != std::string::npos;
      if (pace == (id == VehicleSlot::kPaceCarSlot)) {
        index = i;
        break;
      }
    }
    Slot(id).SetDefinition(index);
    Slot(id).GetVehicle().SetControlMode(id == 0 ? 0 : 1, 0);
    VehicleGraphics& g = Graphics(id);
    g.SetTimeSource(clock);
    g.Load(true);
    return g;
  }
};
