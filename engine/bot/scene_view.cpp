/*
 * Reads the running scene for the bot: components are found by class name, parent before children,
 * and their fields come back as JSON text through readField. The typed readers pass that text
 * through parsed() and test its type, so a missing field, malformed text or a wrong type ends as
 * an empty value instead of an exception. References are paths, which byPath() looks up in the
 * scene again on each call; no pointer or value is kept here between calls.
 */
#include "engine/bot/scene_view.h"

#include <nlohmann/json.hpp>

#include "platform/reflect.h"

namespace hc::bot {
namespace {

using json = nlohmann::json;

Component* findIn(GameObject& o, std::string_view typeName) {
  if (Component* c = o.getComponent(typeName)) return c;
  for (Transform* child : o.transform().children())
    if (Component* c = findIn(child->gameObject(), typeName)) return c;
  return nullptr;
}

// A failed read gives a JSON null and malformed text a discarded value, since parsing runs with
// exceptions off. Neither passes the type tests of the callers, so one check there covers both.
json parsed(Component& c, std::string_view field) {
  Status st;
  const std::string text = readField(c, field, &st);
  if (!st) return json();
  return json::parse(text, nullptr, false);
}

GameObject* byPath(const json& v) {
  if (!v.is_string()) return nullptr;
  const std::string path = v.get<std::string>();
  return path.empty() ? nullptr : SceneManager::findPath(path);
}

// An inactive object ends the descent, as nothing below it can be active in the hierarchy. Parents
// are added before their children, and this order decides which button activeButtonIn falls back
// to.
void collect(GameObject& o, std::string_view typeName, std::vector<GameObject*>& out) {
  if (!o.activeInHierarchy()) return;
  if (o.getComponent(typeName)) out.push_back(&o);
  for (Transform* child : o.transform().children()) collect(child->gameObject(), typeName, out);
}

}  // namespace

Component* findComponent(std::string_view typeName) {
  for (GameObject* root : SceneManager::rootObjects())
    if (Component* c = findIn(*root, typeName)) return c;
  return nullptr;
}

std::string fieldText(Component& component, std::string_view field) {
  Status st;
  std::string text = readField(component, field, &st);
  return st ? text : std::string();
}

GameObject* objectField(Component& component, std::string_view field) { return byPath(parsed(component, field)); }

std::vector<GameObject*> objectListField(Component& component, std::string_view field) {
  std::vector<GameObject*> out;
  const json v = parsed(component, field);
  // Empty and unresolved paths are dropped, so positions can shift: "A", "", "B" gives two
  // objects, with B at index 1.
  if (v.is_array())
    for (const json& e : v)
      if (GameObject* o = byPath(e)) out.push_back(o);
  return out;
}

std::optional<double> numberField(Component& component, std::string_view field) {
  const json v = parsed(component, field);
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  return std::nullopt;
}

std::string stringField(Component& component, std::string_view field) {
  const json v = parsed(component, field);
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::optional<std::vector<std::string>> stringListField(Component& component, std::string_view field) {
  const json v = parsed(component, field);
  if (!v.is_array()) return std::nullopt;
  std::vector<std::string> out;
  // An element that is not a string stays as its JSON text, which keeps the indexes equal to the
  // field's: ["a", 3] gives "a" and "3".
  for (const json& e : v) out.push_back(e.is_string() ? e.get<std::string>() : e.dump());
  return out;
}

bool active(const GameObject* object) { return object && !object->destroyed() && object->activeInHierarchy(); }

std::vector<GameObject*> activeWith(GameObject& root, std::string_view typeName) {
  std::vector<GameObject*> out;
  collect(root, typeName, out);
  return out;
}

GameObject* activeButtonIn(GameObject& root, const std::vector<std::string_view>& preferred) {
  const std::vector<GameObject*> buttons = activeWith(root, "Button");
  // Names form the outer loop, so an earlier name wins even when a later one's button comes first
  // in the scene.
  for (std::string_view name : preferred)
    for (GameObject* b : buttons)
      if (b->name() == name) return b;
  return buttons.empty() ? nullptr : buttons.front();
}

GameObject* formInControl() {
  if (GameObject* hero = GameObject::findWithTag("Player")) return hero;
  return GameObject::findWithTag("PlayerBike");
}

}  // namespace hc::bot
