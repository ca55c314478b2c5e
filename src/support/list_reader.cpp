#include "support/list_reader.hpp"

#include "support/stop.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// A character that ends an undelimited value: blank, tab, comma or slash.
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// Splits a whole file into its lines; a trailing carriage return is dropped.
std::vector<std::string> split_lines(const std::string& content) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) + 1);
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

/// Checks the form of a real and writes it for the C conversion: optional sign,
/// digits with an optional decimal point (at least one digit), optional exponent
/// letter E or D in either case with optionally signed digits; with
/// `sign_exponent` a signed exponent without its letter is also taken (1.5-3).
bool normalise_real(const std::string& s, std::string& out, bool sign_exponent) {
    std::size_t i = 0;
    out.clear();
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
    int digits = 0;
    while (i < s.size() && is_digit(s[i])) out += s[i++], ++digits;
    if (i < s.size() && s[i] == '.') {
        out += s[i++];
        while (i < s.size() && is_digit(s[i])) out += s[i++], ++digits;
    }
    if (digits == 0) return false;
    if (i == s.size()) return true;
    char c = s[i];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
        ++i;
    } else if (!(sign_exponent && (c == '+' || c == '-'))) {
        return false;
    }
    out += 'e';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
    int exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) out += s[i++], ++exp_digits;
    return exp_digits > 0 && i == s.size();
}

bool parse_double(const std::string& s, double& out, bool sign_exponent = false) {
    std::string n;
    if (!normalise_real(s, n, sign_exponent)) return false;
    errno = 0;
    double v = std::strtod(n.c_str(), nullptr);
    if (std::isinf(v)) return false; // beyond the range of the destination
    out = v;
    return true;
}

bool parse_float(const std::string& s, float& out) {
    std::string n;
    if (!normalise_real(s, n, false)) return false;
    errno = 0;
    float v = std::strtof(n.c_str(), nullptr);
    if (std::isinf(v)) return false;
    out = v;
    return true;
}

/// True when the real `s`, of a form normalise_real takes, stands for a whole
/// number as written: its digits carry no non-zero fraction once the exponent
/// is applied (20D-1 and 0.2e1 do, 2.0000000000000001 and 1e-400 do not, even
/// where their nearest double is whole).
bool written_whole(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::string digits; // of the mantissa, the decimal point left out
    long fraction = 0;  // digits after the decimal point
    for (bool point = false; i < s.size() && (is_digit(s[i]) || (s[i] == '.' && !point)); ++i) {
        if (s[i] == '.') {
            point = true;
            continue;
        }
        digits += s[i];
        if (point) ++fraction;
    }
    const std::size_t last = digits.find_last_not_of('0');
    if (last == std::string::npos) return true;                          // zero, whatever its exponent
    long scale = static_cast<long>(digits.size() - 1 - last) - fraction; // power of ten of the last non-zero digit
    if (i < s.size()) ++i;                                               // the exponent letter
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long exponent = 0;
    // An exponent of more digits than a double has range for needs no exact value.
    for (; i < s.size() && is_digit(s[i]); ++i) exponent = std::min(exponent * 10 + (s[i] - '0'), 100000L);
    scale += negative ? -exponent : exponent;
    return scale >= 0;
}

/// Optional sign and decimal digits, within the 32-bit range.
bool parse_int(const std::string& s, int32_t& out) {
    double v = 0.0;
    if (whole_value(s, false, v) != WholeValue::Whole) return false;
    out = static_cast<int32_t>(v);
    return true;
}

std::string fit(const std::string& s, int len) {
    std::string r = s.substr(0, static_cast<std::size_t>(len));
    r.resize(static_cast<std::size_t>(len), ' ');
    return r;
}

std::string in_quotes(const std::string& s) { return "\"" + shown_text(s) + "\""; }

/// The receiver of the notices of the opens.
InputNotice g_notice = nullptr;

/// True for a code point that shows nothing, or nothing that tells it apart
/// from a blank: C1 controls, non-ASCII blanks, zero-width and direction
/// marks, the byte-order mark, variation selectors, tags, private-use and
/// non-character code points.
bool is_invisible(char32_t c) {
    if (c >= 0x80 && c <= 0xA0) return true; // C1 controls, no-break space
    if (c == 0xAD || c == 0x34F || c == 0x61C || c == 0x115F || c == 0x1160 || c == 0x1680 || c == 0x17B4 ||
        c == 0x17B5 || c == 0x3000 || c == 0x3164 || c == 0xFEFF || c == 0xFFA0)
        return true;
    if ((c >= 0x180B && c <= 0x180F) || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
        (c >= 0x205F && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFFF0 && c <= 0xFFFB) ||
        (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF))
        return true;
    if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return true; // private use
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; // non-characters
}

/// The length of the UTF-8 character at the start of `s` and its code point;
/// 0 when the bytes there are no well-formed character (a stray continuation
/// byte, a cut or overlong sequence, a surrogate, a value past U+10FFFF).
std::size_t utf8_character(std::string_view s, char32_t& c) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(0);
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) n = 2, c = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, c = b & 0x0F, low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, c = b & 0x07, low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    if (s.size() < n || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    return n;
}

} // namespace

InputNotice set_input_notice(InputNotice notice) {
    const InputNotice before = g_notice;
    g_notice = notice;
    return before;
}

std::string shown_text(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += b < 0x20 || b == 0x7F ? '?' : static_cast<char>(b);
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t n = utf8_character(text.substr(i), c);
        if (n == 0) {
            out += '?';
            ++i;
            continue;
        }
        if (is_invisible(c)) {
            std::string digits;
            for (char32_t v = c; v != 0 || digits.size() < 4; v >>= 4) digits.insert(digits.begin(), kHex[v & 0xF]);
            out += "<U+" + digits + ">";
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

/// One value of a free-format read as written: its characters (quotes removed),
/// whether it was quoted, and its repeat count (r*v); a null value has none.
struct TextInput::Token {
    std::string text;
    bool quoted = false;
    bool null = false;
    long repeat = 1;
};

int TextInput::open(const std::string& path) {
    close();
    name_ = path;
    // Without blocking: a FIFO that no program writes is refused below
    // instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kOpenFailed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return kOpenFailed;
    }
    // A device or a FIFO has no end to read to (/dev/zero) or may never
    // deliver one: only a regular file is input.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        stop_with_message(" INPUT ERROR in file " + path +
                          ": NOT A REGULAR FILE (A DEVICE, A FIFO OR A SOCKET); INPUT FILES ARE READ ONLY FROM "
                          "REGULAR FILES");
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1);
    char buf[65536];
    long line = 1;               // the line the load has reached
    std::size_t line_length = 0; // its characters loaded so far
    bool first = true;           // the first piece read: it may begin with a byte-order mark
    for (;;) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got > 0) {
            const char* p = buf;
            const char* const end = buf + got;
            // A byte-order mark is no part of the first line. (The first read
            // of a regular file holds its first bytes whole.)
            if (first && std::string_view(buf, static_cast<std::size_t>(got)).starts_with(kByteOrderMark)) {
                byte_order_mark_ = true;
                p += kByteOrderMark.size();
            }
            first = false;
            const char* const kept = p;
            // A line beyond the bound (a file of digits without a line end)
            // stops here: the rest of the file is never loaded.
            while (p < end) {
                const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
                line_length += static_cast<std::size_t>((nl != nullptr ? nl : end) - p);
                if (line_length > kMaxLineLength) {
                    ::close(fd);
                    stop_with_message(" INPUT ERROR in file " + path + ": LINE " + std::to_string(line) +
                                      " IS LONGER THAN " + std::to_string(kMaxLineLength) +
                                      " CHARACTERS, MORE THAN ANY RECORD OF AN INPUT FILE HOLDS");
                }
                if (nl == nullptr) break;
                ++line;
                line_length = 0;
                p = nl + 1;
            }
            content.append(kept, static_cast<std::size_t>(end - kept));
        } else if (got == 0) break;
        else if (errno != EINTR) {
            ::close(fd);
            return kOpenFailed;
        }
    }
    ::close(fd);
    lines_ = split_lines(content);
    open_ = true;
    if (byte_order_mark_ && g_notice != nullptr)
        g_notice("WARNING: " + path +
                 " BEGINS WITH A UTF-8 BYTE-ORDER MARK (THE BYTES EF BB BF): IT IS PASSED OVER AND THE FILE READ "
                 "WITHOUT IT");
    return 0;
}

void TextInput::open_text(const std::string& content, const std::string& name, long first_line) {
    close();
    name_ = name;
    lines_ = split_lines(content);
    line_base_ = first_line - 1;
    open_ = true;
}

void TextInput::close() {
    lines_.clear();
    problem_.clear();
    failed_item_ = 0;
    failed_value_.clear();
    value_lines_.clear();
    line_ = 0;
    line_base_ = 0;
    col_ = 0;
    mid_line_ = false;
    byte_order_mark_ = false;
    open_ = false;
}

bool TextInput::take_line() {
    if (line_ >= static_cast<long>(lines_.size())) return false;
    ++line_;
    col_ = 0;
    mid_line_ = true;
    return true;
}

bool TextInput::skip_blanks() {
    for (;;) {
        const std::string& s = current();
        while (col_ < s.size() && is_blank(s[col_])) ++col_;
        if (col_ < s.size()) return true;
        if (!take_line()) return false;
    }
}

int TextInput::end_of_file(const std::string& what) {
    mid_line_ = false;
    line_ = static_cast<long>(lines_.size());
    problem_ =
        "end of file" +
        (line_ == 0 ? std::string(" (the file holds no line)") : " after line " + std::to_string(line_number())) +
        (what.empty() ? std::string() : ", " + what);
    return kEndOfFile;
}

int TextInput::malformed(const std::string& what) {
    problem_ = "line " + std::to_string(line_number()) + ": " + what;
    mid_line_ = false; // the rest of the line is passed over
    return kMalformed;
}

int TextInput::scan_value(Token& t) {
    t = Token{};
    std::size_t p = col_;
    {
        const std::string& s = current();
        std::size_t q = p;
        while (q < s.size() && is_digit(s[q])) ++q;
        if (q > p && q < s.size() && s[q] == '*') {
            const std::string digits = s.substr(p, q - p);
            if (digits.size() > 9) return malformed("repeat count " + in_quotes(digits) + " too large");
            t.repeat = std::strtol(digits.c_str(), nullptr, 10);
            if (t.repeat == 0) return malformed("repeat count 0 in " + in_quotes(digits + "*"));
            p = q + 1;
            if (p >= s.size() || ends_value(s[p])) { // r* alone: r empty values
                t.null = true;
                col_ = p;
                return 0;
            }
        }
        if (s[p] != '\'' && s[p] != '"') {
            std::size_t e = p;
            while (e < s.size() && !ends_value(s[e])) ++e;
            t.text = s.substr(p, e - p);
            col_ = e;
            return 0;
        }
    }
    // A quoted text: a doubled quote stands for one; the text may go on over
    // the next lines, the line end adding nothing to it.
    const char quote = current()[p++];
    t.quoted = true;
    for (;;) {
        if (p >= current().size()) {
            if (!take_line()) return end_of_file("inside a quoted text");
            p = 0;
            continue;
        }
        const char c = current()[p];
        if (c == quote) {
            if (p + 1 < current().size() && current()[p + 1] == quote) {
                t.text += quote;
                p += 2;
                continue;
            }
            ++p;
            break;
        }
        t.text += c;
        ++p;
    }
    col_ = p;
    if (p < current().size() && !ends_value(current()[p]))
        return malformed("no separator after the quoted text " + in_quotes(t.text));
    return 0;
}

int TextInput::assign(const ListItem& item, const Token& t, std::size_t index) {
    const auto where = [index] { return " for item " + std::to_string(index + 1); };
    switch (item.kind()) {
    case ListItem::Kind::Int:
        if (t.quoted || !parse_int(t.text, *item.int_ptr()))
            return malformed("bad integer " + in_quotes(t.text) + where());
        return 0;
    case ListItem::Kind::Real:
        if (t.quoted || !parse_double(t.text, *item.real_ptr()))
            return malformed("bad real " + in_quotes(t.text) + where());
        return 0;
    case ListItem::Kind::Single:
        if (t.quoted || !parse_float(t.text, *item.single_ptr()))
            return malformed("bad real " + in_quotes(t.text) + where());
        return 0;
    case ListItem::Kind::Whole: {
        double v = 0.0;
        if (t.quoted || whole_value(t.text, true, v) != WholeValue::Whole)
            return malformed("bad whole number " + in_quotes(t.text) + where());
        *item.real_ptr() = v;
        return 0;
    }
    case ListItem::Kind::Text: *item.text_ptr() = fit(t.text, item.text_len()); return 0;
    }
    return 0;
}

int TextInput::read(std::span<const ListItem> items) {
    problem_.clear();
    failed_item_ = 0;
    failed_value_.clear();
    value_lines_.assign(items.size(), 0);
    if (items.empty()) return skip_line();
    if (!mid_line_ && !take_line()) {
        failed_item_ = 1;
        return end_of_file("value 1 of " + std::to_string(items.size()) + " not read");
    }

    enum class After { Start, Value, Comma } state = After::Start;
    std::size_t k = 0;
    const std::size_t n = items.size();
    while (k < n) {
        failed_item_ = k + 1; // the item a failure from here on belongs to
        if (!skip_blanks())
            return end_of_file("value " + std::to_string(k + 1) + " of " + std::to_string(n) + " not read");
        const char c = current()[col_];
        if (c == ',') {
            ++col_;
            if (state != After::Value) ++k; // nothing before this comma: an empty value
            state = After::Comma;
            continue;
        }
        if (c == '/') break; // a slash ends the read; the rest keep their values
        Token t;
        const long start_line = line_;
        const std::size_t start = col_;
        if (int st = scan_value(t)) {
            if (st == kMalformed) failed_value_ = written_value(start_line, start);
            return st;
        }
        for (long r = 0; r < t.repeat && k < n; ++r, ++k) {
            if (t.null) continue;
            value_lines_[k] = start_line + line_base_;
            if (int st = assign(items[k], t, k)) {
                failed_item_ = k + 1;
                failed_value_ = written_value(start_line, start);
                return st;
            }
        }
        state = After::Value;
    }
    failed_item_ = 0;
    mid_line_ = false; // the rest of the line is discarded
    return 0;
}

std::string TextInput::written_value(long start_line, std::size_t start) const {
    const std::string& s = current();
    // A quoted text that went on over further lines: its part on this line.
    if (line_ != start_line) return s.substr(0, std::min(col_, s.size()));
    std::size_t end = start;
    while (end < s.size() && !ends_value(s[end])) ++end;
    end = std::max(end, std::min(col_, s.size())); // a quoted text may hold separators
    return s.substr(start, end - start);
}

int TextInput::skip_line() {
    problem_.clear();
    if (mid_line_) {
        mid_line_ = false;
        return 0;
    }
    if (!take_line()) return end_of_file("");
    mid_line_ = false;
    return 0;
}

int TextInput::read_keyword(std::string& field, int width) {
    problem_.clear();
    if (!mid_line_ && !take_line()) return end_of_file("keyword field not read");
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    const std::string& s = current();
    const std::size_t left = col_ <= s.size() ? s.size() - col_ : 0;
    if (left >= w) {
        field = s.substr(col_, w);
        col_ += w;
        return 0;
    }
    field = fit(s.substr(col_), static_cast<int>(w));
    mid_line_ = false;
    problem_ = "line " + std::to_string(line_number()) + ": end of line inside a keyword field of " +
               std::to_string(w) + " characters";
    return kEndOfLine;
}

int TextInput::read_line_text(std::string& text, int len) {
    std::string line;
    const int status = read_line(line);
    if (status == 0) text = fit(line, len < 0 ? 0 : len);
    return status;
}

int TextInput::read_line(std::string& text) {
    problem_.clear();
    if (!mid_line_ && !take_line()) return end_of_file("line not read");
    const std::string& s = current();
    text = col_ < s.size() ? s.substr(col_) : std::string();
    mid_line_ = false;
    return 0;
}

long TextInput::records_left() const {
    const std::size_t first = static_cast<std::size_t>(mid_line_ ? line_ - 1 : line_);
    return static_cast<long>(lines_.size() - std::min(first, lines_.size()));
}

void TextInput::stop_on_failure(int status) const {
    if (status == 0) return;
    const std::string what = problem_.empty() ? "read status " + std::to_string(status) : problem_;
    stop_with_message(" INPUT ERROR in file " + name_ + ": " + what);
}

namespace units {
namespace {
std::map<int, std::unique_ptr<TextInput>>& inputs() {
    static std::map<int, std::unique_ptr<TextInput>> t;
    return t;
}
} // namespace

TextInput& in(int unit) {
    auto& slot = inputs()[unit];
    if (!slot) slot = std::make_unique<TextInput>();
    return *slot;
}

void reset_inputs() { inputs().clear(); }
} // namespace units

bool is_whole_number(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size()) return false;
    for (; i < text.size(); ++i)
        if (!is_digit(text[i])) return false;
    return true;
}

WholeValue whole_value(std::string_view text, bool reals, double& value) {
    if (is_whole_number(text)) {
        std::size_t i = 0;
        bool neg = false;
        if (text[i] == '+' || text[i] == '-') neg = text[i++] == '-';
        long long v = 0;
        for (; i < text.size(); ++i) {
            v = v * 10 + (text[i] - '0');
            if (v > 2147483648LL) return neg ? WholeValue::Below : WholeValue::Above;
        }
        if (!neg && v > 2147483647LL) return WholeValue::Above;
        value = static_cast<double>(neg ? -v : v);
        return WholeValue::Whole;
    }
    double v = 0.0;
    // A real that does not read (a word, an infinite value) is no number at
    // all; one with a fraction as written is no whole number, whatever double
    // it rounds to.
    if (!reals || !parse_double(std::string(text), v) || !written_whole(text)) return WholeValue::NotWhole;
    if (v > 2147483647.0) return WholeValue::Above;
    if (v < -2147483648.0) return WholeValue::Below;
    value = v + 0.0; // -0.0 is the whole number 0
    return WholeValue::Whole;
}

bool keyword_matches(std::string_view field, std::initializer_list<const char*> spellings) {
    auto trimmed = [](std::string_view s) {
        while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
        return s;
    };
    const std::string_view f = trimmed(field);
    for (const char* sp : spellings)
        if (f == trimmed(std::string_view(sp))) return true;
    return false;
}

int read_fixed_real(std::string_view field, int width, double& value) {
    if (width <= 0) return kMalformed;
    std::string digits;
    const std::size_t w = static_cast<std::size_t>(width);
    for (std::size_t i = 0; i < field.size() && i < w; ++i)
        if (!is_blank(field[i])) digits += field[i];
    if (digits.empty()) {
        value = 0.0;
        return 0;
    }
    double v = 0.0;
    if (!parse_double(digits, v, true)) return kMalformed;
    value = v;
    return 0;
}

} // namespace zuno
