// The career's current car, least form: the vehicle file of the car the player drives in
// the career (empty outside a career). The career subsystem keeps the real one here.
#pragma once

const char* GetCareerVehicleFile();
void SetCareerVehicleFile(const char* path);
