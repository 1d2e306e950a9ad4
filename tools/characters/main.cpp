// Authors the characters and vehicles into the generated assets, the same bytes on every run:
// per humanoid look a skeleton, a skinned mesh, a palette texture and a material; the clips of
// the humanoid skeleton; the vehicle meshes. Writes characters-manifest.txt (one file per line)
// last, so an interrupted run is redone.
//
//   gen-characters OUTPUT_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/characters/clips.h"
#include "tools/characters/humanoid.h"
#include "tools/characters/vehicles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen-characters OUTPUT_DIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir = argv[1];
  std::error_code ec;
  for (const char* sub : {"skeletons", "skinned", "textures", "materials", "clips", "meshes"}) fs::create_directories(dir / sub, ec);
  std::vector<std::string> made;
  bool ok = true;
  for (const gen::Look& look : gen::looks()) {
    gen::SkeletonPose skeleton = gen::skeletonOf(look);
    gen::Model body = gen::buildHumanoid(look, skeleton);
    const std::string n = look.name;
    ok &= gen::writeSkeleton((dir / "skeletons" / (n + ".json")).string(), skeleton);
    ok &= gen::writeSkinned((dir / "skinned" / (n + ".json")).string(), n, body);
    ok &= gen::writePalette((dir / "textures" / ("char_" + n + ".png")).string(), look);
    std::ofstream material(dir / "materials" / (n + ".json"));
    material << "{\"texture\": \"char_" << n << "\"}\n";
    ok &= bool(material);
    for (const char* kind : {"skeletons/", "skinned/", "materials/"}) made.push_back(std::string(kind) + n + ".json");
    made.push_back("textures/char_" + n + ".png");
    std::printf("%-14s %zu vertices, %zu triangles\n", n.c_str(), body.vertices.size(), body.triangles.size());
  }
  ok &= gen::writeClips((dir / "clips").string(), 1.8f, made);
  for (const gen::VehicleModel& v : gen::vehicleModels()) {
    ok &= gen::writeRigid((dir / "meshes" / (v.name + ".json")).string(), v.model, v.slots);
    made.push_back("meshes/" + v.name + ".json");
  }
  if (!ok) {
    std::fprintf(stderr, "gen-characters: could not write everything into %s\n", dir.string().c_str());
    return 1;
  }
  std::ofstream manifest(dir / "characters-manifest.txt");
  for (const std::string& f : made) manifest << f << "\n";
  return manifest ? 0 : 1;
}

// The engine's math logs its rare warnings (a look rotation of zero); the tool prints them.
#include "platform/log.h"
void hc::logMessage(hc::LogLevel, std::string_view text) { std::fprintf(stderr, "%.*s\n", int(text.size()), text.data()); }
