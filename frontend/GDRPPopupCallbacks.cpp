/*
 * Passes the splash scene through a consent step, with the stored GDRPEnable value deciding on the
 * first frame whether to wait. Accepting only swaps the controls; the working OK then runs
 * AfterOkButtonClicked, which stores consent and starts the services before loading the next
 * scene.
 */
#include "frontend/GDRPPopupCallbacks.h"

#include "frontend/LinkSettings.h"
#include "frontend/SharedContentHandler.h"
#include "platform/ads.h"
#include "platform/app.h"
#include "platform/prefs.h"
#include "services/RemoteValues.h"

HC_REGISTER_COMPONENT(GDRPPopupCallbacks);

void GDRPPopupCallbacks::onCreated() {
  if (URL_PrivacyPolicy.empty()) URL_PrivacyPolicy = LinkSettings::address("privacyPolicy");
}

void GDRPPopupCallbacks::onFirstFrame() {
  if (!hc::Prefs::has("GDRPEnable")) hc::Prefs::setInt("GDRPEnable", 0);
  // Earlier consent takes the same path as the button, so the services start on each launch and
  // not only after the first acceptance.
  if (hc::Prefs::getInt("GDRPEnable") == 1) AfterOkButtonClicked();
}

void GDRPPopupCallbacks::OnPrivacyButtonClicked() { hc::App::openAddress(URL_PrivacyPolicy); }

void GDRPPopupCallbacks::IAcceptedButtonClicked() {
  SetActive(IAccetptedButton, false);
  SetActive(IAcceptedDoneButton, true);
  SetActive(OkButton, false);
  SetActive(AfterOkButton, true);
}

void GDRPPopupCallbacks::AfterOkButtonClicked() {
  gameObject().setActive(false);
  hc::Prefs::setInt("GDRPEnable", 1);
  // The scene must hold the service; without it consent is still stored and the rest goes on.
  if (hc::AdService* ads = hc::AdService::instance()) ads->init(true);
  RemoteValues::Instance().iniliaze();
  if (Splash_Script* splash = splash_Script.get()) splash->LoadNextScene();
}
