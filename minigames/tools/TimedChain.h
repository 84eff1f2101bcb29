// TimedChain: a tool's timed work written as rows, the way the game's tables read: each row waits
// its delay, then does its actions; rows run in order as one action sequence on a node, so stopping
// that node's actions (or removing the node) cancels what is still to come.
#pragma once

#include <functional>
#include <vector>

namespace engine {
class Action;
class Node;
}  // namespace engine

struct ChainRow {
    float delay;                    // seconds after the previous row
    std::function<void()> actions;  // what happens then (may be empty: a pure wait)
};
using Chain = std::vector<ChainRow>;

/// Runs `rows` in order on `node`; returns the running action (owned by the node).
engine::Action* runChain(engine::Node* node, const Chain& rows);
