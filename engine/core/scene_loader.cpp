// Scene and template files: JSON in, hidden objects out, or one clear error.
//
// The loader builds into a scene that is not live, so no step of the game runs until the whole
// file has been built and every reference resolved; a bad file leaves nothing behind. Values are
// read by field_reader.cpp, asynchronous loads run in scene_jobs.cpp.
#include "engine/core/scene_loader.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/data_file.h"
#include "engine/core/scene_build.h"

namespace hc {

using namespace loader;

namespace {

// Where the object count and depth of what a file builds stand against the limits; a template's
// copy counts with everything it holds.
void checkGrowth(Context& c, size_t adding, int deepest, const std::string& place) {
  // Both callers run this before they create or clone anything, so a template that would break a
  // limit is refused before its copy is made. With 249,990 objects counted, a 20-object template
  // gives 250,010 and fails against the default 250,000.
  const SceneLimits& limits = sceneLimits();
  c.objects += adding;
  if (c.objects > limits.maxObjects)
    fail(c.file, place,
         "more than " + std::to_string(limits.maxObjects) + " objects once templates are expanded");
  // c.depth is the number of children lists open around this place, and deepest is 1 for a lone
  // object. With the default of 128, a lone object passes at c.depth 127 and fails at 128.
  if (c.depth + deepest > limits.maxDepth)
    fail(c.file, place, "objects nested more than " + std::to_string(limits.maxDepth) + " deep");
}

// Objects in a hierarchy, and its depth (1 for a lone object).
void measureTree(const GameObject& o, size_t& count, int& depth, int at = 1) {
  // The totals are added to what the caller passes in, so both must start at zero.
  ++count;
  depth = std::max(depth, at);
  for (const Transform* child : o.transform().children()) measureTree(child->gameObject(), count, depth, at + 1);
}

// Templates being built, innermost last: a template that contains itself is refused.
std::vector<std::string>& templateStack() {
  // The stack is shared by the whole process because a nested template is built by a recursive
  // call to templatePrototype with its own Context, which knows nothing of the files around it.
  static std::vector<std::string> s;
  return s;
}

// Each JSON key is matched against the component's field table and an unknown key stops the load,
// so a misspelt field is never silently dropped. In a components list the type name sits beside
// the fields, hence allowTypeKeys; in overrides the component is named by the key outside, so
// "type" is looked up like any other field.
void parseComponentFields(Component& comp, const json& fields, const std::string& place, Context& c,
                          bool allowTypeKeys) {
  const ComponentType& type = comp.componentType();
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const std::string& key = it.key();
    if (allowTypeKeys && key == "type") continue;
    // Handled before the field table, so a component field that was itself called "enabled" could
    // not be reached from a file.
    if (key == "enabled") {
      if (!it.value().is_boolean()) fail(c.file, place + ".enabled", "expected true or false, found " + describe(it.value()));
      comp.setEnabled(it.value().get<bool>());
      continue;
    }
    const FieldDesc* f = type.findField(key);
    if (!f) fail(c.file, place, "unknown field \"" + key + "\" of " + type.name);
    parseValue(*f->type, f->address(&comp), it.value(), place + "." + key, c);
  }
}

// Only the keys present are applied. A template's copy therefore keeps the template's value for
// whatever the placement leaves out, and a plain object keeps its defaults. Position, rotation and
// scale are relative to the parent.
void applyPlacement(GameObject& o, const json& node, const std::string& place, Context& c) {
  Transform& t = o.transform();
  if (node.contains("position")) {
    auto n = numbers(node["position"], 3, 3, c, sub(place, "position"), "[x, y, z]");
    t.setLocalPosition({n[0], n[1], n[2]});
  }
  if (node.contains("rotation")) {
    Quaternion q;
    parseValue(typeOf<Quaternion>(), &q, node["rotation"], sub(place, "rotation"), c);
    t.setLocalRotation(q);
  }
  if (node.contains("scale")) {
    auto n = numbers(node["scale"], 3, 3, c, sub(place, "scale"), "[x, y, z]");
    t.setLocalScale({n[0], n[1], n[2]});
  }
  if (node.contains("name")) {
    if (!node["name"].is_string() || node["name"].get<std::string>().empty())
      fail(c.file, sub(place, "name"), "expected a non-empty name");
    o.setName(node["name"].get<std::string>());
  }
  if (node.contains("tag")) {
    if (!node["tag"].is_string()) fail(c.file, sub(place, "tag"), "expected a tag name");
    std::string tag = node["tag"].get<std::string>();
    if (!Project::hasTag(tag)) fail(c.file, sub(place, "tag"), "unknown tag \"" + tag + "\" (not in project.json)");
    o.setTag(tag);
  }
  if (node.contains("layer")) {
    const json& l = node["layer"];
    // The layer stays -1 unless a number from 0 to 31 or a known layer name replaces it, so 32 and
    // -1 both end in the error below. The range is tested before narrowing to int: 4294967296
    // would otherwise turn into layer 0.
    int layer = -1;
    if (l.is_number_unsigned() && l.get<unsigned long long>() < 32) layer = int(l.get<unsigned long long>());
    else if (l.is_string()) layer = Project::layerIndex(l.get<std::string>());
    if (layer < 0) fail(c.file, sub(place, "layer"), "unknown layer " + describe(l));
    o.setLayer(layer);
  }
  if (node.contains("active")) {
    if (!node["active"].is_boolean()) fail(c.file, sub(place, "active"), "expected true or false");
    o.setActive(node["active"].get<bool>());
  }
}

// Declared ahead because buildNode and buildChildren call each other, once per level of the file.
GameObject* buildNode(const json& node, const std::string& place, Transform* parent, Context& c);

void buildChildren(GameObject& o, const json& node, const std::string& place, Context& c) {
  if (!node.contains("children")) return;
  const json kids = node["children"];
  if (!kids.is_array()) fail(c.file, sub(place, "children"), "expected a list of objects");
  const std::vector<json> items = kids.elements();
  // The depth covers only the objects inside this list. When fail throws, the decrement is
  // skipped, which does no harm in templatePrototype and buildSceneFromText: both drop the Context
  // after a failure.
  ++c.depth;
  for (size_t i = 0; i < items.size(); ++i)
    buildNode(items[i], sub(place, "children[" + std::to_string(i) + "]"), &o.transform(), c);
  --c.depth;
}

// Makes one empty object in its place in the hierarchy. An object without a parent is also noted
// in c.roots, the list templatePrototype discards when a later step fails.
GameObject* newNodeObject(const std::string& name, Transform* parent, Context& c, const std::string& place) {
  checkGrowth(c, 1, 1, place);
  // Objects of a template file carry the prototype scene's id instead of that of a scene being
  // loaded.
  GameObject* o = EngineInternals::newObject(name, c.prototype ? kPrototypeScene : c.sceneId);
  EngineInternals::placeInScene(*o, parent);
  if (!parent) c.roots.push_back(o);
  return o;
}

// Clones the template's hidden prototype, then adapts the copy: placement first, overrides next,
// extra children last. The prototype itself is never changed, so other placements are unaffected.
GameObject* placeTemplate(const json& node, const std::string& place, Transform* parent, Context& c) {
  static const char* keys[] = {"template", "name", "tag", "layer", "active", "position", "rotation", "scale",
                               "overrides", "children"};
  // "components" is not among the keys, so a placement cannot add components; it changes existing
  // ones through "overrides".
  for (auto it = node.begin(); it != node.end(); ++it)
    if (std::find(std::begin(keys), std::end(keys), it.key()) == std::end(keys))
      fail(c.file, place, "unknown key \"" + it.key() + "\" of a template placement");
  if (!node["template"].is_string()) fail(c.file, sub(place, "template"), "expected a template name");
  Status st;
  // This may read and build further template files before it returns. Their error text is wrapped
  // in this file's name and place, so the message leads from the placement to the cause.
  GameObject* proto = templatePrototype(node["template"].get<std::string>(), st);
  if (!proto) fail(c.file, sub(place, "template"), st.error);
  // The prototype already holds its nested templates in expanded form. One with a root and two
  // copies of a 4-object template counts as 9.
  size_t count = 0;
  int deepest = 0;
  measureTree(*proto, count, deepest);
  checkGrowth(c, count, deepest, place);
  GameObject* o = EngineInternals::cloneHierarchy(*proto, c.sceneId, c.prototype);
  // The copy is attached and recorded before any key that can fail is read, so a throw further
  // down still finds it for discarding.
  EngineInternals::placeInScene(*o, parent);
  if (!parent) c.roots.push_back(o);
  applyPlacement(*o, node, place, c);
  if (node.contains("overrides")) {
    const json& ov = node["overrides"];
    if (!ov.is_object()) fail(c.file, sub(place, "overrides"), "expected {\"path\": {\"Component\": {fields}}}");
    std::vector<std::pair<GameObject*, std::string>> overridden;
    for (auto it = ov.begin(); it != ov.end(); ++it) {
      std::string at = sub(place, "overrides[\"" + it.key() + "\"]");
      GameObject* target = o;
      // An empty key means the root of the copy.
      if (!it.key().empty()) {
        // The path is made of child names separated by slashes, and the first match wins at each
        // level, so a later sibling with the same name cannot be reached.
        Transform* t = o->transform().find(it.key());
        if (!t) fail(c.file, at, "the template has no object \"" + it.key() + "\"");
        target = &t->gameObject();
      }
      // Two spellings of one path ("Gun", "Gun/") would read the same fields twice.
      for (const auto& [seen, key] : overridden)
        if (seen == target) fail(c.file, at, "names the same object as \"" + key + "\"");
      overridden.emplace_back(target, it.key());
      if (!it.value().is_object()) fail(c.file, at, "expected {\"Component\": {fields}}");
      for (auto ct = it.value().begin(); ct != it.value().end(); ++ct) {
        Component* comp = target->getComponent(std::string_view(ct.key()));
        if (!comp) fail(c.file, at, "the object has no component " + ct.key());
        if (!ct.value().is_object()) fail(c.file, at + "." + ct.key(), "expected an object of fields");
        parseComponentFields(*comp, ct.value(), at + "." + ct.key(), c, false);
      }
    }
  }
  // Children come after the overrides, so override paths see only the template's own objects and
  // not those this placement adds.
  buildChildren(*o, node, place, c);
  return o;
}

// A "template" key decides which of two forms the node has, and each form accepts its own set of
// keys. For a plain object the order is object, placement, components, children.
GameObject* buildNode(const json& node, const std::string& place, Transform* parent, Context& c) {
  if (!node.is_object()) fail(c.file, place, "expected an object, found " + describe(node));
  if (node.contains("template")) return placeTemplate(node, place, parent, c);
  static const char* keys[] = {"name", "tag", "layer", "active", "position", "rotation", "scale", "components",
                               "children"};
  for (auto it = node.begin(); it != node.end(); ++it)
    if (std::find(std::begin(keys), std::end(keys), it.key()) == std::end(keys))
      fail(c.file, place, "unknown key \"" + it.key() + "\" of an object");
  if (!node.contains("name")) fail(c.file, place, "an object needs a \"name\"");
  // Created nameless: applyPlacement sets the name straight after and refuses an empty one.
  GameObject* o = newNodeObject("", parent, c, place);
  applyPlacement(*o, node, place, c);
  if (node.contains("components")) {
    const json comps = node["components"];
    if (!comps.is_array()) fail(c.file, sub(place, "components"), "expected a list of components");
    const std::vector<json> items = comps.elements();
    for (size_t i = 0; i < items.size(); ++i) {
      std::string at = sub(place, "components[" + std::to_string(i) + "]");
      const json cj = items[i];
      if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
        fail(c.file, at, "a component needs a \"type\" name");
      std::string typeName = cj["type"].get<std::string>();
      const ComponentType* type = ComponentRegistry::find(typeName);
      if (!type) fail(c.file, at + ".type", "unknown component type \"" + typeName + "\"");
      // Without a create function there is no way to make an instance. cloneTree skips such types
      // for the same reason.
      if (!type->create) fail(c.file, at + ".type", "component type \"" + typeName + "\" cannot be placed");
      // Every object gets its Transform when it is made, so that type is turned into null here and
      // refused on the next line instead of being attached a second time.
      Component* comp = type == &componentTypeOf<Transform>() ? nullptr : EngineInternals::attach(*o, type->create());
      if (!comp) fail(c.file, at + ".type", "an object has exactly one Transform; use position, rotation and scale");
      parseComponentFields(*comp, cj, at + " (" + typeName + ")", c, true);
    }
  }
  buildChildren(*o, node, place, c);
  return o;
}

}  // namespace

namespace loader {

void discard(std::vector<GameObject*>& roots) {
  // Destroying a root removes it from its scene's list, which is often `roots` itself: walk a copy.
  std::vector<GameObject*> gone;
  // After the swap the caller's list is empty, so removals made during destruction cannot shift
  // the entries being walked. Roots already destroyed are passed over.
  gone.swap(roots);
  for (GameObject* r : gone)
    if (!r->destroyed()) EngineInternals::destroyObjectNow(*r);
}

// "objects" is the one key allowed at the top. The errors are thrown directly because there is no
// place inside the file to name yet.
json sceneObjects(const json& doc, const std::string& file) {
  if (!doc.is_object()) throw LoadError{file + ": expected {\"objects\": [...]} at the top"};
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.key() != "objects") throw LoadError{file + ": unknown key \"" + it.key() + "\" at the top"};
  if (!doc.contains("objects") || !doc["objects"].is_array())
    throw LoadError{file + ": expected {\"objects\": [...]} at the top"};
  return doc["objects"];
}

// A scene or template file through the data-file reader; `what` names it when there is none.
Status readText(const std::string& path, const std::string& what, const std::string& file, std::string& text) {
  // Absence is kept apart from other read errors, so a mistyped name reads as "no scene named ..."
  // instead of a general file error.
  bool missing = false;
  Result<std::string> read = readFileText(path, fileLimit::kScene, &missing);
  if (missing) return Status::failure("no " + what + " (" + file + ")");
  if (!read) return read.status();
  text = std::move(*read);
  return {};
}

// Names become part of a file path, so they are limited to 200 characters from a short list. The
// slash is allowed for subfolders, as in "town/market", while a backslash or colon is refused. The
// cast matters because std::isalnum is undefined for negative char values.
bool safeName(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  for (char ch : name)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == ' ' || ch == '.' || ch == '/'))
      return false;
  return true;
}

// Builds the half-open range from..to, so a long list can be built in slices. The index in
// messages is that of the whole list: a slice starting at 10 reports objects[10] first.
void buildRoots(const std::vector<json>& objects, size_t from, size_t to, Context& c) {
  for (size_t i = from; i < to; ++i) buildNode(objects[i], "objects[" + std::to_string(i) + "]", nullptr, c);
}


}  // namespace loader

// ---------------------------------------------------------------- templates

SceneLimits& sceneLimits() {
  // One shared, changeable instance: a new value applies from the next check on.
  static SceneLimits limits;
  return limits;
}

// Returns the cached prototype or builds it from its file. A cache hit leaves status untouched, so
// callers must judge success by the returned pointer.
GameObject* templatePrototype(const std::string& name, Status& status) {
  EngineInternals& e = engineState();
  // An entry whose object has since been destroyed gives null and falls through to a rebuild.
  if (auto it = e.prototypes.find(name); it != e.prototypes.end())
    if (GameObject* o = it->second.get()) return o;
  std::string file = Assets::displayPath("templates/" + name + ".json");
  auto& stack = templateStack();
  // A template enters the cache only once finished, so one that is still being built always gets
  // this far. If A places B and B places A, the stack holds A and B and the message reads "A -> B
  // -> A".
  if (std::find(stack.begin(), stack.end(), name) != stack.end()) {
    std::string chain;
    for (const auto& s : stack) chain += s + " -> ";
    status = Status::failure(file + ": template cycle: " + chain + name);
    return nullptr;
  }
  if (!safeName(name)) {
    status = Status::failure("\"" + name + "\" is not a template name");
    return nullptr;
  }
  // Checked before the push: with the default limit, 16 templates can be under construction and
  // the 17th is refused. Cached templates returned earlier, so they do not count.
  if (stack.size() >= size_t(sceneLimits().maxTemplateNesting)) {
    status = Status::failure(file + ": templates placing templates more than " +
                             std::to_string(sceneLimits().maxTemplateNesting) + " deep");
    return nullptr;
  }
  std::string err;
  std::string path = Assets::resolve("templates/" + name + ".json", &err);
  std::string text;
  status = path.empty() ? Status::failure(err) : readText(path, "template named \"" + name + "\"", file, text);
  if (!status) return nullptr;
  stack.push_back(name);
  // Each template file is counted against the limits on its own. The file that places it then adds
  // the finished size through checkGrowth.
  Context c;
  c.file = file;
  c.prototype = true;
  GameObject* root = nullptr;
  try {
    JsonDocument doc = parseText(file, text);
    // A template file is a single object at the top, not a list. References are resolved only
    // after the whole tree exists, so a field may name an object that comes later in the file.
    root = buildNode(doc.root, "", nullptr, c);
    resolveAll(c);
  } catch (const LoadError& le) {
    // The name must leave the stack on failure too, or the next request for this template would be
    // reported as a cycle.
    stack.pop_back();
    discard(c.roots);
    status = Status::failure(le.message);
    return nullptr;
  }
  stack.pop_back();
  // Stored only after everything succeeded. Failures are not cached, so the next request reads the
  // file again.
  e.prototypes[name] = ObjectRef(root);
  return root;
}

// ---------------------------------------------------------------- scenes

Status readSceneFile(const std::string& sceneName, std::string& file, std::string& text) {
  // Set before the name is checked, so the caller has a file name for its messages even after a
  // refusal.
  file = Assets::displayPath("scenes/" + sceneName + ".json");
  if (!safeName(sceneName)) return Status::failure("\"" + sceneName + "\" is not a scene name");
  std::string err;
  std::string path = Assets::resolve("scenes/" + sceneName + ".json", &err);
  if (path.empty()) return Status::failure(err);
  return readText(path, "scene named \"" + sceneName + "\"", file, text);
}

// Builds everything at once into a new scene and hands it over through out, which stays untouched
// on failure.
Status buildSceneFromText(const std::string& sceneName, const std::string& file, const std::string& text,
                          std::unique_ptr<SceneRec>& out) {
  EngineInternals& e = engineState();
  auto scene = std::make_unique<SceneRec>();
  // The id is used up even if the build fails, so no later scene shares it.
  scene->id = e.nextSceneId++;
  scene->name = sceneName;
  // The scope stays open while the roots are built and while a failed build is discarded; stage
  // opens one for the same reason before it discards a pending scene.
  BuildScope scope(scene.get());
  Context c;
  c.file = file;
  c.sceneId = scene->id;
  try {
    JsonDocument doc = parseText(file, text);
    const std::vector<json> objects = sceneObjects(doc.root, file).elements();
    buildRoots(objects, 0, objects.size(), c);
    resolveAll(c);
  } catch (const LoadError& le) {
    discard(scene->roots);
    return Status::failure(le.message);
  }
  out = std::move(scene);
  return {};
}

namespace loader {

// Numbers start at 1 and grow with each request, which lets stage tell earlier loads from later
// ones.
uint64_t nextLoadOrder() {
  static uint64_t order = 0;
  return ++order;
}

// Puts a finished scene in line for the switch; the active scene is not touched here. At most one
// scene waits, so an earlier one is destroyed and its load record finished as failed before the
// slot is reused.
void stage(EngineInternals& e, std::unique_ptr<SceneRec> scene, std::shared_ptr<SceneLoad> load,
           uint64_t order) {
  supersedeJobsBefore(e, order);
  if (e.pendingSwitch) {
    BuildScope scope(e.pendingSwitch.get());
    discard(e.pendingSwitch->roots);   // the later request wins
    // Loads made by loadScene and loadSceneFromText have no progress record, so this may be null.
    if (e.pendingSwitchLoad) {
      SceneLoadControl::finish(*e.pendingSwitchLoad, Status::failure("replaced by a later scene load"));
    }
  }
  e.pendingSwitch = std::move(scene);
  e.pendingSwitchLoad = std::move(load);
}

}  // namespace loader

// Reads and builds before returning. Success means the scene is waiting for the switch, not that
// it is active.
Status SceneManager::loadScene(const std::string& name) {
  std::string file, text;
  Status s = readSceneFile(name, file, text);
  if (s) {
    std::unique_ptr<SceneRec> scene;
    s = buildSceneFromText(name, file, text, scene);
    // The order number is taken only after a successful build, so a failed load leaves a scene
    // already waiting and the running jobs alone.
    if (s) stage(engineState(), std::move(scene), nullptr, nextLoadOrder());
  }
  if (!s) logError("scene not loaded: ", s.error);
  return s;
}

Status SceneManager::loadSceneFromText(const std::string& name, const std::string& jsonText) {
  std::unique_ptr<SceneRec> scene;
  // There is no file, so messages show the name in angle brackets, such as "<Arena>". The name
  // never becomes a path and is not checked with safeName.
  Status s = buildSceneFromText(name, "<" + name + ">", jsonText, scene);
  if (s) stage(engineState(), std::move(scene), nullptr, nextLoadOrder());
  else logError("scene not loaded: ", s.error);
  return s;
}

// Keeps giving the old name while a loaded scene is still waiting in pendingSwitch.
const std::string& SceneManager::activeSceneName() { return engineState().active.name; }

// Tells only that the file is there; its content may still fail to load. The error_code overload
// turns a file system error into false instead of an exception.
bool SceneManager::exists(const std::string& name) {
  if (!safeName(name)) return false;
  std::string path = Assets::resolve("scenes/" + name + ".json");
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Returned as a copy, so callers can destroy or reparent roots while walking the list.
std::vector<GameObject*> SceneManager::rootObjects() { return engineState().active.roots; }

GameObject* SceneManager::findPath(std::string_view path) { return findByPath(engineState().active.roots, path); }

}  // namespace hc
