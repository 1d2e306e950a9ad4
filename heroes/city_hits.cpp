#include "heroes/city_hits.h"

#include "world/EffectedByTornado.h"
#include "world/MyDamageManager.h"
#include "world/RoadBlockWear.h"

void strikeCityThing(hc::GameObject& struck) {
  const bool own = struck.getComponent<EffectedByTornado>() || struck.getComponent<MyDamageManager>();
  hc::Ref<EffectedByTornado> victim = own ? struck.getComponent<EffectedByTornado>() : struck.getComponentInChildren<EffectedByTornado>();
  hc::Ref<MyDamageManager> damage = own ? struck.getComponent<MyDamageManager>() : struck.getComponentInChildren<MyDamageManager>();
  if (EffectedByTornado* v = victim.get()) v->Destroyed_By_Bullet();
  if (MyDamageManager* d = damage.get()) d->ApplyDamage();   // held by handle: the victim may have gone meanwhile
  // A road block's modules are solid; the wear sits on the block's hit box, a trigger beside them.
  for (hc::Transform* t = &struck.transform(); t; t = t->parent())
    if (t->gameObject().getComponent<RoadBlockGenerator>()) {
      if (RoadBlockWear* wear = t->gameObject().getComponentInChildren<RoadBlockWear>()) wear->Break_Next_Module();
      break;
    }
}
