// VidMan's exit unloads the paint shop (its pictures, fonts and composite) before the
// graphics device goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "player/create_a_car.h"
#include "shell/config.h"
#include "shell/tests/vidman_test_fixture.h"

namespace {

// Loads a skin from a scratch save folder into the global paint shop on the recording device, then
// runs VidMan's exit and checks that the shop holds nothing.
class VidManPaintShopTest : public VidManTest {};

TEST_F(VidManPaintShopTest, ExitUnloadsThePaintShopBeforeTheDevice) {
  ASSERT_EQ(vid().Enter(), 0);
  const std::string skins = scratch_.File("Save/__CreateACar/");
  std::filesystem::create_directories(skins);
  std::filesystem::copy_file(VORTREK_DEMO_PATH("/Save/__CreateACar/Marauder.skn"), skins + "Marauder.skn");
  GetConfig().SetPaintShopDir(VORTREK_DEMO_PATH("/CreateACar/"));
  GetConfig().SetSaveDir(scratch_.File("Save/").c_str());
  CreateACar& shop = GetCreateACar();
  // Counted after Enter and before Load, so textures already live by then do not pass for the
  // shop's.
  const size_t textures = system_->LastDevice()->LiveTextures();
  ASSERT_TRUE(shop.Load());
  shop.BuildComposite();
  ASSERT_NE(shop.GetComposite(), nullptr);
  EXPECT_GT(system_->LastDevice()->LiveTextures(), textures);
  ASSERT_NE(shop.GetSkin().layers[0].texture, nullptr);

  // TearDown calls Exit again; deviceReady_ and core_, cleared here, make that second pass skip
  // the device and the core.
  vid().Exit();
  EXPECT_FALSE(shop.IsLoaded());
  EXPECT_EQ(shop.GetComposite(), nullptr);
  EXPECT_TRUE(shop.GetSkin().layers.empty());
}

}  // namespace
