// The controller component: parameters, per-layer state machines, events and the IK pass.
#include <algorithm>
#include <cmath>

#include "engine/animation/animation_system.h"
#include "platform/animation.h"
#include "platform/render.h"

namespace hc {

HC_REGISTER_COMPONENT(AnimationController);

namespace {

// Keys of the once-only warnings: parameter identifiers use the int range as they are.
constexpr int64_t kLayerKey = int64_t(1) << 33;
// The key ranges must not overlap, or one warning would silence another. Each base leaves 2^33
// keys of room: layer keys add a plain int, so they stay within 2^31 of kLayerKey even for a
// negative layer, and state keys add an unsigned 32-bit identifier, so they end below kEventKey.
constexpr int64_t kStateKey = int64_t(2) << 33;
constexpr int64_t kEventKey = int64_t(3) << 33;

const char* typeName(AnimationParameterType t) {
  switch (t) {
    case AnimationParameterType::Bool: return "bool";
    case AnimationParameterType::Float: return "float";
    case AnimationParameterType::Int: return "int";
    case AnimationParameterType::Trigger: return "trigger";
  }
  return "?";
}

// An Int widens to a Float parameter, but a Float fits an Int only if its integer field converts
// back to exactly the same number: f 2.0 with i 2 fits, f 2.5 with i 2 does not. The other kinds
// must match exactly.
bool argFits(ArgKind wanted, const OpArg& given) {
  switch (wanted) {
    case ArgKind::None: return given.kind == ArgKind::None;
    case ArgKind::Float: return given.kind == ArgKind::Float || given.kind == ArgKind::Int;
    case ArgKind::Int:
      return given.kind == ArgKind::Int || (given.kind == ArgKind::Float && float(given.i) == given.f);
    case ArgKind::Bool: return given.kind == ArgKind::Bool;
    case ArgKind::String: return given.kind == ArgKind::String;
    case ArgKind::Object: return false;   // files cannot name an object for an event
  }
  return false;
}


}  // namespace

// ---------------------------------------------------------------- lifecycle and binding

void AnimationController::onCreated() {
  system_ = Engine::system<AnimationSystem>();
  if (system_) system_->add(this);
}

void AnimationController::onDestroyed() {
  if (system_) system_->remove(this);
  system_ = nullptr;
}

// Recording the current controller.name as the bound name makes bind() see nothing to load, so the
// asset given here stays. Changing controller.name afterwards makes the next bind() replace it. A
// null asset leaves the controller bound to nothing, with no parameters or layers.
void AnimationController::setControllerAsset(std::shared_ptr<const AnimationControllerAsset> asset) {
  asset_ = std::move(asset);
  boundName_ = controller.name;
  bound_ = true;
  warnedNoAsset_ = false;
  reset();
}

// Binds lazily and is const so that getters can trigger it. A rebind discards parameter values and
// layer states through reset(). A failed load is not tried again until the name changes, because
// the name is recorded before the result is known. Code that indexes params_ or layers_ relies on
// this having returned true.
bool AnimationController::bind() const {
  if (!bound_ || controller.name != boundName_) {
    bound_ = true;
    boundName_ = controller.name;
    asset_ = controller.get();   // a bad file logged why
    warnedNoAsset_ = false;
    reset();
  }
  if (asset_) return true;
  if (!warnedNoAsset_) {
    warnedNoAsset_ = true;
    if (controller.empty())
      logWarning(name(), ": animation controller has no controller asset; its calls are ignored");
    else
      logWarning(name(), ": animation controller \"", controller.name, "\" could not be loaded; its calls are ignored");
  }
  return false;
}

// Keeps params_ and layers_ parallel to the asset's own lists, so that an index from
// parameterIndex() or a layer number is valid in both. Without an asset both end up empty.
void AnimationController::reset() const {
  boundMotions_ = nullptr;
  params_.clear();
  layers_.clear();
  if (!asset_) return;
  for (const AnimationParameterDef& p : asset_->parameters)
    params_.push_back({p.type, p.defaultBool, p.defaultFloat, p.defaultInt});
  size_t events = 0;
  for (const AnimationLayerDef& l : asset_->layers) {
    for (const AnimationStateDef& st : l.states) events += st.events.size();
    AnimationLayerState s;
    s.state = l.defaultState;
    s.weight = l.weight;
    layers_.push_back(s);
  }
  firings_.reserve(events);   // a frame rarely fires more, so updates do not allocate
}

const AnimationControllerAsset* AnimationController::asset() const { return bind() ? asset_.get() : nullptr; }

// True the first time a key is seen on this component, and records it, so call it only when the
// warning is really about to be logged.
bool AnimationController::firstWarning(int64_t key) const {
  if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return false;
  warned_.push_back(key);
  return true;
}

// ---------------------------------------------------------------- parameters

AnimationController::Param* AnimationController::param(int id, AnimationParameterType type, std::string_view name) const {
  if (!bind()) return nullptr;
  int index = asset_->parameterIndex(id);
  if (index < 0) {
    if (firstWarning(id)) {
      if (name.empty())
        logWarning(this->name(), ": no animation parameter with identifier ", id, " in ", asset_->source);
      else
        logWarning(this->name(), ": no animation parameter \"", name, "\" in ", asset_->source);
    }
    return nullptr;
  }
  Param& p = params_[size_t(index)];
  // No conversion between types: a mismatch gives null, so setters do nothing and getters return
  // their default. The warning shares its key with the missing-parameter one, so an identifier is
  // reported once whichever comes first.
  if (p.type != type) {
    if (firstWarning(id))
      logWarning(this->name(), ": animation parameter \"", asset_->parameters[size_t(index)].name, "\" is a ",
                 typeName(p.type), ", not a ", typeName(type));
    return nullptr;
  }
  return &p;
}

void AnimationController::setBool(int id, bool value, std::string_view name) {
  if (Param* p = param(id, AnimationParameterType::Bool, name)) p->b = value;
}

bool AnimationController::getBool(int id, std::string_view name) const {
  // A trigger reads as a bool: whether it is set.
  if (bind()) {
    // Triggers are looked up before param(), which would reject them as not being a bool and log a
    // warning.
    int index = asset_->parameterIndex(id);
    if (index >= 0 && params_[size_t(index)].type == AnimationParameterType::Trigger) return params_[size_t(index)].b;
  }
  const Param* p = param(id, AnimationParameterType::Bool, name);
  return p && p->b;
}

void AnimationController::setFloat(int id, float value, std::string_view name) {
  if (Param* p = param(id, AnimationParameterType::Float, name)) p->f = value;
}

// Moves part of the way to the value on each call, so it has to be called repeatedly, normally
// once per frame with that frame's time.
void AnimationController::setFloatDamped(int id, float value, float dampTime, float deltaTime, std::string_view name) {
  Param* p = param(id, AnimationParameterType::Float, name);
  if (!p) return;
  // Written as a negated comparison so that NaN, like zero or a negative time, counts as no
  // damping and sets the value at once.
  if (!(dampTime > 0)) {
    p->f = value;
    return;
  }
  if (!(deltaTime > 0)) return;
  // With 0 stored, a target of 1 and both times 0.1, the step is 1 * 0.1 / 0.2, giving 0.5. The
  // fraction stays below 1 for finite times, so a long frame cannot overshoot. The landing
  // tolerance below is 0.0001 for targets up to 1 in size and relative beyond that: 0.005 for a
  // target of 50.
  float next = p->f + (value - p->f) * deltaTime / (dampTime + deltaTime);
  // The step never reaches the value by itself; land on it once the rest is invisible.
  if (std::fabs(value - next) <= 1e-4f * std::max(1.0f, std::fabs(value))) next = value;
  p->f = next;
}

float AnimationController::getFloat(int id, std::string_view name) const {
  const Param* p = param(id, AnimationParameterType::Float, name);
  return p ? p->f : 0.0f;
}

void AnimationController::setInteger(int id, int value, std::string_view name) {
  if (Param* p = param(id, AnimationParameterType::Int, name)) p->i = value;
}

int AnimationController::getInteger(int id, std::string_view name) const {
  const Param* p = param(id, AnimationParameterType::Int, name);
  return p ? p->i : 0;
}

// A set trigger stays set until advanceLayer() takes a transition that has it as a Set condition,
// or until this is called with false.
void AnimationController::setTriggerValue(int id, bool value, std::string_view name) {
  if (Param* p = param(id, AnimationParameterType::Trigger, name)) p->b = value;
}

bool AnimationController::hasParameter(int id) const { return bind() && asset_->parameterIndex(id) >= 0; }

// ---------------------------------------------------------------- layers and states

int AnimationController::layerCount() const { return bind() ? int(layers_.size()) : 0; }

int AnimationController::layerIndex(std::string_view layerName) const {
  if (!bind()) return -1;
  for (size_t i = 0; i < asset_->layers.size(); ++i)
    if (asset_->layers[i].name == layerName) return int(i);
  return -1;
}

// For calls where a bad layer number is a caller's mistake; layerState() does the same lookup
// without logging.
const AnimationLayerState* AnimationController::layerOrWarn(int layer) const {
  if (!bind()) return nullptr;
  if (layer >= 0 && size_t(layer) < layers_.size()) return &layers_[size_t(layer)];
  if (firstWarning(kLayerKey + layer))
    logWarning(name(), ": no animation layer ", layer, " in ", asset_->source, " (it has ", layers_.size(), ")");
  return nullptr;
}

const AnimationLayerState* AnimationController::layerState(int layer) const {
  if (!bind() || layer < 0 || size_t(layer) >= layers_.size()) return nullptr;
  return &layers_[size_t(layer)];
}

float AnimationController::layerWeight(int layer) const {
  const AnimationLayerState* l = layerOrWarn(layer);
  return l ? l->weight : 0.0f;
}

void AnimationController::setLayerWeight(int layer, float weight) {
  // Infinity and NaN leave the old weight as it was instead of being clamped.
  if (!layerOrWarn(layer) || !std::isfinite(weight)) return;
  layers_[size_t(layer)].weight = std::clamp(weight, 0.0f, 1.0f);
}

// Both indices must already be valid. Any cross-fade in progress is dropped, so a caller that
// wants one has to fill in the previous-state fields afterwards, as advanceLayer() does.
void AnimationController::enter(int layer, int state, float normalizedTime) {
  AnimationLayerState& l = layers_[size_t(layer)];
  const AnimationStateDef& s = asset_->layers[size_t(layer)].states[size_t(state)];
  double n = std::isfinite(normalizedTime) ? std::max(0.0, double(normalizedTime)) : 0.0;
  // Looping states keep only the fraction of a pass; others keep the whole value. Starting at 2.25
  // in a state of length 2 gives time 0.5 if it loops and 4.5 if it does not.
  if (s.loop) n -= std::floor(n);
  l.state = state;
  l.time = n * s.length;
  l.previousState = -1;
  l.previousTime = 0;
  l.transitionElapsed = 0;
  l.transitionDuration = 0;
}

void AnimationController::play(int stateId, int layer, float normalizedTime, std::string_view stateName) {
  if (!bind()) return;
  if (layer != -1 && !layerOrWarn(layer)) return;
  // Layer -1 means all layers, and state identifier 0 means whatever state a layer is in, which
  // restarts it at the given time.
  int first = layer == -1 ? 0 : layer;
  int last = layer == -1 ? int(layers_.size()) - 1 : layer;
  bool any = false;
  for (int l = first; l <= last; ++l) {
    int state = stateId == 0 ? layers_[size_t(l)].state : asset_->stateIndex(l, stateId);
    // A layer without this state is passed over silently; the warning below comes only if no layer
    // had it.
    if (state < 0) continue;
    enter(l, state, normalizedTime);
    any = true;
  }
  if (!any && firstWarning(kStateKey + uint32_t(stateId))) {
    if (stateName.empty())
      logWarning(name(), ": no animation state with identifier ", stateId, " in ", asset_->source);
    else
      logWarning(name(), ": no animation state \"", stateName, "\" in ", asset_->source);
  }
}

AnimationStateInfo AnimationController::currentState(int layer) const {
  const AnimationLayerState* l = layerOrWarn(layer);
  if (!l) return {};
  const AnimationStateDef& s = asset_->layers[size_t(layer)].states[size_t(l->state)];
  // The layer's time is not wrapped as it advances, so for a looping state this can exceed 1: 2.25
  // means a quarter into the third pass since time 0.
  return {s.id, s.name, float(l->time / s.length), s.length, s.loop};
}

AnimationStateInfo AnimationController::previousState(int layer) const {
  const AnimationLayerState* l = layerOrWarn(layer);
  // Outside a cross-fade there is no previous state, and the result is a default-constructed info.
  if (!l || l->previousState < 0) return {};
  const AnimationStateDef& s = asset_->layers[size_t(layer)].states[size_t(l->previousState)];
  return {s.id, s.name, float(l->previousTime / s.length), s.length, s.loop};
}

bool AnimationController::isInTransition(int layer) const {
  const AnimationLayerState* l = layerOrWarn(layer);
  return l && l->previousState >= 0;
}

float AnimationController::transitionBlend(int layer) const {
  const AnimationLayerState* l = layerOrWarn(layer);
  return l ? l->blend() : 1.0f;
}

// ---------------------------------------------------------------- IK goals

void AnimationController::setIkPositionWeight(IkGoal goal, float weight) {
  // The weight lasts until the next runIkPass() sets it to 0, so a script that wants to hold a
  // goal sets it again in each onIkPass().
  ik_[int(goal)].positionWeight = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
}
void AnimationController::setIkRotationWeight(IkGoal goal, float weight) {
  ik_[int(goal)].rotationWeight = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
}
void AnimationController::setLookAtWeight(float weight) {
  lookAtWeight_ = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
}

// ---------------------------------------------------------------- the update

bool AnimationController::conditionsHold(const AnimationTransitionDef& t) const {
  // All conditions must hold. An empty list holds too, which leaves such a transition to its exit
  // time, if it has one.
  for (const AnimationConditionDef& c : t.conditions) {
    const Param& p = params_[size_t(c.parameter)];
    double v = p.type == AnimationParameterType::Int ? double(p.i) : double(p.f);
    bool holds = false;
    switch (c.mode) {
      case AnimationConditionMode::True:
      // Reading a trigger here does not clear it. It is cleared once the transition is taken, so
      // one still waiting for its exit time does not lose it.
      case AnimationConditionMode::Set: holds = p.b; break;
      case AnimationConditionMode::False: holds = !p.b; break;
      case AnimationConditionMode::Greater: holds = v > c.threshold; break;
      case AnimationConditionMode::Less: holds = v < c.threshold; break;
      case AnimationConditionMode::Equals: holds = v == c.threshold; break;
      case AnimationConditionMode::NotEquals: holds = v != c.threshold; break;
    }
    if (!holds) return false;
  }
  return true;
}

// Expects the layer's time to be already advanced; `before` is the time at the start of the step.
bool AnimationController::exitTimeReached(const AnimationTransitionDef& t, int layer, double before) const {
  const AnimationLayerState& l = layers_[size_t(layer)];
  const AnimationStateDef& s = asset_->layers[size_t(layer)].states[size_t(l.state)];
  double n0 = before / s.length, n1 = l.time / s.length, e = t.exitTime;
  // Here the exit time counts from the start of the state and stays reached: a looping state with
  // exit time 2 may leave at any moment after two full passes.
  if (!s.loop || e >= 1) return n1 >= e;
  // Looping: open from the exit time to the end of every pass, and in a frame that jumped past it.
  if (n1 - std::floor(n1) >= e) return true;
  // With exit time 0.9, a step from 0.85 to 1.05 has next = 0.9 + (-1) + 1 = 0.9, which was jumped
  // over, so it counts. A step from 1.0 to 1.05 has next = 1.9 and does not.
  double next = e + std::floor(n0 - e) + 1;   // the first exit point after n0
  return next <= n1;
}

void AnimationController::collectEvents(const AnimationStateDef& s, int layer, double from, double to, bool leaving) {
  if (s.events.empty() || to < from || (to == from && !leaving)) return;
  // The index comes from the address, so s must be a reference into this layer's own state list,
  // never a copy.
  int state = int(&s - asset_->layers[size_t(layer)].states.data());
  // Event points are t + pass * length. Updates cover [from, to), which tile the timeline, so
  // each point falls in exactly one; the update that leaves the state also takes its end point.
  double length = s.length;
  // Starts one pass early for events placed at the very end of a pass. With length 2, an event at
  // time 2 and a step starting at 4, the point 4 belongs to pass 1, although 4 / 2 is already pass
  // 2.
  long long firstPass = s.loop ? std::max(0LL, (long long)std::floor(from / length) - 1) : 0;
  long long lastPass = s.loop ? (long long)std::floor(to / length) : 0;
  for (long long pass = firstPass; pass <= lastPass; ++pass)
    for (size_t i = 0; i < s.events.size(); ++i) {
      double point = double(pass) * length + double(s.events[i].time);
      if (point >= from && (point < to || (leaving && point == to))) firings_.push_back({layer, state, int(i)});
    }
}

// A blend runs at the pace of the clips it mixes: walking and running keep their own cadence.
double AnimationController::blendRate(const AnimationStateDef& s) const {
  // A single motion has nothing to mix, so the state runs at its own speed.
  if (s.blendParameter < 0 || s.motions.size() < 2) return 1.0;
  const float v = params_[size_t(s.blendParameter)].f;
  const auto& m = s.motions;
  float length = m.front().clip->length;
  if (v >= m.back().threshold) {
    length = m.back().clip->length;
  } else if (v > m.front().threshold) {
    // The search stops with m[k].threshold <= v < m[k + 1].threshold. The two ends were handled
    // above, so k + 1 exists and the division below cannot be by zero.
    size_t k = 0;
    while (k + 2 < m.size() && v >= m[k + 1].threshold) ++k;
    float f = (v - m[k].threshold) / (m[k + 1].threshold - m[k].threshold);
    length = m[k].clip->length + (m[k + 1].clip->length - m[k].clip->length) * f;
  }
  // With thresholds 0 and 2, v = 1 and clips of length 1.0 and 0.6, the mixed length is 0.8. A
  // state of length 1.0 then advances 1.25 times as fast, so one pass of it takes as long as the
  // mixed clip.
  return length > 0 ? double(s.length) / double(length) : 1.0;
}

// Takes at most one transition per update. The order matters: time moves first, because exit times
// and events are judged on the interval just covered, and the new state is entered last, because
// entering overwrites that time.
void AnimationController::advanceLayer(int layer, float dt) {
  AnimationLayerState& l = layers_[size_t(layer)];
  const AnimationLayerDef& def = asset_->layers[size_t(layer)];
  const AnimationStateDef& s = def.states[size_t(l.state)];
  double before = l.time;
  l.time += double(dt) * s.speed * blendRate(s);
  const AnimationTransitionDef* taken = nullptr;
  // No transition is considered during a cross-fade, nor in the update that ends it, so a trigger
  // set meanwhile stays set and can be used in the next update.
  if (l.previousState >= 0) {
    // A cross-fade runs to its end before the next transition.
    const AnimationStateDef& left = def.states[size_t(l.previousState)];
    l.previousTime += double(dt) * left.speed * blendRate(left);
    l.transitionElapsed += dt;
    if (l.transitionElapsed >= l.transitionDuration) {
      l.previousState = -1;
      l.previousTime = 0;
      l.transitionElapsed = l.transitionDuration = 0;
    }
  } else {
    // The first transition in the list that qualifies wins, so the asset's order is the priority.
    for (const AnimationTransitionDef& t : def.transitions) {
      // A negative `from` means any state. Such a transition is skipped while its target is
      // already the current state, unless toSelf allows a restart; otherwise a condition that
      // stays true would restart the state again and again.
      if (t.from >= 0 ? t.from != l.state : (t.to == l.state && !t.toSelf)) continue;
      if (!conditionsHold(t)) continue;
      if (t.hasExitTime && !exitTimeReached(t, layer, before)) continue;
      taken = &t;
      break;
    }
  }
  // A layer weighed at 0 shows nothing, so its moments do not happen; during a cross-fade only
  // the state being entered fires.
  if (l.weight > 0) collectEvents(s, layer, before, l.time, taken != nullptr);
  if (!taken) return;
  // Parameters are shared by all layers, and layers advance in order, so a trigger used up here is
  // no longer set for later layers in the same update.
  for (const AnimationConditionDef& c : taken->conditions)
    if (c.mode == AnimationConditionMode::Set) params_[size_t(c.parameter)].b = false;
  // Saved before enter(), which overwrites the state and its time.
  int from = l.state;
  double fromTime = l.time;
  enter(layer, taken->to, 0);
  // With no duration the switch is a hard cut: enter() has left previousState at -1, so the next
  // update may already take another transition.
  if (taken->duration > 0) {
    l.previousState = from;
    l.previousTime = fromTime;
    l.transitionDuration = taken->duration;
  }
}

// Calls the operation on every enabled component that has it, not just the first. The asset is a
// parameter because an operation may replace asset_ while state and event still refer into the old
// one.
void AnimationController::fire(const AnimationControllerAsset& asset, const Firing& f) {
  const AnimationStateDef& state = asset.layers[size_t(f.layer)].states[size_t(f.state)];
  const AnimationEventDef& event = state.events[size_t(f.event)];
  GameObject& object = gameObject();
  bool found = false;
  // Packs layer, state and event into one key: layer 1, state 2, event 3 adds 1048576 + 2048 + 3.
  // Keys are distinct while state and event indices stay below 1024.
  int64_t key = kEventKey + (int64_t(f.layer) << 20) + (int64_t(f.state) << 10) + f.event;
  // Operations may add components: index the list afresh each time.
  for (size_t k = 0; k < object.components().size(); ++k) {
    Component* c = object.components()[k];
    if (c->destroyed() || !c->enabled()) continue;
    const OpDesc* op = c->componentType().findOp(event.operation);
    if (!op) continue;
    // Set before the argument check, so a wrong argument is not also reported as a missing
    // operation.
    found = true;
    if (!argFits(op->arg, event.arg)) {
      if (firstWarning(key))
        logWarning(name(), ": animation event ", event.operation, " of state ", state.name, " gives ",
                   argKindName(event.arg.kind), "; ", c->componentType().name, ".", event.operation, " takes ",
                   argKindName(op->arg));
      continue;
    }
    Sequence sequence;
    op->invoke(c, event.arg, &sequence);
    // Only scripts own sequences; one returned by another component's operation is dropped.
    if (sequence.valid())
      if (auto* script = dynamic_cast<Script*>(c); script && !script->destroyed()) script->startSequence(std::move(sequence));
    if (destroyed() || asset_.get() != &asset) return;
  }
  if (!found && firstWarning(key))
    logWarning(name(), ": animation event ", event.operation, " of state ", state.name, " in ", asset.source,
               ": no enabled component here has an operation of that name");
}

void AnimationController::fireEvents() {
  // An event may swap the asset or replay states; keep this one alive until the list is done.
  std::shared_ptr<const AnimationControllerAsset> keep = asset_;
  for (size_t i = 0; i < firings_.size(); ++i) {
    // Checked before each event because the one before may have destroyed, disabled or rebound
    // this component; the remaining events are then dropped.
    if (destroyed() || !enabled() || !gameObject().activeInHierarchy() || asset_ != keep) break;
    // A copy, because an operation can lead to reset(), whose reserve() may move the list's
    // storage.
    Firing f = firings_[i];
    fire(*keep, f);
  }
  firings_.clear();
}

// Clears the goals first, so the weights that remain are those set by scripts during this pass.
// With several IK layers the scripts run once per layer on the same goals, and a later call can
// overwrite an earlier one.
void AnimationController::runIkPass() {
  for (IkGoalState& g : ik_) g.positionWeight = g.rotationWeight = 0;
  lookAtWeight_ = 0;
  for (size_t layer = 0; layer < layers_.size(); ++layer) {
    if (!asset_->layers[layer].ikPass || !(layers_[layer].weight > 0)) continue;
    GameObject& object = gameObject();
    for (size_t k = 0; k < object.components().size(); ++k) {
      Component* c = object.components()[k];
      // Only scripts that take the step have the bit.
      if (!(c->componentType().steps & kStepIk) || c->destroyed() || !c->isActiveAndEnabled()) continue;
      static_cast<Script*>(c)->onIkPass(int(layer));
      // The script may have destroyed or disabled this component or left it without an asset,
      // which the next round would read.
      if (destroyed() || !enabled() || !asset_) return;
    }
  }
}

// Scripts run twice in here, in the events and in the IK pass, and after each the component's
// state is checked again. Calling bind() there also picks up a controller changed by a script, so
// the steps that follow work on the new asset's layers.
void AnimationController::update(float deltaTime) {
  if (!enabled() || destroyed() || !bind()) return;
  // A negative or NaN time counts as 0. Such an update still tests transitions and can switch
  // states.
  float dt = deltaTime > 0 ? deltaTime : 0.0f;
  firings_.clear();
  // All layers advance before any event fires, so an operation that asks for states or parameters
  // sees the finished result of this step.
  for (size_t layer = 0; layer < layers_.size(); ++layer) advanceLayer(int(layer), dt);
  fireEvents();
  if (destroyed() || !enabled() || !bind()) return;
  if (!skeleton_ && !lookedForSkeleton_) {
    // A renderer whose mesh was named after it was activated binds its skeleton here, headless too.
    lookedForSkeleton_ = true;
    if (auto* r = gameObject().getComponentInChildren<SkinnedMeshRenderer>()) r->poseSource();
  }
  // The IK pass sees this frame's pose (joint positions) before its goals bend it.
  poseLayers();
  runIkPass();
  if (destroyed() || !enabled() || !bind()) return;
  finishPose();
}

}  // namespace hc
