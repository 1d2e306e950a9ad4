// Contacts: which touching pairs Bullet found in a step, compared with the last step's, and the
// enter, stay and exit callbacks that follow.
#include <algorithm>

#include "engine/physics/convert.h"
#include "engine/physics/world.h"

namespace hc {

Transform& Collision::transform() const { return gameObject->transform(); }

namespace detail {

namespace {

// Contacts are tracked only where some script could hear of them. The answer is kept until the
// object's component count changes (adding or removing one always changes it).
bool hasScripts(const GameObject& o, size_t& seen, bool& cached) {
  size_t n = o.components().size();
  if (n != seen) {
    seen = n;
    cached = std::any_of(o.components().begin(), o.components().end(),
                         [](Component* c) { return dynamic_cast<Script*>(c) != nullptr; });
  }
  return cached;
}

}  // namespace

// A lone shape ignores childIndex, so queries may pass -1 for it. In a compound the index picks a
// slot of children, which rebuildBody fills in the order of Bullet's child shapes. An index out of
// range gives null, and so does a slot that unplaceCollider has emptied.
Collider* PhysicsWorld::colliderOf(const btCollisionObject* o, int childIndex) const {
  const Actor* a = actorOf(o);
  if (!a) return nullptr;
  if (!a->compound) return a->single;
  return childIndex >= 0 && size_t(childIndex) < a->children.size() ? a->children[size_t(childIndex)] : nullptr;
}

// Asks the two objects deliverSide gathers scripts from: the collider's own and its body's,
// skipping the second when they are the same.
bool PhysicsWorld::listens(const Collider& c, const Actor& a) {
  if (!c.node_) return false;
  ColliderNode& n = *c.node_;
  if (hasScripts(c.gameObject(), n.seenComponents, n.scripts)) return true;
  BodyNode* b = a.body;
  return b && &b->self->gameObject() != &c.gameObject() && hasScripts(b->self->gameObject(), b->seenComponents, b->scripts);
}

// Fills scratchPairs_ with a record for each touching manifold somebody listens to, sorts it, and
// merges it with pairs_, which is still in key order from the last call. Points go into the shared
// points_, cleared here, so records from an earlier step must no longer read theirs.
void PhysicsWorld::collectContacts() {
  exits_.clear();
  points_.clear();
  scratchPairs_.clear();
  int manifolds = dispatcher_->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    const Actor* a0 = actorOf(o0);
    const Actor* a1 = actorOf(o1);
    // At rest on both sides nothing changes: only pairs tracked so far go on.
    if (!o0->isActive() && !o1->isActive() && (a0->trackedStep != stepCount_ || a1->trackedStep != stepCount_)) continue;
    int count = m->getNumContacts();
    // A manifold can hold points that are still apart. The first one within kContactOffset proves
    // the touch, names both colliders and supplies the relative velocity.
    int first = 0;
    while (first < count && m->getContactPoint(first).getDistance() > kContactOffset) ++first;
    if (first == count) continue;
    const btManifoldPoint& fp = m->getContactPoint(first);
    Collider* c0 = colliderOf(m->getBody0(), fp.m_index0);
    Collider* c1 = colliderOf(m->getBody1(), fp.m_index1);
    if (!c0 || !c1 || (!listens(*c0, *a0) && !listens(*c1, *a1))) continue;
    // Bullet may report the two bodies in either order, so the smaller id goes first: ids 9 and 4
    // give the key {4, 9}, with a the collider of id 4. What is stored per side below follows the
    // same swap.
    bool swap = idOf(*c1) < idOf(*c0);
    PairRec r;
    r.key = swap ? ContactKey{idOf(*c1), idOf(*c0)} : ContactKey{idOf(*c0), idOf(*c1)};
    r.a = swap ? c1 : c0;
    r.b = swap ? c0 : c1;
    PhysicsBody* b0 = a0->body ? a0->body->self : nullptr;
    PhysicsBody* b1 = a1->body ? a1->body->self : nullptr;
    r.bodyA = swap ? b1 : b0;
    r.bodyB = swap ? b0 : b1;
    r.trigger = a0->trigger || a1->trigger;
    r.actorA = swap ? a1 : a0;
    r.actorB = swap ? a0 : a1;
    r.pointStart = uint32_t(points_.size());
    for (int k = first; k < count; ++k) {
      const btManifoldPoint& p = m->getContactPoint(k);
      if (p.getDistance() > kContactOffset) continue;
      btVector3 n = swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
      points_.push_back({toHc((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f), toHc(n), p.getDistance()});
    }
    r.pointCount = uint32_t(points_.size()) - r.pointStart;
    btVector3 rel = velocityAt(m->getBody0(), fp.getPositionWorldOnA()) - velocityAt(m->getBody1(), fp.getPositionWorldOnB());
    r.relativeVelocity = toHc(swap ? -rel : rel);
    scratchPairs_.push_back(r);
  }
  std::sort(scratchPairs_.begin(), scratchPairs_.end(), [](const PairRec& x, const PairRec& y) { return x.key < y.key; });
  // Merge with the last step's pairs: new ones enter, missing ones exit.
  size_t i = 0, j = 0;
  std::vector<PairRec>& old = pairs_;
  std::vector<PairRec>& now = scratchPairs_;
  size_t kept = 0;
  // Both lists run in key order. With old keys 1, 3, 5 and new keys 3, 4: 1 exits, 3 carries on, 4
  // is fresh, and 5 exits in the loop after this one. An old record that is dead or was announced
  // to neither side leaves without an exit.
  while (j < now.size()) {
    if (kept > 0 && now[j].key == now[kept - 1].key) { ++j; continue; }   // one record per pair
    while (i < old.size() && old[i].key < now[j].key) {
      if (!old[i].dead && (old[i].announcedA || old[i].announcedB)) exits_.push_back(old[i]);
      ++i;
    }
    PairRec& r = now[j];
    r.fresh = true;
    if (i < old.size() && old[i].key == r.key) {
      if (!old[i].dead && old[i].trigger == r.trigger) {
        // Carrying the flags over is what stops a second enter. A match with a dead record keeps
        // fresh set, so deliver treats that pair as new.
        r.announcedA = old[i].announcedA;
        r.announcedB = old[i].announcedB;
        r.fresh = false;
      } else if (!old[i].dead && (old[i].announcedA || old[i].announcedB)) {
        exits_.push_back(old[i]);   // a collider turned trigger (or back): one kind ends, the other begins
      }
      ++i;
    }
    if (kept != j) now[kept] = r;
    ++kept;
    ++j;
  }
  now.resize(kept);
  for (; i < old.size(); ++i)
    if (!old[i].dead && (old[i].announcedA || old[i].announcedB)) exits_.push_back(old[i]);
  pairs_.swap(scratchPairs_);
  // The resting test above compares trackedStep with stepCount_, so stamping both actors here lets
  // their pair survive the next step while they sleep.
  ++stepCount_;
  for (PairRec& p : pairs_) {
    p.actorA->trackedStep = stepCount_;
    p.actorB->trackedStep = stepCount_;
  }
}

void PhysicsWorld::clearContacts() {
  pairs_.clear();
  exits_.clear();
  points_.clear();
}

namespace {
enum DeliveryKind { kEnter, kStay, kExit };
}

void PhysicsWorld::deliverSide(PairRec& p, bool sideA, int kind) {
  Collider* self = (sideA ? p.a : p.b).get();
  Collider* other = (sideA ? p.b : p.a).get();
  if (!self || !other) return;
  // removeCollider clears node_ before it asks for the exits, so an exit must still go out for a
  // collider that has left.
  if (kind != kExit && (!self->node_ || !other->node_)) return;
  // Set before the callbacks run: if one of them removes a collider, endContactsOf finds the side
  // announced and sends its exit.
  if (kind == kEnter) (sideA ? p.announcedA : p.announcedB) = true;
  PhysicsBody* selfBody = (sideA ? p.bodyA : p.bodyB).get();
  PhysicsBody* otherBody = (sideA ? p.bodyB : p.bodyA).get();

  // A callback may remove a collider, which comes back here through endContactsOf. Separate
  // scratch per depth keeps the inner call from clearing the list the outer one is walking.
  size_t depth = size_t(deliverDepth_++);
  if (recipientScratch_.size() <= depth) recipientScratch_.resize(depth + 1);
  if (collisionScratch_.size() <= depth) collisionScratch_.resize(depth + 1);
  std::vector<Component*>& scripts = recipientScratch_[depth];
  Collision& col = collisionScratch_[depth];
  scripts.clear();
  // Scripts are listed before the first call, since callbacks may change the component list.
  auto gather = [&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    for (Component* c : o.components())
      if (!c->destroyed() && dynamic_cast<Script*>(c)) scripts.push_back(c);
  };
  gather(self->gameObject());
  if (selfBody && &selfBody->gameObject() != &self->gameObject()) gather(selfBody->gameObject());
  if (!p.trigger && !scripts.empty()) {
    col.collider = other;
    col.body = otherBody;
    col.gameObject = otherBody ? &otherBody->gameObject() : &other->gameObject();
    col.relativeVelocity = sideA ? p.relativeVelocity : -p.relativeVelocity;
    col.contacts.clear();
    // An exit carries no contacts: records in exits_ come from the last step, whose points are
    // gone.
    if (kind != kExit)
      for (uint32_t k = 0; k < p.pointCount; ++k) {
        const RawPoint& rp = points_[p.pointStart + k];
        // Bullet's normal points from b to a: from the other side towards a.
        col.contacts.push_back({rp.point, sideA ? rp.normalOnB : -rp.normalOnB, rp.distance});
      }
  }
  for (Component* c : scripts) {
    if (kind != kExit && p.dead) break;   // ended by a callback: its exits went out already
    if (c->destroyed() || !c->gameObject().activeInHierarchy()) continue;
    auto* s = static_cast<Script*>(c);
    if (p.trigger) {
      if (kind == kEnter) s->onTriggerEnter(*other);
      else if (kind == kExit) s->onTriggerExit(*other);
    } else {
      if (kind == kEnter) s->onCollisionEnter(col);
      else if (kind == kStay) s->onCollisionStay(col);
      else s->onCollisionExit(col);
    }
  }
  --deliverDepth_;
}

void PhysicsWorld::deliver() {
  // pairs_ and exits_ do not grow or move while callbacks run (only simulate changes them);
  // a collider leaving marks its records dead and sends their exits itself.
  for (int pass = 0; pass < 2; ++pass) {
    bool triggers = pass == 0;
    for (size_t i = 0; i < pairs_.size(); ++i) {
      PairRec& p = pairs_[i];
      // fresh holds for the step in which the pair began, so it gets an enter now and its first
      // stay after the next step.
      if (p.trigger != triggers || p.dead || !p.fresh) continue;
      if (!p.announcedA) deliverSide(p, true, kEnter);
      if (!p.dead && !p.announcedB) deliverSide(p, false, kEnter);
    }
    if (!triggers)
      for (size_t i = 0; i < pairs_.size(); ++i) {
        PairRec& p = pairs_[i];
        if (p.trigger || p.dead || p.fresh) continue;
        if (p.announcedA) deliverSide(p, true, kStay);
        if (!p.dead && p.announcedB) deliverSide(p, false, kStay);
      }
    for (size_t i = 0; i < exits_.size(); ++i) {
      PairRec& e = exits_[i];
      if (e.trigger != triggers || e.dead) continue;
      // Marked before sending, so a callback that removes one of the colliders cannot send this
      // exit twice. Both sides are still told, which is why dead is not asked again between them.
      e.dead = true;
      if (e.announcedA) deliverSide(e, true, kExit);
      if (e.announcedB) deliverSide(e, false, kExit);
    }
  }
}

// Called once the collider has left: matches by id in live pairs and in exits still waiting, and
// sends the exits at once rather than at the next deliver.
void PhysicsWorld::endContactsOf(Collider& c) {
  uint64_t id = idOf(c);
  auto end = [&](PairRec& p) {
    if (p.dead || (p.key.a != id && p.key.b != id)) return;
    p.dead = true;
    if (p.announcedA) deliverSide(p, true, kExit);
    if (p.announcedB) deliverSide(p, false, kExit);
  };
  for (size_t i = 0; i < pairs_.size(); ++i) end(pairs_[i]);
  for (size_t i = 0; i < exits_.size(); ++i) end(exits_[i]);
}

}  // namespace detail

}  // namespace hc
