// Reading the text files the command line names (scripts, settings files) and quoting what they
// say in messages.
#pragma once

#include <string>

namespace engine::qa {

/// Reads the whole of `path`; false with the reason in `why` when it is not a readable regular
/// file (a folder, a missing file, a device).
bool readTextFile(const std::string& path, std::string& out, std::string& why);

/// `s` as it may be quoted in a message: printable ASCII and well-formed UTF-8 kept, every other
/// byte written \xNN, cut after 80 characters.
std::string printable(const std::string& s);

}  // namespace engine::qa
