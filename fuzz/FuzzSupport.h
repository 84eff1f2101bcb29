// Shared by the fuzz targets: the input as a string, and a one-time set-up that keeps the engine
// quiet and away from any real asset folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

inline std::string text(const uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzzsupport
