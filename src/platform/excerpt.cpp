#include "excerpt.h"

#include <cstdio>

namespace wl {

namespace {

constexpr size_t kMaxLine = 400;

// The length of the well-formed UTF-8 character at s[i], or 0 if there is none there.
size_t utf8Length(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (c >= 0xF5 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace

std::string excerpt(std::string_view s, size_t max) {
    std::string out;
    size_t i = 0;
    while (i < s.size() && out.size() < max) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c >= 0x80 ? utf8Length(s, i) : 1;
        if (n > 1) {
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        ++i;
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || c >= 0x7F) {
            // Control bytes, and bytes that are not UTF-8, are shown by their value.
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
