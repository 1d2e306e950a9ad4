// The city workload directly on the libraries (Bullet, Recast, Detour).
#pragma once

#include <string>

#include "bench/city_workload/recipe.h"

namespace cw {

// Bakes the navigation mesh into bakeFile (timed apart), then sets up from it and runs.
Report runRaw(const std::string& bakeFile);

}  // namespace cw
