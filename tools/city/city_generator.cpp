// The city generator (see city_generator.h). Everything is laid out on the street grid:
//
//   street centre lines every `pitch` metres along X and Z; a road of `roadWidth` (a parking
//   strip and a lane each way) between raised block slabs whose outer `sidewalkWidth` is the
//   sidewalk; buildings stand on the lots inside. The river runs along the south edge.
//
// Each block gets a sidewalk loop of waypoints (civilians) and a lane loop (cars, driving on
// the right, so a loop turns right at each corner and never crosses another loop's lane).
#include "tools/city/city_generator.h"

#include "tools/city/city_description.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

namespace hc::citygen {
namespace {

using json = nlohmann::ordered_json;


// A small PCG: the same numbers on every compiler and library, unlike std distributions.
struct Rng {
  uint64_t state;
  // The seed goes through one step of the recurrence and one draw is thrown away, so the first
  // number a caller sees comes from a state two steps past the seed. The arithmetic relies on
  // unsigned 64-bit values wrapping on overflow.
  explicit Rng(uint64_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) { next(); }
  uint32_t next() {
    uint64_t old = state;
    state = old * 6364136223846793005ull + 1442695040888963407ull;
    uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    // The top five bits give a rotation from 0 to 31. In the line below, the & 31 matters when rot
    // is 0: a left shift by 32 would be undefined for a 32-bit value, and the mask turns it into a
    // shift by 0.
    uint32_t rot = uint32_t(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
  }
  // Keeps the top 24 bits, as many as a float holds exactly, so the result lies in [0, 1) and
  // cannot round up to 1.
  float unit() { return float(next() >> 8) / float(1u << 24); }
  float range(float a, float b) { return a + (b - a) * unit(); }
  // A count of zero or less answers 0 without drawing, whereas below(1) still uses up a number.
  // That difference matters because each draw shifts the ones after it.
  int below(int n) { return n <= 0 ? 0 : int(next() % uint32_t(n)); }
  bool chance(float p) { return unit() < p; }
  // v must not be empty: below(0) answers 0, and the index would then be past the end.
  template <class T> const T& pick(const std::vector<T>& v) { return v[size_t(below(int(v.size())))]; }
};

// Two decimals, so a centimetre is the smallest offset that survives into the output. The flat
// layers that lie on one another, such as roads at 0.01 and crossings at 0.02, are spaced with
// that step.
float round2(float v) { return std::round(v * 100.0f) / 100.0f; }
json vec(V3 v) { return json::array({round2(v.x), round2(v.y), round2(v.z)}); }
json colour(float r, float g, float b) { return json::array({round2(r), round2(g), round2(b)}); }

// ---------------------------------------------------------------- object builders

json node(const std::string& name, V3 position) {
  // The key order is the order of insertion, since json is the ordered variant here. The
  // components and children keys do not exist until something is added, so code that reads a node
  // has to check for them first.
  json n;
  n["name"] = name;
  n["position"] = vec(position);
  return n;
}

// operator[] creates the missing key as null, and push_back turns null into an array, so the first
// component or child needs no special case.
void addComponent(json& n, json c) { n["components"].push_back(std::move(c)); }
void addChild(json& n, json c) { n["children"].push_back(std::move(c)); }

struct Look {
  std::string material;
  json tint;                  // null: the material's colour
  bool shadows = true;
  float cullDistance = 0;     // 0: drawn at any distance
};

// A shape of `size` centred at `centre` (the object's scale is the size).
json shape(const std::string& name, const std::string& meshShape, V3 centre, V3 size, const Look& look, bool collider,
           float yaw = 0) {
  // The pairs in braces become JSON objects because each one starts with a string; lists that must
  // stay arrays are therefore written with json::array. Colour, shadow and cull keys are written
  // only when they differ from the defaults in Look, which keeps the output small.
  json n = node(name, centre);
  if (yaw != 0) n["rotation"] = json::array({0, round2(yaw), 0});
  n["scale"] = vec(size);
  addComponent(n, {{"type", "MeshFilter"}, {"shape", meshShape}});
  json r = {{"type", "MeshRenderer"}, {"materials", json::array({look.material})}};
  if (!look.tint.is_null()) r["color"] = look.tint;
  if (!look.shadows) r["castShadows"] = false;
  if (look.cullDistance > 0) r["cullDistance"] = look.cullDistance;
  addComponent(n, std::move(r));
  if (collider) {
    // Boxes even round cylinders: a capsule's radius grows with the largest axis of the scale,
    // so a tall thin pole would get a fat one.
    if (meshShape == "Plane") addComponent(n, {{"type", "MeshCollider"}, {"primitive", "Plane"}});
    else addComponent(n, {{"type", "BoxCollider"}});
  }
  return n;
}

json box(const std::string& name, V3 centre, V3 size, const Look& look, bool collider, float yaw = 0) {
  return shape(name, "Box", centre, size, look, collider, yaw);
}

// A generated car body's material slots: paint, glass, trim, lamps, second paint.
json paintJob(const std::string& paint) { return json::array({paint, "TintedGlass", "CarTrim", "Lamp", paint}); }

// A placement names a template instead of carrying components of its own; what differs from the
// template is added by the caller under "overrides". A yaw of 0 is left out.
json placement(const std::string& templ, const std::string& name, V3 position, float yaw) {
  json n;
  n["template"] = templ;
  n["name"] = name;
  n["position"] = vec(position);
  if (yaw != 0) n["rotation"] = json::array({0, round2(yaw), 0});
  return n;
}

// ---------------------------------------------------------------- the generator

class CityBuilder {
public:
  // Keeps references to the description and the summary, so both must outlive the builder. The
  // random sequence starts from d.seed here, so changing the seed afterwards has no effect.
  CityBuilder(const Description& d, Summary& s) : d_(d), s_(s), rng_(d.seed) {}

  // One call produces one city. The random sequence, the serial number and the summary's counters
  // all run on from where they stand, so a second call on the same builder would give other
  // content and add to the counts. The group names chosen here are part of paths such as
  // "City/Walkways/Sidewalk 0 0" that components store as text, so renaming a group means changing
  // those strings as well.
  json build() {
    json city = node("City", {0, 0, 0});
    addComponent(city, {{"type", "NavigationSettings"}, {"agentRadius", 0.4}, {"agentHeight", 1.8},
                        {"agentMaxClimb", 0.35}});
    json ground = node("Ground", {0, 0, 0});
    json streets = node("Streets", {0, 0, 0});
    json blocks = node("Blocks", {0, 0, 0});
    json walkways = node("Walkways", {0, 0, 0});
    json lanes = node("Lanes", {0, 0, 0});
    json life = node("Life", {0, 0, 0});
    buildGround(ground);
    buildStreets(streets);
    for (int j = 0; j < d_.blocksZ; ++j)
      for (int i = 0; i < d_.blocksX; ++i) {
        // The ground, the blocks and the life all draw from the same generator, in that order,
        // while streets, walkways and lanes draw nothing. One more or one fewer draw in a block
        // therefore changes each later block and the people and cars, even with the same seed.
        blocks["children"].push_back(buildBlock(i, j));
        walkways["children"].push_back(sidewalkLoop(i, j));
        lanes["children"].push_back(laneLoop(i, j));
      }
    addChild(walkways, mainRoute());
    buildLife(life);
    // Cameras at the description's viewpoints, below every other camera's depth, so they show
    // only when raised (screenshots, developer views).
    json views = node("Viewpoints", {0, 0, 0});
    for (const auto& v : d_.viewpoints) {
      json cam = node(v.name, v.position);
      cam["rotation"] = vec(v.rotation);
      addComponent(cam, {{"type", "Camera"}, {"depth", -100}, {"farClipPlane", 1500}});
      addChild(views, std::move(cam));
    }
    // The parts are moved, not copied, and are empty afterwards, so this has to follow the last
    // use of each. Their order in the list is the order of the city's children.
    for (json* part : {&ground, &streets, &blocks, &walkways, &lanes, &life, &views}) addChild(city, std::move(*part));
    s_.objects = countObjects(city);
    return city;
  }

private:
  // Shared by sidewalkPoints(), which spaces the points, and sidewalkLoop(), which tells the
  // component how often a corner comes. The two must agree.
  static constexpr int kWaypointsPerSide = 4;
  const Description& d_;
  Summary& s_;
  Rng rng_;
  // Numbers bollards and containers from one sequence, so those names do not repeat among each
  // other.
  int serial_ = 0;

  // Street centre lines; block (i, j) lies between lines i and i + 1 along X, j and j + 1 along Z.
  float lineX(int i) const { return d_.originX + float(i) * d_.pitch; }
  float lineZ(int j) const { return d_.originZ + float(j) * d_.pitch; }
  float half() const { return d_.roadWidth / 2; }
  float minX() const { return lineX(0) - half(); }
  float maxX() const { return lineX(d_.blocksX) + half(); }
  float maxZ() const { return lineZ(d_.blocksZ) + half(); }
  // Walkers keep this far in from the curb: clear of the lamp posts and trees at the curb and
  // of the walls, with room for the navigation mesh's margin round both.
  float walkLine() const { return half() + d_.sidewalkWidth * 0.56f; }
  // Counts outward from the southernmost street: -350 - 7 - 10 = -367 with the defaults. The river
  // lies on the smaller z side of it.
  float riverEdge() const { return lineZ(0) - half() - d_.quay; }   // where the quay wall drops

  // The first matching entry wins when a block is listed twice, and an empty string means that the
  // block has no named place.
  std::string placeAt(int i, int j) const {
    for (const Place& p : d_.places)
      if (p.i == i && p.j == j) return p.kind;
    return "";
  }
  // Both ends of the rectangle are included. Where districts overlap, the earlier one in the
  // description wins; nullptr means no district covers the block, and callers must allow for that.
  const District* districtAt(int i, int j) const {
    for (const District& dist : d_.districts)
      if (i >= dist.i0 && i <= dist.i1 && j >= dist.j0 && j <= dist.j1) return &dist;
    return nullptr;
  }

  // Counts the node itself and everything below it. A placement counts as one object, since the
  // contents of its template are not in this JSON.
  static int countObjects(const json& n) {
    int k = 1;
    if (n.contains("children"))
      for (const json& c : n["children"]) k += countObjects(c);
    return k;
  }

  // ------------------------------------------------------------ ground, river and docks

  void buildGround(json& g) {
    // Walkable ground with colliders only over the city and a margin: the navigation mesh
    // covers the colliders' bounds, so every metre more is baked for nothing. Beyond that the
    // land, the river and the far bank are scenery.
    const float margin = 25, far = 1800;
    // x0 to x1 is the width of the walkable ground: -382 to 382 with the defaults, so w is 764.
    // The z bounds on the next line run from north (382) down to south, the quay's edge (-367),
    // and on to farBank (-457).
    const float cx = (minX() + maxX()) / 2, x0 = minX() - margin, x1 = maxX() + margin, w = x1 - x0;
    const float north = maxZ() + margin, south = riverEdge(), farBank = south - d_.riverWidth;
    // One metre thick and centred half a metre down, so its top is at y = 0. The far land is a
    // plane 3 cm lower and passes beneath it, which keeps the two grass surfaces from lying at the
    // same height.
    addChild(g, box("Land", {cx, -0.5f, (north + south) / 2}, {w, 1, north - south}, {"city/Grass", nullptr, false}, true));
    addChild(g, shape("Far Land", "Plane", {cx, -0.03f, (south + north + far) / 2}, {far * 2, 1, north + far - south},
                      {"city/Grass", nullptr, false}, false));
    addChild(g, box("River Bed", {cx, -4.5f, (south + farBank) / 2}, {far * 2, 1, d_.riverWidth}, {"city/Concrete", colour(0.3f, 0.32f, 0.3f), false}, false));
    // The water is at -1.2, between the quay and the top of the river bed at -4. Bed, water and
    // river wall are twice far wide, so they carry on well past the walkable ground.
    addChild(g, shape("Water", "Plane", {cx, -1.2f, (south + farBank) / 2}, {far * 2, 1, d_.riverWidth}, {"city/Water", nullptr, false}, false));
    addChild(g, shape("Far Bank", "Plane", {cx, -0.03f, farBank - far / 2}, {far * 2, 1, far}, {"city/Grass", nullptr, false}, false));
    addChild(g, box("Far Quay Wall", {cx, -2.5f, farBank - 0.5f}, {far * 2, 5, 1}, {"city/Concrete", colour(0.55f, 0.53f, 0.5f), false}, false));
    // The quay: a promenade along the river, its wall, bollards and the docks' piers.
    const float quayZ = lineZ(0) - half() - d_.quay / 2;
    addChild(g, box("Quay", {cx, d_.curbHeight / 2, quayZ}, {w, d_.curbHeight, d_.quay}, {"city/Sidewalk", nullptr, false}, true));
    addChild(g, box("Quay Wall", {cx, -2.4f, south - 0.4f}, {w, 5, 0.8f}, {"city/Concrete", colour(0.6f, 0.58f, 0.54f), true}, true));
    // The scenery wall is 5 cm smaller than the Quay Wall on its faces, top and bottom: 4.9 m
    // against 5 high, 0.7 m against 0.8 thick. Along the city it is therefore hidden inside that
    // wall, and it shows only beyond the ends.
    addChild(g, box("River Wall", {cx, -2.4f, south - 0.4f}, {far * 2, 4.9f, 0.7f}, {"city/Concrete", colour(0.6f, 0.58f, 0.54f), false}, false));
    json docks = node("Docks", {0, 0, 0});
    const float railZ = south + 0.4f;
    for (float x = minX() - 20; x < maxX() + 20; x += 12)
      addChild(docks, shape("Bollard " + std::to_string(serial_++), "Cylinder", {x, 0.5f, railZ}, {0.4f, 0.7f, 0.4f},
                            {"city/Metal", colour(0.15f, 0.15f, 0.17f), true, 160}, true));
    // The docks take up the frontage of the first four blocks at most, 20 m in from either end:
    // -330 to 30 with the defaults.
    const float dockStart = lineX(0) + 20, dockEnd = lineX(std::min(4, d_.blocksX)) - 20;
    for (int p = 0; p < d_.piers; ++p) {
      // Each pier stands in the middle of an equal share of that stretch. Four piers over 360 m
      // come to -285, -195, -105 and -15.
      float x = dockStart + (dockEnd - dockStart) * (float(p) + 0.5f) / float(std::max(1, d_.piers));
      // The pier's origin is on the river edge at ground height and its parts use local
      // coordinates, with negative z out over the water. The deck spans z = 0 to -28 with its top
      // at 0.1, which is why the crate and barrel are placed at that height.
      json pier = node("Pier " + std::to_string(p + 1), {x, 0, south});
      addChild(pier, box("Deck", {0, -0.1f, -14}, {8, 0.4f, 28}, {"city/Wood", nullptr, true}, true));
      for (float z : {-4.0f, -12.0f, -20.0f, -27.0f})
        for (float side : {-3.6f, 3.6f})
          addChild(pier, shape("Post", "Cylinder", {side, -1.6f, z}, {0.5f, 3, 0.5f}, {"city/Wood", colour(0.35f, 0.27f, 0.2f), true, 200}, false));
      addChild(pier, placement("city/props/Crate", "Crate", {-2, 0.1f, -22}, rng_.range(0, 90)));
      addChild(pier, placement("city/props/Barrel", "Barrel", {2.2f, 0.1f, -10}, 0));
      addChild(docks, std::move(pier));
    }
    // Shipping containers stacked on the quay in front of the warehouses.
    static const std::vector<std::array<float, 3>> containerColours{
        {0.7f, 0.2f, 0.15f}, {0.15f, 0.35f, 0.65f}, {0.2f, 0.5f, 0.3f}, {0.8f, 0.55f, 0.1f}, {0.5f, 0.5f, 0.52f}};
    for (int k = 0; k < 14; ++k) {
      float x = dockStart + float(k) * (dockEnd - dockStart) / 14 + rng_.range(-1, 1);
      // One to three containers. Each level is raised by the full 2.6 m height, so a container
      // rests exactly on the one below, and each draws its own colour.
      int stack = 1 + rng_.below(3);
      for (int level = 0; level < stack; ++level) {
        auto c = rng_.pick(containerColours);
        // The yaw of 90 turns the container's 6 m length along the quay, leaving only its 2.4 m
        // width across it.
        addChild(docks, box("Container " + std::to_string(serial_++), {x, d_.curbHeight + 1.3f + 2.6f * float(level), quayZ - 1.5f},
                            {2.4f, 2.6f, 6.0f}, {"city/Container", colour(c[0], c[1], c[2]), true, 350}, true, 90));
      }
    }
    addChild(g, std::move(docks));
  }

  // ------------------------------------------------------------ streets

  void buildStreets(json& s) {
    const Look road{"city/Road", nullptr, false};
    const Look asphalt{"city/Asphalt", nullptr, false};
    const Look zebra{"city/Crossing", nullptr, false, 220};
    // Both loops include the last line, because a grid of 7 by 7 blocks has 8 by 8 junctions. Each
    // junction owns the road to its east and the one to its north, so each segment is built once
    // and the outermost lines skip the one that would leave the grid.
    for (int j = 0; j <= d_.blocksZ; ++j)
      for (int i = 0; i <= d_.blocksX; ++i) {
        const float x = lineX(i), z = lineZ(j);
        const std::string at = std::to_string(i) + " " + std::to_string(j);
        addChild(s, shape("Junction " + at, "Plane", {x, 0.01f, z}, {d_.roadWidth, 1, d_.roadWidth}, asphalt, false));
        // Road segments east and north of this junction, with zebra crossings at both ends.
        const float len = d_.pitch - d_.roadWidth;
        if (i < d_.blocksX) {
          // Roads are laid out with their length along Z, so an eastward one is turned by 90
          // degrees. Its length leaves out the junction squares: 100 - 14 = 86 m.
          addChild(s, shape("Road E " + at, "Plane", {x + d_.pitch / 2, 0.01f, z}, {d_.roadWidth, 1, len}, road, false, 90));
          // A crossing is 4 m deep and centred 2.5 m past the junction's edge, so it covers 0.5 to
          // 4.5 m of the road. It lies a centimetre above the road surface.
          for (float end : {x + half() + 2.5f, x + d_.pitch - half() - 2.5f})
            addChild(s, shape("Crossing E " + at, "Plane", {end, 0.02f, z}, {d_.roadWidth - 1, 1, 4}, zebra, false, 90));
        }
        if (j < d_.blocksZ) {
          addChild(s, shape("Road N " + at, "Plane", {x, 0.01f, z + d_.pitch / 2}, {d_.roadWidth, 1, len}, road, false));
          for (float end : {z + half() + 2.5f, z + d_.pitch - half() - 2.5f})
            addChild(s, shape("Crossing N " + at, "Plane", {x, 0.02f, end}, {d_.roadWidth - 1, 1, 4}, zebra, false));
        }
        // Traffic lights on two corners of every junction with four arms.
        if (i > 0 && j > 0 && i < d_.blocksX && j < d_.blocksZ) {
          // Just beyond the road's edge, which puts both posts on block corners, diagonally
          // opposite each other, at curb height. The condition above must match the one in
          // laneLoop(), or cars would get stops at junctions that have no lights.
          const float o = half() + 0.8f;
          addChild(s, trafficLight("Traffic Light X " + at, {x - o, d_.curbHeight, z - o}, 0, 90));
          addChild(s, trafficLight("Traffic Light Z " + at, {x + o, d_.curbHeight, z + o}, 1, 180));
        }
      }
  }

  json trafficLight(const std::string& name, V3 at, int axis, float yaw) {
    json n = node(name, at);
    n["rotation"] = json::array({0, yaw, 0});
    // The lamps are found by their full path, so this only works while the light stays directly
    // under Streets, its name is unique and the three spheres below keep the names Red, Amber and
    // Green. The junction indices in the name make it unique.
    addComponent(n, {{"type", "TrafficLight"}, {"axis", axis}, {"redLamp", "City/Streets/" + name + "/Red"},
                     {"amberLamp", "City/Streets/" + name + "/Amber"}, {"greenLamp", "City/Streets/" + name + "/Green"}});
    const Look metal{"city/Metal", colour(0.2f, 0.22f, 0.24f), true, 260};
    addChild(n, shape("Pole", "Cylinder", {0, 2.0f, 0}, {0.18f, 4.0f, 0.18f}, metal, true));
    addChild(n, box("Housing", {0, 4.3f, 0}, {0.45f, 1.3f, 0.35f}, metal, false));
    // The lamps are centred 0.19 in front of the pole, just beyond the housing's face at 0.175, so
    // they stand out of it. They are on the local +Z side, which the yaw turns toward the traffic.
    addChild(n, shape("Red", "Sphere", {0, 4.7f, 0.19f}, {0.28f, 0.28f, 0.08f}, {"city/SignalRed", nullptr, false, 260}, false));
    addChild(n, shape("Amber", "Sphere", {0, 4.3f, 0.19f}, {0.28f, 0.28f, 0.08f}, {"city/SignalAmber", nullptr, false, 260}, false));
    addChild(n, shape("Green", "Sphere", {0, 3.9f, 0.19f}, {0.28f, 0.28f, 0.08f}, {"city/SignalGreen", nullptr, false, 260}, false));
    return n;
  }

  // ------------------------------------------------------------ blocks

  struct Rect {
    // Opposite corners in city coordinates, with x0 below x1 and z0 below z1; a caller that insets
    // a small rectangle has to check w() and d() before using it.
    float x0, z0, x1, z1;
    float w() const { return x1 - x0; }
    float d() const { return z1 - z0; }
    V3 centre(float y) const { return {(x0 + x1) / 2, y, (z0 + z1) / 2}; }
  };

  json buildBlock(int i, int j) {
    const std::string at = std::to_string(i) + " " + std::to_string(j);
    const float x0 = lineX(i), z0 = lineZ(j);
    json b = node("Block " + at, {0, 0, 0});
    // The raised slab: sidewalk round the edge, the lots on top of it.
    const Rect slab{x0 + half(), z0 + half(), x0 + d_.pitch - half(), z0 + d_.pitch - half()};
    addChild(b, box("Slab", slab.centre(d_.curbHeight / 2), {slab.w(), d_.curbHeight, slab.d()}, {"city/Sidewalk", nullptr, false}, true));
    const float sw = d_.sidewalkWidth;
    // With the defaults the slab is 86 m square and the lot inside it 78 m. Buildings and places
    // stay on the lot, while lamps, street trees and props use the ring between the two.
    const Rect lot{slab.x0 + sw, slab.z0 + sw, slab.x1 - sw, slab.z1 - sw};
    streetFurniture(b, slab, i, j);
    const std::string place = placeAt(i, j);
    const District* dist = districtAt(i, j);
    // A named place overrides the district, and a block with neither is residential. "warehouse"
    // can come from either source and ends in lots() like the district kinds.
    const std::string kind = place.empty() ? (dist ? dist->kind : "residential") : place;
    if (kind == "plaza") plaza(b, lot);
    else if (kind == "park") park(b, lot);
    else if (kind == "townHall") townHall(b, lot);
    else if (kind == "bank") bank(b, lot, dist);
    else if (kind == "hospital") hospital(b, lot);
    else if (kind == "construction") construction(b, lot);
    else lots(b, lot, kind, dist);
    props(b, slab, lot, j);
    return b;
  }

  // Lamp posts (rope targets) and trees along the curb, hydrants at the corners.
  void streetFurniture(json& b, const Rect& slab, int i, int j) {
    const float curb = 0.55f;
    const float y = d_.curbHeight;
    // Trees grow where no district applies, in residential districts and round each named place,
    // so a downtown or warehouse block has them only if it holds a place.
    const bool leafy = districtAt(i, j) == nullptr || districtAt(i, j)->kind == "residential" || !placeAt(i, j).empty();
    struct Side {
      V3 from, to;
      float yaw;   // the lamp arm reaches over the road
    };
    // The sides go round the block starting at the south, each 6 m short of the corners. The yaw
    // points local +Z, the direction of the lamp's arm, away from the block: 180 on the south side
    // is toward -Z.
    const std::array<Side, 4> sides{Side{{slab.x0 + 6, y, slab.z0 + curb}, {slab.x1 - 6, y, slab.z0 + curb}, 180},
                                    Side{{slab.x1 - curb, y, slab.z0 + 6}, {slab.x1 - curb, y, slab.z1 - 6}, 90},
                                    Side{{slab.x1 - 6, y, slab.z1 - curb}, {slab.x0 + 6, y, slab.z1 - curb}, 0},
                                    Side{{slab.x0 + curb, y, slab.z1 - 6}, {slab.x0 + curb, y, slab.z0 + 6}, -90}};
    int s = 0;
    for (const Side& side : sides) {
      const int lamps = 3;
      for (int k = 0; k < lamps; ++k) {
        // Lamps are at 1/6, 1/2 and 5/6 of the side and trees at 1/3 and 2/3, so they alternate
        // without meeting. The check on k + 1 drops the third tree, which would stand at the far
        // end of the side.
        float t = (float(k) + 0.5f) / float(lamps);
        V3 p{side.from.x + (side.to.x - side.from.x) * t, y, side.from.z + (side.to.z - side.from.z) * t};
        addChild(b, lampPost("Lamp " + std::to_string(s) + " " + std::to_string(k), p, side.yaw));
        if (leafy) {
          float t2 = float(k + 1) / float(lamps);
          if (k + 1 < lamps) {
            V3 q{side.from.x + (side.to.x - side.from.x) * t2, y, side.from.z + (side.to.z - side.from.z) * t2};
            addChild(b, tree("Street Tree " + std::to_string(s) + " " + std::to_string(k), q, 0.8f));
          }
        }
      }
      ++s;
    }
    addChild(b, placement("city/props/Hydrant", "Hydrant", {slab.x0 + 2.2f, y, slab.z0 + 1.2f}, 0));
  }

  json lampPost(const std::string& name, V3 at, float yaw) {
    json n = node(name, at);
    n["rotation"] = json::array({0, yaw, 0});
    json pole = shape("Pole", "Cylinder", {0, 3.6f, 0}, {0.2f, 7.2f, 0.2f}, {"city/Metal", colour(0.18f, 0.2f, 0.22f), true, 300}, true);
    // The rope target goes on the pole itself, the only part of the post that has a collider.
    addComponent(pole, {{"type", "Catchable"}, {"target", "Building"}});
    addChild(n, std::move(pole));
    addChild(n, box("Arm", {0, 7.1f, 0.9f}, {0.12f, 0.12f, 1.8f}, {"city/Metal", colour(0.18f, 0.2f, 0.22f), false, 220}, false));
    addChild(n, box("Head", {0, 7.0f, 1.8f}, {0.35f, 0.18f, 0.7f}, {"city/LampGlow", nullptr, false, 300}, false));
    return n;
  }

  json tree(const std::string& name, V3 at, float size) {
    json n = node(name, at);
    // The constant 1.2 is not scaled, so small trees keep a reasonable trunk: a size of 0.8 gives
    // 3.76 to 4.88 m. A tree always uses five draws, and leaving one out would shift everything
    // generated after it.
    const float h = rng_.range(3.2f, 4.6f) * size + 1.2f;
    const float r = rng_.range(2.4f, 3.4f) * size;
    static const std::vector<std::array<float, 3>> greens{
        {0.3f, 0.55f, 0.22f}, {0.25f, 0.48f, 0.2f}, {0.38f, 0.58f, 0.25f}, {0.45f, 0.55f, 0.2f}};
    auto g = rng_.pick(greens);
    addChild(n, shape("Trunk", "Cylinder", {0, h / 2, 0}, {0.35f * size, h, 0.35f * size}, {"city/Bark", nullptr, true, 320}, true));
    addChild(n, shape("Crown", "Sphere", {0, h + r * 0.45f, 0}, {r * 2, r * 1.7f, r * 2}, {"city/Leaves", colour(g[0], g[1], g[2]), true, 420}, false));
    // A smaller, slightly lighter sphere, pushed sideways by up to half a metre times size, breaks
    // up the round outline. Only the trunk has a collider.
    addChild(n, shape("Crown Top", "Sphere", {rng_.range(-0.5f, 0.5f) * size, h + r * 1.1f, rng_.range(-0.5f, 0.5f) * size},
                      {r * 1.3f, r * 1.1f, r * 1.3f}, {"city/Leaves", colour(g[0] * 1.12f, g[1] * 1.1f, g[2] * 1.05f), true, 300}, false));
    return n;
  }

  // ------------------------------------------------------------ buildings

  struct Facade {
    std::string material;
    json tint;
  };

  // Returns a material with a tint drawn from a small palette. Any kind other than downtown and
  // warehouse gets the residential choice of brick or plaster. A warehouse uses one draw and the
  // others two, first for the material and then for the tint.
  Facade facadeFor(const std::string& kind) {
    if (kind == "downtown") {
      static const std::vector<std::array<float, 3>> glass{{0.75f, 0.88f, 1.0f}, {0.7f, 0.95f, 0.95f}, {1.0f, 0.9f, 0.75f}, {0.85f, 0.85f, 0.9f}};
      static const std::vector<std::array<float, 3>> stone{{1.0f, 0.95f, 0.88f}, {0.9f, 0.9f, 0.92f}, {0.95f, 0.85f, 0.75f}};
      if (rng_.chance(0.55f)) {
        auto c = rng_.pick(glass);
        return {"city/FacadeGlass", colour(c[0], c[1], c[2])};
      }
      auto c = rng_.pick(stone);
      return {"city/FacadeConcrete", colour(c[0], c[1], c[2])};
    }
    if (kind == "warehouse") {
      static const std::vector<std::array<float, 3>> sheds{{0.75f, 0.72f, 0.68f}, {0.55f, 0.62f, 0.7f}, {0.8f, 0.55f, 0.4f}, {0.6f, 0.68f, 0.58f}};
      auto c = rng_.pick(sheds);
      return {"city/FacadeWarehouse", colour(c[0], c[1], c[2])};
    }
    static const std::vector<std::array<float, 3>> brick{{1.0f, 0.85f, 0.78f}, {0.92f, 0.7f, 0.6f}, {1.0f, 0.95f, 0.85f}, {0.8f, 0.68f, 0.62f}};
    static const std::vector<std::array<float, 3>> plaster{{1.0f, 0.96f, 0.86f}, {0.95f, 0.88f, 0.78f}, {0.88f, 0.92f, 0.95f}, {1.0f, 0.9f, 0.8f}};
    if (rng_.chance(0.6f)) {
      auto c = rng_.pick(brick);
      return {"city/FacadeBrick", colour(c[0], c[1], c[2])};
    }
    auto c = rng_.pick(plaster);
    return {"city/FacadeConcrete", colour(c[0], c[1], c[2])};
  }

  // A climbable block: its body is a rope target tagged "WallClimb"; each of its four faces has
  // a thin trigger in front of it carrying the heading a climber takes on it.
  void climbable(json& parent, const std::string& name, V3 centre, V3 size, const Facade& facade) {
    // centre is in the parent's coordinates. The trigger faces are added beside the body, as
    // children of the same parent, so their positions and sizes are worked out from the full size
    // here.
    json body = box(name, centre, size, {facade.material, facade.tint, true}, true);
    body["tag"] = "WallClimb";
    addComponent(body, {{"type", "Catchable"}, {"target", "Building"}});
    addChild(parent, std::move(body));
    struct Face {
      const char* side;
      float nx, nz;
    };
    for (const Face& f : {Face{"East", 1, 0}, Face{"West", -1, 0}, Face{"North", 0, 1}, Face{"South", 0, -1}}) {
      const float across = f.nx != 0 ? size.z : size.x;
      // The trigger is 0.3 thick and centred 0.15 outside the wall, so it starts at the surface
      // and reaches 30 cm out. It covers the full height and width of that face.
      V3 c{centre.x + f.nx * (size.x / 2 + 0.15f), centre.y, centre.z + f.nz * (size.z / 2 + 0.15f)};
      json face = node(name + " Face " + f.side, c);
      face["tag"] = "WallAngle";
      face["scale"] = vec(f.nx != 0 ? V3{0.3f, size.y, across} : V3{across, size.y, 0.3f});
      addComponent(face, {{"type", "BoxCollider"}, {"isTrigger", true}});
      // Facing the wall: the direction opposite the face's outward normal.
      float heading = std::atan2(-f.nx, -f.nz) * 57.2957795f;
      // The East face has normal (1, 0), so its heading is atan2(-1, 0) = -90, looking toward -X;
      // West gives 90 and South 0. North comes out as -180 and not 180, because negating its zero
      // nx yields a negative zero.
      addComponent(face, {{"type", "WallAngle"}, {"yRotation", round2(heading)}});
      addChild(parent, std::move(face));
      ++s_.climbableFaces;
    }
  }

  void building(json& parent, const Rect& r, float height, const std::string& kind, int frontSides) {
    // landmarkBody() raises the same counter for the landmarks, so the numbers in these names can
    // have gaps but do not repeat. generate() clears the counter, so the first number is 1.
    const std::string name = "Building " + std::to_string(++s_.buildings);
    json n = node(name, r.centre(d_.curbHeight));
    const Facade facade = facadeFor(kind);
    const float w = r.w(), dep = r.d();
    climbable(n, "Body", {0, height / 2, 0}, {w, height, dep}, facade);
    const Look trim{"city/Concrete", colour(0.82f, 0.8f, 0.76f), true, 500};
    // The cornice's top is level with the wall's and it overhangs by 25 cm on each side. The roof
    // slab is inset by 30 cm and reaches 7 cm above it.
    addChild(n, box("Cornice", {0, height - 0.25f, 0}, {w + 0.5f, 0.5f, dep + 0.5f}, trim, false));
    addChild(n, box("Roof", {0, height + 0.03f, 0}, {w - 0.6f, 0.08f, dep - 0.6f}, {"city/Roof", nullptr, false, 600}, false));
    float top = height;
    // Downtown towers step back once or twice.
    if (kind == "downtown" && height > 40 && w > 16 && dep > 16) {
      // Towers over 40 m with more than 16 m each way get one narrower tier. It adds 20 to 45
      // percent, so a 100 m tower ends between 120 and 145 m, above the height that was asked for.
      // The tier goes through climbable() too and adds four more faces.
      const float h2 = height * rng_.range(0.2f, 0.45f);
      const float w2 = w * rng_.range(0.55f, 0.75f), d2 = dep * rng_.range(0.55f, 0.75f);
      Facade f2 = facade;
      climbable(n, "Tier", {0, height + h2 / 2, 0}, {w2, h2, d2}, f2);
      addChild(n, box("Tier Cornice", {0, height + h2 - 0.2f, 0}, {w2 + 0.4f, 0.4f, d2 + 0.4f}, trim, false));
      addChild(n, box("Tier Roof", {0, height + h2 + 0.03f, 0}, {w2 - 0.5f, 0.08f, d2 - 0.5f}, {"city/Roof", nullptr, false, 600}, false));
      top = height + h2;
      if (rng_.chance(0.6f)) {
        addChild(n, shape("Antenna", "Cylinder", {0, top + 6, 0}, {0.3f, 12, 0.3f}, {"city/Metal", colour(0.7f, 0.7f, 0.72f), true, 700}, false));
        addChild(n, shape("Beacon", "Sphere", {0, top + 12.2f, 0}, {0.6f, 0.6f, 0.6f}, {"city/SignalRed", nullptr, false, 900}, false));
      }
    }
    rooftop(n, w, dep, height, kind);
    // Shops on the ground floor of the street sides: a dark shop window band and an awning.
    if (kind != "warehouse")
      for (int side = 0; side < 4; ++side) {
        // frontSides is a bit mask: 1 east, 2 west, 4 north, 8 south. Sides that face an alley
        // have no bit set, and they skip the awning's colour draw as well.
        if (!(frontSides & (1 << side))) continue;
        const float nx = side == 0 ? 1.0f : side == 1 ? -1.0f : 0.0f, nz = side == 2 ? 1.0f : side == 3 ? -1.0f : 0.0f;
        const float along = nx != 0 ? dep : w;
        // The window band is 10 cm thick and starts 1 cm off the wall, so the two surfaces never
        // coincide. It spans heights 0.3 to 2.9, and the awning above it reaches 1.8 m out from
        // the wall.
        V3 c{nx * (w / 2 + 0.06f), 1.6f, nz * (dep / 2 + 0.06f)};
        V3 s = nx != 0 ? V3{0.1f, 2.6f, along - 2} : V3{along - 2, 2.6f, 0.1f};
        addChild(n, box("Shopfront", c, s, {"city/ShopWindow", nullptr, false, 260}, false));
        static const std::vector<std::array<float, 3>> awnings{
            {0.75f, 0.15f, 0.15f}, {0.15f, 0.45f, 0.3f}, {0.2f, 0.3f, 0.6f}, {0.85f, 0.6f, 0.15f}, {0.5f, 0.2f, 0.45f}};
        auto a = rng_.pick(awnings);
        V3 ac{nx * (w / 2 + 0.9f), 3.3f, nz * (dep / 2 + 0.9f)};
        V3 as = nx != 0 ? V3{1.8f, 0.15f, along * 0.7f} : V3{along * 0.7f, 0.15f, 1.8f};
        addChild(n, box("Awning", ac, as, {"city/Cloth", colour(a[0], a[1], a[2]), true, 240}, false));
      }
    addChild(parent, std::move(n));
  }

  void rooftop(json& n, float w, float dep, float height, const std::string& kind) {
    // A warehouse always has two units and does not draw for the number; the others draw one to
    // three. The 2.5 m margin below keeps a unit on the roof even for the smallest building lots()
    // makes, 8 m wide.
    const int units = kind == "warehouse" ? 2 : 1 + rng_.below(3);
    const Look metal{"city/Metal", colour(0.62f, 0.64f, 0.66f), true, 450};
    for (int k = 0; k < units; ++k) {
      float x = rng_.range(-w / 2 + 2.5f, w / 2 - 2.5f), z = rng_.range(-dep / 2 + 2.5f, dep / 2 - 2.5f);
      addChild(n, box("Air Unit " + std::to_string(k), {x, height + 0.7f, z}, {2.2f, 1.4f, 1.6f}, metal, true));
    }
    // The order of the tests matters: the chance is drawn for each residential building, and the
    // size is checked afterwards. Testing the size first would skip a draw and change the rest of
    // the city.
    if (kind == "residential" && rng_.chance(0.45f) && w > 10 && dep > 10) {
      float x = rng_.range(-w / 4, w / 4), z = rng_.range(-dep / 4, dep / 4);
      const Look wood{"city/Wood", colour(0.55f, 0.4f, 0.3f), true, 450};
      // The parts are stacked by their centres. The legs are 2.3 m high, the tank spans 2.3 to 5.7
      // above the roof, and the cone starts at 5.7. Staying within a quarter of the width keeps
      // the tank over the roof.
      addChild(n, shape("Water Tank", "Cylinder", {x, height + 4.0f, z}, {3.2f, 3.4f, 3.2f}, wood, true));
      addChild(n, shape("Tank Roof", "Cone", {x, height + 6.3f, z}, {3.4f, 1.2f, 3.4f}, {"city/Metal", colour(0.3f, 0.3f, 0.32f), true, 450}, false));
      for (float lx : {-1.1f, 1.1f})
        for (float lz : {-1.1f, 1.1f})
          addChild(n, box("Tank Leg", {x + lx, height + 1.15f, z + lz}, {0.2f, 2.3f, 0.2f}, {"city/Metal", colour(0.2f, 0.2f, 0.2f), true, 250}, false));
    }
    if (kind != "warehouse" && rng_.chance(0.6f)) {
      // The multiplication by 0.5 pulls the stair house toward the middle, into the inner half of
      // the range the margins allow.
      float x = rng_.range(-w / 2 + 2.0f, w / 2 - 2.0f) * 0.5f, z = rng_.range(-dep / 2 + 2.0f, dep / 2 - 2.0f) * 0.5f;
      addChild(n, box("Stair House", {x, height + 1.4f, z}, {3, 2.8f, 3.5f}, {"city/Concrete", colour(0.7f, 0.68f, 0.64f), true, 500}, true));
    }
  }

  // Splits the lot area into lots along the block's edges and puts a building on each.
  void lots(json& b, const Rect& lot, const std::string& kind, const District* dist) {
    const float minH = dist ? dist->minHeight : 10, maxH = dist ? dist->maxHeight : 24;
    // Two or three lots each way, drawn separately for X and Z. Warehouse blocks always have two
    // by two, so their lots are larger and they never contain a middle lot.
    const int nx = kind == "warehouse" ? 2 : 2 + rng_.below(2), nz = kind == "warehouse" ? 2 : 2 + rng_.below(2);
    auto cuts = [&](float a0, float a1, int n) {
      std::vector<float> c{a0};
      // An inner cut moves by up to 8 percent of the whole span. With three lots the cuts lie at
      // 25 to 41 and 59 to 75 percent, so they stay in order and no lot gets less than about 17
      // percent.
      for (int k = 1; k < n; ++k) c.push_back(a0 + (a1 - a0) * (float(k) / float(n) + rng_.range(-0.08f, 0.08f)));
      c.push_back(a1);
      return c;
    };
    const std::vector<float> xs = cuts(lot.x0, lot.x1, nx), zs = cuts(lot.z0, lot.z1, nz);
    const float alley = kind == "warehouse" ? 6 : 4;
    for (int a = 0; a < nx; ++a)
      for (int c = 0; c < nz; ++c) {
        const bool edgeW = a == 0, edgeE = a == nx - 1, edgeS = c == 0, edgeN = c == nz - 1;
        if (!(edgeW || edgeE || edgeS || edgeN)) {
          // The middle lot of a three by three block is a courtyard.
          courtyard(b, {xs[size_t(a)] + alley, zs[size_t(c)] + alley, xs[size_t(a) + 1] - alley, zs[size_t(c) + 1] - alley});
          continue;
        }
        // Street sides step back by a random 0 to 1.5 m and inner sides by half an alley, so two
        // neighbours leave a full alley between them. The draws are made left to right, which a
        // braced list guarantees and function arguments would not.
        Rect r{xs[size_t(a)] + (edgeW ? rng_.range(0, 1.5f) : alley / 2), zs[size_t(c)] + (edgeS ? rng_.range(0, 1.5f) : alley / 2),
               xs[size_t(a) + 1] - (edgeE ? rng_.range(0, 1.5f) : alley / 2), zs[size_t(c) + 1] - (edgeN ? rng_.range(0, 1.5f) : alley / 2)};
        // Narrow leftovers stay empty, which happens on small blocks with three lots a side. The
        // draws for this lot's outline have already been made by then.
        if (r.w() < 8 || r.d() < 8) continue;
        float h = rng_.range(minH, maxH);
        // The power favours low buildings: a draw of 0.5 lands at 33 percent of the range instead
        // of half, so only a few towers come near the maximum. The even draw above is made in any
        // case, so a downtown lot uses two.
        if (kind == "downtown") h = minH + (maxH - minH) * std::pow(rng_.unit(), 1.6f);
        // 17 m is 5.3 storeys, which rounds to 5 and gives 5 * 3.2 + 0.6 = 16.6 m. Rounding can
        // carry the result slightly outside the district's range: 4 m becomes 3.8.
        h = std::round(h / 3.2f) * 3.2f + 0.6f;   // whole storeys
        // The same bits that building() tests for shopfronts. A corner lot has two of them: the
        // south-west one gets 2 | 8 = 10.
        const int front = (edgeE ? 1 : 0) | (edgeW ? 2 : 0) | (edgeN ? 4 : 0) | (edgeS ? 8 : 0);
        building(b, r, h, kind, front);
      }
  }

  void courtyard(json& b, const Rect& r) {
    // The rectangle arrives already inset by an alley on each side, so in a small block it can be
    // tiny or even inverted; both cases end here.
    if (r.w() < 6 || r.d() < 6) return;
    addChild(b, shape("Courtyard", "Plane", r.centre(d_.curbHeight + 0.01f), {r.w(), 1, r.d()}, {"city/Grass", nullptr, false}, false));
    addChild(b, tree("Courtyard Tree", r.centre(d_.curbHeight), 1.0f));
  }

  // ------------------------------------------------------------ places

  void plaza(json& b, const Rect& lot) {
    V3 c = lot.centre(d_.curbHeight);
    const Look stone{"city/Stone", nullptr, true};
    addChild(b, shape("Plaza Paving", "Plane", {c.x, c.y + 0.01f, c.z}, {lot.w(), 1, lot.d()}, {"city/Paving", nullptr, false}, false));
    // The fountain's parts use coordinates relative to c, the centre of the lot at curb height,
    // while the trees, benches and lamps further down are placed directly on the block.
    json f = node("Fountain", c);
    addChild(f, shape("Basin", "Cylinder", {0, 0.4f, 0}, {14, 0.8f, 14}, stone, true));
    addChild(f, shape("Pool", "Cylinder", {0, 0.82f, 0}, {13, 0.04f, 13}, {"city/Water", nullptr, false}, false));
    addChild(f, shape("Column", "Cylinder", {0, 2.0f, 0}, {1.2f, 3.2f, 1.2f}, stone, true));
    addChild(f, shape("Bowl", "Cylinder", {0, 3.7f, 0}, {4.5f, 0.4f, 4.5f}, stone, false));
    addChild(f, shape("Jet", "Sphere", {0, 4.6f, 0}, {1.0f, 1.6f, 1.0f}, {"city/Water", nullptr, false}, false));
    addChild(b, std::move(f));
    // A statue on a plinth, trees and benches round the fountain.
    json statue = node("Statue", {c.x, c.y, c.z + 24});
    addChild(statue, box("Plinth", {0, 1.2f, 0}, {3, 2.4f, 3}, stone, true));
    addChild(statue, shape("Figure", "Capsule", {0, 4.2f, 0}, {1.2f, 3.6f, 1.2f}, {"city/Bronze", nullptr, true}, false));
    addChild(statue, shape("Head", "Sphere", {0, 6.3f, 0}, {0.9f, 0.9f, 0.9f}, {"city/Bronze", nullptr, true}, false));
    addChild(b, std::move(statue));
    for (int k = 0; k < 8; ++k) {
      float a = float(k) / 8 * 6.2831853f;
      // Sine gives x and cosine gives z, so the angle is a yaw measured from +Z and can be used
      // for rotations once it is in degrees.
      V3 p{c.x + std::sin(a) * 22, c.y, c.z + std::cos(a) * 22};
      addChild(b, tree("Plaza Tree " + std::to_string(k), p, 0.9f));
      // The benches are half a step (0.39 radians, about 22.5 degrees) past the trees and on a
      // smaller ring, so they fall between them. Adding 180 to the yaw turns local +Z back toward
      // the fountain.
      V3 q{c.x + std::sin(a + 0.39f) * 13, c.y, c.z + std::cos(a + 0.39f) * 13};
      addChild(b, placement("city/props/Bench", "Bench " + std::to_string(k), q, (a + 0.39f) * 57.29578f + 180));
    }
    for (int k = 0; k < 4; ++k) {
      float a = float(k) / 4 * 6.2831853f + 0.785f;
      addChild(b, lampPost("Plaza Lamp " + std::to_string(k), {c.x + std::sin(a) * 30, c.y, c.z + std::cos(a) * 30}, a * 57.29578f));
    }
  }

  void park(json& b, const Rect& lot) {
    V3 c = lot.centre(d_.curbHeight);
    addChild(b, shape("Lawn", "Plane", {c.x, c.y + 0.01f, c.z}, {lot.w(), 1, lot.d()}, {"city/Grass", nullptr, false}, false));
    addChild(b, shape("Path NS", "Plane", {c.x, c.y + 0.02f, c.z}, {4, 1, lot.d()}, {"city/Gravel", nullptr, false}, false));
    addChild(b, shape("Path EW", "Plane", {c.x, c.y + 0.02f, c.z}, {lot.w(), 1, 4}, {"city/Gravel", nullptr, false}, false));
    addChild(b, shape("Pond", "Cylinder", {c.x + lot.w() / 4, c.y + 0.03f, c.z + lot.d() / 4}, {16, 0.04f, 11}, {"city/Water", nullptr, false}, false));
    addChild(b, shape("Pond Edge", "Cylinder", {c.x + lot.w() / 4, c.y + 0.01f, c.z + lot.d() / 4}, {17.2f, 0.3f, 12.2f}, {"city/Stone", nullptr, false}, false));
    int planted = 0;
    // Random positions are tried until 22 trees stand or 80 attempts are used, so a small or
    // crowded lot ends up with fewer instead of looping on. A rejected position has still used its
    // two draws.
    for (int tries = 0; tries < 80 && planted < 22; ++tries) {
      V3 p{rng_.range(lot.x0 + 3, lot.x1 - 3), c.y, rng_.range(lot.z0 + 3, lot.z1 - 3)};
      if (std::fabs(p.x - c.x) < 5 || std::fabs(p.z - c.z) < 5) continue;   // not on the paths
      // The pond is centred a quarter of the lot east and north of the middle. The box kept free
      // reaches 11 by 9 m from that point, more than the pond's own half size of 8 by 5.5, to
      // leave room for the trunks.
      if (std::fabs(p.x - (c.x + lot.w() / 4)) < 11 && std::fabs(p.z - (c.z + lot.d() / 4)) < 9) continue;   // nor in the pond
      addChild(b, tree("Park Tree " + std::to_string(planted++), p, rng_.range(0.9f, 1.3f)));
    }
    for (int k = 0; k < 4; ++k) {
      float off = (k % 2 ? 1.0f : -1.0f) * lot.w() / 4;
      bool ns = k < 2;
      // The first two benches stand beside the north-south path and the other two beside the
      // east-west one, 3.2 m from its middle, where the path's half width is 2. Their yaw turns
      // local +Z toward the path.
      V3 p = ns ? V3{c.x + 3.2f, c.y, c.z + off} : V3{c.x + off, c.y, c.z - 3.2f};
      addChild(b, placement("city/props/Bench", "Park Bench " + std::to_string(k), p, ns ? -90.0f : 0.0f));
    }
    addChild(b, lampPost("Park Lamp", {c.x - 3, c.y, c.z - 3}, 45));
  }

  // A big landmark on a lot with a forecourt facing south.
  void landmarkBody(json& n, const std::string& name, V3 size, const Facade& f) {
    // The body stands on n's origin, so callers place n at ground level. Unlike building(), this
    // takes its facade from the caller and uses no random draws.
    climbable(n, name, {0, size.y / 2, 0}, size, f);
    addChild(n, box(name + " Cornice", {0, size.y - 0.4f, 0}, {size.x + 1, 0.8f, size.z + 1},
                    {"city/Stone", nullptr, true, 600}, false));
    addChild(n, box(name + " Roof", {0, size.y + 0.03f, 0}, {size.x - 0.8f, 0.08f, size.z - 0.8f}, {"city/Roof", nullptr, false, 600}, false));
    ++s_.buildings;
  }

  void columns(json& n, float frontZ, float width, float height, int count) {
    for (int k = 0; k < count; ++k) {
      // Each column stands in the middle of an equal share of the width: 8 columns over 30 m are
      // 3.75 apart, the first at -13.125. They rise from 1 m, the top of the steps, and the
      // pediment starts where they end, at height + 1.
      float x = -width / 2 + width * (float(k) + 0.5f) / float(count);
      addChild(n, shape("Column " + std::to_string(k), "Cylinder", {x, height / 2 + 1.0f, frontZ}, {1.3f, height, 1.3f},
                        {"city/Stone", nullptr, true, 400}, true));
    }
    // The steps reach from 4 m in front of frontZ to 2 m behind it. Callers pass a frontZ 2 m in
    // front of their facade, so the back edge meets the wall: -19 for the town hall, whose front
    // is at -17.
    addChild(n, box("Steps", {0, 0.5f, frontZ - 1.0f}, {width + 4, 1.0f, 6}, {"city/Stone", colour(0.85f, 0.83f, 0.8f), true}, true));
    addChild(n, box("Pediment", {0, height + 1.8f, frontZ}, {width + 2, 1.6f, 3}, {"city/Stone", nullptr, true}, false));
  }

  void townHall(json& b, const Rect& lot) {
    json n = node("Town Hall", lot.centre(d_.curbHeight) + V3{0, 0, 8});
    const Facade f{"city/FacadeConcrete", colour(0.95f, 0.9f, 0.8f)};
    landmarkBody(n, "Hall", {58, 18, 34}, f);
    // The tower's base is at 18, the roof of the hall, and it ends at 46. The dome and spire are
    // positioned from that, so changing the hall's height means changing all of them.
    climbable(n, "Clock Tower", {0, 18 + 14, 0}, {12, 28, 12}, f);
    addChild(n, shape("Dome", "Sphere", {0, 46 + 3.5f, 0}, {11, 9, 11}, {"city/Copper", nullptr, true}, false));
    addChild(n, shape("Spire", "Cone", {0, 56, 0}, {1.4f, 6, 1.4f}, {"city/Bronze", nullptr, true}, false));
    addChild(n, shape("Clock", "Cylinder", {0, 40, -6.1f}, {5, 0.2f, 5}, {"city/ClockFace", nullptr, false, 500}, false));
    // Tips the flat cylinder over so that its round face looks out of the tower's south side. It
    // changes the child added last, so it must directly follow the line that adds the clock.
    n["children"].back()["rotation"] = json::array({90, 0, 0});
    columns(n, -19, 30, 11, 8);
    addChild(n, shape("Flag Pole", "Cylinder", {-24, 10, -22}, {0.25f, 20, 0.25f}, {"city/Metal", colour(0.8f, 0.8f, 0.82f), true}, true));
    addChild(n, box("Flag", {-22.2f, 18.6f, -22}, {3.4f, 2.2f, 0.05f}, {"city/Cloth", colour(0.15f, 0.3f, 0.7f), true}, false));
    addChild(b, std::move(n));
    V3 c = lot.centre(d_.curbHeight);
    addChild(b, shape("Forecourt", "Plane", {c.x, c.y + 0.01f, lot.z0 + 7}, {lot.w(), 1, 14}, {"city/Paving", nullptr, false}, false));
    for (int k = 0; k < 4; ++k) addChild(b, tree("Hall Tree " + std::to_string(k), {lot.x0 + 4 + float(k) * (lot.w() - 8) / 3, c.y, lot.z0 + 3}, 0.8f));
  }

  // The hall is moved 12 m south of the centre to leave the northern part of the lot for two
  // office buildings. These go through building() as downtown, so they draw a glass or concrete
  // facade at random.
  void bank(json& b, const Rect& lot, const District* dist) {
    json n = node("Bank", lot.centre(d_.curbHeight) + V3{0, 0, -12});
    landmarkBody(n, "Banking Hall", {40, 16, 28}, {"city/FacadeConcrete", colour(0.85f, 0.85f, 0.88f)});
    columns(n, -16, 30, 10, 6);
    addChild(n, box("Gold Band", {0, 12.8f, -14.3f}, {40.2f, 0.8f, 0.3f}, {"city/Gold", nullptr, false}, false));
    addChild(n, box("Vault Door", {0, 2.2f, -14.2f}, {3.2f, 3.6f, 0.4f}, {"city/Gold", nullptr, false}, false));
    addChild(b, std::move(n));
    // An office tower behind the bank.
    building(b, {lot.x0 + 4, lot.z1 - 26, lot.x0 + 34, lot.z1 - 2}, dist ? dist->maxHeight * 0.8f : 60, "downtown", 4);
    // The 5 puts shopfronts on the east and north sides, while the tower above has them only on
    // the north. Without a district the heights are 60 and 40, so only the first passes the limit
    // of more than 40 m for a tier.
    building(b, {lot.x1 - 30, lot.z1 - 24, lot.x1 - 2, lot.z1 - 2}, dist ? dist->minHeight + 10 : 40, "downtown", 5);
  }

  void hospital(json& b, const Rect& lot) {
    json n = node("Hospital", lot.centre(d_.curbHeight) + V3{0, 0, 6});
    landmarkBody(n, "Hospital Block", {62, 27.2f, 30}, {"city/FacadeConcrete", colour(0.97f, 0.98f, 1.0f)});
    // The wing is 14 m high and reaches from z = -33 to -15, where it meets the main block's
    // front. It is a second climbable body of the same building, so the building count does not
    // rise.
    climbable(n, "Hospital Wing", {-22, 7, -24}, {18, 14, 18}, {"city/FacadeConcrete", colour(0.92f, 0.95f, 0.98f)});
    const Look red{"city/SignRed", nullptr, false};
    addChild(n, box("Cross Bar", {14, 22, -15.3f}, {6, 1.8f, 0.3f}, red, false));
    addChild(n, box("Cross Post", {14, 22, -15.3f}, {1.8f, 6, 0.3f}, red, false));
    addChild(n, box("Entrance Canopy", {8, 3.6f, -18}, {14, 0.4f, 6}, {"city/Concrete", colour(0.9f, 0.9f, 0.92f), true}, false));
    addChild(n, shape("Helipad", "Cylinder", {8, 27.4f, 2}, {16, 0.3f, 16}, {"city/Concrete", colour(0.3f, 0.35f, 0.32f), false}, true));
    addChild(n, box("Helipad H", {8, 27.6f, 2}, {1.0f, 0.05f, 7}, {"city/Paint", nullptr, false}, false));
    addChild(n, box("Helipad H Left", {5.5f, 27.6f, 2}, {1.0f, 0.05f, 7}, {"city/Paint", nullptr, false}, false));
    addChild(n, box("Helipad H Right", {10.5f, 27.6f, 2}, {1.0f, 0.05f, 7}, {"city/Paint", nullptr, false}, false));
    addChild(b, std::move(n));
    json amb = placement("city/props/ParkedCar", "Ambulance", lot.centre(d_.curbHeight) + V3{14, 0, -17}, 90);
    // Replaces the materials of the template's "Model/Body" object. The nested braces form
    // objects: path, then component, then property.
    amb["overrides"] = {{"Model/Body", {{"MeshRenderer", {{"materials", paintJob("city/CarWhite")}}}}}};
    addChild(b, std::move(amb));
  }

  void construction(json& b, const Rect& lot) {
    V3 c = lot.centre(d_.curbHeight);
    addChild(b, shape("Dirt", "Plane", {c.x, c.y + 0.01f, c.z}, {lot.w(), 1, lot.d()}, {"city/Dirt", nullptr, false}, false));
    const Look fence{"city/Fence", nullptr, true, 300};
    addChild(b, box("Fence S", {c.x, c.y + 1.1f, lot.z0 + 0.3f}, {lot.w(), 2.2f, 0.12f}, fence, true));
    addChild(b, box("Fence N", {c.x, c.y + 1.1f, lot.z1 - 0.3f}, {lot.w(), 2.2f, 0.12f}, fence, true));
    addChild(b, box("Fence W", {lot.x0 + 0.3f, c.y + 1.1f, c.z}, {0.12f, 2.2f, lot.d()}, fence, true));
    addChild(b, box("Fence E", {lot.x1 - 0.3f, c.y + 1.1f, c.z}, {0.12f, 2.2f, lot.d()}, fence, true));
    // The frame of a building going up: floors on columns, the top floors still open.
    json frame = node("Frame", {c.x - 10, c.y, c.z + 6});
    const Look concrete{"city/Concrete", colour(0.7f, 0.7f, 0.68f), true};
    const Look steel{"city/Metal", colour(0.55f, 0.25f, 0.15f), true, 400};
    for (int floor = 0; floor < 5; ++floor) {
      // A storey is 3.6 m: a slab of 0.3 and columns of 3.3 that end exactly where the next slab
      // begins. The lower three storeys have concrete columns and the upper two steel ones.
      float y = float(floor) * 3.6f;
      addChild(frame, box("Floor " + std::to_string(floor), {0, y + 0.15f, 0}, {30, 0.3f, 20}, concrete, true));
      for (int cx = 0; cx < 4; ++cx)
        for (int cz = 0; cz < 3; ++cz)
          addChild(frame, box("Column", {-14 + float(cx) * 28 / 3, y + 1.95f, -9 + float(cz) * 9}, {0.5f, 3.3f, 0.5f}, floor < 3 ? concrete : steel, true));
    }
    addChild(b, std::move(frame));
    json crane = node("Crane", {c.x + 18, c.y, c.z - 14});
    const Look yellow{"city/Paint", colour(0.95f, 0.75f, 0.1f), true};
    addChild(crane, box("Mast", {0, 24, 0}, {2, 48, 2}, yellow, true));
    // The jib spans x = -36 to 8 on top of the 48 m mast, with the counterweight on its short end.
    // The cable hangs at -26 from 48 down to 28, the top of the load, so these heights belong
    // together.
    addChild(crane, box("Jib", {-14, 48.5f, 0}, {44, 1.4f, 1.4f}, yellow, false));
    addChild(crane, box("Counterweight", {6, 47.5f, 0}, {4, 3, 2.2f}, concrete, false));
    addChild(crane, box("Cab", {0, 46.5f, -1.6f}, {2.2f, 2.2f, 1.6f}, {"city/Paint", colour(0.9f, 0.9f, 0.9f), true}, false));
    addChild(crane, box("Cable", {-26, 38, 0}, {0.08f, 20, 0.08f}, {"city/Metal", colour(0.1f, 0.1f, 0.1f), true, 250}, false));
    addChild(crane, box("Load", {-26, 27.5f, 0}, {6, 1, 1.2f}, steel, false));
    addChild(b, std::move(crane));
    addChild(b, box("Site Office", {lot.x0 + 6, c.y + 1.3f, lot.z0 + 5}, {6, 2.6f, 2.4f}, {"city/Container", colour(0.9f, 0.9f, 0.88f), true}, true));
    for (int k = 0; k < 6; ++k) {
      V3 p{rng_.range(lot.x0 + 4, lot.x1 - 4), c.y + 0.01f, rng_.range(lot.z0 + 4, lot.z0 + 14)};
      addChild(b, placement(k % 2 ? "city/props/Barrel" : "city/props/Crate", "Site Prop " + std::to_string(k), p, rng_.range(0, 360)));
    }
    for (int k = 0; k < 3; ++k)
      addChild(b, shape("Pipe " + std::to_string(k), "Cylinder", {lot.x1 - 10, c.y + 0.5f + float(k) * 0.9f, lot.z0 + 8}, {0.9f, 8, 0.9f},
                        {"city/Concrete", colour(0.6f, 0.6f, 0.6f), true}, false));
    // Lays the three pipes on their sides, along X. They are found as the last three children of
    // the block, so nothing may be added between the loop above and this line.
    for (int k = 0; k < 3; ++k) b["children"][b["children"].size() - 1 - size_t(k)]["rotation"] = json::array({0, 0, 90});
  }

  // ------------------------------------------------------------ props

  void props(json& b, const Rect& slab, const Rect& lot, int j) {
    // TrashBin is listed twice on purpose of weight: with six entries it comes up two times in
    // six, the others once.
    static const std::vector<std::string> kinds{"city/props/TrashBin", "city/props/TrashBag", "city/props/Barrel",
                                                "city/props/Crate", "city/props/Bench", "city/props/TrashBin"};
    const float y = d_.curbHeight;
    for (int k = 0; k < d_.propsPerBlock; ++k) {
      // Against the building line of the sidewalk, away from the corners.
      const int side = rng_.below(4);
      // Measured along the whole slab, so 12 percent of 86 m keeps a prop about 10 m from either
      // corner. The position across is 45 cm out from the lot line, on the sidewalk.
      const float t = rng_.range(0.12f, 0.88f);
      const float inset = 0.45f;
      V3 p;
      float yaw = 0;
      switch (side) {
        case 0: p = {slab.x0 + (slab.w()) * t, y, lot.z0 - inset}; yaw = 0; break;
        case 1: p = {lot.x1 + inset, y, slab.z0 + slab.d() * t}; yaw = -90; break;
        case 2: p = {slab.x0 + (slab.w()) * t, y, lot.z1 + inset}; yaw = 180; break;
        default: p = {lot.x0 - inset, y, slab.z0 + slab.d() * t}; yaw = 90; break;
      }
      const std::string& kind = rng_.pick(kinds);
      addChild(b, placement(kind, "Prop " + std::to_string(k), p + V3{0, kind == "city/props/Bench" ? 0.0f : 0.02f, 0}, yaw));
      ++s_.props;
    }
    // Parked cars on the parking strips round the block (none on the quay side).
    static const std::vector<std::string> paints{"CarBlue", "CarRed", "CarTeal", "city/CarWhite", "city/CarBlack", "city/CarYellow", "city/CarSilver"};
    for (int k = 0; k < d_.parkedCarsPerBlock; ++k) {
      // The sides are taken in turn, south, north, west, east, so the default of two cars fills
      // the south and north. A skipped southern car makes no draws and is not replaced by another.
      const int side = k % 4;
      if (side == 0 && j == 0) continue;
      const float along = rng_.range(14, slab.w() - 14);
      V3 p;
      float yaw = 0;
      // The offset of 1.75 m from the slab is the middle of the strip between lane and curb with
      // the default street: lane to 3.5 m, curb at 7 m from the centre line. The yaws match the
      // direction in which lanePoints() runs on each side, so parked cars face with the traffic.
      switch (side) {
        case 0: p = {slab.x0 + along, 0.02f, slab.z0 - 1.75f}; yaw = -90; break;
        case 1: p = {slab.x0 + along, 0.02f, slab.z1 + 1.75f}; yaw = 90; break;
        case 2: p = {slab.x0 - 1.75f, 0.02f, slab.z0 + along}; yaw = 0; break;
        default: p = {slab.x1 + 1.75f, 0.02f, slab.z0 + along}; yaw = 180; break;
      }
      json car = placement("city/props/ParkedCar", "Parked Car " + std::to_string(k), p, yaw);
      // The paint is drawn after the position along the curb; swapping the two would give other
      // results for the same seed.
      car["overrides"] = {{"Model/Body", {{"MeshRenderer", {{"materials", paintJob(rng_.pick(paints))}}}}}};
      addChild(b, std::move(car));
      ++s_.props;
    }
  }

  // ------------------------------------------------------------ paths

  json waypoint(const std::string& name, V3 p) {
    json w = node(name, p);
    addComponent(w, {{"type", "Waypoint"}});
    return w;
  }

  // The block's sidewalk, walked anticlockwise seen from above, a waypoint every 20 m or so.
  std::vector<V3> sidewalkPoints(int i, int j) const {
    // With the defaults this is 7 + 2.24 = 9.24 m from the street's centre line, a little more
    // than halfway across the sidewalk from the curb.
    const float o = walkLine();
    const float x0 = lineX(i) + o, x1 = lineX(i + 1) - o, z0 = lineZ(j) + o, z1 = lineZ(j + 1) - o;
    const float y = d_.curbHeight;
    std::vector<V3> corners{{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
    std::vector<V3> out;
    for (size_t k = 0; k < 4; ++k) {
      V3 a = corners[k], b = corners[(k + 1) % 4];
      const int steps = kWaypointsPerSide;
      // s stops before the end of the side, because that corner is the first point of the next
      // one. The result is 16 points with the corners at 0, 4, 8 and 12, and the last leads back
      // to the first.
      for (int s = 0; s < steps; ++s) {
        float t = float(s) / float(steps);
        out.push_back({a.x + (b.x - a.x) * t, y, a.z + (b.z - a.z) * t});
      }
    }
    return out;
  }

  json sidewalkLoop(int i, int j) {
    json loop = node("Sidewalk " + std::to_string(i) + " " + std::to_string(j), {0, 0, 0});
    // Lists the neighbouring loops across the four streets by path, leaving out those beyond the
    // grid: a corner block has two and an inner one four. The text must match the names given to
    // the loops in this method.
    json across = json::array();
    for (auto [di, dj] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
      if (i + di >= 0 && i + di < d_.blocksX && j + dj >= 0 && j + dj < d_.blocksZ)
        across.push_back("City/Walkways/Sidewalk " + std::to_string(i + di) + " " + std::to_string(j + dj));
    addComponent(loop, {{"type", "SidewalkLoop"}, {"across", across}, {"cornerEvery", kWaypointsPerSide}});
    int k = 0;
    for (V3 p : sidewalkPoints(i, j)) addChild(loop, waypoint("W" + std::to_string(k++), p));
    return loop;
  }

  // "Waypoints": one long walk along the sidewalks of the middle row and back, for path riders.
  json mainRoute() {
    json route = node("Waypoints", {0, 0, 0});
    // Rounds down, so seven rows give row 3. The route follows the south sidewalk of that row with
    // two points per block, and the step from one block's second point to the next block's first
    // crosses a street.
    const int j = d_.blocksZ / 2;
    const float o = walkLine();
    const float y = d_.curbHeight;
    int k = 0;
    for (int i = 0; i < d_.blocksX; ++i) {
      addChild(route, waypoint("Waypoint " + std::to_string(k++), {lineX(i) + o, y, lineZ(j) + o}));
      addChild(route, waypoint("Waypoint " + std::to_string(k++), {lineX(i + 1) - o, y, lineZ(j) + o}));
    }
    return route;
  }

  // The lane round a block, driving on the right (the block on the car's right), corners rounded.
  std::vector<V3> lanePoints(int i, int j) const {
    // The lane next to the street's centre line, so its middle is half a lane away from it: 1.75 m
    // with the default width. The strip further out is left to parked cars.
    const float o = d_.laneWidth / 2;
    const float x0 = lineX(i) + o, x1 = lineX(i + 1) - o, z0 = lineZ(j) + o, z1 = lineZ(j + 1) - o;
    const float r = 5;
    // Heading -X along the south side keeps the block (+Z) on the right: right = (f.z, 0, -f.x).
    std::vector<V3> corners{{x1, 0, z0}, {x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}};
    std::vector<V3> out;
    for (size_t k = 0; k < 4; ++k) {
      // Adding 3 before the remainder steps back one corner without going below zero. Each corner
      // then yields three points: one 5 m before it, one cutting it, and one 5 m after it.
      V3 prev = corners[(k + 3) % 4], c = corners[k], next = corners[(k + 1) % 4];
      auto toward = [&](V3 a, V3 b, float dist) {
        float dx = b.x - a.x, dz = b.z - a.z, len = std::sqrt(dx * dx + dz * dz);
        return V3{a.x + dx / len * dist, 0, a.z + dz / len * dist};
      };
      V3 in = toward(c, prev, r), outp = toward(c, next, r);
      // Pulls the middle point 40 percent of the way from the chord to the corner. For a corner at
      // (0, 0) with in = (5, 0) and outp = (0, 5), the chord's middle is (2.5, 2.5) and the result
      // (1.5, 1.5).
      V3 mid{(in.x + outp.x) / 2 * 0.6f + c.x * 0.4f, 0, (in.z + outp.z) / 2 * 0.6f + c.z * 0.4f};
      out.push_back(in);
      out.push_back(mid);
      out.push_back(outp);
    }
    return out;
  }

  json laneLoop(int i, int j) {
    json loop = node("Lane " + std::to_string(i) + " " + std::to_string(j), {0, 0, 0});
    // The junction at each corner of the loop, in the order lanePoints() visits them.
    const std::array<std::array<int, 2>, 4> junctions{{{i + 1, j}, {i, j}, {i, j + 1}, {i + 1, j + 1}}};
    int k = 0;
    for (V3 p : lanePoints(i, j)) {
      json point = node("P" + std::to_string(k), p);
      // Three points belong to each corner, so k / 3 is the corner's index. The table above must
      // follow the corner order in lanePoints(), or stops would be judged by the wrong junction.
      const auto& at = junctions[size_t(k / 3)];
      const bool lit = at[0] > 0 && at[1] > 0 && at[0] < d_.blocksX && at[1] < d_.blocksZ;
      // The stop goes on the first of the three points, where a car has not yet begun its turn.
      // The edge of the grid has no lights and so gets no stops.
      if (k % 3 == 0 && lit) addComponent(point, {{"type", "LaneStop"}});
      addChild(loop, std::move(point));
      ++k;
    }
    return loop;
  }

  // ------------------------------------------------------------ people and cars

  void buildLife(json& life) {
    static const std::array<const char*, 8> looks{"A", "B", "C", "D", "E", "F", "G", "H"};
    const int blocks = d_.blocksX * d_.blocksZ;
    for (int k = 0; k < d_.civilians; ++k) {
      const int block = (k * 11) % blocks;   // 11 and the block count share no factor: every block gets walkers
      // Blocks are numbered row by row. In a 7 by 7 grid the second walker gets block 11, which is
      // i = 4, j = 1.
      const int i = block % d_.blocksX, j = block / d_.blocksX;
      const std::vector<V3> pts = sidewalkPoints(i, j);
      // The same index selects the spawn position and is written as startIndex, so the walker
      // starts on the waypoint its component believes it is at. The points must come from the
      // function that built the loop.
      const int start = rng_.below(int(pts.size()));
      // readDescription() limits civilianLooks to 1 to 8, which keeps the divisor from being zero
      // and the index inside the table.
      const std::string look = looks[size_t(k % d_.civilianLooks)];
      json c = placement(std::string("city/Civilian_") + look, "Civilian " + std::to_string(k + 1), pts[size_t(start)], 0);
      c["overrides"] = {{"", {{"CityWalker", {{"route", "City/Walkways/Sidewalk " + std::to_string(i) + " " + std::to_string(j)},
                                              {"startIndex", start}, {"clockwise", rng_.chance(0.5f)},
                                              {"walkSpeed", round2(rng_.range(1.1f, 1.6f))}}}}}};
      addChild(life, std::move(c));
      ++s_.civilians;
    }
    // Cars: two on opposite sides of a loop, on loops spread over the grid.
    for (int k = 0; k < d_.cars; ++k) {
      // Integer division gives each pair of cars one loop: cars 0 and 1 take loop 3, cars 2 and 3
      // take loop 8, and the remainder wraps the number back into the grid.
      const int loop = (k / 2 * 5 + 3) % blocks;
      const int i = loop % d_.blocksX, j = loop / d_.blocksX;
      const std::vector<V3> pts = lanePoints(i, j);
      // A lane has 12 points, so the first car of a pair starts at 0 and the second at 6, three
      // points per corner putting them at diagonally opposite corners.
      const int start = (k % 2) * int(pts.size()) / 2;
      static const std::vector<std::string> paints{"CarBlue", "CarRed", "CarTeal", "city/CarWhite", "city/CarBlack", "city/CarYellow", "city/CarSilver"};
      json car = placement("city/Car", "Car " + std::to_string(k + 1), pts[size_t(start)], 0);
      // Two objects of the template are changed: one entry sets the lane, start and speed, the
      // other the body's materials. The speed is drawn before the paint, as the braced list is
      // evaluated from left to right.
      car["overrides"] = {{"", {{"TrafficCar", {{"lane", "City/Lanes/Lane " + std::to_string(i) + " " + std::to_string(j)},
                                                {"startIndex", start}, {"cruiseSpeed", round2(rng_.range(8, 11))}}}}},
                          {"Model/Body", {{"MeshRenderer", {{"materials", paintJob(rng_.pick(paints))}}}}}};
      addChild(life, std::move(car));
      ++s_.cars;
    }
  }
};

}  // namespace

// The same description and seed give the same text. When the description is refused, templateJson
// and summary keep their former contents and only error is set.
bool generate(std::string_view description, std::string& templateJson, Summary& summary, std::string& error,
              unsigned seedOverride) {
  Description d;
  if (!readDescription(description, d, error)) return false;
  // Zero means that the description's own seed is used, so 0 cannot be forced from here. The
  // override has to come before the builder is constructed, which is when the seed is read.
  if (seedOverride) d.seed = seedOverride;
  // The builder only adds to these counters and also takes building numbers from them, so they
  // must start at zero.
  summary = {};
  CityBuilder builder(d, summary);
  templateJson = builder.build().dump() + "\n";
  return true;
}

}  // namespace hc::citygen
