// What the scene loader's source files share: building nodes into a scene that is not live yet,
// taking a refused build back, and staging a built scene for the switch.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/field_reader.h"

namespace hc::loader {

// Makes the loader's objects land in `scene` while it builds.
struct BuildScope {
  explicit BuildScope(SceneRec* scene) : saved(engineState().building) { engineState().building = scene; }
  ~BuildScope() { engineState().building = saved; }
  SceneRec* saved;
};

// Destroys what a refused build made (the roots list is emptied).
void discard(std::vector<GameObject*>& roots);

// The "objects" list of a scene document.
json sceneObjects(const json& doc, const std::string& file);

// Builds roots [from, to) of a scene document into the scene being built.
void buildRoots(const std::vector<json>& objects, size_t from, size_t to, Context& c);

// Scene and template names: letters, digits and " _-./", at most 200 characters.
bool safeName(const std::string& name);

// Loads in the order they were asked for: the later request wins.
uint64_t nextLoadOrder();

// Makes a built scene the one switched to at the end of the frame, replacing an earlier staged
// one and cancelling asynchronous loads asked for before `order`.
void stage(EngineInternals& e, std::unique_ptr<SceneRec> scene, std::shared_ptr<SceneLoad> load, uint64_t order);

// Cancels the asynchronous loads asked for before `order` that are still under way.
void supersedeJobsBefore(EngineInternals& e, uint64_t order);

}  // namespace hc::loader
