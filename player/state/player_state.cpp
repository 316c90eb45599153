#include "player/state/player_state.h"

#include "player/playback/pcm_level_meter.h"

#include <windows.h>

namespace player_core {

PlayerState::PlayerState() : level_meter(std::make_shared<PcmLevelMeter>()) {}

PlayerState::~PlayerState() {
    SecureClear(&unlocked_file_password);
}

void SecureClear(std::string* text) {
    if (text == nullptr) {
        return;
    }
    // The whole capacity: a shorter password may have lived in it before.
    SecureZeroMemory(text->data(), text->capacity());
    text->clear();
}

}  // namespace player_core
