// VehicleList: the cars the player can choose, from the "*.veh" files of the vehicles
// folder (Config VEHICLESDIR) and its subfolders.
// Least form: counts the vehicle files; the vehicles subsystem puts the real list here.
#pragma once

class VehicleList {
 public:
  void LoadAll();
  int GetCount() const { return count_; }

 private:
  int count_ = 0;
};

VehicleList& GetVehicleList();
