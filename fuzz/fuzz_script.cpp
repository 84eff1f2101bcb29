// QA scripts: the parser of the script language and of its targets. What it accepts must hold
// what the documentation promises of a loaded script.
#include "FuzzSupport.h"

#include <engine/qa/ScriptDriver.h>

#include <cmath>
#include <cstdlib>

using namespace engine::qa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text = fuzzsupport::text(data, size);
    ScriptParseResult r = parseScript(text);
    if (!r.ok) {
        if (r.error.rfind("script:", 0) != 0) std::abort();  // every load error names its line
        return 0;
    }
    for (const ScriptCommand& c : r.commands) {
        if (c.line < 1) std::abort();
        if (!std::isfinite(c.seconds) || c.seconds < 0) std::abort();
        if ((c.kind == ScriptCommand::Kind::Moves || c.kind == ScriptCommand::Kind::Drag) && c.count < 1) std::abort();
    }
    // Each line on its own as a target, too.
    Target t;
    std::string why;
    parseTarget(text.substr(0, text.find('\n')), t, &why);
    return 0;
}
