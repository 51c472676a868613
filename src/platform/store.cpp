#include "store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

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

Store::Store(std::string file) : file_(std::move(file)) {
#ifdef __EMSCRIPTEN__
    if (file_.empty()) return;
    char* stored = wl_store_read(file_.c_str());
    if (!stored) return;
    std::string text(stored);
    std::free(stored);
#else
    std::ifstream in(file_);
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
#endif
    // Anything but an object of integers reads as empty; the next flush repairs the file.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return;
    std::map<std::string, int> values;
    for (auto& [k, v] : j.items()) {
        if (!v.is_number_integer()) return;
        auto n = v.get<int64_t>();
        if (n < INT32_MIN || n > INT32_MAX) return;
        values[k] = int(n);
    }
    values_ = std::move(values);
}

int Store::get(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
}

void Store::set(const std::string& key, int value) {
    values_[key] = value;
    dirty_ = true;
}

void Store::eraseAll() {
    dirty_ = dirty_ || !values_.empty();
    values_.clear();
}

bool Store::flush() {
    if (file_.empty()) {
        dirty_ = false;
        return true;
    }
    std::string text = nlohmann::json(values_).dump();
#ifdef __EMSCRIPTEN__
    // One setItem replaces the value whole, as the rename does below.
    if (!wl_store_write(file_.c_str(), text.c_str())) return false;
    dirty_ = false;
    return true;
#else
    std::string tmp = file_ + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), file_.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    // The rename itself lives in the folder: flush it too so it survives a power cut.
    std::string dir = file_.substr(0, file_.find_last_of('/') == std::string::npos ? 0 : file_.find_last_of('/'));
    if (dir.empty()) dir = ".";
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    dirty_ = false;
    return true;
#endif
}

std::string Store::defaultFile() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg ? xdg : (home && *home ? std::string(home) + "/.local/share" : ".");
    return base + "/woodland/store.json";
}

}  // namespace wl
