/*
 * Checks that a panel scales up from fromScale to full size whenever it is activated, in real
 * time, and is put back to full size when it is closed.
 */
#include "frontend/PanelTransition.h"

#include <gtest/gtest.h>

namespace {

// Each opening grows the panel to full size in real time; closing mid-way leaves it full size.
TEST(PanelTransitionTest, GrowsToFullSizeAtEachOpeningEvenWhenPaused) {
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  hc::GameObject* panel = hc::GameObject::create("Panel");
  panel->setActive(false);
  auto* pop = panel->addComponent<PanelTransition>();
  pop->seconds = 0.2f;
  pop->fromScale = 0.9f;
  hc::Time::setTimeScale(0);
  panel->setActive(true);
  // No frame has run yet, so the starting scale must be set by the activation itself.
  EXPECT_NEAR(panel->transform().localScale().x, 0.9f, 1e-5f);
  // Half of the 0.2 seconds, so the scale must lie strictly between 0.9 and 1 although game time
  // stands still.
  engine.advance(0.1);
  const float midway = panel->transform().localScale().x;
  EXPECT_GT(midway, 0.9f);
  EXPECT_LT(midway, 1.0f);
  panel->setActive(false);
  EXPECT_EQ(panel->transform().localScale().x, 1.0f);
  panel->setActive(true);
  engine.advance(0.3);
  EXPECT_EQ(panel->transform().localScale().x, 1.0f);
  EXPECT_EQ(panel->transform().localScale().z, 1.0f);
  hc::Time::setTimeScale(1);
}

}  // namespace
