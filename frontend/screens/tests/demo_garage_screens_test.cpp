// The demo installation's choosers and garage read back through the application factory:
// each box, list and button of the generated pages is the game's own class, and the file
// buttons' popups are on the MODAL layer.
#include <gtest/gtest.h>

#include <strings.h>

#include <cctype>
#include <string>

#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/garage_files.h"
#include "frontend/screens/garage_spin_boxes.h"
#include "frontend/screens/selection_spin_boxes.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/layer.h"
#include "tools/lib/demo_front_end_screens.h"
#include "tools/lib/demo_garage_screens.h"
#include "tools/lib/demo_race_weekend_screens.h"

namespace {

namespace dfe = demo_front_end;

// Each test in this fixture runs the front end on a copy of the demo installation, so the page
// checks read what the generator wrote there.
class DemoGarageScreens : public screens_test::FrontEndPasses {
 protected:
  DemoGarageScreens() : screens_test::FrontEndPasses(HeadlessFrontEnd::Installation::kDemoCopy) {}

  // The gizmo of that name on the page, or null.
  static Gizmo* OnPage(const Page* page, const char* name) {
    // A page that was not found is passed straight in by the callers. Null comes back, the cast of
    // null is null too, and the caller's check fails instead of the test crashing.
    if (page == nullptr) return nullptr;
    for (Gizmo* g : page->Gizmos()) {
      // Case is ignored and the first match wins, so a capital spelling such as "CURRENT SETUP"
      // finds the gizmo however the page spells it.
      if (strcasecmp(g->Name().c_str(), name) == 0) return g;
    }
    return nullptr;
  }
};

TEST_F(DemoGarageScreens, ThePagesHoldTheGamesChoosersListsAndFileButtons) {
  ASSERT_TRUE(fe_.DemoCopied());
  // The first pass has to come before the manager is fetched: everything below reads the pages
  // through that manager.
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  AppGizmoFactory* manager = GetFrontEndManager();
  ASSERT_NE(manager, nullptr);

  const Page* team = manager->FindPage(dfe::kTeamDriverPage);
  // The cast gives null both when the gizmo is missing and when it is of another class, so one
  // check covers the two failures. A class derived from the named one would also pass.
  EXPECT_NE(dynamic_cast<DriverSelectSpinBox*>(OnPage(team, "APP_SPINBOX_DRIVERSELECT")), nullptr);
  EXPECT_NE(dynamic_cast<PaintSchemeSpinBox*>(OnPage(team, "APP_SPINBOX_VEHICLESKINSELECT")), nullptr);
  const Page* circuit = manager->FindPage(dfe::kSelectCircuitPage);
  auto* track = dynamic_cast<SceneSelectSpinBox*>(OnPage(circuit, "APP_SPINBOX_TRACKSELECT"));
  ASSERT_NE(track, nullptr);
  // The track and event boxes share one class, so the cast alone cannot tell them apart; the track
  // box must also report that it chooses tracks.
  EXPECT_TRUE(track->IsTrackChooser());
  EXPECT_NE(dynamic_cast<SceneSelectSpinBox*>(OnPage(circuit, "APP_SPINBOX_EVENTSELECT")), nullptr);
  auto* profiles = dynamic_cast<ProfileSelectSpinBox*>(OnPage(manager->FindPage(dfe::kPlayersPage), "APP_SPINBOX_PROFILESELECT"));
  ASSERT_NE(profiles, nullptr);
  EXPECT_GT(profiles->GetItemCount(), 0);  // the demo's profile

  const Page* garage = manager->FindPage(dfe::kGaragePage);
  for (const char* type : dfe::GarageSettingBoxes()) {
    std::string name = type;
    // The comparison with the symmetric box's name below is case-sensitive, so the name is raised
    // to capitals first. The cast to unsigned char is needed because toupper is undefined for
    // negative char values.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Gizmo* g = OnPage(garage, name.c_str());
    const bool symmetric = name == "APP_SPINBOX_GARAGE_SYMMETRIC";
    // One box in the list has a class of its own and the others share GarageSettingSpinBox. A
    // failure prints the type as the list spells it, not the capital form.
    EXPECT_TRUE(symmetric ? dynamic_cast<SymmetricSpinBox*>(g) != nullptr : dynamic_cast<GarageSettingSpinBox*>(g) != nullptr)
        << type;
  }
  EXPECT_NE(dynamic_cast<SetupSelectSpinBox*>(OnPage(garage, "APP_SPINBOX_GARAGE_SETUPSELECT")), nullptr);
  EXPECT_NE(dynamic_cast<GarageCurrentSetupBox*>(OnPage(garage, "CURRENT SETUP")), nullptr);
  EXPECT_NE(dynamic_cast<InTheGameButton*>(OnPage(garage, "IN THE GAME")), nullptr);

  // The two lists are looked up by their unique numbers in the manager, not by name on a page, so
  // this also checks that they were registered under those numbers.
  EXPECT_NE(dynamic_cast<GarageFolderList*>(manager->GetUniqueGizmo(kUniqueGarageFolders)), nullptr);
  EXPECT_NE(dynamic_cast<GarageFileList*>(manager->GetUniqueGizmo(kUniqueGarageFiles)), nullptr);
  const Page* files = manager->FindPage(dfe::kGarageSavePageName);
  auto* save = dynamic_cast<GarageFileButton*>(OnPage(files, "SAVE"));
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->GetRole(), GarageFileButton::Role::kSave);

  // The popups the buttons open, each with its confirming button.
  const struct {
    // Each row pairs a popup page with the role its "YES" button must have. The three popups use
    // the same button name, so only the role tells what a "YES" will do.
    const char* page;
    GarageFileButton::Role yes;
  } popups[] = {{kGarageLoadConfirmPage, GarageFileButton::Role::kLoadConfirm},
                {kGarageSaveConfirmPage, GarageFileButton::Role::kSaveConfirm},
                {kGarageDeleteConfirmPage, GarageFileButton::Role::kDelete}};
  for (const auto& p : popups) {
    const Page* page = manager->FindPage(p.page);
    ASSERT_NE(page, nullptr) << p.page;
    // The layer is asserted before its type is read, because a page without one would otherwise be
    // dereferenced as null.
    ASSERT_NE(page->GetLayer(), nullptr);
    EXPECT_EQ(page->GetLayer()->GetType(), Layer::kModal) << p.page;
    auto* yes = dynamic_cast<GarageFileButton*>(OnPage(page, "YES"));
    ASSERT_NE(yes, nullptr) << p.page;
    EXPECT_EQ(yes->GetRole(), p.yes) << p.page;
  }
}

}  // namespace
