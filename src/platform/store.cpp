#include "store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace wl {

Store::Store(std::string file) : file_(std::move(file)) {
    std::ifstream in(file_);
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    // Anything but an object of integers reads as empty; the next flush repairs the file.
    auto j = nlohmann::json::parse(ss.str(), nullptr, false);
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
}

std::string Store::defaultFile() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg ? xdg : (home && *home ? std::string(home) + "/.local/share" : ".");
    return base + "/woodland/store.json";
}

}  // namespace wl
