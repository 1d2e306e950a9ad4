// A bomb as the levels build it: a volume that acts on every entry, whose event calls
// ObjectiveReport on the bomb. However often the hero walks in, the level counts one objective
// and the bomb's lights change once.
#include "gameflow_fixture.h"

#include "gameplay/ObjectiveReport.h"

namespace {

TEST_F(GameflowTest, ABombReportsOnceHoweverOftenTheHeroWalksIn) {
  const std::string bomb = R"({"name": "Bomb", "components": [
      {"type": "ObjectiveTriggerCheck", "objective": "DiffuseBomb",
       "onTriggerEnter_Event": [{"target": "Templates/A/Bomb", "component": "ObjectiveReport", "op": "Report"}]},
      {"type": "ObjectiveReport", "onReport_Event": [{"target": "Templates/A/Bomb/Armed", "op": "setActive", "arg": false}]}],
     "children": [{"name": "Armed"}]})";
  load(gameplayScene(levelTemplate("A", R"("levelType": "DefuseBomb")", bomb), templatePath("A"), templatePath("A")));
  ASSERT_TRUE(active("A(Clone)/Bomb/Armed"));
  enter("Bomb", "Untagged");
  EXPECT_EQ(gm().incrementalObjective, 0);
  EXPECT_TRUE(active("A(Clone)/Bomb/Armed"));
  enter("Bomb");
  enter("Bomb", "PlayerBike");
  enter("Bomb");
  EXPECT_EQ(gm().incrementalObjective, 1);
  EXPECT_FALSE(active("A(Clone)/Bomb/Armed"));
  EXPECT_TRUE(active("A(Clone)/Bomb")) << "the volume stays; only the report is once";
}

}  // namespace
