// The addresses the menus open for the player, read from assets/config/links.json:
//   {"privacyPolicy": "https://...", "moreGames": "https://...", "storeHost": "apps.example"}
#pragma once

#include <string>

class LinkSettings {
public:
  LinkSettings() = delete;

  // The address under `key`; "" (and one log line) when the file or the key is missing or bad.
  static std::string address(const std::string& key);
  // The app's page in the store: https://<storeHost>/store/apps/details?id=<store identifier>.
  static std::string storeDetailsPage();
  // Forgets what was read, so that the next look-up reads the file again (tests).
  static void reload();
};
