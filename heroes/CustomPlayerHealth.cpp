#include "heroes/CustomPlayerHealth.h"

#include "gameplay/GameManager.h"
#include "platform/render.h"
#include "platform/statics.h"
#include "platform/ui.h"
#include "ui/UIManager.h"

HC_REGISTER_COMPONENT(CustomPlayerHealth);

float CustomPlayerHealth::startingHealth = 1500;
float CustomPlayerHealth::currentHealth = 0;
float CustomPlayerHealth::damageTaken = 10;
bool CustomPlayerHealth::once = false;
bool CustomPlayerHealth::onceHealthPopUp = false;

HC_STATIC_FIELDS(CustomPlayerHealth, startingHealth, currentHealth, damageTaken, once, onceHealthPopUp)

namespace {
constexpr float kOfferBelow = 0.75f;   // health fractions
constexpr float kPauseBelow = 0.25f;
const hc::Vector3 kBloodAbove{0, 1.25f, 0};
}  // namespace

void CustomPlayerHealth::onFirstFrame() {
  // A hero that died is over with its level: whatever starts next starts with full health,
  // or a failed level would leave every later one beginning dead.
  if (!once || currentHealth <= 0) currentHealth = startingHealth;
  once = true;
  // A new scene's bar starts from the scene's value; show the health carried into it.
  RefreshHealthBar();
}

void CustomPlayerHealth::onTriggerEnter(hc::Collider& other) {
  if (!other.gameObject().compareTag("EnemyBullet")) return;
  if (!gameObject().compareTag("Player") && !gameObject().compareTag("PlayerBike")) return;
  // Out of the world at once, so that a bullet touching two of the hero's colliders hits once.
  other.gameObject().setActive(false);
  hc::destroy(&other.gameObject());
  if (GameManager* gm = GameManager::instance.get())
    if (hc::ParticleSystem* blood = gm->bloodParticle.get()) {
      blood->transform().setPosition(transform().position() + kBloodAbove);
      blood->Play();
    }
  ApplyDamage();
}

void CustomPlayerHealth::ApplyDamage() {
  currentHealth -= damageTaken;
  RefreshHealthBar();
  const float x = currentHealth / startingHealth;
  UIManager* ui = UIManager::instance.get();
  if (x > kPauseBelow && x < kOfferBelow) {
    if (ui) SetObjectActive(ui->health_Rewarded_Video, true);
  } else if (x < kPauseBelow && !onceHealthPopUp) {
    onceHealthPopUp = true;
    hc::Time::setTimeScale(0);
    if (ui) SetObjectActive(ui->healthRewardedVideo_Dialogue, true);
  }
  if (currentHealth <= 0) {
    if (ui) ui->LevelFail();
    if (!onDie_Event.empty()) onDie_Event.invoke();
  }
}

void CustomPlayerHealth::RefreshHealthBar() {
  UIManager* ui = UIManager::instance.get();
  hc::Image* bar = ui ? ui->playerHealthImage.get() : nullptr;
  if (!bar) return;
  const float x = currentHealth / startingHealth;
  bar->setFillAmount(x);
  bar->color = hc::Color::lerp(hc::Color::white(), hc::Color::red(), 1 - x);   // lerp clamps: over-full is white
}

void CustomPlayerHealth::ResetForNewProcess() {
  startingHealth = 1500;
  currentHealth = 0;
  damageTaken = 10;
  once = false;
  onceHealthPopUp = false;
}
