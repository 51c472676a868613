// The desktop's link handler: started as a child of the toy with the link as one argument of its
// own, and reaped once it ends, so that no zombie of it stays behind while the toy plays on.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/stat.h>

#include "platform/sdl/link_opener.h"

namespace wl::sdl {
namespace {

namespace fs = std::filesystem;

// PATH with the folder first, for the test's stand-in handler, and set back afterwards.
class PathFirst {
public:
    explicit PathFirst(const std::string& dir) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", (dir + ":" + old_).c_str(), 1);
    }
    ~PathFirst() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

std::string freshDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("woodland-link-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::vector<std::string> lines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Polls for up to five seconds: the handler is a real process that ends in its own time.
template <class F> bool within5s(F done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(LinkOpener, TheHandlerGetsTheLinkWholeAndIsReapedOnceItEnds) {
    std::string dir = freshDir("reaped");
    // The stand-in writes its process id and its arguments, one a line, then ends.
    std::string handler = dir + "/xdg-open";
    std::ofstream(handler) << "#!/bin/sh\n{ echo $$; for a in \"$@\"; do echo \"$a\"; done; } > '" << dir
                           << "/seen.tmp'\nmv '" << dir << "/seen.tmp' '" << dir << "/seen'\n";
    ::chmod(handler.c_str(), 0755);
    PathFirst path(dir);
    // Orphans come to this process, as they come to a desktop session that adopts them: a handler
    // that the toy left to others would stay here as a zombie.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    LinkOpener links;
    const std::string url = "market://details?id=toy&x=a b;touch '" + dir + "/shell-ran' $(id)";
    std::string why;
    ASSERT_TRUE(links.open(url, why)) << why;
    EXPECT_EQ(links.running(), 1u);
    ASSERT_TRUE(within5s([&] { return fs::exists(dir + "/seen"); })) << "the handler never ran";
    std::vector<std::string> seen = lines(dir + "/seen");
    ASSERT_EQ(seen.size(), 2u) << "the link was split or lost";
    EXPECT_EQ(seen[1], url);
    EXPECT_FALSE(fs::exists(dir + "/shell-ran")) << "a shell read the link";
    const pid_t pid = std::stoi(seen[0]);
    EXPECT_TRUE(within5s([&] {
        links.reapEnded();
        return links.running() == 0;
    }));
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1) << "the handler's process is still there, a zombie";
    EXPECT_EQ(errno, ESRCH);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(LinkOpener, AHandlerStillRunningIsLeftToRun) {
    std::string dir = freshDir("running");
    std::string handler = dir + "/xdg-open";
    std::ofstream(handler) << "#!/bin/sh\necho $$ > '" << dir << "/pid.tmp'\nmv '" << dir << "/pid.tmp' '" << dir
                           << "/pid'\nexec sleep 30\n";
    ::chmod(handler.c_str(), 0755);
    PathFirst path(dir);
    LinkOpener links;
    std::string why;
    ASSERT_TRUE(links.open("https://example.invalid/", why)) << why;
    ASSERT_TRUE(within5s([&] { return fs::exists(dir + "/pid"); }));
    const pid_t pid = std::stoi(lines(dir + "/pid")[0]);
    // A frame's reaping never waits for it.
    auto before = std::chrono::steady_clock::now();
    links.reapEnded();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    EXPECT_EQ(links.running(), 1u);
    EXPECT_EQ(::kill(pid, 0), 0);
    // Once it has ended, the next frame collects it.
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(within5s([&] {
        links.reapEnded();
        return links.running() == 0;
    }));
}

TEST(LinkOpener, NoHandlerIsSaidInOneLine) {
    std::string dir = freshDir("none");
    std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", dir.c_str(), 1);
    LinkOpener links;
    std::string why;
    bool opened = links.open("market://details?id=toy", why);
    setenv("PATH", old.c_str(), 1);
    EXPECT_FALSE(opened);
    EXPECT_NE(why.find("xdg-open"), std::string::npos) << why;
    EXPECT_NE(why.find("market://details?id=toy"), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos);
    EXPECT_EQ(links.running(), 0u);
}

}  // namespace
}  // namespace wl::sdl
