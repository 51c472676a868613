/*
 * Starts the program as a child process with stdout and stderr redirected to files, waits for it
 * to end, and returns its status with both texts; the file helpers here also prepare test input
 * and read results. runWoodland reuses one folder, and tempDir wipes that folder first, so a new
 * call discards the previous call's output. Folder paths include the process id, which keeps test
 * processes running at the same time apart.
 */
#include "cli/run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace wl::test {

namespace fs = std::filesystem;

std::string readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string tempDir(const std::string& name) {
    fs::path p = fs::temp_directory_path() / ("woodland-test-" + std::to_string(::getpid())) / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

std::string copyAssets(const std::string& name) {
    std::string dir = tempDir(name);
    fs::copy(WOODLAND_TEST_ASSETS, dir, fs::copy_options::recursive);
    return dir;
}

RunResult runWoodland(const std::vector<std::string>& args) { return runWoodlandIn(tempDir("run-output"), args); }

// Spawned rather than forked: a child forked from a test with threads could find the allocator
// locked by another thread before it reaches exec.
RunResult runWoodlandIn(const std::string& outputDir, const std::vector<std::string>& args) {
    std::string out = outputDir + "/out", err = outputDir + "/err";
    std::string bin = WOODLAND_BIN;
    // The spawn call takes mutable char pointers, so argv points into these copies; copy must not
    // be changed or destroyed before the spawn.
    std::vector<std::string> copy = args;
    std::vector<char*> argv{bin.data()};
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    RunResult r;
    int spawned = ::posix_spawn(&pid, bin.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        r.status = 127;
        r.err = "could not start " + bin;
        return r;
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    // Death by signal is reported the way a shell does it: signal 11 gives 139.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

}  // namespace wl::test
