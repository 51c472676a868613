#include "excerpt.h"

#include <cstdio>

namespace wl {

namespace {
constexpr size_t kMaxLine = 400;
}  // namespace

std::string excerpt(std::string_view s, size_t max) {
    std::string out;
    size_t i = 0;
    for (; i < s.size(); ++i) {
        // Stop before a character that would pass the limit; never inside a UTF-8 sequence.
        if (out.size() >= max && (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) break;
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else out += char(c);
    }
    if (i < s.size()) out += "...(" + std::to_string(s.size()) + " bytes)";
    return out;
}

std::string excerptQuoted(std::string_view message) {
    std::string out;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i <= message.size(); ++i) {
        if (i < message.size() && message[i] != '"') continue;
        out += excerpt(message.substr(start, i - start), quoted ? 48 : 240);
        // A value with quotes of its own splits into many pieces: the whole is kept short too.
        if (out.size() > kMaxLine) return excerpt(out, kMaxLine) + "...";
        if (i < message.size()) out += '"';
        quoted = !quoted;
        start = i + 1;
    }
    return out;
}

}  // namespace wl
