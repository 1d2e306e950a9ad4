/*
 * Forwards a coin sound request to the shared audio manager.
 */
#include "world/CoinSound.h"

#include "ui/AudioManager.h"

HC_REGISTER_COMPONENT(CoinSound);

void CoinSound::Play_Coin_Audio() {
  if (AudioManager* audio = AudioManager::instance.get()) audio->Play_Coin_Audio();
}
