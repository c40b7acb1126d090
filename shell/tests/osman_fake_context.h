// A scripted OSMan context for the tests: the game's state, the system's figures and the
// lock folder are fields; pause and sound calls are recorded.
#pragma once

#include <stdlib.h>

#include <string>

#include "shell/game.h"
#include "shell/osman.h"

// Stands in for the game and the system behind OSMan: the overrides answer from public fields that
// a test sets beforehand, and pause and sound calls write their effect back for the test to check.
// OSManTestBase owns one such context and installs it in the global OSMan. Since OSMan keeps a
// pointer to it, the context must stay alive until RemoveContext has detached it.
class FakeOSManContext : public OSManContext {
 public:
  int phase = kPhaseSetup;
  bool dedicated = false;
  bool network = false;
  bool replay = false;
  bool paused = false;
  bool soundPaused = false;
  int soundPauses = 0;
  int soundResumes = 0;
  int inactiveSleep = 0;
  // Counts the questions, so a test can tell a pump that asked and got 0 from one that never
  // asked.
  int inactiveSleepAsked = 0;
  bool windowed = true;
  bool haveDisk = true;
  uint64_t freeDisk = 100ull << 30;
  bool haveMemory = true;
  // Plenty of memory without swap, which passes the start check without a warning.
  os::MemoryStatus memory = MakeMemory(4ull << 30, 0);
  std::string lockFolder;

  static os::MemoryStatus MakeMemory(uint64_t available, uint64_t freeSwap) {
    os::MemoryStatus m;
    m.totalPhysical = available * 2;
    m.availablePhysical = available;
    m.totalSwap = freeSwap;
    m.freeSwap = freeSwap;
    return m;
  }

  int GetGamePhase() override { return phase; }
  bool IsDedicatedServer() override { return dedicated; }
  bool IsNetworkGame() override { return network; }
  bool IsReplayPlayback() override { return replay; }
  bool IsGamePaused() override { return paused; }
  void SetGamePaused(bool p) override { paused = p; }
  void PauseSound() override {
    soundPaused = true;
    ++soundPauses;
  }
  void ResumeSound() override {
    soundPaused = false;
    ++soundResumes;
  }
  int GetMessageLoopSleep() override {
    ++inactiveSleepAsked;
    return inactiveSleep;
  }
  bool IsWindowedMode() override { return windowed; }
  bool GetFreeDiskBytes(uint64_t* bytes) override {
    *bytes = freeDisk;
    return haveDisk;
  }
  bool GetMemoryStatus(os::MemoryStatus* status) override {
    *status = memory;
    return haveMemory;
  }
  std::string GetLockFolder() override { return lockFolder; }
};

// Installs a fresh fake context with its own lock folder; removes both afterwards.
class OSManTestBase {
 protected:
  void InstallContext() {
    char tmpl[] = "/tmp/vortrek_osman_XXXXXX";
    if (::mkdtemp(tmpl) != nullptr) dir_ = tmpl;
    context_.lockFolder = dir_ + "/";
    GetOSMan().SetContext(&context_);
  }
  void RemoveContext() {
    // Windows and instance go first, while the context is still installed for OSMan to consult.
    GetOSMan().DestroyWindows();
    GetOSMan().Exit();
    GetOSMan().SetContext(nullptr);
    // Destroying a window posts a quit message, which would otherwise reach the next test's pump.
    wnd::ClearMessages();
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)!std::system(cmd.c_str());
  }

  FakeOSManContext context_;
  std::string dir_;
};
