/*
 * Turns the JSON text of a city into a Description, checking it on the way. Scalar settings are
 * read first, section by section, over the defaults already in the struct; then the limits on
 * grid, streets and population are checked, and the three lists follow. Places come after the grid
 * check because they are tested against the block counts. The first problem found ends the read
 * with its location in the error text. By then the struct may be partly filled, and list entries
 * are appended, so callers should pass a fresh Description and discard it on failure.
 */
#include "tools/city/city_description.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace hc::citygen {

using json = nlohmann::ordered_json;

bool readDescription(std::string_view text, Description& d, std::string& error) {
  // The last argument turns exceptions off, so malformed text comes back as a discarded value and
  // is reported like any other error.
  json j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = "not a JSON object";
    return false;
  }
  // Reads a number at a path, keeping the default when absent; a wrong type is an error.
  auto num = [&](const json& parent, const char* key, auto& out, const std::string& where) {
    // The contains() test has to come first: parent is const, and operator[] on a const object
    // must not be asked for a missing key.
    if (!parent.contains(key)) return true;
    const json& v = parent[key];
    if (!v.is_number()) {
      error = where + "." + key + ": expected a number";
      return false;
    }
    // The target's own type picks the conversion, so a fraction given for an integer field is cut
    // off: 7.9 read into an int becomes 7.
    out = v.get<std::remove_reference_t<decltype(out)>>();
    return true;
  };
  auto pair = [&](const json& parent, const char* key, auto& a, auto& b, const std::string& where) {
    if (!parent.contains(key)) return true;
    const json& v = parent[key];
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
      error = where + "." + key + ": expected [a, b]";
      return false;
    }
    // Both elements were checked above, so a bad pair leaves a and b as they were instead of
    // changing only one.
    a = v[0].get<std::remove_reference_t<decltype(a)>>();
    b = v[1].get<std::remove_reference_t<decltype(b)>>();
    return true;
  };
  auto section = [&](const char* key) -> const json& {
    // The empty object is static because the lambda returns a reference that callers keep. A
    // section that is missing or is not an object reads as empty, so all its settings keep their
    // defaults.
    static const json empty = json::object();
    return j.contains(key) && j[key].is_object() ? j[key] : empty;
  };
  if (!num(j, "seed", d.seed, "")) return false;
  const json& grid = section("grid");
  if (!pair(grid, "blocks", d.blocksX, d.blocksZ, "grid") || !num(grid, "pitch", d.pitch, "grid") ||
      !pair(grid, "origin", d.originX, d.originZ, "grid"))
    return false;
  const json& street = section("street");
  if (!num(street, "roadWidth", d.roadWidth, "street") || !num(street, "laneWidth", d.laneWidth, "street") ||
      !num(street, "sidewalkWidth", d.sidewalkWidth, "street") || !num(street, "curbHeight", d.curbHeight, "street"))
    return false;
  const json& river = section("river");
  if (!num(river, "width", d.riverWidth, "river") || !num(river, "quay", d.quay, "river") ||
      !num(river, "piers", d.piers, "river"))
    return false;
  const json& life = section("life");
  if (!num(life, "civilians", d.civilians, "life") || !num(life, "cars", d.cars, "life") ||
      !num(life, "civilianLooks", d.civilianLooks, "life"))
    return false;
  const json& props = section("props");
  if (!num(props, "perBlock", d.propsPerBlock, "props") || !num(props, "parkedCarsPerBlock", d.parkedCarsPerBlock, "props"))
    return false;
  if (d.blocksX < 1 || d.blocksZ < 1 || d.blocksX > 20 || d.blocksZ > 20) {
    error = "grid.blocks: between 1 and 20 blocks a side";
    return false;
  }
  // What remains of a block after half a road and a sidewalk on either side: the defaults give 100
  // - 14 - 8 = 78 m.
  const float lot = d.pitch - d.roadWidth - 2 * d.sidewalkWidth;
  if (d.pitch > 400 || lot < 20 || d.laneWidth * 2 > d.roadWidth || d.curbHeight < 0 || d.curbHeight > 0.4f) {
    error = "street: the lots between the streets must be at least 20 m, lanes inside the road, a curb under 0.4 m";
    return false;
  }
  // Clamped rather than refused. The generator takes a remainder by this number and uses the
  // result as an index into eight looks, so it must stay between 1 and 8.
  d.civilianLooks = std::clamp(d.civilianLooks, 1, 8);
  if (d.civilians < 0 || d.cars < 0 || d.civilians > 2000 || d.cars > 500) {
    error = "life: between 0 and 2000 civilians and 0 and 500 cars";
    return false;
  }
  if (j.contains("districts")) {
    if (!j["districts"].is_array()) {
      error = "districts: expected a list";
      return false;
    }
    for (size_t k = 0; k < j["districts"].size(); ++k) {
      const json& e = j["districts"][k];
      const std::string where = "districts[" + std::to_string(k) + "]";
      District dist{};
      if (!e.is_object() || !e.contains("kind") || !e["kind"].is_string() || !e.contains("blocks") ||
          !e["blocks"].is_array() || e["blocks"].size() != 4) {
        error = where + ": expected {\"kind\": ..., \"blocks\": [i0, j0, i1, j1]}";
        return false;
      }
      dist.kind = e["kind"].get<std::string>();
      if (dist.kind != "downtown" && dist.kind != "residential" && dist.kind != "warehouse") {
        error = where + ".kind: \"" + dist.kind + "\" is not downtown, residential or warehouse";
        return false;
      }
      for (const json& b : e["blocks"])
        if (!b.is_number_integer()) {
          error = where + ".blocks: expected whole numbers";
          return false;
        }
      dist.i0 = e["blocks"][0];
      dist.j0 = e["blocks"][1];
      dist.i1 = e["blocks"][2];
      dist.j1 = e["blocks"][3];
      // Used when the district gives no heights, and the same range that lots() applies to a block
      // without a district.
      dist.minHeight = 10;
      dist.maxHeight = 24;
      if (!pair(e, "heights", dist.minHeight, dist.maxHeight, where)) return false;
      if (dist.minHeight < 4 || dist.maxHeight < dist.minHeight || dist.maxHeight > 300) {
        error = where + ".heights: from at least 4 m up to 300 m";
        return false;
      }
      d.districts.push_back(dist);
    }
  }
  if (j.contains("viewpoints")) {
    const json& v = j["viewpoints"];
    auto v3 = [](const json& a, V3& out) {
      if (!a.is_array() || a.size() != 3) return false;
      for (const json& x : a)
        if (!x.is_number()) return false;
      // out is written only once all three elements have proved to be numbers.
      out = {a[0].get<float>(), a[1].get<float>(), a[2].get<float>()};
      return true;
    };
    if (!v.is_array()) {
      error = "viewpoints: expected a list";
      return false;
    }
    for (size_t k = 0; k < v.size(); ++k) {
      Description::Viewpoint p;
      const json& e = v[k];
      // The checks run left to right and depend on it: each contains() guards the lookup after it,
      // and the v3() calls fill p as they test.
      if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || e["name"].get<std::string>().empty() ||
          !e.contains("position") || !v3(e["position"], p.position) || !e.contains("rotation") || !v3(e["rotation"], p.rotation)) {
        error = "viewpoints[" + std::to_string(k) + "]: expected {\"name\": ..., \"position\": [x, y, z], \"rotation\": [x, y, z]}";
        return false;
      }
      p.name = e["name"].get<std::string>();
      d.viewpoints.push_back(p);
    }
  }
  if (j.contains("places")) {
    if (!j["places"].is_array()) {
      error = "places: expected a list";
      return false;
    }
    // The list must agree with buildBlock(), which has a builder for the first six; "warehouse"
    // goes through its general building branch.
    static const std::array<const char*, 7> kinds{"plaza", "park", "townHall", "bank", "hospital", "construction", "warehouse"};
    for (size_t k = 0; k < j["places"].size(); ++k) {
      const json& e = j["places"][k];
      const std::string where = "places[" + std::to_string(k) + "]";
      if (!e.is_object() || !e.contains("kind") || !e["kind"].is_string() || !e.contains("block") ||
          !e["block"].is_array() || e["block"].size() != 2 || !e["block"][0].is_number_integer() ||
          !e["block"][1].is_number_integer()) {
        error = where + ": expected {\"kind\": ..., \"block\": [i, j]}";
        return false;
      }
      Place p{e["kind"].get<std::string>(), e["block"][0], e["block"][1]};
      if (std::find_if(kinds.begin(), kinds.end(), [&](const char* s) { return p.kind == s; }) == kinds.end()) {
        error = where + ".kind: unknown place \"" + p.kind + "\"";
        return false;
      }
      // Needed because placeAt() only looks up blocks inside the grid, so a place beyond it would
      // silently never be built.
      if (p.i < 0 || p.j < 0 || p.i >= d.blocksX || p.j >= d.blocksZ) {
        error = where + ".block: outside the grid";
        return false;
      }
      d.places.push_back(p);
    }
  }
  return true;
}

}  // namespace hc::citygen
