#include "platform/sdl/late_library.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

namespace wl::sdl::late {

#ifdef __EMSCRIPTEN__
void* open(const std::string&, std::string&) {
    static char program;
    return &program;
}

void* symbol(void*, const char*) { return nullptr; }
#else
void* open(const std::string& file, std::string& error) {
    // Every symbol bound now, on the loading thread, rather than one by one at the first calls.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = why ? why : "cannot load " + file;
    }
    return handle;
}

void* symbol(void* handle, const char* name) { return dlsym(handle, name); }
#endif

bool missing(std::string& error, const std::string& file, const char* name) {
    error = file + " has no " + name;
    return false;
}

}  // namespace wl::sdl::late
