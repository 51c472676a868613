#pragma once
// Runs the real woodland program and collects what it says and writes.
#include <string>
#include <vector>

namespace wl::test {

struct RunResult {
    int status = -1;
    std::string out, err;
};

RunResult runWoodland(const std::vector<std::string>& args);
// The same from any thread: what the program writes on stdout and stderr is kept in outputDir.
RunResult runWoodlandIn(const std::string& outputDir, const std::vector<std::string>& args);
std::string readFile(const std::string& file);
void writeFile(const std::string& file, const std::string& text);
std::string tempDir(const std::string& name);  // a fresh empty folder
// A copy of the built assets to break on purpose.
std::string copyAssets(const std::string& name);

}  // namespace wl::test
