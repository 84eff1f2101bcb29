// The SDL2_mixer audio backend: music through Mix_Music, effects on mixer channels.
//
// Limits: pitch is ignored (SDL_mixer has no per-channel pitch); pan is a balance (the far side
// is turned down, the near side stays full); gain is the channel volume. Loaded music and chunks
// are cached by path for the life of the backend. An effect id is tied to the channel it plays
// on; once that channel is given to another effect the old id does nothing.
#include "platform/AudioBackends.h"

#include <engine/base/Log.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

constexpr int kFirstChannels = 16;
constexpr int kMaxChannels = 64;

bool g_mixerOpen = false;

class MixerAudioBackend final : public AudioBackend {
public:
    ~MixerAudioBackend() override {
        if (!opened_) return;
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        for (auto& [path, music] : music_) Mix_FreeMusic(music);
        for (auto& [path, chunk] : chunks_) Mix_FreeChunk(chunk);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_mixerOpen = false;
    }

    void playMusic(const std::string& path, bool loop) override {
        Mix_Music* m = nullptr;
        if (auto it = music_.find(path); it != music_.end()) {
            m = it->second;
        } else {
            m = Mix_LoadMUS(path.c_str());
            if (!m) {
                warn("cannot load music \"%s\": %s", path.c_str(), Mix_GetError());
                return;
            }
            music_[path] = m;
        }
        if (Mix_PlayMusic(m, loop ? -1 : 1) != 0) warn("cannot play music \"%s\": %s", path.c_str(), Mix_GetError());
    }

    void stopMusic() override { Mix_HaltMusic(); }

    void setMusicVolume(float v) override { Mix_VolumeMusic(int(v * MIX_MAX_VOLUME + 0.5f)); }

    bool isMusicPlaying() const override { return Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0; }

    void playEffect(unsigned id, const std::string& path, bool loop, float /*pitch*/, float pan, float gain) override {
        Mix_Chunk* chunk = loadChunk(path);
        if (!chunk) return;
        int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
        if (channel < 0 && allocated_ < kMaxChannels) {
            allocated_ = Mix_AllocateChannels(std::min(allocated_ * 2, kMaxChannels));
            channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
        }
        if (channel < 0) return;  // every channel busy: this effect is not heard
        if (std::size_t(channel) >= owner_.size()) owner_.resize(std::size_t(channel) + 1, 0);
        if (unsigned old = owner_[std::size_t(channel)]) channelOf_.erase(old);
        owner_[std::size_t(channel)] = id;
        channelOf_[id] = channel;
        Mix_Volume(channel, int(gain * MIX_MAX_VOLUME + 0.5f));
        Uint8 left = pan > 0 ? Uint8((1.0f - pan) * 255.0f + 0.5f) : 255;
        Uint8 right = pan < 0 ? Uint8((1.0f + pan) * 255.0f + 0.5f) : 255;
        Mix_SetPanning(channel, left, right);  // 255/255 removes the panning effect
    }

    void pauseEffect(unsigned id) override {
        if (int ch = channelFor(id); ch >= 0) Mix_Pause(ch);
    }
    void resumeEffect(unsigned id) override {
        if (int ch = channelFor(id); ch >= 0) Mix_Resume(ch);
    }
    void stopEffect(unsigned id) override {
        if (int ch = channelFor(id); ch >= 0) {
            Mix_HaltChannel(ch);
            owner_[std::size_t(ch)] = 0;
            channelOf_.erase(id);
        }
    }
    void stopAllEffects() override {
        Mix_HaltChannel(-1);
        std::fill(owner_.begin(), owner_.end(), 0u);
        channelOf_.clear();
    }

    bool open(std::string* error) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (error) *error = std::string("cannot start SDL audio: ") + SDL_GetError();
            return false;
        }
        Mix_Init(MIX_INIT_MP3);
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            if (error) *error = std::string("cannot open the audio device: ") + Mix_GetError();
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        allocated_ = Mix_AllocateChannels(kFirstChannels);
        opened_ = g_mixerOpen = true;
        return true;
    }

private:
    Mix_Chunk* loadChunk(const std::string& path) {
        if (auto it = chunks_.find(path); it != chunks_.end()) return it->second;
        Mix_Chunk* c = Mix_LoadWAV(path.c_str());
        if (!c) {
            warn("cannot load sound \"%s\": %s", path.c_str(), Mix_GetError());
            return nullptr;
        }
        chunks_[path] = c;
        return c;
    }

    /// The channel still playing (or paused on) effect `id`, or -1 when it has finished or was
    /// replaced.
    int channelFor(unsigned id) const {
        auto it = channelOf_.find(id);
        if (it == channelOf_.end()) return -1;
        int ch = it->second;
        if (owner_[std::size_t(ch)] != id || Mix_Playing(ch) == 0) return -1;
        return ch;
    }

    std::unordered_map<std::string, Mix_Music*> music_;
    std::unordered_map<std::string, Mix_Chunk*> chunks_;
    std::vector<unsigned> owner_;                  // effect id by channel, 0 for none
    std::unordered_map<unsigned, int> channelOf_;  // channel by effect id
    int allocated_ = 0;
    bool opened_ = false;
};

}  // namespace

std::unique_ptr<AudioBackend> makeMixerAudioBackend(std::string* error) {
    if (g_mixerOpen) {
        if (error) *error = "the mixer is already open";
        return nullptr;
    }
    auto b = std::make_unique<MixerAudioBackend>();
    if (!b->open(error)) return nullptr;
    return b;
}

}  // namespace engine
