/*
 * Supplies the cutter's part of the trim: it looks up the moustache and the foam and cover
 * sprites, hands the sprites over in razorPairs and opaqueWhenRubbed, and returns the timed rows
 * that run the scissors. The last row offers the cream, which leads on to the shared steps.
 */
#include "minigames/GamePlaySceneMC.h"

#include <engine/actions/Actions.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/scene/Sprite.h>

using namespace engine;

bool GamePlaySceneMC::findTrimNodes(Node* head) {
    moustache = need(head, "mostache_0");
    if (!moustache) return false;
    for (int i = 0; i < 3; ++i) {
        foamPiece[i] = dynamic_cast<Sprite*>(need(head, "svM_" + std::to_string(i)));
        coverPiece[i] = dynamic_cast<Sprite*>(need(head, "svP_" + std::to_string(i)));
        if (!foamPiece[i] || !coverPiece[i]) return false;
        razorPairs[i] = {foamPiece[i], coverPiece[i]};
    }
    opaqueWhenRubbed.assign(coverPiece.begin(), coverPiece.end());
    return true;
}

// The scissors: one row per line of the table.
Chain GamePlaySceneMC::cutterRows() {
    // A local pointer, so the rows capture it by value: they run after this method has returned.
    ActionTimeline* scissors = toolTimeline[kCutter];
    return {
        {1.0f,
         [this, scissors] {
             playEffect("scissor.mp3", true);
             scissors->play("cuting", true);
             // These 3 s match the next row's 3.0, which stops the scissors; change both together.
             moustache->runAction(scaleTo(3.0f, 0, 0));
         }},
        {3.0f,
         [this, scissors] {
             workDone();
             whenBDSound();
             scissors->play("dummy", false);
         }},
        {1.0f,
         [this] {
             muSound();
             excite();
             offerCream();
         }},
    };
}
