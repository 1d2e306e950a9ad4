// The city workload on the engine, built as the game would use it.
#pragma once

#include <string>

#include "bench/city_workload/recipe.h"

namespace cw {

// Bakes the navigation mesh through the engine into bakeFile (timed apart), then sets up from
// it and runs.
Report runOnEngine(const std::string& bakeFile);

}  // namespace cw
