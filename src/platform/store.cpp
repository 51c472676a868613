#include "store.h"
#include "resources.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// In a browser the file system is in memory and dies with the page: the store's JSON lives in the
// page's localStorage instead, under the file's name. Both calls fail softly (private browsing,
// storage full or switched off), as an unreadable or unwritable file does.
EM_JS(char*, wl_store_read, (const char* key), {
    try {
        var text = window.localStorage.getItem(UTF8ToString(key));
        if (text === null) return 0;
        var size = lengthBytesUTF8(text) + 1;
        var out = _malloc(size);
        stringToUTF8(text, out, size);
        return out;
    } catch (e) {
        return 0;
    }
});
EM_JS(int, wl_store_write, (const char* key, const char* text), {
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(text));
        return 1;
    } catch (e) {
        return 0;
    }
});
#endif

namespace wl {

namespace {

int saturate(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The store's text, or empty when there is none or it cannot be read.
std::string readStoreText(const std::string& file) {
#ifdef __EMSCRIPTEN__
    if (file.empty()) return {};
    char* stored = wl_store_read(file.c_str());
    if (!stored) return {};
    std::string text(stored);
    std::free(stored);
    return text;
#else
    std::string text;
    return readWholeFile(file, text) == FileRead::Read ? text : std::string();
#endif
}

#ifndef __EMSCRIPTEN__
// An exclusive advisory lock on FILE.lock for as long as it lives; a separate file because the
// store itself is replaced by a rename on every write.
class FileLock {
public:
    explicit FileLock(const std::string& file) {
        fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    bool held() const { return fd_ >= 0; }
    int error() const { return error_; }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
    int error_ = 0;
};

bool writeAtomically(const std::string& file, const std::string& text, std::string& why) {
    std::string tmp = file + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), file.c_str()) != 0) {
        why = std::strerror(errno);
        std::remove(tmp.c_str());
        return false;
    }
    // The rename itself lives in the folder: flush it too so it survives a power cut.
    size_t slash = file.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}
#endif

}  // namespace

std::map<std::string, int> Store::parse(const std::string& text, const Ranges& ranges) {
    // Anything but an object of integers reads as empty; the next flush repairs the file.
    // No store yet (the first start) needs no parser.
    if (text.empty()) return {};
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text, nullptr, false);
    } catch (const nlohmann::json::exception&) {
        return {};
    }
    if (!j.is_object()) return {};
    std::map<std::string, int> values;
    for (auto& [k, v] : j.items()) {
        if (!v.is_number_integer()) return {};
        if (v.is_number_unsigned() ? v.get<uint64_t>() > uint64_t(INT32_MAX)
                                   : v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)
            return {};
        const int value = v.get<int>();
        // Not written by this program (a hand edit, another program): as good as damaged.
        if (auto r = ranges.find(k); r != ranges.end() && (value < r->second.min || value > r->second.max)) return {};
        values[k] = value;
    }
    return values;
}

Store::Store(std::string file, Ranges ranges) : file_(std::move(file)), ranges_(std::move(ranges)) {
    tidyLeftOvers();
    values_ = parse(readStoreText(file_), ranges_);
}

void Store::tidyLeftOvers() {
#ifndef __EMSCRIPTEN__
    // A toy killed between writing FILE.tmp and renaming it leaves it behind. Another toy may be
    // writing it at this moment, so it goes only under the lock that writes hold; unlink leaves a
    // folder of that name alone.
    const std::string tmp = file_ + ".tmp";
    struct stat st;
    if (file_.empty() || ::lstat(tmp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    FileLock lock(file_);
    if (lock.held()) ::unlink(tmp.c_str());
#endif
}

int Store::get(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
}

void Store::set(const std::string& key, int value) {
    values_[key] = value;
    sets_[key] = value;
    adds_.erase(key);
    dirty_ = true;
}

int Store::add(const std::string& key, int delta) {
    int v = saturate(int64_t(get(key)) + delta);
    values_[key] = v;
    adds_[key] += delta;
    dirty_ = true;
    return v;
}

void Store::eraseAll() {
    dirty_ = dirty_ || !values_.empty();
    values_.clear();
    sets_.clear();
    adds_.clear();
    erased_ = true;
}

bool Store::failed(const std::string& why) {
    std::string line = file_ + ": cannot be written: " + why;
    if (line != lastFailure_ && onFailure) onFailure(line);
    lastFailure_ = line;
    return false;
}

bool Store::flush() {
    auto merged = [this](std::map<std::string, int> values) {
        if (erased_) values.clear();
        for (auto& [k, v] : sets_) values[k] = v;
        for (auto& [k, d] : adds_) values[k] = saturate(int64_t(values[k]) + d);
        return values;
    };
    auto done = [this](std::map<std::string, int> values) {
        values_ = std::move(values);
        sets_.clear();
        adds_.clear();
        erased_ = false;
        dirty_ = false;
        lastFailure_.clear();
        return true;
    };
    if (file_.empty()) return done(merged(values_));
#ifdef __EMSCRIPTEN__
    // One page runs at a time; one setItem replaces the value whole, as the rename does elsewhere.
    auto values = merged(parse(readStoreText(file_), ranges_));
    if (!wl_store_write(file_.c_str(), nlohmann::json(values).dump().c_str())) return failed("the browser refused it");
    return done(std::move(values));
#else
    FileLock lock(file_);
    if (!lock.held()) return failed(std::string("cannot lock ") + file_ + ".lock: " + std::strerror(lock.error()));
    auto values = merged(parse(readStoreText(file_), ranges_));
    std::string why;
    if (!writeAtomically(file_, nlohmann::json(values).dump(), why)) return failed(why);
    return done(std::move(values));
#endif
}

std::string Store::defaultFile() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg ? xdg : (home && *home ? std::string(home) + "/.local/share" : ".");
    return base + "/woodland/store.json";
}

}  // namespace wl
