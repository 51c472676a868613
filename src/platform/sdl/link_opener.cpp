/*
 * Starts the link's handler and, on desktop Linux, keeps its process id from open() until a later
 * reapEnded() finds it gone; the SDL branch records no ids, so running() stays 0 there.
 */
#include "platform/sdl/link_opener.h"

#include <SDL.h>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#define WOODLAND_LINK_HANDLER_CHILD 1
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;
#endif

namespace wl::sdl {

#ifdef WOODLAND_LINK_HANDLER_CHILD

bool LinkOpener::open(const std::string& url, std::string& why) {
    // SDL's own opener leaves the handler to whoever adopts orphans, which need not reap it.
    const char* handler = "xdg-open";
    char* argv[] = {const_cast<char*>(handler), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // The error number is the return value, not errno; success says only that the child started,
    // not that the link opened.
    if (int error = posix_spawnp(&pid, handler, nullptr, nullptr, argv, environ)) {
        why = "cannot open " + url + ": cannot start " + handler + ": " + std::strerror(error);
        return false;
    }
    handlers_.push_back(pid);
    return true;
}

void LinkOpener::reapEnded() {
    std::erase_if(handlers_, [](int pid) {
        int status = 0;
        pid_t reaped = waitpid(pid, &status, WNOHANG);
        // A child still running gives 0 and stays listed; ECHILD means there is no such child left
        // to wait for, so its id is dropped too.
        return reaped == pid || (reaped < 0 && errno == ECHILD);
    });
}

#else

bool LinkOpener::open(const std::string& url, std::string& why) {
    if (SDL_OpenURL(url.c_str()) != 0) {
        why = "cannot open " + url + ": " + SDL_GetError();
        return false;
    }
    return true;
}

void LinkOpener::reapEnded() {}

#endif

}  // namespace wl::sdl
