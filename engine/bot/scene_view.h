// What the player bot knows of the running game, read the way a tool reads it: components and
// fields by name through reflection, objects by path. Nothing here changes the game.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace hc::bot {

// The first component of that class in the active scene (inactive objects too), or nullptr.
Component* findComponent(std::string_view typeName);
// A field as JSON text; "" when the component has no such field.
std::string fieldText(Component& component, std::string_view field);
// An object field (a reference, written as a path), or nullptr when empty or gone.
GameObject* objectField(Component& component, std::string_view field);
std::vector<GameObject*> objectListField(Component& component, std::string_view field);
std::optional<double> numberField(Component& component, std::string_view field);
std::string stringField(Component& component, std::string_view field);   // enums read by name
std::optional<std::vector<std::string>> stringListField(Component& component, std::string_view field);

bool active(const GameObject* object);
// The active objects below `root` (itself included) that carry a component of that class.
std::vector<GameObject*> activeWith(GameObject& root, std::string_view typeName);
// The first interactable-looking Button below `root` whose object is active, preferring the
// names given, in their order; nullptr when none.
GameObject* activeButtonIn(GameObject& root, const std::vector<std::string_view>& preferred = {});

// The form in control: the first active object tagged "Player", else "PlayerBike".
GameObject* formInControl();

}  // namespace hc::bot
