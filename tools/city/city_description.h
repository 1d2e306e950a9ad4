// The city's compact description (assets/city/city.json) as the generator reads it: the
// street grid, districts, named places, life and props, viewpoints. See docs/city.md.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hc::citygen {

// A point, size or Euler rotation, in metres or degrees (x right, y up, z forward).
struct V3 {
  float x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// A kind of building over a rectangle of blocks [i0, i1] x [j0, j1], heights in metres.
struct District {
  std::string kind;
  int i0, j0, i1, j1;
  float minHeight, maxHeight;
};

// A named place filling block (i, j).
struct Place {
  std::string kind;
  int i, j;
};

struct Description {
  unsigned seed = 1;
  int blocksX = 7, blocksZ = 7;
  float pitch = 100, originX = -350, originZ = -350;
  float roadWidth = 14, laneWidth = 3.5f, sidewalkWidth = 4, curbHeight = 0.15f;
  float riverWidth = 90, quay = 10;
  int piers = 4;
  std::vector<District> districts;
  std::vector<Place> places;
  int civilians = 60, cars = 15, civilianLooks = 4;
  int propsPerBlock = 8, parkedCarsPerBlock = 2;
  struct Viewpoint {
    std::string name;
    V3 position, rotation;
  };
  std::vector<Viewpoint> viewpoints;
};

// Reads the description; false with `error` naming the place and the problem.
bool readDescription(std::string_view text, Description& d, std::string& error);

}  // namespace hc::citygen
