/*
 * Drives the hero and bike selection panels through a menu scene put together as JSON text.
 * panel() writes one panel, load() places both in the menu and runs two frames, and the tests then
 * call the component's own methods and read the results from object activation, texts, Prefs and
 * Constants. Those last two outlive a scene, so freshRun() is called around each test and between
 * the cases of a loop. The bike panel begins hidden: a hero Next has to show it and a frame has to
 * run before its methods are used.
 */
#include "frontend/CharacterSelection.h"

#include <gtest/gtest.h>

#include "tests/frontend/menu_fixture.h"

namespace {

// One selection panel with three entries priced 0, 100 and 300.
std::string panel(const std::string& name, const char* type, bool active) {
  std::string entries;
  for (int i = 0; i < 3; ++i) {
    if (i) entries += ", ";
    // Gives entries E0, E1 and E2, each pointing at its own Model and Spec child. The paths begin
    // with the panel's name, just as the tests look them up.
    entries += R"({"name": "E)" + std::to_string(i) + R"(", "price": )" + std::to_string(i == 0 ? 0 : i == 1 ? 100 : 300) +
               R"(, "model": ")" + name + "/Model " + std::to_string(i) + R"(", "specification": ")" + name + "/Spec " +
               std::to_string(i) + R"("})";
  }
  std::string kids;
  // Each piece ends in a comma because the fixed children, from Next on, follow it in the list.
  // The entries above end their list, so there the comma goes in front.
  for (int i = 0; i < 3; ++i)
    kids += R"({"name": "Model )" + std::to_string(i) + R"("}, {"name": "Spec )" + std::to_string(i) + R"("}, )";
  // Popup is the one path without the panel's name, since both panels share it.
  return R"({"name": ")" + name + R"(", "active": )" + (active ? "true" : "false") + R"(, "components": [
      {"type": "CharacterSelection", "selectionType": ")" + type + R"(", "m_Player": [)" + entries + R"(],
       "m_NextButton": ")" + name + R"(/Next", "m_BuyButton": ")" + name + R"(/Buy", "m_RightArrow": ")" + name +
         R"(/Right", "m_LeftArrow": ")" + name + R"(/Left", "m_InsufficientBalancePopup": "Popup",
       "m_PlayerPriceText": ")" + name + R"(/Price"}],
     "children": [)" + kids + R"({"name": "Next"}, {"name": "Buy"}, {"name": "Right"}, {"name": "Left"},
       {"name": "Price", "components": [{"type": "Text", "text": "0"}]}]})";
}

class CharacterSelectionTest : public ::testing::Test {
protected:
  void SetUp() override { freshRun(); }
  void TearDown() override { freshRun(); }
  void load() {
    // Bikes is loaded inactive, so it does not start together with Heroes.
    const hc::Status loaded = hc::SceneManager::loadSceneFromText("MainMenu", menuScene(
        panel("Heroes", "PlayerSelection", true) + ",\n" + panel("Bikes", "BikeSelection", false) +
        R"(, {"name": "Modes", "active": false}, {"name": "Popup", "active": false})"));
    ASSERT_TRUE(loaded) << loaded.error;
    engine.runFrames(2);
  }
  CharacterSelection& heroes() { return *hc::SceneManager::findPath("Heroes")->getComponent<CharacterSelection>(); }
  CharacterSelection& bikes() { return *hc::SceneManager::findPath("Bikes")->getComponent<CharacterSelection>(); }
  // Writes to the store only: a menu already on screen keeps the balance it read earlier until
  // something refreshes it.
  void setCoins(int coins) {
    hc::Prefs::setInt("Once_1", 1);
    hc::Prefs::setInt("TotalCoins", coins);
  }
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
};

TEST_F(CharacterSelectionTest, ArrowsHideAtTheEndsAndEachEntryShowsItsPrice) {
  load();
  EXPECT_TRUE(isActive("Heroes/Model 0"));
  EXPECT_FALSE(isActive("Heroes/Model 1"));
  EXPECT_FALSE(isActive("Heroes/Left"));
  EXPECT_TRUE(isActive("Heroes/Next"));
  EXPECT_FALSE(isActive("Heroes/Buy"));

  heroes().Right();
  EXPECT_TRUE(isActive("Heroes/Model 1") && isActive("Heroes/Spec 1"));
  EXPECT_FALSE(isActive("Heroes/Model 0") || isActive("Heroes/Spec 0"));
  EXPECT_TRUE(isActive("Heroes/Left"));
  EXPECT_EQ(hc::SceneManager::findPath("Heroes/Price")->getComponent<hc::Text>()->text, "100");
  EXPECT_TRUE(isActive("Heroes/Buy")) << "a locked entry offers Buy";
  EXPECT_FALSE(isActive("Heroes/Next"));

  heroes().Right();
  EXPECT_FALSE(isActive("Heroes/Right"));
  heroes().Right();   // past the end: nothing changes
  EXPECT_EQ(heroes().startingIndex, 2);
  EXPECT_TRUE(isActive("Heroes/Model 2"));

  heroes().Left();
  heroes().Left();
  EXPECT_EQ(heroes().startingIndex, 0);
  EXPECT_FALSE(isActive("Heroes/Left"));
  EXPECT_TRUE(isActive("Heroes/Right"));
  EXPECT_TRUE(isActive("Heroes/Next")) << "entry 0 is free without any stored key";
  // The free entry is unlocked by rule and nothing is written for it, so a missing key must not be
  // read as locked.
  EXPECT_FALSE(hc::Prefs::has("IndividualPlayer0"));
  heroes().Left();
  EXPECT_EQ(heroes().startingIndex, 0);
  EXPECT_EQ(eventCount("Character_Selection"), 1) << "the bike panel has not started yet";
}

TEST_F(CharacterSelectionTest, BuyingSpendsExactlyThePriceOrOpensThePopup) {
  struct Case {
    int coins;
    bool bought;
  };
  // The exact price, one coin short, and more than enough: 100 leaves 0, 99 stays 99 and opens the
  // popup, and 250 leaves 150.
  for (Case c : {Case{100, true}, Case{99, false}, Case{250, true}}) {
    SCOPED_TRACE(c.coins);
    // A purchase stays in the store, so each case needs a clean one and a newly loaded scene.
    freshRun();
    load();
    setCoins(c.coins);
    heroes().Right();
    heroes().Buy_Player_With_Coins();
    EXPECT_EQ(Constants::TotalCoins(), c.bought ? c.coins - 100 : c.coins);
    EXPECT_EQ(hc::Prefs::has("IndividualPlayer1"), c.bought);
    EXPECT_EQ(isActive("Popup"), !c.bought);
    EXPECT_EQ(isActive("Heroes/Next"), c.bought);
    EXPECT_EQ(isActive("Heroes/Buy"), !c.bought);
    EXPECT_EQ(hc::SceneManager::findPath("Coins")->getComponent<hc::Text>()->text,
              std::to_string(c.bought ? c.coins - 100 : 50)) << "the menu shows the balance it started with until a purchase";
  }
}

TEST_F(CharacterSelectionTest, BikesWriteOnlyBikeKeysAndStayBoughtAfterARestart) {
  load();
  setCoins(1000);
  heroes().Next();
  EXPECT_TRUE(isActive("Bikes"));
  engine.runFrames(1);   // the bike panel starts
  // Two steps lead to entry 2 at 300 coins, so 1000 becomes 700 and the key written ends in 2.
  bikes().Right();
  bikes().Right();
  bikes().Buy_Player_With_Coins();
  EXPECT_EQ(hc::Prefs::getInt("IndividualBike2"), 1);
  EXPECT_FALSE(hc::Prefs::has("IndividualPlayer2"));
  EXPECT_EQ(Constants::TotalCoins(), 700);
  EXPECT_TRUE(heroes().m_Player[2].isLocked) << "hero locks are untouched";

  // Clears the state held in memory but not the preferences, so the unlocked bike in the reloaded
  // scene can only come from the store.
  Constants::resetRunState();   // a restart on the same store
  load();
  heroes().Next();
  engine.runFrames(1);
  bikes().Right();
  EXPECT_TRUE(isActive("Bikes/Buy")) << "entry 1 was never bought";
  bikes().Right();
  EXPECT_TRUE(isActive("Bikes/Next"));
  EXPECT_FALSE(bikes().m_Player[2].isLocked);
}

TEST_F(CharacterSelectionTest, AFreeCountAboveTheEntriesUnlocksThemAll) {
  // Ten free entries against a list of three: unlocking has to stop at the end of the list.
  Constants::TotalPlayersUnlocked(10);
  load();
  for (const CharacterSelection::Character& c : heroes().m_Player) EXPECT_FALSE(c.isLocked);
  heroes().Right();
  EXPECT_TRUE(isActive("Heroes/Next"));
}

TEST_F(CharacterSelectionTest, NextRecordsTheChoiceAndTheBikeStepOpensTheOverlayWhenSwitchedOn) {
  // Only "1" opens the overlay; "2" is here to show that not every nonzero value does.
  for (const char* value : {"1", "0", "2"}) {
    SCOPED_TRACE(value);
    freshRun(value);
    // With all three entries free on both panels, Next can be used on any of them without buying.
    Constants::TotalPlayersUnlocked(3);
    Constants::TotalBikesUnlocked(3);
    load();
    heroes().Right();
    heroes().Next();
    EXPECT_EQ(Constants::m_CurrentPlayer, 1);
    EXPECT_FALSE(isActive("Heroes"));
    EXPECT_TRUE(isActive("Bikes"));
    engine.runFrames(1);
    bikes().Right();
    bikes().Right();
    bikes().Next();
    EXPECT_EQ(Constants::m_CurrentBike, 2);
    EXPECT_TRUE(isActive("Modes"));
    EXPECT_EQ(isActive("Overlay"), std::string(value) == "1");

    bikes().Back();   // the bike panel is hidden; Back still walks the chain from it
    EXPECT_TRUE(isActive("Heroes"));
    heroes().Back();
    EXPECT_TRUE(isActive("Main"));
    EXPECT_FALSE(isActive("Heroes"));
  }
}

}  // namespace

namespace {

// Works on its own copy and adds two fields after the price field. The search text names Heroes,
// so only that panel's JSON fits; without a match, replace() would throw std::out_of_range.
std::string withShopFields(std::string json) {
  const std::string at = R"("m_PlayerPriceText": "Heroes/Price")";
  json.replace(json.find(at), at.size(), at + R"(, "m_PriceCaption": "Caption", "m_PurchaseConfirmation": "Confirm")");
  return json;
}

// The shop's words and the purchase question: the price box says what the player has, the
// confirmation spends nothing until Yes, and too few coins skips the question.
TEST_F(CharacterSelectionTest, TheShopShowsOwnedAndSelectedAndAsksBeforeSpending) {
  const hc::Status loaded = hc::SceneManager::loadSceneFromText("MainMenu", menuScene(
      R"({"name": "Confirm", "active": false, "components": [{"type": "PurchaseConfirmation", "m_Question": "Confirm/Question"}],
          "children": [{"name": "Question", "components": [{"type": "Text"}]}]},
         {"name": "Caption", "components": [{"type": "Text"}]}, )" +
      withShopFields(panel("Heroes", "PlayerSelection", true)) + R"(, {"name": "Popup", "active": false})"));
  ASSERT_TRUE(loaded) << loaded.error;
  // Set before the first frames, so the panel starts with 150 coins.
  setCoins(150);
  engine.runFrames(2);
  auto shownText = [](const char* path) { return hc::SceneManager::findPath(path)->getComponent<hc::Text>()->text; };
  EXPECT_EQ(shownText("Heroes/Price"), "Selected") << "entry 0 is the chosen one at the start";
  EXPECT_EQ(shownText("Caption"), "Status");

  heroes().Right();
  EXPECT_EQ(shownText("Heroes/Price"), "100");
  EXPECT_EQ(shownText("Caption"), "Price");
  heroes().Ask_To_Buy();
  EXPECT_TRUE(isActive("Confirm"));
  EXPECT_EQ(shownText("Confirm/Question"), "Buy E1 for 100 coins?");
  // The reference stays usable across No() and the second question because the dialog is only
  // hidden, not destroyed.
  auto& confirm = *hc::SceneManager::findPath("Confirm")->getComponent<PurchaseConfirmation>();
  confirm.No();
  EXPECT_FALSE(isActive("Confirm"));
  EXPECT_EQ(Constants::TotalCoins(), 150);
  EXPECT_FALSE(hc::Prefs::has("IndividualPlayer1"));

  // No() closed the first question, so it is asked again before Yes() takes 100 from 150.
  heroes().Ask_To_Buy();
  confirm.Yes();
  EXPECT_EQ(Constants::TotalCoins(), 50);
  EXPECT_EQ(hc::Prefs::getInt("IndividualPlayer1"), 1);
  EXPECT_EQ(shownText("Heroes/Price"), "Owned");
  heroes().Next();
  EXPECT_EQ(Constants::m_CurrentPlayer, 1);
  // Buying made the entry Owned; it is Next() that makes it the chosen one and changes the word.
  EXPECT_EQ(shownText("Heroes/Price"), "Selected");

  heroes().Right();   // 300 with 50 coins: no question, the insufficient-balance popup
  heroes().Ask_To_Buy();
  EXPECT_FALSE(isActive("Confirm"));
  EXPECT_TRUE(isActive("Popup"));
  EXPECT_EQ(Constants::TotalCoins(), 50);
}

}  // namespace
