// Runs a program with an argument vector (no shell) and collects what it printed.
#pragma once

#include "TestFiles.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace testfiles {

struct ProcessResult {
    int status = -1;     // the exit status; -1 when it did not start or ended by a signal
    std::string output;  // stdout and stderr together
};

/// Runs `args` with stdin from /dev/null and stdout and stderr into `outFile`, and waits for it.
inline ProcessResult runProcess(const std::vector<std::string>& args, const std::filesystem::path& outFile) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    ProcessResult r;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    r.output = readAll(outFile);
    return r;
}

}  // namespace testfiles
