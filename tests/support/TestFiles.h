// Small helpers shared by tests: whole files in and out, frame pumping while other threads work,
// and layout JSON compiled with the real schema as the asset build does.
#pragma once

#include <engine/backend/sdl/Renderer.h>
#include <engine/scene/Director.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace testfiles {

inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeAll(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

/// Runs frames until `done` holds; false after 20 s (a hung request, not a timing check).
template <class Pred>
bool pumpUntil(Pred done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::Director::getInstance()->mainLoop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// Runs frames for a stretch of wall-clock time (for call-backs that must not come).
inline void pumpFor(std::chrono::milliseconds d) {
    auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) {
        engine::Director::getInstance()->mainLoop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

/// A w x h white PNG written through the engine's own image writer.
inline void writePng(const std::string& path, int w, int h) {
    engine::Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(std::size_t(w) * std::size_t(h) * 4, 255);
    std::string error;
    ASSERT_TRUE(engine::savePng(img, path, &error)) << path << ": " << error;
}

}  // namespace testfiles
