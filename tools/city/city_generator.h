// The city generator: turns the compact description (assets/city/city.json: a grid of blocks,
// districts, named places, how many people and cars) into the scene part of the GamePlay city,
// written as the template "city/City" into the generated assets.
//
// The output depends on the description text and its seed alone (our own random generator, no
// library distributions, keys in a fixed order), so the same description always gives the same
// file, byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace hc::citygen {

struct Summary {
  int buildings = 0;
  int climbableFaces = 0;
  int civilians = 0;
  int cars = 0;
  int props = 0;
  int objects = 0;
};

// Builds the city template's JSON text from the description's text; false with `error` naming
// the place in the description when it is malformed. `seedOverride` (non-zero) replaces the
// description's seed.
bool generate(std::string_view description, std::string& templateJson, Summary& summary, std::string& error,
              unsigned seedOverride = 0);

}  // namespace hc::citygen
