// The audio backends the platform chooses from (private to the engine; tests use them too).
#pragma once

#include <engine/platform/AudioEngine.h>

#include <memory>
#include <string>

namespace engine {

/// Plays nothing; music reports playing from play until stop, effects are remembered by id.
std::unique_ptr<AudioBackend> makeSilentAudioBackend();
/// SDL2_mixer on the default audio device (mp3 and wav). Null, with `error` set, when the device
/// cannot be opened. Only one may exist at a time.
std::unique_ptr<AudioBackend> makeMixerAudioBackend(std::string* error);

}  // namespace engine
