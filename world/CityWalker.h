// A civilian walking a loop of waypoints round a block's sidewalk, for ever; now and then, at
// a corner, it crosses the street to the loop of a neighbouring block.
//
// Near the camera it walks on the navigation mesh through its NavigationAgent (so it steps
// round other walkers, lamp posts and props); far away it leaves the crowd and glides straight
// from waypoint to waypoint, stepped only every few frames, so a far crowd costs little.
#pragma once

#include "platform/engine.h"

class CityWalker : public hc::Script {
  HC_COMPONENT(CityWalker, hc::Script)
public:
  hc::ObjectRef route;          // its children, in child order, are the loop's waypoints
  int startIndex = 0;           // the waypoint it heads for first
  bool clockwise = false;       // walks the loop backwards
  float walkSpeed = 1.4f;       // metres per second
  float arriveDistance = 1.0f;  // a waypoint this close (across the ground) counts as reached
  float nearDistance = 70;      // from the camera: inside it walks on the crowd
  int farStepFrames = 4;        // far away, moved once every so many frames
  float crossChance = 0.2f;     // at each corner reached, when its loop is a SidewalkLoop
  float crossReach = 25;        // metres: the other loop's nearest waypoint must be this close

  void onFirstFrame() override;
  void onFrame() override;

  // Heads for waypoint `index` of `newRoute` and walks that loop from there on.
  void walkRoute(hc::GameObject* newRoute, int index);
  int targetIndex() const { return target_; }
  hc::Vector3 targetPosition() const;
  bool isNear() const { return near_; }

  static void reflect(hc::Reflector<CityWalker>& r) {
    r.HC_FIELD(route).HC_FIELD(startIndex).HC_FIELD(clockwise).HC_FIELD(walkSpeed).HC_FIELD(arriveDistance)
        .HC_FIELD(nearDistance).HC_FIELD(farStepFrames).HC_FIELD(crossChance).HC_FIELD(crossReach);
  }

private:
  int count() const;
  void advance();
  bool crossStreet();
  void setNear(bool near);
  void steerDirectly(float dt);
  int target_ = 0;
  bool near_ = false;
  bool started_ = false;
  bool justCrossed_ = false;
  int frame_ = 0;
  float farTime_ = 0;
};
