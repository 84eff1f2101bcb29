// GamePlaySceneMC: the moustache trim (level 3). The water spray wets the moustache, the scissors
// shrink it to nothing in 3 s, the brush rubs shaving lather over the upper lip, and the razor takes
// the lather off in three strokes. Everything but the scissors is shared with the beard trim
// (minigames/TrimGame.h). This scene leaves the touch gate as it was on home and next and keeps its
// effects playing into the finish (its row in app/ScreenTable.cpp).
#pragma once

#include "minigames/TrimGame.h"

class GamePlaySceneMC : public TrimGame {
public:
    static engine::Scene* createScene() { return makeScene<GamePlaySceneMC>(); }

private:
    engine::Node* moustache = nullptr;            // "mostache_0"
    std::array<engine::Sprite*, 3> coverPiece{};  // "svP_0".."svP_2": opaque once the lather is rubbed in

    const char* cutterLayout() const override { return "scissor.csb"; }
    bool findTrimNodes(engine::Node* head) override;
    Chain cutterRows() override;
};
