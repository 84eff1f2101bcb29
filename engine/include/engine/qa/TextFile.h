// Reading the text files the command line names (scripts, settings files) and quoting what they
// say in messages.
#pragma once

#include <cstddef>
#include <string>

namespace engine::qa {

/// The largest script or settings file read (1 MiB). The shipped scripts are at most a few KiB
/// (the whole demo with its includes about 15 KiB), 1 MiB holds some 50,000 script lines, and a
/// script costs about 36 bytes of memory per byte to parse (a 64 MiB one peaked at 2.3 GB).
inline constexpr std::size_t kMaxTextFileBytes = std::size_t(1) << 20;
/// The largest a script may come to with everything it includes (4 MiB).
inline constexpr std::size_t kMaxScriptBytes = std::size_t(4) << 20;

/// Reads the whole of `path`; false with the reason in `why` when it is not a readable regular
/// file (a folder, a missing file, a device) or is over kMaxTextFileBytes (the reason names the
/// limit; nothing beyond it is read).
bool readTextFile(const std::string& path, std::string& out, std::string& why);

/// `s` as it may be quoted in a message: printable ASCII and well-formed UTF-8 kept, every other
/// byte written \xNN, cut after 80 characters.
std::string printable(const std::string& s);

}  // namespace engine::qa
