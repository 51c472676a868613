#pragma once
// Values echoed in error lines come from files and may hold anything: newlines, NULs, a megabyte.
// These cut them to a short printable excerpt so that every error stays one short line.
#include <string>
#include <string_view>

namespace wl {

// Control bytes, and bytes that are not UTF-8, written as \n, \t, \r or \xNN; longer than `max`
// bytes cut at a character boundary and marked "...(N bytes)".
std::string excerpt(std::string_view s, size_t max = 48);
// A message of ours with values in "quotes": each quoted value is cut to an excerpt, and the rest
// made printable and kept to a few hundred bytes.
std::string excerptQuoted(std::string_view message);

}  // namespace wl
