// Logging: the printf-style debug log and the Android-style log (priority, tag, text).
// Both go to stderr in debug builds and always to the trace as `log` events.
#pragma once

#include <string>

namespace engine {

enum class LogPriority { Verbose = 2, Debug = 3, Info = 4, Warn = 5, Error = 6 };

/// The debug log: one formatted line (no trailing newline needed).
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Android-style log line.
void androidLog(LogPriority priority, const char* tag, const char* text);
/// A warning of the engine itself (missing file and the like): stderr always, trace as a log line.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Formats like printf into a std::string.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace engine
