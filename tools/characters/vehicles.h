// The vehicle models: cars, the police light bar, wheels and the four motorbikes.
#pragma once

#include <string>
#include <vector>

#include "tools/characters/builder.h"

namespace gen {

struct VehicleModel {
  std::string name;
  Model model;
  int slots;                     // material slots
};

std::vector<VehicleModel> vehicleModels();

}  // namespace gen
