/*
 * Turns each row into a delay and, if it has actions, a call, then runs the list as one sequence.
 */
#include "minigames/tools/TimedChain.h"

#include <engine/actions/Actions.h>
#include <engine/scene/Node.h>

using namespace engine;

Action* runChain(Node* node, const Chain& rows) {
    std::vector<FiniteTimeAction*> steps;
    for (const ChainRow& row : rows) {
        steps.push_back(delayTime(row.delay));
        if (row.actions) steps.push_back(callFunc(row.actions));
    }
    return node->runAction(sequence(steps));
}
