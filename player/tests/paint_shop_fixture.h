// The paint shop on the demo installation's catalogue and skins: the paint-shop folder is
// the demo's, the save folder (with its default skins copied from the demo) and the
// profile folder are temporary. The caller provides the graphics device.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/util/tests/temp_folder.h"
#include "player/career_season.h"
#include "player/create_a_car.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "tests/unit_support/test_files.h"
#include "tools/lib/demo_paint_shop.h"

struct PaintShopFolders {
  TempFolder tmp;
  std::string oldShop, oldSave, oldSaveSub, oldProfile;

  explicit PaintShopFolders(bool defaults = true) {
    Config& c = GetConfig();
    oldShop = c.GetPaintShopDir();
    oldSave = c.GetSaveDir();
    oldSaveSub = c.GetPaintShopSaveDir();
    char path[512] = {};
    if (GetPlayerFile().GetFilePath(path, sizeof path) == 0) oldProfile = path;
    c.SetPaintShopDir(VORTREK_DEMO_PATH("/CreateACar/"));
    c.SetSaveDir((tmp / "Save/").c_str());
    c.SetPaintShopSaveDir("__CreateACar/");
    std::filesystem::create_directories(SaveSub());
    std::filesystem::create_directories(Profile());
    if (defaults) {
      for (const auto& e : std::filesystem::directory_iterator(VORTREK_DEMO_PATH("/Save/__CreateACar"))) {
        std::filesystem::copy_file(e.path(), SaveSub() + e.path().filename().string());
      }
    }
    GetPlayerFile().SetPath((Profile() + "Player.PLR").c_str());
    static_cast<CareerSeason&>(GetCareerSeason()).Reset();
    GetCreateACar().Unload();
  }
  ~PaintShopFolders() {
    GetCreateACar().Unload();
    Config& c = GetConfig();
    c.SetPaintShopDir(oldShop.c_str());
    c.SetSaveDir(oldSave.c_str());
    c.SetPaintShopSaveDir(oldSaveSub.c_str());
    GetPlayerFile().SetPath(oldProfile.c_str());
  }

  std::string SaveSub() const { return tmp / "Save/__CreateACar/"; }
  std::string Profile() const { return tmp / "Profile/"; }
  static std::string Shop() { return VORTREK_DEMO_PATH("/CreateACar/"); }
  // A generated skin of the paint-shop folder.
  static std::string SkinOf(int model, int style) { return Shop() + demo_paint_shop::SkinFileName(model, style); }

  static std::string ReadText(const std::string& path) {
    return test_files::ReadText(path);
  }
  static void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
};
