// Shared fixture of the tyre tests: a private folder for tyre files and the level-1 trace
// lines written while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/util/tests/temp_folder.h"
#include "platform/os/os_path.h"
#include "shell/game.h"
#include "shell/trace_log.h"

class TireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errors_ = std::tmpfile();
    ASSERT_NE(errors_, nullptr);
    GetTraceLog().SetErrorStream(errors_);
  }
  void TearDown() override {
    GetTraceLog().SetErrorStream(nullptr);
    std::fclose(errors_);
    GetGame().SetPhase(kPhaseEnter);
    os::FlushPathCache();
  }

  // Writes a file below the private folder (creating its folder) and returns its path.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = folder_ / name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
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

  static bool Has(const std::string& trace, const std::string& text) { return trace.find(text) != std::string::npos; }

  TempFolder folder_;
  FILE* errors_ = nullptr;
};
