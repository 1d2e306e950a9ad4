// The privacy-consent popup of the splash scene: waits once per installation for acceptance
// ("GDRPEnable"), then starts the ad service with consent and the remote values, and hands over
// to the splash script.
#pragma once

#include <string>

#include "frontend/Splash_Script.h"

class GDRPPopupCallbacks : public hc::Script {
  HC_COMPONENT(GDRPPopupCallbacks, hc::Script)
public:
  hc::Ref<Splash_Script> splash_Script;
  hc::ObjectRef IAccetptedButton;      // I-accept control, unticked
  hc::ObjectRef IAcceptedDoneButton;   // the same, ticked
  hc::ObjectRef OkButton;              // inert OK shown before acceptance
  hc::ObjectRef AfterOkButton;         // the working OK
  std::string URL_PrivacyPolicy;       // empty in the scene: taken from config/links.json

  void onCreated() override;
  void onFirstFrame() override;

  void OnPrivacyButtonClicked();
  void IAcceptedButtonClicked();
  void AfterOkButtonClicked();

  static void reflect(hc::Reflector<GDRPPopupCallbacks>& r) {
    r.HC_FIELD(splash_Script).HC_FIELD(IAccetptedButton).HC_FIELD(IAcceptedDoneButton).HC_FIELD(OkButton)
        .HC_FIELD(AfterOkButton).HC_FIELD(URL_PrivacyPolicy)
        .HC_OP(OnPrivacyButtonClicked).HC_OP(IAcceptedButtonClicked).HC_OP(AfterOkButtonClicked);
  }
};
