/*
 * Prepares the character's beard for foam and trimming, and supplies the trimmer's timed steps.
 * The lookup must succeed first, because the steps hide the stored beard pieces one by one before
 * reporting the work done and offering the cream.
 */
#include "minigames/GamePlaySceneBClean.h"

#include <engine/scene/Sprite.h>

using namespace engine;

bool GamePlaySceneBClean::findTrimNodes(Node* head) {
    // The moustache trim's pieces of the character never show in this scene.
    for (const char* name : {"mostache_0", "svP_0", "svP_1", "svP_2", "svM_0", "svM_1", "svM_2"}) {
        Node* n = need(head, name);
        if (!n) return false;
        n->setVisible(false);
    }
    beard = need(head, "beard");
    if (!beard) return false;
    for (int i = 0; i < 3; ++i) {
        beardPiece[i] = need(head, "beard_" + std::to_string(i));
        // A node that exists but is not a sprite becomes null here and fails the lookup just like
        // a missing one.
        foamPiece[i] = dynamic_cast<Sprite*>(need(head, "fo_" + std::to_string(i)));
        if (!beardPiece[i] || !foamPiece[i]) return false;
        razorPairs[i] = {beardPiece[i], foamPiece[i]};
    }
    opaqueWhenRubbed.assign(foamPiece.begin(), foamPiece.end());
    hiddenWhenRubbed = {beard};
    return true;
}

// The trimmer: one row per line of the table (0.833 s is not the spray's 0.83 s).
Chain GamePlaySceneBClean::cutterRows() {
    // Each trim stops all effects, so the buzz has to be started again for the next piece. The
    // last one plays once instead of looping.
    auto buzz = [this](bool loop) { return [this, loop] { playEffect("eRazor.mp3", loop); }; };
    auto trim = [this](int piece) {
        return [this, piece] {
            stopAllEffect();
            beardPiece[piece]->setVisible(false);
        };
    };
    return {
        {1.0f, buzz(true)},
        {0.6f, trim(0)},
        {0.5f, buzz(true)},
        {0.833f, trim(1)},
        {0.33f, buzz(false)},
        {0.833f, trim(2)},
        {0.833f, [this] { workDone(); }},
        {0.1f,
         [this] {
             whenBDSound();
             muSound();
             excite();
             offerCream();
         }},
    };
}
