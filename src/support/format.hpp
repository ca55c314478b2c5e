#pragma once
// Fixed-format writer: the Fortran edit descriptors the program's outputs are
// defined with, each producing the exact characters of its field, plus an
// emulation of list-directed output and a small interpreter of Fortran format
// texts such as "(A,I5,3ES16.8)".
//
// Numbers are rounded to nearest (ties to even) from their exact binary value,
// as the Fortran run time does. A field too narrow for its value is filled
// with asterisks. A negative value keeps its minus sign even when it rounds to
// zero (F8.2 of -0.001 is "   -0.00"); -0.0 is written with a minus sign too.
// The 0 before the decimal point of F and E fields is written when the field
// has room for it and dropped otherwise (F4.2 of 0.5 is "0.50", F3.2 ".50").
// NaN is "NaN" right-aligned; an infinity is "Infinity" / "-Infinity" when the
// field holds 8 / 9 characters, else "Inf" / "-Inf", else asterisks.
//
// Every descriptor exists twice: put_X(out, ...) appends the field to `out`
// without any other allocation (use it for large files), X(...) returns it.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace zuno::fmt {

// ---------------------------------------------------------------------------
// Edit descriptors
// ---------------------------------------------------------------------------

/// Aw: text in a field of w characters: right-aligned after blanks when
/// shorter, its leftmost w characters when longer (w < 0: the text as it is).
void put_A(std::string& out, std::string_view s, int w = -1);
std::string A(std::string_view s, int w = -1);

/// Iw / Iw.m: integer right-aligned in w characters, at least m digits
/// (zero-padded; m < 0: no minimum). Iw.0 of 0 is w blanks. w = 0 (I0): the
/// shortest form. Asterisks on overflow. Throws std::invalid_argument when
/// m > w > 0 (an invalid descriptor).
void put_I(std::string& out, long long v, int w, int m = -1);
std::string I(long long v, int w, int m = -1);

/// Fw.d: fixed-point real with d decimals; asterisks on overflow. w = 0
/// (F0.d): the shortest form (no blank, the 0 before the point dropped when
/// d > 0). F of d = 0 always writes the point ("2.").
void put_F(std::string& out, double v, int w, int d);
std::string F(double v, int w, int d);

/// Ew.d / Ew.dEe: 0.ddd mantissa with d digits and an exponent. e = 0 (no Ee):
/// "E+dd" while |exponent| <= 99, else the letter is dropped for three digits
/// ("0.12345679+100"). e > 0: the letter and exactly e exponent digits,
/// asterisks when the exponent needs more. E16.8 of 123.456 is
/// "  0.12345600E+03". Throws std::invalid_argument for w < 1 or d < 1 (the
/// run time rejects Ew.0), except for NaN and infinities, which it writes.
void put_E(std::string& out, double v, int w, int d, int e = 0);
std::string E(double v, int w, int d, int e = 0);

/// ESw.d / ESw.dEe: scientific form d.ddd with one non-zero digit before the
/// point (0.000E+00 for zero) and d decimals; exponent as for E. No optional 0.
/// Throws std::invalid_argument for w < 1 or d < 0.
void put_ES(std::string& out, double v, int w, int d, int e = 0);
std::string ES(double v, int w, int d, int e = 0);

/// Ew.d as every table of the program writes it: a reader must be able to
/// parse it, so the exponent letter is never dropped; a value whose exponent
/// needs three digits is written Ew.dE3 ("0.123456789E+100"). Other values,
/// NaN and infinities as put_E writes them.
void put_E_table(std::string& out, double v, int w, int d);
std::string E_table(double v, int w, int d);
/// ESw.d under the same rule (ESw.dE3 where the exponent needs three digits).
void put_ES_table(std::string& out, double v, int w, int d);
std::string ES_table(double v, int w, int d);

/// nX: n blanks.
void put_X(std::string& out, int n);
std::string X(int n);

// ---------------------------------------------------------------------------
// List-directed output
// ---------------------------------------------------------------------------
//
// A list-directed record starts with one blank; a blank separates two items
// unless both are texts (texts in a row are written back to back). A write
// with no items is an empty record (no blank). The list_* functions below
// return ONE item's field only: without the leading blank of the record and
// without a separator blank; list()/put_list() build whole records.
//
//   WRITE(*,*) 1         ->  " " + list_int(1)      = "           1"
//   WRITE(*,*) 1.0D0     ->  " " + list_double(1.0) = "   1.0000000000000000     "
//   WRITE(*,*) 'A', 2    ->  " A" + " " + list_int(2)

/// Default-kind (32-bit) integer: right-aligned in 11 characters
/// (list_int(1) = "          1"). A value outside the 32-bit range is
/// written as list_long writes it.
void put_list_int(std::string& out, long long v);
std::string list_int(long long v);

/// 64-bit integer: right-aligned in 20 characters.
void put_list_long(std::string& out, long long v);
std::string list_long(long long v);

/// REAL(4): a 16-character field with 9 significant digits. For 0.1 <= |v| <
/// 1e9 (after rounding) and for zero, fixed form right-aligned in 12
/// characters followed by 4 blanks ("  1.00000000    ", "  0.100000001    "
/// is 0.1); otherwise 1.dddddddd and "E" with a sign and 2 exponent digits
/// ("  9.99999975E-06"). NaN and infinities right-aligned in 16.
void put_list_real(std::string& out, float v);
std::string list_real(float v);

/// REAL(8): a 25-character field with 17 significant digits. For 0.1 <= |v| <
/// 1e17 (after rounding) and for zero, fixed form right-aligned in 20
/// characters followed by 5 blanks ("  1.0000000000000000     "); otherwise
/// 1.dddddddddddddddd and "E" with a sign and 3 exponent digits
/// ("  1.0000000000000001E-005"). NaN and infinities right-aligned in 25.
void put_list_double(std::string& out, double v);
std::string list_double(double v);

/// Text item: the text as it is.
void put_list_text(std::string& out, std::string_view s);

// ---------------------------------------------------------------------------
// Items of a record
// ---------------------------------------------------------------------------

/// One output item: an integer (default 32-bit kind, or 64-bit), a REAL(4), a
/// REAL(8) or a text. Integers of at most 32 bits are default-kind items,
/// wider ones 64-bit items (this matters only to list-directed widths). A text
/// item views its characters: they must outlive the call that writes it.
class Item {
public:
    enum class Kind : unsigned char { Int, Long, Real4, Real8, Text };

    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Item(T v) // NOLINT(google-explicit-constructor)
    {
        if constexpr (sizeof(T) <= 4 && std::is_signed_v<T>) {
            kind_ = Kind::Int;
        } else if constexpr (sizeof(T) < 4) {
            kind_ = Kind::Int;
        } else {
            kind_ = Kind::Long;
        }
        i_ = static_cast<long long>(v);
    }
    Item(float v) : kind_(Kind::Real4), r_(v) {}             // NOLINT
    Item(double v) : kind_(Kind::Real8), r_(v) {}            // NOLINT
    Item(std::string_view s) : kind_(Kind::Text), s_(s) {}   // NOLINT
    Item(const char* s) : kind_(Kind::Text), s_(s) {}        // NOLINT
    Item(const std::string& s) : kind_(Kind::Text), s_(s) {} // NOLINT
    Item(bool) = delete;
    Item(char) = delete; ///< a single character is text: pass std::string_view(&c, 1)

    Kind kind() const { return kind_; }
    bool is_integer() const { return kind_ == Kind::Int || kind_ == Kind::Long; }
    bool is_real() const { return kind_ == Kind::Real4 || kind_ == Kind::Real8; }
    bool is_text() const { return kind_ == Kind::Text; }
    long long integer() const { return i_; }
    double real() const { return r_; }
    std::string_view text() const { return s_; }

private:
    Kind kind_;
    long long i_ = 0;
    double r_ = 0.0;
    std::string_view s_;
};

/// Appends the list-directed record of `items` (see above).
void put_list(std::string& out, std::span<const Item> items);
inline void put_list(std::string& out, std::initializer_list<Item> items) {
    put_list(out, std::span<const Item>(items.begin(), items.size()));
}
/// The list-directed record of `items`: list({"  Load step", 5}).
std::string list(std::initializer_list<Item> items);

// ---------------------------------------------------------------------------
// Format texts
// ---------------------------------------------------------------------------
//
// A format text is a parenthesised list of, separated by commas (blanks are
// ignored, letters may be lower case):
//   [r]Aw [r]A [r]Iw [r]Iw.m [r]Fw.d [r]Ew.d [r]Ew.dEe [r]ESw.d [r]ESw.dEe
//   nX (X alone is 1X)   'text' or "text" (a doubled quote stands for one)
//   [r]/ (ends the record)   : (stops when no item is left)
//   [r](...) (a group, nested to any depth)
// The items are consumed in order: A takes a text, I an integer, F/E/ES a real.
// When no item is left, output stops at the next data descriptor, at a colon
// or at the final parenthesis (texts and X before it are still written). When
// items are left at the final parenthesis, a new record starts and the format
// resumes at the last group closed at the outermost level, with its repeat
// count (or at the start when there is none). Blanks of nX are written only
// when something follows them in the record. Records are separated by '\n';
// no '\n' follows the last one. A malformed format, an item of the wrong type
// or a format without any data descriptor for the items left throws
// std::invalid_argument naming the format.

/// A parsed format text, for writing many records with one format.
class Format {
public:
    explicit Format(std::string_view text);
    ~Format();
    Format(Format&&) noexcept;
    Format& operator=(Format&&) noexcept;
    Format(const Format&) = delete;
    Format& operator=(const Format&) = delete;

    /// Appends the record(s) written with `items`.
    void put(std::string& out, std::span<const Item> items) const;
    void put(std::string& out, std::initializer_list<Item> items) const {
        put(out, std::span<const Item>(items.begin(), items.size()));
    }
    /// The record(s) written with `items`.
    std::string operator()(std::initializer_list<Item> items) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

/// Appends the record(s) of `items` written with the format text `f`
/// (parsed formats are kept for reuse).
void put_format(std::string& out, std::string_view f, std::span<const Item> items);
inline void put_format(std::string& out, std::string_view f, std::initializer_list<Item> items) {
    put_format(out, f, std::span<const Item>(items.begin(), items.size()));
}

/// The record(s) of `items` written with the format text `f`:
/// format("(A,I5,3ES16.8)", {"ab", 7, 1.0, 2.0, 3.0}).
std::string format(std::string_view f, std::initializer_list<Item> items);

/// Variadic form: format("(I5,F8.2)", n, x).
template <class... Ts>
requires(std::constructible_from<Item, const Ts&>&&...) std::string format(std::string_view f, const Ts&... items) {
    std::string out;
    if constexpr (sizeof...(Ts) == 0) {
        put_format(out, f, std::span<const Item>());
    } else {
        const Item arr[] = {Item(items)...};
        put_format(out, f, std::span<const Item>(arr, sizeof...(Ts)));
    }
    return out;
}

} // namespace zuno::fmt
