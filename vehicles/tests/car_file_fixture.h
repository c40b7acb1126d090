// Shared fixture of the car-file tests: a scratch folder for files written by the test and
// the level-1 trace lines captured while a test loads.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ai/ai_db.h"
#include "dynamics/tire_manager.h"
#include "platform/os/os_path.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "shell/game_database.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_description.h"

class CarFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vortrek_carfile_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    errors_ = std::tmpfile();
    ASSERT_NE(errors_, nullptr);
    GetTraceLog().SetErrorStream(errors_);
    GetGameDatabase().Clear();
  }
  void TearDown() override {
    GetTraceLog().SetErrorStream(nullptr);
    std::fclose(errors_);
    GetGameDatabase().Clear();
    GetSceneList().LoadFrom((dir_ + "/none/").c_str());
    GetGame().SetPhase(kPhaseEnter);
    GetAIDatabase().SetFuelUse(0);
    // The tyre brands a test loaded (the description looks its brand up among them).
    GetTireManager().FreeAll();
    const std::string cmd = "rm -rf '" + dir_ + "'";
    (void)!std::system(cmd.c_str());
    os::FlushPathCache();
  }

  // Makes the demo oval the current scene with a season-race entry holding just `key` (none
  // when `value` is null).
  void SetSeasonRaceValue(const char* key, const char* value) {
    GetGameDatabase().Clear();
    const std::string entry = value != nullptr ? std::string("    ") + key + "=" + value + "\n" : "";
    ASSERT_TRUE(GetGameDatabase().LoadText(("SeasonRaces\n{\n  Oval\n  {\n" + entry + "  }\n}\n").c_str(),
                                           "game.gdb"));
    ASSERT_EQ(GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 1);
    ASSERT_TRUE(GetSceneList().SelectByName("Oval"));
  }

  // Writes a file in the scratch folder and returns its path.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    os::FlushPathCache();
    return path;
  }

  // The level-1 trace lines written since the last call.
  std::string TakeTrace() {
    std::fflush(errors_);
    std::string text;
    std::fseek(errors_, 0, SEEK_SET);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), errors_)) > 0) text.append(buffer, n);
    errors_ = std::freopen(nullptr, "w+", errors_);
    GetTraceLog().SetErrorStream(errors_);
    return text;
  }

  static std::string DemoPath(const char* file) { return std::string(VORTREK_DEMO_DIR) + "/Vehicles/Stock/" + file; }

  std::string dir_;
  FILE* errors_ = nullptr;
};
