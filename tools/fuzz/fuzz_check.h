#pragma once
// What every reader owes its caller, whatever the input: an error is one short printable line.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace wl::fuzz {

inline void expectOneLine(const std::string& message) {
    bool printable = true;
    for (unsigned char c : message) printable = printable && c >= 0x20 && c != 0x7F;
    if (!printable || message.size() > 1200) {
        std::fprintf(stderr, "not one short printable line (%zu bytes): %.300s\n", message.size(), message.c_str());
        std::abort();
    }
}

}  // namespace wl::fuzz
