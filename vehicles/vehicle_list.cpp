// VehicleList, least form: the number of vehicle files is all the lifecycle needs yet.
#include "vehicles/vehicle_list.h"

#include "shell/config.h"
#include "vehicles/data_file_count.h"

VehicleList& GetVehicleList() {
  static VehicleList list;
  return list;
}

void VehicleList::LoadAll() { count_ = CountDataFiles(GetConfig().GetVehiclesDir(), ".veh"); }
