// A police car sent by the wanted level: drives over the navigation mesh after its target with
// the siren on, and on arrival stops for good and puts one armed officer into the street.
#pragma once

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/navigation.h"

class PoliceCarChaser : public hc::Script {
  HC_COMPONENT(PoliceCarChaser, hc::Script)
public:
  hc::Ref<hc::NavigationAgent> agent;
  float moveSpeed = 10;
  float stopDistance = 8;
  hc::Template police_Shooter;
  hc::Ref<hc::Transform> police_Shooter_SpawnPoint;
  // The hero object chased; an object reference (its transform is what counts) so that the
  // wanted level's spawn can hand over whichever form is in control.
  hc::ObjectRef target;
  bool startDetecting = false;
  hc::Ref<hc::AudioSource> sirenAudioSource;
  hc::EventList onReach_Target_Event;

  void onFirstFrame() override;
  void onFrame() override;
  hc::Sequence StartChase();

  static void reflect(hc::Reflector<PoliceCarChaser>& r) {
    r.HC_FIELD(agent).HC_FIELD(moveSpeed).HC_FIELD(stopDistance).HC_FIELD(police_Shooter)
        .HC_FIELD(police_Shooter_SpawnPoint).HC_FIELD(target).HC_FIELD(startDetecting).HC_FIELD(sirenAudioSource)
        .HC_FIELD(onReach_Target_Event).HC_OP(StartChase);
  }

private:
  void chase(const hc::Vector3& to);
  void arrive();
};
