/*
 * Shows a module's state by swapping objects: the standing one is destroyed and a copy of the
 * other template takes its place, with _targetPart following.
 */
#include "world/RoadBlockPart.h"

#include <string>

void RoadBlockPart::SetBrokenStay(bool newStay) {
  if (_broken == newStay) return;
  _broken = newStay;
  hc::Vector3 position;
  hc::Quaternion rotation;
  hc::Vector3 scale = hc::Vector3::one();
  // The placement has to be read before the old object is destroyed.
  if (hc::GameObject* old = _targetPart.get()) {
    position = old->transform().localPosition();
    rotation = old->transform().localRotation();
    scale = old->transform().localScale();
    hc::destroyImmediate(old);
  }
  hc::GameObject* fresh = hc::spawn(_broken ? _brokenTemplate : _unbrokenTemplate, _parent.get());
  _targetPart = fresh;
  if (!fresh) {
    hc::logWarning("RoadBlockPart: no ", _broken ? "broken" : "intact", " template to show");
    return;
  }
  fresh->transform().setLocalPosition(position);
  fresh->transform().setLocalRotation(rotation);
  fresh->transform().setLocalScale(scale);
  std::string name = fresh->name();
  // Takes the 7 characters of the suffix off, so "Wall(Clone)" becomes "Wall".
  if (const size_t at = name.find("(Clone)"); at != std::string::npos) name.erase(at, 7);
  fresh->setName(std::move(name));
}
