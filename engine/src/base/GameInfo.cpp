#include <engine/base/GameInfo.h>

namespace engine {

namespace {
GameInfo& stored() {
    static GameInfo info;  // set from static initialisers too (test set-ups)
    return info;
}
}  // namespace

void setGameInfo(GameInfo info) { stored() = std::move(info); }

const GameInfo& gameInfo() { return stored(); }

}  // namespace engine
