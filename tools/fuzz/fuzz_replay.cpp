// The replay reader on any bytes: events in frame order with viewport units in range, or one line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "platform/runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        auto events = wl::parseReplay(text, "fuzz.txt");
        uint64_t last = 0;
        for (const wl::ReplayEvent& e : events) {
            if (e.frame < last) std::abort();
            last = e.frame;
            if (e.kind != wl::ReplayEvent::Key && e.kind != wl::ReplayEvent::Resize &&
                !(e.x >= -1 && e.x <= 2 && e.y >= -1 && e.y <= 2))
                std::abort();
        }
    } catch (const wl::UsageError& e) {
        wl::fuzz::expectOneLine(e.what());
    }
    return 0;
}
