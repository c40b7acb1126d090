// The full car model's step fixture: the demo car's files in a test folder, the demo tyre
// brand, a small material table, and helpers to step, move and measure the model.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dynamics/hdvehicle.h"
#include "dynamics/tests/hat_test_grounds.h"
#include "dynamics/tests/multibody_test_support.h"
#include "dynamics/tests/tire_test_fixture.h"
#include "player/plrfile.h"
#include "presentation/weather.h"
#include "shell/game.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_tyres.h"
#include "tools/lib/tbc_writer.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"

namespace hdstep {

namespace fs = std::filesystem;

constexpr double kGravity = 9.81;
constexpr double kTick = 1.0 / 320.0;

class HDStepTest : public TireTest {
 protected:
  void SetUp() override {
    TireTest::SetUp();
    GetPlayerFile().drivingAids.halfRate.Set(0);
    const std::string demo = std::string(VORTREK_DEMO_DIR) + "/Vehicles/Stock/";
    fs::create_directories(folder_ / "car");
    for (const auto& entry : fs::directory_iterator(demo)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("StockCar", 0) == 0) fs::copy_file(entry.path(), folder_ / ("car/" + name));
    }
    hdv_ = folder_ / "car/StockCar.hdv";
    Write("brands/DEMO.tbc", tbc::TbcText(demo_tyres::DemoBrand()));
    GetTireManager().LoadFrom(folder_ / "brands");
    table_ = hat_test::SmallTable();
  }
  void TearDown() override {
    // The scripted inputs outlive the model's reset: a test that ended in third gear would
    // start the next one in it.
    GetHDVehicle().ClearScriptedInputs();
    GetHDVehicle().Reset();
    GetHatTree().Clear();
    GetTireManager().FreeAll();
    GetPlayerFile().drivingAids.halfRate.Reset();
    TireTest::TearDown();
  }

  // The demo car on its own setup, its tyres' gas at the optimum temperature (the rate the
  // placement assumes).
  HDVehicle& BuildCar() {
    HDVehicle& car = GetHDVehicle();
    EXPECT_TRUE(car.Build(owner_, hdv_.c_str(), ""));
    for (int c = 0; c < HDVehicle::kWheels; ++c) {
      HDWheel& w = car.GetWheel(c);
      w.gasTemp = w.optimumTemp;
      w.pressure = w.pressurePerKelvin * w.gasTemp;
      w.verticalRate = w.pressure * w.springPerKPa + w.springBase;
    }
    return car;
  }
  // Sections written into the test's car file before the section `before`.
  void InsertIntoCarFile(const char* before, const std::string& sections) {
    std::ifstream in(hdv_);
    std::stringstream text;
    text << in.rdbuf();
    std::string hdv = text.str();
    const size_t at = hdv.find(before);
    ASSERT_NE(at, std::string::npos) << before;
    hdv.insert(at, sections);
    std::ofstream(hdv_) << hdv;
  }
  // A flat square of road at height 0 around the car.
  void FlatGround(double half = 200.0, double slope = 0.0) {
    GetHatTree().BuildFromList(0, hat_test::Plane(-half, -half, 8, 2 * half / 8, 0.0, 0.0, slope), table_);
  }
  static void RunTicks(HDVehicle& car, int ticks) {
    for (int i = 0; i < ticks; ++i) car.Step(car.GetTime() + kTick);
  }
  // Every body's motion set to a common velocity.
  static void SetVelocity(HDVehicle& car, const Vec3d& v) {
    MultiBody& m = car.GetModel();
    for (int i = 0; i < m.GetBodyCount(); ++i) m.GetBody(i)->velocity = v;
  }
  static Vec3d Momentum(HDVehicle& car) {
    Vec3d p;
    MultiBody& m = car.GetModel();
    for (int i = 0; i < m.GetBodyCount(); ++i) p = p + m.GetBody(i)->velocity * m.GetBody(i)->mass;
    return p;
  }

  std::string hdv_;
  TerrainMaterialTable table_;
  Vehicle owner_;
  mbtest::ModelFolder models_;
  mbtest::ScopedGains gains_{GetMultiBodyGains().kp, GetMultiBodyGains().kd};
};

}  // namespace hdstep
