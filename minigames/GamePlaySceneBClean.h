// GamePlaySceneBClean: the beard trim and clean (level 4). The water spray wets the beard, the
// electric trimmer takes its three bushy tufts off one by one, the brush rubs shaving lather over
// what is left, and the razor shaves it clean in three strokes. Everything but the trimmer is
// shared with the moustache trim (minigames/TrimGame.h). The moustache trim's pieces of the
// character are hidden here from the start.
#pragma once

#include "minigames/TrimGame.h"

class GamePlaySceneBClean : public TrimGame {
public:
    static engine::Scene* createScene() { return makeScene<GamePlaySceneBClean>(); }

private:
    engine::Node* beard = nullptr;              // "beard": hidden once the lather is rubbed in
    std::array<engine::Node*, 3> beardPiece{};  // "beard_0".."beard_2": the trimmer's tufts

    const char* cutterLayout() const override { return "machine.csb"; }
    bool findTrimNodes(engine::Node* head) override;
    Chain cutterRows() override;
};
