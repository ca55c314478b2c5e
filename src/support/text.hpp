#pragma once
// Fixed-length text helpers: trimming and padding as Fortran texts behave.
#include <string>
#include <string_view>

namespace zuno {

/// Text without its trailing blanks.
inline std::string rtrim(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return std::string(s.substr(0, n));
}

/// Text cut or blank-filled to exactly `len` characters.
inline std::string fixed(std::string_view s, std::size_t len) {
    std::string r(s.substr(0, len));
    r.resize(len, ' ');
    return r;
}

/// Text padded with blanks on the right to at least `len` characters (never cut).
inline std::string pad_right(std::string_view s, std::size_t len) {
    std::string r(s);
    if (r.size() < len) r.resize(len, ' ');
    return r;
}

} // namespace zuno
