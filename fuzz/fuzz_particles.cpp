// Particle files (.plist): the parser, and a system of what it accepts simulated for a few game
// frames (and one long step) and drawn into a draw list, moved and reset on the way.
#include "FuzzSupport.h"

#include <engine/base/Ref.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/scene/DrawList.h>

using namespace engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    ParticleConfig config;
    std::string error;
    if (!ParticleConfig::parse(fuzzsupport::text(data, size), config, error)) return 0;
    // A file may ask for up to the parser's limit of particles; a few frames at that rate keep
    // one input bounded.
    RefPtr<ParticleSystem> system(ParticleSystem::createWithConfig(config, "fuzz.plist"));
    if (system) {
        for (int frame = 0; frame < 6; ++frame) {
            system->update(1.0f / 30.0f);
            system->setPosition(float(frame) * 40.0f, 10.0f);
            DrawList list;
            system->draw(list, system->getNodeToWorldTransform(), 255, {255, 255, 255});
        }
        system->update(60.0f);
        system->resetSystem();
        system->update(1.0f / 30.0f);
        system->stopSystem();
        system->update(1.0f / 30.0f);
    }
    system.reset();
    AutoreleasePool::drain();
    return 0;
}
