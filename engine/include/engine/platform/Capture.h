// Screen capture: the current frame (at the design size) to a PNG file.
#pragma once

#include <functional>
#include <string>

namespace engine {

/// Writes the frame being made (once it is rendered) to the writable directory + `fileName` as
/// an 8-bit RGBA PNG, then calls `done(ok, fullPath)` on the main thread from the frame loop (at
/// the start of the next frame). A written file is traced as `file` op write with `fileName`.
void captureScreen(std::function<void(bool ok, const std::string& path)> done, const std::string& fileName);

/// Writes the last rendered design frame to `absolutePath` now (QA `capture`); no trace event.
/// False, with a warning naming the path, when there is no renderer or the file cannot be written.
bool captureFrameTo(const std::string& absolutePath);

/// As captureFrameTo, but only the read-back is done now: the PNG is encoded and written on a
/// worker, so the frame does not wait for it. False (with a warning) when there is nothing to
/// read; a write that fails later warns then and calls `failed(why)` from the frame loop.
bool captureFrameLater(const std::string& absolutePath, std::function<void(const std::string& why)> failed);

}  // namespace engine
