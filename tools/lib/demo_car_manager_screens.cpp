/*
 * Stacks three labelled choosers, 40 apart in y, and then a Back button on the car manager page of
 * the description's NORMAL layer; the page's escape target and the button share the string BACK,
 * so change both together.
 */
#include "tools/lib/demo_car_manager_screens.h"

#include <vector>

#include "tools/lib/demo_garage_screens.h"
#include "tools/lib/demo_race_weekend_screens.h"

namespace demo_front_end {

void CarManagerLayout(osc::Description& d) {
  osc::Layer& normal = LayerOfType(d, "NORMAL", "MAIN");
  osc::Page& page = PageOn(d, normal, kCarManagerPage, "Car Manager");
  // Escape goes back to the monitor, as the Back button does.
  page.escTarget = "BACK";
  std::vector<osc::Gizmo>& gizmos = page.gizmos;
  LabelledBox(gizmos, "APP_SpinBox_DriverSelect", "Car", 200, 200);
  LabelledBox(gizmos, "APP_SpinBox_VehicleSkinSelect", "Paint Scheme", 200, 240);
  LabelledBox(gizmos, "APP_SpinBox_Garage_SetupSelect", "Setup", 200, 280);
  gizmos.push_back(GameButton("APP_Button_BackToMonitor", "BACK", "Back", kLeftX, kRowY));
}

}  // namespace demo_front_end
