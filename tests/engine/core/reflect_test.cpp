// Reflection at run time: fields and operations by name, the registry, event lists from code.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"

namespace rt {
enum class RtGear { Low, High };
}
// Stands at global scope with a qualified name, which is why namespace rt is closed and reopened
// around it. These names are the text form of the values, and the error for an unknown name lists
// them in this order.
HC_ENUM_NAMES(rt::RtGear, Low, High)

namespace rt {

// A plain value type, not a component. It is used both as a single field and as a list element, so
// that nested writes and error paths such as recs[0].hits can be tested.
struct RtRecord {
  using Self = RtRecord;
  int hits = 0;
  hc::ObjectRef who;
  static void reflect(hc::RecordReflector<RtRecord>& r) { r.HC_FIELD(hits).HC_FIELD(who); }
};

// Supplies an inherited field and operation, plus a label that the derived class hides. Reset
// moves level from 1 to 0, so a call that went through can be seen.
class RtBase : public hc::Script {
  HC_COMPONENT(RtBase, hc::Script)
public:
  int level = 1;
  std::string label = "base";
  void Reset() { level = 0; }
  // The order of registration counts: level comes first here and base fields precede derived ones,
  // so it must be fields[0] of ReflectProbe.
  static void reflect(hc::Reflector<RtBase>& r) { r.HC_FIELD(level).HC_FIELD(label).HC_OP(Reset); }
};
HC_REGISTER_COMPONENT(RtBase);

// Has reflected fields of many kinds and operations that take an int, float, string, bool or
// object. Each operation leaves a visible mark, so a test can tell whether the call ran.
class ReflectProbe : public RtBase {
  HC_COMPONENT(ReflectProbe, RtBase)
public:
  float speed = 1;
  bool flag = false;
  std::string label = "derived";   // hides the base field of the same name
  hc::Vector2 point;
  hc::Vector3 offset;
  hc::Quaternion turn;
  hc::Color tint;
  hc::ObjectRef other;
  hc::Ref<hc::Transform> target;
  hc::Template bullet;
  hc::LayerMask mask;
  hc::EventList onHit;
  std::vector<float> list;
  RtGear gear = RtGear::Low;
  RtRecord rec;
  std::vector<RtRecord> recs;

  // These members are not reflected. The operations write them and the tests read them directly,
  // without going through the field access under test.
  int sum = 0;
  std::string said;
  hc::GameObject* seen = nullptr;
  bool ticked = false;
  // Adds instead of assigning, so a call that ran twice, or one that ran although it was refused,
  // changes the total.
  void Add(int n) { sum += n; }
  void Scale(float f) { speed *= f; }
  void Say(std::string s) { said = s; }
  void Toggle(bool b) { flag = b; }
  void See(hc::GameObject* o) { seen = o; }
  // Suspends before it sets the flag, so the sequence is still running when the call returns and
  // finishes in the next frame.
  hc::Sequence Tick() {
    co_await hc::NextFrame();
    ticked = true;
  }
  // Lists just the members of this class; level and Reset reach the type through RtBase.
  static void reflect(hc::Reflector<ReflectProbe>& r) {
    r.HC_FIELD(speed).HC_FIELD(flag).HC_FIELD(label).HC_FIELD(point).HC_FIELD(offset).HC_FIELD(turn)
        .HC_FIELD(tint).HC_FIELD(other).HC_FIELD(target).HC_FIELD(bullet).HC_FIELD(mask).HC_FIELD(onHit)
        .HC_FIELD(list).HC_FIELD(gear).HC_FIELD(rec).HC_FIELD(recs)
        .HC_OP(Add).HC_OP(Scale).HC_OP(Say).HC_OP(Toggle).HC_OP(See).HC_OP(Tick);
  }
};
HC_REGISTER_COMPONENT(ReflectProbe);

// An OpArg carries a kind and one member that matches it. These helpers set both together, so the
// two cannot disagree.
hc::OpArg intArg(int i) {
  hc::OpArg a;
  a.kind = hc::ArgKind::Int;
  a.i = i;
  return a;
}
hc::OpArg floatArg(float f) {
  hc::OpArg a;
  a.kind = hc::ArgKind::Float;
  a.f = f;
  return a;
}
hc::OpArg boolArg(bool b) {
  hc::OpArg a;
  a.kind = hc::ArgKind::Bool;
  a.b = b;
  return a;
}
hc::OpArg stringArg(std::string s) {
  hc::OpArg a;
  a.kind = hc::ArgKind::String;
  a.s = std::move(s);
  return a;
}
// A null object still has the kind Object, which makes it different from a default OpArg, reported
// as "given none".
hc::OpArg objectArg(hc::GameObject* o) {
  hc::OpArg a;
  a.kind = hc::ArgKind::Object;
  a.o = o;
  return a;
}

class ReflectTest : public ::testing::Test {
protected:
  // A failed assertion in SetUp keeps the test body from running, so the tests use probe without
  // checking it again.
  void SetUp() override {
    ASSERT_TRUE(hc::SceneManager::loadSceneFromText("reflect", R"({"objects": [
      {"name": "Root", "children": [{"name": "Obj", "components": [{"type": "ReflectProbe"}]}]},
      {"name": "Other"}
    ]})"));
    engine.step(1.0 / 60);
    probe = hc::SceneManager::findPath("Root/Obj")->getComponent<ReflectProbe>();
    ASSERT_TRUE(probe);
  }
  // GoogleTest builds a new fixture for each test, so every test gets its own engine and scene,
  // and values written to one probe do not leak into the next test.
  hc::Engine engine{hc::EngineSettings{.assetsDir = HC_TEST_DATA "/assets"}};
  ReflectProbe* probe = nullptr;
};

TEST_F(ReflectTest, TypesKnowTheirFieldsBaseFirstAndAreFoundByName) {
  const hc::ComponentType* type = hc::ComponentRegistry::find("ReflectProbe");
  // Compares addresses: the registry and the typed lookup must lead to the same description
  // object.
  ASSERT_EQ(type, &hc::componentTypeOf<ReflectProbe>());
  EXPECT_EQ(hc::ComponentRegistry::find("NoSuchType"), nullptr);
  ASSERT_GE(type->fields.size(), 3u);
  EXPECT_EQ(type->fields[0].name, "level");
  EXPECT_EQ(type->findField("level")->type->kind, hc::TypeKind::Int);
  EXPECT_EQ(type->findField("label")->address(probe), &probe->label);   // the derived one wins
  EXPECT_EQ(type->findField("nope"), nullptr);
  EXPECT_NE(type->findOp("Reset"), nullptr);   // inherited
  EXPECT_TRUE(type->findOp("Tick")->returnsSequence);
  EXPECT_EQ(type->findOp("See")->arg, hc::ArgKind::Object);
  // Neither RtBase nor ReflectProbe overrides a lifecycle step.
  EXPECT_TRUE(type->steps == 0);
  EXPECT_TRUE(type->isInstance(probe));
  EXPECT_TRUE(hc::componentTypeOf<RtBase>().isInstance(probe));
}

TEST_F(ReflectTest, WrittenFieldsReadBackInTheSameForm) {
  struct Case {
    const char* field;
    const char* written;
    const char* read;   // nullptr: the same text
  };
  // Texts are compared exactly, so a new row needs the form the reader gives: no spaces, floats
  // with a decimal point, event keys in alphabetical order. Two rows read back differently:
  // "#ff000000" is red 1, green 0, blue 0, alpha 0, and the two named layers become the bits 16 +
  // 32 = 48.
  const Case cases[] = {
      {"speed", "2.5", nullptr},
      {"level", "-4", nullptr},
      {"flag", "true", nullptr},
      {"label", R"("hello")", nullptr},
      {"point", "[1.5,-2.0]", nullptr},
      {"offset", "[1.0,2.0,3.0]", nullptr},
      {"tint", R"("#ff000000")", "[1.0,0.0,0.0,0.0]"},
      {"tint", "[0.5,0.25,1.0,1.0]", nullptr},
      {"other", R"("Other")", nullptr},
      {"other", "null", nullptr},
      {"target", R"("Root/Obj")", nullptr},
      {"bullet", R"("lt_bullet")", nullptr},
      {"bullet", R"({"path":"Root"})", nullptr},
      {"bullet", "null", nullptr},
      {"mask", R"(["Water","UI"])", "48"},
      {"mask", "3", nullptr},
      {"list", "[1.0,0.5]", nullptr},
      {"gear", R"("High")", nullptr},
      {"rec", R"({"hits":2,"who":"Root"})", nullptr},
      {"recs", R"([{"hits":1,"who":null},{"hits":2,"who":"Other"}])", nullptr},
      {"onHit", R"([{"arg":3,"op":"Add","target":"Root/Obj"},{"component":"RtBase","op":"Reset","target":"Root/Obj"}])",
       nullptr},
      {"onHit", R"([{"arg":false,"op":"setActive","target":"Other"}])", nullptr},
      {"enabled", "false", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.written);
    hc::Status w = hc::writeField(*probe, c.field, c.written);
    ASSERT_TRUE(w) << w.error;
    hc::Status r;
    std::string text = hc::readField(*probe, c.field, &r);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(text, c.read ? c.read : c.written);
    // What was read writes back to the same value.
    ASSERT_TRUE(hc::writeField(*probe, c.field, text)) << text;
    EXPECT_EQ(hc::readField(*probe, c.field), text);
  }
  // The probe's reflect function does not list enabled, yet it can be written by name like the
  // other fields.
  EXPECT_FALSE(probe->enabled());
  // Rotations are Euler degrees in data.
  ASSERT_TRUE(hc::writeField(*probe, "turn", "[0, 90, 0]"));
  // Checked within a tolerance and outside the table, because the way through a quaternion need
  // not give back the same digits.
  EXPECT_NEAR(probe->turn.eulerAngles().y, 90, 1e-3);
  ASSERT_TRUE(hc::writeField(*probe, "turn", hc::readField(*probe, "turn")));
  EXPECT_NEAR(probe->turn.eulerAngles().y, 90, 1e-3);
  // Relies on the table: the last rows for gear and target leave these values in place.
  EXPECT_EQ(probe->gear, RtGear::High);
  EXPECT_EQ(probe->target.get(), &probe->transform());
}

TEST_F(ReflectTest, FieldErrorsNameTheObjectTheFieldAndTheProblem) {
  struct Case {
    const char* field;
    const char* written;
    const char* message;
  };
  // Messages are matched as substrings, so some rows leave out the object path. The unfinished
  // "[1," has three characters, and its error is placed at column 4, just past the end.
  const Case cases[] = {
      {"nope", "1", "ReflectProbe has no field \"nope\""},
      {"speed", R"("x")", "Root/Obj: ReflectProbe.speed: expected a number, found \"x\""},
      {"speed", "[1,", "Root/Obj: parse error at line 1, column 4"},
      {"level", "2.5", "Root/Obj: ReflectProbe.level: expected a whole number"},
      {"gear", R"("Top")", "ReflectProbe.gear: expected one of Low, High"},
      {"other", R"("Missing")", "ReflectProbe.other: dangling reference: no object at \"Missing\""},
      {"bullet", R"("../lt_bullet")", "ReflectProbe.bullet: asset path"},
      {"recs", R"([{"hits":"a"}])", "ReflectProbe.recs[0].hits: expected a whole number"},
      {"onHit", R"([{"target":"Other","op":"Nope"}])", "ReflectProbe.onHit[0].op: \"Other\" has no operation \"Nope\""},
      {"enabled", "1", "enabled: expected true or false"},
  };
  // Two rows write bad text to speed; the value must come through both unchanged.
  const std::string before = hc::readField(*probe, "speed");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    hc::Status s = hc::writeField(*probe, c.field, c.written);
    ASSERT_FALSE(s);
    EXPECT_NE(s.error.find(c.message), std::string::npos) << s.error;
  }
  EXPECT_EQ(hc::readField(*probe, "speed"), before);
  hc::Status r;
  // A failed read returns empty text, so the status is what tells it from a real value.
  EXPECT_EQ(hc::readField(*probe, "nope", &r), "");
  EXPECT_FALSE(r);
  EXPECT_EQ(r.error, "ReflectProbe has no field \"nope\"");
}

TEST_F(ReflectTest, OperationsByNameCheckTheirArgument) {
  hc::GameObject* other = hc::SceneManager::findPath("Other");
  EXPECT_TRUE(hc::callOperation(*probe, "Add", intArg(4)));
  EXPECT_TRUE(hc::callOperation(*probe, "Scale", floatArg(3)));
  EXPECT_TRUE(hc::callOperation(*probe, "Say", stringArg("hi")));
  EXPECT_TRUE(hc::callOperation(*probe, "Toggle", boolArg(true)));
  EXPECT_TRUE(hc::callOperation(*probe, "See", objectArg(other)));
  EXPECT_TRUE(hc::callOperation(*probe, "Reset"));
  EXPECT_EQ(probe->sum, 4);
  // The starting speed of 1 times 3.
  EXPECT_FLOAT_EQ(probe->speed, 3);
  EXPECT_EQ(probe->said, "hi");
  EXPECT_TRUE(probe->flag);
  EXPECT_EQ(probe->seen, other);
  EXPECT_EQ(probe->level, 0);

  // A sequence returned by the operation runs on the component.
  EXPECT_TRUE(hc::callOperation(*probe, "Tick"));
  // The call itself starts the sequence, which now waits for the next frame; one step is enough to
  // finish it.
  EXPECT_EQ(probe->runningSequences(), 1);
  engine.step(1.0 / 60);
  EXPECT_TRUE(probe->ticked);

  struct Case {
    const char* op;
    hc::OpArg arg;
    const char* message;
  };
  // Arguments are not converted or dropped: a float is refused for an int even when it is whole,
  // and an operation without a parameter refuses a bool.
  const Case cases[] = {
      {"Jump", {}, "ReflectProbe has no operation \"Jump\""},
      {"Add", {}, "operation \"Add\" takes an int argument, given none"},
      {"Add", floatArg(1), "operation \"Add\" takes an int argument, given a float"},
      {"Say", objectArg(nullptr), "operation \"Say\" takes a string argument, given an object"},
      {"Reset", boolArg(false), "operation \"Reset\" takes no argument, given a bool"},
  };
  for (const Case& c : cases) {
    hc::Status s = hc::callOperation(*probe, c.op, c.arg);
    EXPECT_FALSE(s);
    EXPECT_EQ(s.error, c.message);
  }
  // Still the 4 from the first call, so neither refused Add ran.
  EXPECT_EQ(probe->sum, 4);
}

TEST_F(ReflectTest, EventListsFromCodeCallEntriesThenListeners) {
  hc::GameObject* other = hc::SceneManager::findPath("Other");
  hc::EventList list;
  std::vector<std::string> order;
  // The second member names a component. Left empty, it lets the call find Add on the probe as
  // well as setActive on the object itself; "RtBase" below also matches the derived probe.
  list.entries.push_back({hc::ObjectRef(&probe->gameObject()), "", "Add", intArg(2)});
  list.entries.push_back({hc::ObjectRef(other), "", "setActive", boolArg(false)});
  list.entries.push_back({hc::ObjectRef(&probe->gameObject()), "RtBase", "Reset", {}});
  // Records the level at the time it runs. Reset turns 1 into 0, so "listener 0" proves that the
  // entries ran first.
  list.addListener([&] { order.push_back("listener " + std::to_string(probe->level)); });
  // Three entries and one listener; both kinds count.
  EXPECT_EQ(list.size(), 4u);
  {
    hc::LogCapture log;
    // This entry cannot be carried out, as Other has no such component. It is logged and skipped,
    // and the listener after it still runs.
    list.entries.push_back({hc::ObjectRef(other), "", "Add", intArg(1)});
    list.invoke();
    EXPECT_TRUE(log.contains("event call skipped: Other has no operation Add"));
  }
  EXPECT_EQ(probe->sum, 2);
  EXPECT_FALSE(other->activeSelf());
  EXPECT_EQ(order, (std::vector<std::string>{"listener 0"}));
  list.removeAllListeners();
  // Entries are not listeners, so the four of them stay.
  EXPECT_FALSE(list.empty());
}

TEST_F(ReflectTest, ListenersAreRemovableAndEndWithTheirOwner) {
  hc::EventList list;
  std::vector<std::string> ran;
  // Captured by reference, because the listener that removes this id is added before the id
  // exists.
  hc::EventList::ListenerId second = 0;
  list.addListener(*probe, [&] { ran.push_back("owned by the probe"); });
  list.addListener([&] {
    ran.push_back("removes the next");
    list.removeListener(second);
  });
  second = list.addListener([&] { ran.push_back("removed"); });
  const hc::EventList::ListenerId plain = list.addListener([&] { ran.push_back("plain"); });
  list.invoke();
  // A removal in the middle of a run takes effect in that same run, and it must not make the list
  // skip the listener that follows.
  EXPECT_EQ(ran, (std::vector<std::string>{"owned by the probe", "removes the next", "plain"}));

  ran.clear();
  hc::destroyImmediate(probe);   // a listener capturing its owner must not run after it
  list.removeListener(plain);
  list.removeListener(12345);    // unknown: nothing
  list.invoke();
  // The remaining listener again removes an id that is already gone, which does nothing.
  EXPECT_EQ(ran, (std::vector<std::string>{"removes the next"}));
  EXPECT_EQ(list.listenerCount(), 1u);
}

}  // namespace rt
