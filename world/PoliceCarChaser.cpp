/*
 * Each frame measures the straight-line distance to the target and either sends the navigation
 * agent after it or, once inside stopDistance, ends the chase. The flag startDetecting gates both:
 * StartChase raises it after its wait and arrive() clears it, so one chase spawns one officer.
 */
#include "world/PoliceCarChaser.h"

HC_REGISTER_COMPONENT(PoliceCarChaser);

void PoliceCarChaser::onFirstFrame() {
  if (hc::NavigationAgent* a = agent.get(); a && a->isOnNavMesh()) a->setSpeed(moveSpeed);
  startSequence(StartChase());
}

// One frame's wait, so the spawner has set the target before the first step of the chase.
hc::Sequence PoliceCarChaser::StartChase() {
  co_await hc::Wait(0);
  startDetecting = true;
}

void PoliceCarChaser::onFrame() {
  hc::GameObject* t = target.get();
  if (!startDetecting || !t) return;
  const float d = hc::Vector3::distance(transform().position(), t->transform().position());
  if (d > stopDistance) chase(t->transform().position());
  else if (d < stopDistance) arrive();
}

void PoliceCarChaser::chase(const hc::Vector3& to) {
  if (hc::NavigationAgent* a = agent.get()) {
    if (a->isOnNavMesh()) {
      a->setSpeed(moveSpeed);
      a->setStopped(false);
      a->setDestination(to);
    }
  }
  if (hc::AudioSource* siren = sirenAudioSource.get()) {
    const float scale = hc::Time::timeScale();
    // The siren follows the game clock: a time scale of 0 pauses it and exactly 1 starts or
    // resumes it. At a scale between them, such as 0.5, it is left as it is.
    if (scale == 0 && siren->isPlaying()) siren->pause();
    else if (scale == 1 && !siren->isPlaying()) {
      if (siren->isPaused()) siren->unpause();
      else siren->play();
    }
  }
}

void PoliceCarChaser::arrive() {
  const hc::Transform* spawnPoint = police_Shooter_SpawnPoint.get();
  hc::spawn(police_Shooter, spawnPoint ? spawnPoint->position() : transform().position(), hc::Quaternion::identity());
  if (hc::NavigationAgent* a = agent.get()) {
    if (a->isOnNavMesh()) a->setSpeed(0);
    if (a->isOnNavMesh()) a->setStopped(true);
    a->setEnabled(false);
  }
  startDetecting = false;   // one officer per car: the chase is over for good
  onReach_Target_Event.invoke();
}
