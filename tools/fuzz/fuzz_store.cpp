// The store reader on any bytes: a file with anything in it opens, a count added to it saturates
// instead of wrapping, and the flush writes a file that reads back as what was kept.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = "/tmp/woodland-fuzz-store-" + std::to_string(::getpid()) + ".json";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    wl::Store s(file);
    if (s.values() != wl::Store::parse(std::string(reinterpret_cast<const char*>(data), size))) std::abort();
    int before = s.get("TUTORIAL");
    int after = s.add("TUTORIAL", 1);
    if (after != (before == INT_MAX ? INT_MAX : before + 1)) std::abort();
    if (!s.flush()) std::abort();
    wl::Store again(file);
    if (again.values() != s.values()) std::abort();
    return 0;
}
