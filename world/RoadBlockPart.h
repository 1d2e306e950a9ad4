// One module of a road block: which object stands there now, and its intact and broken templates.
#pragma once

#include "platform/engine.h"

enum class RoadBLockPartsNames : int32_t {
  LeftUp = 0, MiddleUp = 1, RightUp = 2,
  LeftDownFront = 3, MiddleDownFront = 4, RightDownFront = 5,
  LeftDownBack = 6, MiddleDownBack = 7, RightDownBack = 8,
};
HC_ENUM_NAMES(RoadBLockPartsNames, LeftUp, MiddleUp, RightUp, LeftDownFront, MiddleDownFront, RightDownFront,
              LeftDownBack, MiddleDownBack, RightDownBack)

struct RoadBlockPart {
  using Self = RoadBlockPart;
  hc::ObjectRef _targetPart;
  hc::Template _unbrokenTemplate;
  hc::Template _brokenTemplate;
  hc::Ref<hc::Transform> _parent;
  RoadBLockPartsNames _partName = RoadBLockPartsNames::LeftUp;
  bool _broken = false;

  bool _brokenToggle() const { return _broken; }
  void _brokenToggle(bool value) { SetBrokenStay(value); }

  // Replaces the module's object by a fresh copy of the broken (true) or intact (false) template,
  // keeping the local placement and scale of the object it replaces.
  void SetBrokenStay(bool newStay);

  static void reflect(hc::RecordReflector<RoadBlockPart>& r) {
    r.HC_FIELD(_targetPart).HC_FIELD(_unbrokenTemplate).HC_FIELD(_brokenTemplate).HC_FIELD(_parent)
        .HC_FIELD(_partName).HC_FIELD(_broken);
  }
};
