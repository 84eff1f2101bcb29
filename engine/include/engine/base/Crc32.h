// The CRC-32 of PNG chunks (and zlib): the reflected polynomial 0xedb88320, bit by bit. Header-only,
// so the asset tools can use it without linking the engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

/// The CRC-32 of `n` bytes at `data`.
inline uint32_t crc32(const unsigned char* data, std::size_t n) {
    uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

}  // namespace engine
