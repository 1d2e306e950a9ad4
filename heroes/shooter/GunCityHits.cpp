#include "heroes/shooter/GunCityHits.h"

#include "heroes/city_hits.h"

HC_REGISTER_COMPONENT(GunCityHits);

void GunCityHits::onFirstFrame() {
  hc::Gun* gun = getComponent<hc::Gun>();
  if (!gun) {
    hc::logWarning("GunCityHits on ", gameObject().path(), ": no Gun on the object; the city takes no hits");
    return;
  }
  gun->addShotListener(*this, [this](const hc::ShotInfo& shot) { OnShot(shot); });
}

void GunCityHits::OnShot(const hc::ShotInfo& shot) {
  // The ray starts at the camera behind the hero: the hero's own capsule is passed through, as
  // the gun's own hit test does, and so are trigger volumes (detection zones are not things).
  myHit = {};
  for (const hc::RaycastHit& hit : 
           hc::Physics::raycastAll(shot.origin, shot.direction, kRange, hc::LayerMask::everything(), hc::QueryTriggers::Ignore)) {
    const hc::Collider* c = hit.collider.get();
    if (c && !c->transform().isChildOf(transform())) {
      myHit = hit;
      break;
    }
  }
  const hc::Collider* hit = myHit.collider.get();
  if (!hit) return;
  strikeCityThing(hit->gameObject());
}
