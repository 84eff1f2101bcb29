// The settings store's file: any bytes as settings.db. Opening always gives a usable store (a file
// that cannot serve is moved aside for a fresh one), and a value written reads back as written,
// also after the store is opened again: a damaged file is never used silently.
#include "FuzzSupport.h"

#include <engine/platform/SettingsStore.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using engine::SettingsStore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // One folder for the whole run, removed at exit.
    static const struct Folder {
        fs::path path;
        Folder() {
            std::string tmpl = (fs::temp_directory_path() / "tuftwick-fuzz-store-XXXXXX").string();
            if (!mkdtemp(tmpl.data())) std::abort();
            path = tmpl;
        }
        ~Folder() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } folder;
    const fs::path& dir = folder.path;
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    const fs::path file = dir / "settings.db";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    {
        SettingsStore s;
        if (!s.open(file.string())) std::abort();
        // Whatever the file held, reads give a value or the default, and writes hold.
        (void)s.getString("rulesloadMoreAppResponce");
        (void)s.getInt("useCase", 2);
        (void)s.getBool("soundState", true);
        s.setString("soundState", "fuzz");
        s.setInt("useCase", 7);
        if (s.getString("soundState") != "fuzz" || s.getInt("useCase") != 7) std::abort();
    }
    SettingsStore again;
    if (!again.open(file.string())) std::abort();
    if (again.getString("soundState") != "fuzz" || again.getInt("useCase") != 7) std::abort();
    return 0;
}
