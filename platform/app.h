// Application services: quitting, opening web addresses, the store identifier.
//
//   App::openAddress("https://hero.city/news");   // http and https only, no shell involved
//   if (App::quitRequested()) ...                 // the loop ends at the end of the frame
//
// Safe to call from any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hc {

class App {
public:
  static void quit();              // the main loop ends at the end of the current frame
  static bool quitRequested();
  static void clearQuitRequest();  // engine side: a new run starts with no request pending

  // Opens an http or https address in the player's browser. Refused, with one warning, unless
  // the scheme is http or https (any case), the host is non-empty, there is no whitespace,
  // control or non-ASCII character (percent-encode them) and it is at most 2048 characters.
  // Returns whether the opener started; it does not wait for the browser.
  static bool openAddress(const std::string& address);
  // Replaces how checked addresses are opened (tests, other platforms); nullptr restores the
  // default, which starts `xdg-open <address>` directly, without a shell.
  static void setAddressOpener(std::function<bool(const std::string&)> opener);
  // Headless and scenario runs: a checked address is added to a list (and logged) instead of
  // being opened, so a test never starts the player's browser. The list is kept until cleared.
  static void setRecordAddresses(bool on);
  static std::vector<std::string> recordedAddresses();
  static void clearRecordedAddresses();

  static std::string storeIdentifier();   // "" until set or loaded
  static void setStoreIdentifier(std::string identifier);

  // Reads <assetsDir>/config/app.json: {"storeIdentifier": "city.hero.game"}. The identifier
  // must be dot-separated letters, digits and underscores. A missing or bad file logs an
  // error naming it and returns false; the current identifier stays.
  static bool loadSettings(const std::string& assetsDir);
};

}  // namespace hc
