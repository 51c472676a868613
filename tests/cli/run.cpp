/*
 * Runs the woodland binary as a child process and gathers its exit status, standard output and
 * standard error for the tests. runWoodland sends both streams to files in a temporary folder and
 * reads them back after the child has ended, so long output cannot block it as a full pipe would.
 * tempDir empties its folder on each call, so one run's output replaces that of the run before.
 */
#include "cli/run.h"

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

RunResult runWoodland(const std::vector<std::string>& args) {
    std::string dir = tempDir("run-output");
    std::string out = dir + "/out", err = dir + "/err";
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        std::string bin = WOODLAND_BIN;
        argv.push_back(bin.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(127);
        ::execv(bin.c_str(), argv.data());
        _exit(127);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    RunResult r;
    // A child ended by a signal gets 128 plus the signal's number, so an abort (6) reads as 134.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

}  // namespace wl::test
