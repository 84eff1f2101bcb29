// The --settings file: the parser. What it accepts is a list of typed values, each from its line.
#include "FuzzSupport.h"

#include <engine/qa/CommandLine.h>

#include <cstdlib>

using namespace engine::qa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    SettingsParseResult r = parseSettings(fuzzsupport::text(data, size));
    if (!r.ok) {
        if (r.error.rfind("settings:", 0) != 0) std::abort();
        return 0;
    }
    int previous = 0;
    for (const SettingLine& s : r.lines) {
        if (s.line <= previous || s.key.empty()) std::abort();
        if (s.key.find_first_of(" \t\n") != std::string::npos) std::abort();  // one word of one line
        previous = s.line;
    }
    return 0;
}
