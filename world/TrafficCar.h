// A car driving a lane loop round a block for ever, keeping to the lane's polyline, slowing
// for the corners and waiting at red lights (LaneStop points). Far from the camera it is
// stepped only every few frames.
#pragma once

#include "platform/engine.h"

class TrafficCar : public hc::Script {
  HC_COMPONENT(TrafficCar, hc::Script)
public:
  hc::ObjectRef lane;           // its children, in child order, are the points of a closed loop
  int startIndex = 0;           // the point it starts on
  float cruiseSpeed = 9;        // metres per second on the straights
  float cornerSpeed = 4;        // metres per second through the corners
  float acceleration = 3;       // m/s^2, braking twice as hard
  float nearDistance = 150;     // from the camera: inside it every frame is stepped
  int farStepFrames = 3;

  void onFirstFrame() override;
  void onFrame() override;

  float speed() const { return speed_; }
  // The lane's point the car drives away from, and how far along that segment it is.
  int segment() const { return segment_; }
  float along() const { return along_; }
  // Distance across the ground from the car to the lane's polyline.
  float distanceFromLane() const;

  static void reflect(hc::Reflector<TrafficCar>& r) {
    r.HC_FIELD(lane).HC_FIELD(startIndex).HC_FIELD(cruiseSpeed).HC_FIELD(cornerSpeed).HC_FIELD(acceleration)
        .HC_FIELD(nearDistance).HC_FIELD(farStepFrames);
  }

private:
  int count() const;
  hc::Vector3 point(int i) const;
  float wantedSpeed() const;
  void drive(float dt);
  int segment_ = 0;
  float along_ = 0;
  float speed_ = 0;
  bool started_ = false;
  int frame_ = 0;
  float farTime_ = 0;
};
