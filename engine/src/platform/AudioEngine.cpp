// AudioEngine: resolves files, hands out effect ids, writes every call to the trace and passes
// it on to the backend. Also the silent backend (the default, and headless).
#include "platform/AudioBackends.h"

#include <engine/base/Log.h>
#include <engine/base/Trace.h>
#include <engine/platform/AudioEngine.h>
#include <engine/platform/FileUtils.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace engine {

// --- silent backend -----------------------------------------------------------------------------

namespace {

class SilentAudioBackend final : public AudioBackend {
public:
    void playMusic(const std::string&, bool) override { musicPlaying_ = true; }
    void stopMusic() override { musicPlaying_ = false; }
    void setMusicVolume(float) override {}
    bool isMusicPlaying() const override { return musicPlaying_; }
    void playEffect(unsigned id, const std::string&, bool, float, float, float) override { paused_[id] = false; }
    void pauseEffect(unsigned id) override {
        // An id that was never played or was already stopped is ignored: find, unlike operator[],
        // adds no entry.
        if (auto it = paused_.find(id); it != paused_.end()) it->second = true;
    }
    void resumeEffect(unsigned id) override {
        if (auto it = paused_.find(id); it != paused_.end()) it->second = false;
    }
    void stopEffect(unsigned id) override { paused_.erase(id); }
    void stopAllEffects() override { paused_.clear(); }

private:
    bool musicPlaying_ = false;
    std::unordered_map<unsigned, bool> paused_;  // live effects by id
};

// Ids start at 1 because 0 is what playEffect returns for a sound that could not be found.
struct AudioState {
    std::unique_ptr<AudioBackend> backend = makeSilentAudioBackend();
    unsigned nextEffectId = 1;
    std::unordered_set<std::string> warned;
};

AudioState& state() {
    // Built on first use, so a call made during static initialisation elsewhere still finds a
    // working silent backend.
    static AudioState s;
    return s;
}

/// The full path of a sound, or "" after one warning per missing name.
std::string resolve(const std::string& file) {
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    // insert reports true only the first time a name is seen, so a missing sound played on each
    // frame logs one line, while the caller still gets the empty path each time.
    if (path.empty() && state().warned.insert(file).second) warn("missing sound \"%s\"", file.c_str());
    return path;
}

}  // namespace

std::unique_ptr<AudioBackend> makeSilentAudioBackend() { return std::make_unique<SilentAudioBackend>(); }

// --- engine -------------------------------------------------------------------------------------

AudioEngine* AudioEngine::getInstance() {
    static AudioEngine engine;
    return &engine;
}

void AudioEngine::useBackend(std::unique_ptr<AudioBackend> backend) {
    AudioState& s = state();
    // The outgoing backend is silenced before it is replaced; effect ids handed out earlier mean
    // nothing to the new one.
    if (s.backend) {
        s.backend->stopAllEffects();
        s.backend->stopMusic();
    }
    // Null selects the silent backend, so the other methods can use the pointer without checking
    // it.
    s.backend = backend ? std::move(backend) : makeSilentAudioBackend();
    // A new backend does not know the volume set earlier, so it is passed on here.
    s.backend->setMusicVolume(getInstance()->musicVolume_);
}

void AudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
    // Traced before the file is looked up, so a request for a missing file shows in the trace too.
    // Music that is already playing is then left alone.
    Trace::event("music").str("op", "play").str("file", file).boolean("loop", loop);
    std::string path = resolve(file);
    if (!path.empty()) state().backend->playMusic(path, loop);
}

void AudioEngine::stopBackgroundMusic() {
    Trace::event("music").str("op", "stop");
    state().backend->stopMusic();
}

void AudioEngine::setBackgroundMusicVolume(float v) {
    // Out-of-range volumes are clamped, and the trace shows the result: 1.5 is stored, traced and
    // passed on as 1.
    musicVolume_ = std::clamp(v, 0.0f, 1.0f);
    Trace::event("music").str("op", "volume").num("value", musicVolume_);
    state().backend->setMusicVolume(musicVolume_);
}

bool AudioEngine::isBackgroundMusicPlaying() const { return state().backend->isMusicPlaying(); }

unsigned AudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    std::string path = resolve(file);
    // A missing sound gets 0 and uses up no number: if the last id was 4, a failed play returns 0
    // and the next good one returns 5.
    unsigned id = path.empty() ? 0 : state().nextEffectId++;
    Trace::event("effect").str("op", "play").str("file", file).boolean("loop", loop).integer("id", id);
    // Pan and gain are clamped for the backend, so a gain of 2 arrives as 1; pitch goes through
    // unchanged.
    if (id)
        state().backend->playEffect(id, path, loop, pitch, std::clamp(pan, -1.0f, 1.0f), std::clamp(gain, 0.0f, 1.0f));
    return id;
}

void AudioEngine::pauseEffect(unsigned id) {
    Trace::event("effect").str("op", "pause").integer("id", id);
    // Id 0, from a failed play, is traced but does not reach the backend, so callers may pass it
    // on unchecked.
    if (id) state().backend->pauseEffect(id);
}

void AudioEngine::resumeEffect(unsigned id) {
    Trace::event("effect").str("op", "resume").integer("id", id);
    if (id) state().backend->resumeEffect(id);
}

void AudioEngine::stopEffect(unsigned id) {
    Trace::event("effect").str("op", "stop").integer("id", id);
    if (id) state().backend->stopEffect(id);
}

void AudioEngine::stopAllEffects() {
    Trace::event("effect").str("op", "stopAll");
    // The id counter is not reset here, so ids from before this call are not handed out again
    // straight away.
    state().backend->stopAllEffects();
}

}  // namespace engine
