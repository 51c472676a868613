#pragma once
// The persistent store: integers by key in one small JSON file, replaced atomically on flush so a
// crash at any moment leaves the old or the new values (and at most a FILE.tmp, tidied away at the
// next start). An unreadable file reads as empty, and so does one holding a value its program
// never writes. A flush holds an advisory lock on FILE.lock while it reads the file again, applies
// this toy's changes to what is there and writes it back: two toys on one store never lose each
// other's counts.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace wl {

class Store {
public:
    // The values a key may hold: those the program writes to it, both ends included. Keys not
    // named may hold any int.
    struct Range { int min, max; };
    using Ranges = std::map<std::string, Range>;

    Store() = default;  // in memory only
    // Loads the file if it is readable and every named key holds a value in its range.
    explicit Store(std::string file, Ranges ranges = {});
    int get(const std::string& key) const;  // 0 when never written
    void set(const std::string& key, int value);
    // Adds to a count, stopping at the ends of an int instead of wrapping; on flush the change is
    // added to the file's value then, so counts made by other toys meanwhile are kept. Returns the
    // new value here.
    int add(const std::string& key, int delta);
    void eraseAll();
    bool flush();                           // false if the file could not be written
    bool dirty() const { return dirty_; }   // changed since the last flush
    const std::string& file() const { return file_; }
    const std::map<std::string, int>& values() const { return values_; }
    // Called with one line ("FILE: cannot be written: why") when a flush fails; a failure is told
    // once, not again while it keeps failing the same way.
    std::function<void(const std::string&)> onFailure;

    // The values in a store file's text; empty unless it is an object of integers that fit an int,
    // each key named in ranges within its range.
    static std::map<std::string, int> parse(const std::string& text, const Ranges& ranges = {});
    static std::string defaultFile();  // the per-user data folder's store

private:
    bool failed(const std::string& why);
    void tidyLeftOvers();

    std::string file_;
    Ranges ranges_;
    std::map<std::string, int> values_;
    // What this toy changed since the last flush, applied to the file's values then.
    std::map<std::string, int> sets_;
    std::map<std::string, int64_t> adds_;
    bool erased_ = false;
    bool dirty_ = false;
    std::string lastFailure_;
};

}  // namespace wl
