// AudioEngine: background music and sound effects. One per process. The backend is SDL2_mixer in a
// window and a silent one headless; both write every call to the trace. Missing files are ignored
// with one warning naming the file.
#pragma once

#include <memory>
#include <string>

namespace engine {

class AudioBackend;

class AudioEngine {
public:
    static AudioEngine* getInstance();
    /// Chooses the backend (the platform runner does this once; default: silent).
    static void useBackend(std::unique_ptr<AudioBackend> backend);

    void playBackgroundMusic(const std::string& file, bool loop);
    /// Stops the music (its data stays loaded).
    void stopBackgroundMusic();
    /// 0.0 .. 1.0.
    void setBackgroundMusicVolume(float v);
    float getBackgroundMusicVolume() const { return musicVolume_; }
    bool isBackgroundMusicPlaying() const;

    /// Returns the effect id (> 0; 0 when the file is missing).
    unsigned playEffect(const std::string& file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                        float gain = 1.0f);
    void pauseEffect(unsigned id);
    void resumeEffect(unsigned id);
    void stopEffect(unsigned id);
    void stopAllEffects();

private:
    float musicVolume_ = 1.0f;
};

/// What a backend does for the engine. Ids are chosen by the engine.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void playMusic(const std::string& path, bool loop) = 0;
    virtual void stopMusic() = 0;
    virtual void setMusicVolume(float v) = 0;
    virtual bool isMusicPlaying() const = 0;
    virtual void playEffect(unsigned id, const std::string& path, bool loop, float pitch, float pan, float gain) = 0;
    virtual void pauseEffect(unsigned id) = 0;
    virtual void resumeEffect(unsigned id) = 0;
    virtual void stopEffect(unsigned id) = 0;
    virtual void stopAllEffects() = 0;
};

}  // namespace engine
