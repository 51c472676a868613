#pragma once
// A shared library loaded while the program gets on with starting, rather than with the program:
// on a thread of its own, or else by the first caller that needs it. Mapping a library and the
// libraries it brings costs every start; one that the first picture does not need (the mixer,
// SDL_image on a warm start) need not hold it up, and a run that never calls it never loads it.
// Its functions are reached through one table of pointers with their own prototypes, filled in
// one place. The browser build links those libraries in, and the tables point straight at them.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace wl::sdl {

namespace late {
// The library's handle, or null with the loader's reason. The library stays loaded for good.
// (In the browser build, where everything is linked in, a handle that stands for the program.)
void* open(const std::string& file, std::string& error);
void* symbol(void* handle, const char* name);
bool missing(std::string& error, const std::string& file, const char* name);
}  // namespace late

// A table's entries: LIST(X) names each function as X(prefix, name), for prefix##name.
#define WL_LATE_POINTER(prefix, name) decltype(&prefix##name) name = nullptr;
#ifdef __EMSCRIPTEN__
// Linked in: nothing to load, so no thread either (the browser build has none).
inline constexpr bool kLoadsLibraries = false;
#define WL_LATE_BIND(prefix, name) api.name = &prefix##name;
#else
inline constexpr bool kLoadsLibraries = true;
#define WL_LATE_BIND(prefix, name)                                                            \
    api.name = reinterpret_cast<decltype(&prefix##name)>(late::symbol(handle, #prefix #name)); \
    if (!api.name) return late::missing(error, file, #prefix #name);
#endif
// Declares the pointers and bind(), which fills them from a loaded library.
#define WL_LATE_TABLE(LIST)                                                                      \
    LIST(WL_LATE_POINTER)                                                                        \
    template <class Api>                                                                         \
    static bool bind(Api& api, [[maybe_unused]] void* handle, [[maybe_unused]] const std::string& file, \
                     [[maybe_unused]] std::string& error) {                                      \
        LIST(WL_LATE_BIND)                                                                       \
        return true;                                                                             \
    }

// Api is a struct made with WL_LATE_TABLE.
template <class Api>
class LateLibrary {
public:
    explicit LateLibrary(std::string file) : file_(std::move(file)) {}
    // Waits for a load still running.
    ~LateLibrary() {
        std::lock_guard lock(mutex_);
        if (thread_.joinable()) thread_.join();
    }
    LateLibrary(const LateLibrary&) = delete;
    LateLibrary& operator=(const LateLibrary&) = delete;

    // Starts loading in the background; does nothing if a load has begun or is over.
    void start() {
        std::lock_guard lock(mutex_);
        if (begun_) return;
        begun_ = true;
        if (kLoadsLibraries) thread_ = std::thread([this] { load(); });
        else load();
    }
    // The load is over, done or failed. Never waits.
    bool loaded() const { return done_.load(std::memory_order_acquire); }
    // The functions, waiting for the load if it is running (or loading here and now if nobody
    // started it); null if the library cannot be had, with the reason in error().
    const Api* api() {
        {
            std::lock_guard lock(mutex_);
            if (thread_.joinable()) {
                thread_.join();
            } else if (!begun_) {
                begun_ = true;
                load();
            }
        }
        return ok_ ? &api_ : nullptr;
    }
    const std::string& error() const { return error_; }  // after api() returned null
    const std::string& file() const { return file_; }

private:
    void load() {
        void* handle = late::open(file_, error_);
        ok_ = handle && Api::bind(api_, handle, file_, error_);
        done_.store(true, std::memory_order_release);
    }

    std::string file_;
    std::mutex mutex_;  // guards the thread's start and join
    std::thread thread_;
    bool begun_ = false;
    std::atomic<bool> done_{false};
    bool ok_ = false;
    Api api_;
    std::string error_;
};

}  // namespace wl::sdl
