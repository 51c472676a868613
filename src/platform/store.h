#pragma once
// The persistent store: integers by key in one small JSON file, replaced atomically on flush so a
// crash at any moment leaves the old or the new values. An unreadable file reads as empty.
#include <map>
#include <string>

namespace wl {

class Store {
public:
    Store() = default;                      // in memory only
    explicit Store(std::string file);       // loads the file if it is readable
    int get(const std::string& key) const;  // 0 when never written
    void set(const std::string& key, int value);
    void eraseAll();
    bool flush();                           // false if the file could not be written
    bool dirty() const { return dirty_; }   // changed since the last flush
    const std::string& file() const { return file_; }
    const std::map<std::string, int>& values() const { return values_; }

    static std::string defaultFile();  // the per-user data folder's store

private:
    std::string file_;
    std::map<std::string, int> values_;
    bool dirty_ = false;
};

}  // namespace wl
