/*
 * Checks how link addresses are read from config/links.json: the default assets must give https
 * addresses and a store page carrying the identifier, while a malformed file gives an empty
 * address and a logged reason.
 */
#include "frontend/LinkSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/app.h"
#include "platform/engine.h"

namespace {

TEST(LinkSettingsTest, TheShippedFileNamesEveryAddressTheMenusOpen) {
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  LinkSettings::reload();
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // the address has this prefix.
  for (const char* key : {"privacyPolicy", "moreGames"}) EXPECT_EQ(LinkSettings::address(key).rfind("https://", 0), 0u) << key;
  hc::App::setStoreIdentifier("city.hero.game");
  const std::string page = LinkSettings::storeDetailsPage();
  EXPECT_EQ(page.rfind("https://", 0), 0u);
  EXPECT_NE(page.find("/store/apps/details?id=city.hero.game"), std::string::npos) << page;
  hc::App::setStoreIdentifier("");
}

TEST(LinkSettingsTest, ABadFileGivesNoAddressesAndSaysWhere) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "hc_links_test";
  struct Case {
    const char* text;
    const char* problem;
  };
  for (Case c : {Case{R"({"moreGames": 3})", "is not a string"}, Case{R"({"moreGames": "https://a.example"} x)", "text after"},
                 Case{R"(["https://a.example"])", "expected an object"}, Case{R"({"moreGames": "a\nb"})", "is not a string"}}) {
    SCOPED_TRACE(c.text);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "config");
    std::ofstream(dir / "config" / "links.json") << c.text;
    hc::Engine engine{hc::EngineSettings{.assetsDir = dir.string(), .loadProject = false}};
    LinkSettings::reload();
    // The capture starts after reload(), so the messages must come from the address() call below.
    hc::LogCapture log;
    EXPECT_EQ(LinkSettings::address("moreGames"), "");
    EXPECT_TRUE(log.contains("links.json")) << "the message names the file";
    EXPECT_TRUE(log.contains(c.problem));
  }
  // The last engine read its links from this directory, so they are dropped again before other
  // tests ask for an address.
  std::filesystem::remove_all(dir);
  LinkSettings::reload();
}

}  // namespace
