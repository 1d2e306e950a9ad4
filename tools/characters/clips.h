// The humanoid clips, written for the skeleton of humanoid.h.
#pragma once

#include <string>
#include <vector>

#include "tools/characters/humanoid.h"

namespace gen {

std::vector<std::string> clipNames();
// Writes every clip into dir (root offsets for a body of `height` metres); adds the files made.
bool writeClips(const std::string& dir, float height, std::vector<std::string>& made);

}  // namespace gen
