// Fixed-format writer: edit descriptors, list-directed items and the format
// text interpreter. Digits are those of the exact binary value rounded to
// nearest with ties to even, as the Fortran run time writes them: from
// std::to_chars, or for fields of at most 15 digits from a product of 128 bits
// (or in extended precision) wherever it cannot be mistaken for a tie.
#include "support/format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zuno::fmt {

namespace {

[[noreturn]] void bad_descriptor(const char* what) {
    throw std::invalid_argument(std::string("fixed-format writer: ") + what);
}

void stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w), '*'); }

void blanks(std::string& out, int n) {
    if (n > 0) out.append(static_cast<std::size_t>(n), ' ');
}

/// Powers of ten as doubles (inexact above 1e22, which the callers allow for).
const std::array<double, 309>& powers_of_ten() {
    static const std::array<double, 309> table = [] {
        std::array<double, 309> t{};
        double p = 1.0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            t[i] = p;
            p *= 10.0;
        }
        return t;
    }();
    return table;
}

/// NaN and infinities in a field of w characters (w = 0: the shortest form).
/// Returns false for a finite value.
bool put_nonfinite(std::string& out, double v, int w) {
    std::string_view t;
    if (std::isnan(v)) {
        t = "NaN";
    } else if (std::isinf(v)) {
        const bool neg = std::signbit(v);
        if (w == 0) t = neg ? "-Inf" : "Inf";
        else if (neg) t = w >= 9 ? "-Infinity" : (w >= 4 ? "-Inf" : "");
        else t = w >= 8 ? "Infinity" : (w >= 3 ? "Inf" : "");
    } else {
        return false;
    }
    if (t.empty() || (w > 0 && static_cast<int>(t.size()) > w)) {
        stars(out, w);
        return true;
    }
    if (w > 0) blanks(out, w - static_cast<int>(t.size()));
    out += t;
    return true;
}

// ---------------------------------------------------------------------------
// Short fields without the general conversion: a * 10^k rounded to an integer
// from a 128-bit integer product (else one in extended precision), with a
// bound on the error of the product. When the
// product is too close to a half-integer for the bound to tell the side, the
// caller takes the exact conversion of std::to_chars instead, so the digits
// are always those of the exact binary value (ties never reach this path).
// ---------------------------------------------------------------------------

constexpr int kScaleMin = -340; ///< smallest power of ten in the table
constexpr int kScaleMax = 340;  ///< largest power of ten in the table
constexpr int kShortDigits = 15; ///< most significant digits this path gives

struct PowersOfTenLong {
    bool usable = false; ///< long double carries at least 64 significant bits: p holds the powers
    long double p[kScaleMax - kScaleMin + 1] = {};
    /// The same powers as 64-bit significands, rounded to nearest:
    /// 10^k = sig * 2^shift within 2^-64 of its size, the top bit of sig
    /// set; and as doubles (for estimates only).
    uint64_t sig[kScaleMax - kScaleMin + 1] = {};
    int shift[kScaleMax - kScaleMin + 1] = {};
    double d[kScaleMax - kScaleMin + 1] = {};
};

/// A non-negative integer in 32-bit limbs, the lowest first.
using Limbs = std::vector<uint32_t>;

void times_ten(Limbs& x) {
    uint64_t carry = 0;
    for (uint32_t& l : x) {
        const uint64_t t = uint64_t(l) * 10 + carry;
        l = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0) x.push_back(static_cast<uint32_t>(carry));
}

void divide_by_ten(Limbs& x) {
    uint64_t rest = 0;
    for (std::size_t i = x.size(); i-- > 0;) {
        const uint64_t t = (rest << 32) | x[i];
        x[i] = static_cast<uint32_t>(t / 10);
        rest = t % 10;
    }
    while (!x.empty() && x.back() == 0) x.pop_back();
}

/// The top 64 bits of x (of 65 bits or more) rounded to nearest, and the
/// power of two they stand at: x ~ sig * 2^shift.
void top_bits(const Limbs& x, uint64_t& sig, int& shift) {
    int length = 32 * static_cast<int>(x.size());
    for (uint32_t top = x.back(); (top & 0x80000000U) == 0; top <<= 1) --length;
    const auto bit = [&](int b) { return (x[static_cast<std::size_t>(b / 32)] >> (b % 32)) & 1U; };
    sig = 0;
    for (int b = length - 1; b >= length - 64; --b) sig = sig << 1 | bit(b);
    shift = length - 64;
    if (bit(length - 65) != 0 && ++sig == 0) { // rounded up past 2^64
        sig = uint64_t(1) << 63;
        ++shift;
    }
}

/// The powers of ten kScaleMin .. kScaleMax: their significands from exact
/// integers (10^k, and 2^1300 / 10^-k rounded down, which keeps more than
/// 150 bits below the 64 taken), and, where long double carries 64 bits,
/// 10^k correctly rounded to long double (the C library's decimal reader
/// rounds correctly).
[[gnu::noinline]] PowersOfTenLong make_powers_of_ten_long() {
    PowersOfTenLong t;
    constexpr int kBase = 1300;
    Limbs up{1};
    Limbs down(kBase / 32 + 1, 0);
    down.back() = uint32_t(1) << (kBase % 32);
    for (int k = 0; k <= kScaleMax; ++k) {
        if (k > 0) times_ten(up);
        Limbs wide = up;
        wide.insert(wide.begin(), 3, 0); // 96 bits more: 10^0 .. 10^19 have 65 or more
        top_bits(wide, t.sig[k - kScaleMin], t.shift[k - kScaleMin]);
        t.shift[k - kScaleMin] -= 96;
        if (k > 0 && -k >= kScaleMin) {
            divide_by_ten(down);
            top_bits(down, t.sig[-k - kScaleMin], t.shift[-k - kScaleMin]);
            t.shift[-k - kScaleMin] -= kBase;
        }
    }
    for (int k = kScaleMin; k <= kScaleMax; ++k)
        t.d[k - kScaleMin] = std::ldexp(static_cast<double>(t.sig[k - kScaleMin]), t.shift[k - kScaleMin]);
    volatile long double one = 1.0L;
    const long double tiny = std::ldexp(1.0L, -63);
    t.usable = std::numeric_limits<long double>::digits >= 64 && one + tiny != one;
    if (!t.usable) return t;
    for (int k = kScaleMin; k <= kScaleMax; ++k) {
        const std::string text = "1e" + std::to_string(k);
        t.p[k - kScaleMin] = std::strtold(text.c_str(), nullptr);
    }
    return t;
}

/// The table of make_powers_of_ten_long, made on first use.
inline const PowersOfTenLong& powers_of_ten_long() {
    static const PowersOfTenLong table = make_powers_of_ten_long();
    return table;
}

constexpr uint64_t kPow10u[20] = {1ULL,
                                  10ULL,
                                  100ULL,
                                  1000ULL,
                                  10000ULL,
                                  100000ULL,
                                  1000000ULL,
                                  10000000ULL,
                                  100000000ULL,
                                  1000000000ULL,
                                  10000000000ULL,
                                  100000000000ULL,
                                  1000000000000ULL,
                                  10000000000000ULL,
                                  100000000000000ULL,
                                  1000000000000000ULL,
                                  10000000000000000ULL,
                                  100000000000000000ULL,
                                  1000000000000000000ULL,
                                  10000000000000000000ULL};

/// The integer nearest a * 10^k for a normal a > 0 from the long double
/// product, when a * 10^k < 10^15 and the product tells it apart from a tie;
/// false otherwise. The power and the product are each rounded once: the
/// product is within 2^-63 of its size from the exact a * 10^k; 2^-59 leaves
/// a margin.
[[gnu::noinline]] bool round_scaled_long(const PowersOfTenLong& t, double a, int k, uint64_t& n) {
    if (!t.usable) return false;
    const long double s = static_cast<long double>(a) * t.p[k - kScaleMin];
    if (!(s < 1e15L)) return false;
    // s + 2^63 has a unit in its last place of 1: the sum is s rounded to an
    // integer, and its significand is 2^63 plus that integer.
    const long double big = s + 0x1p63L;
    const long double nearest = big - 0x1p63L;
    const long double off = s - nearest; // exact, in [-1/2, 1/2]
    const long double err = s * 0x1p-59L;
    if (0.5L - (off < 0 ? -off : off) <= err) return false;
#if defined(__x86_64__) || defined(__i386__)
    uint64_t significand = 0;
    std::memcpy(&significand, &big, sizeof significand); // the x87 layout: the significand first
    n = significand - (uint64_t(1) << 63);
#else
    n = static_cast<uint64_t>(nearest);
#endif
    return true;
}

/// The integer nearest a * 10^k for a normal a > 0 (its bits in `bits`),
/// when a * 10^k < 10^15 and the product tells it apart from a tie; false
/// otherwise.
inline bool round_scaled(const PowersOfTenLong& t, double a, uint64_t bits, int k, uint64_t& n) {
    if (k < kScaleMin || k > kScaleMax) return false;
#if defined(__SIZEOF_INT128__)
    // In integers first: a = m * 2^e exactly, 10^k = sig * 2^shift within
    // 2^-64 of its size, so a * 10^k = m * sig * 2^-r within 2^-64 of its
    // size; 2^-60 of the product leaves a margin.
    const uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52); // a normal a
    const int r = 1075 - static_cast<int>(bits >> 52 & 0x7ff) - t.shift[k - kScaleMin];
    if (r > 0 && r < 128) {
        using u128 = unsigned __int128;
        const u128 prod = static_cast<u128>(m) * t.sig[k - kScaleMin];
        const u128 low = prod & ((u128(1) << r) - 1); // the fraction, in units of 2^-r
        const u128 half = u128(1) << (r - 1);
        const u128 err = (prod >> 60) + 1;
        const u128 off = low > half ? low - half : half - low;
        const u128 whole = (prod >> r) + (low > half ? 1 : 0);
        if (off > err && whole < kPow10u[15]) {
            n = static_cast<uint64_t>(whole);
            return true;
        }
    }
#endif
    return round_scaled_long(t, a, k, n);
}

/// round_scaled for a normal a > 0 given as a double alone.
bool round_scaled(double a, int k, uint64_t& n) {
    uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    return round_scaled(powers_of_ten_long(), a, bits, k, n);
}

/// Two digits a pair, "00" to "99".
constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                          "8081828384858687888990919293949596979899";

/// The eight decimal digits of v < 10^8, zero-padded, into p[0..7]: four
/// pairs from two halves, so the divisions do not wait for one another.
inline void put_eight_digits(char* p, uint32_t v) {
    const uint32_t hi = v / 10000, lo = v % 10000;
    std::memcpy(p, kPairs + 2 * (hi / 100), 2);
    std::memcpy(p + 2, kPairs + 2 * (hi % 100), 2);
    std::memcpy(p + 4, kPairs + 2 * (lo / 100), 2);
    std::memcpy(p + 6, kPairs + 2 * (lo % 100), 2);
}

/// The sixteen decimal digits of n < 10^16, zero-padded, into end[-16..-1].
inline void put_sixteen_digits(char* end, uint64_t n) {
    put_eight_digits(end - 16, static_cast<uint32_t>(n / 100000000));
    put_eight_digits(end - 8, static_cast<uint32_t>(n % 100000000));
}

/// The last ndig (1..16) decimal digits of n < 10^16, zero-padded, into
/// digits[0..ndig-1].
inline void put_last_digits(char* digits, uint64_t n, int ndig) {
    char all[16];
    put_sixteen_digits(all + 16, n);
    std::memcpy(digits, all + 16 - ndig, static_cast<std::size_t>(ndig));
}

/// The ndig (1..15) significant digits of a normal a > 0 (its bits in
/// `bits`) rounded to nearest, as the integer n of ndig digits, and the
/// decimal exponent x of the rounded value (a ~ d.ddd * 10^x); false where
/// the exact conversion must decide.
inline bool short_scientific_digits(double a, uint64_t bits, int ndig, uint64_t& n, int& x) {
    const PowersOfTenLong& t = powers_of_ten_long();
    if (ndig < 1 || ndig > kShortDigits) return false;
    const int e2 = static_cast<int>(bits >> 52) - 1022; // a in [2^(e2-1), 2^e2): a is normal
    // (e2 - 1) * log10(2) rounded down, or one below it near an integer.
    x = ((e2 - 1) * 78913) >> 18;
    // The estimate is the exponent or one below it: a comparison with the
    // next power of ten (as a double) settles most values before the first
    // product (the loop below checks the digits' count either way).
    if (x + 1 >= kScaleMin && x + 1 <= kScaleMax && a >= t.d[x + 1 - kScaleMin]) ++x;
    for (int attempt = 0;; ++attempt) {
        if (attempt == 3 || !round_scaled(t, a, bits, ndig - 1 - x, n)) return false;
        if (n > kPow10u[ndig]) {
            ++x; // the estimate of the exponent was one low
        } else if (n < kPow10u[ndig - 1]) {
            --x;
        } else {
            break;
        }
    }
    if (n == kPow10u[ndig]) { // rounded up to the next power of ten
        n = kPow10u[ndig - 1];
        ++x;
    }
    return true;
}

/// The significant digits of a finite a > 0 rounded exactly to `ndig`
/// (1 .. 767) digits, into digits[0 .. ndig), and the decimal exponent of
/// the rounded value (a ~ d.ddd * 10^x). Precision beyond the 17 digits that
/// tell doubles apart still gives the exact decimal expansion.
int exact_digits(double a, int ndig, char* digits) {
    char tmp[800];
    auto res = std::to_chars(tmp, tmp + sizeof tmp, a, std::chars_format::scientific, ndig - 1);
    if (res.ec != std::errc()) bad_descriptor("too many digits requested");
    const char* p = tmp;
    int k = 0;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.') digits[k++] = *p;
    // The exponent after 'e': a sign and at least two digits.
    int x = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, x);
    return x;
}

/// Exponent digits of the fields of the program's tables: two while the
/// exponent has two, else three, always after the letter.
constexpr int kTableExponent = -1;

/// Exponent part of an E/ES field: "E+dd" / "+ddd" (e = 0), "E" and e digits
/// (e > 0), "E+dd" / "E+ddd" (e = kTableExponent). Returns the length, 0 when
/// the exponent does not fit.
int exponent_field(char* buf, int x, int e) {
    const int ax = x < 0 ? -x : x;
    const char sign = x < 0 ? '-' : '+';
    int pos = 0;
    int width;
    if (e == 0 || e == kTableExponent) {
        if (ax <= 99) {
            buf[pos++] = 'E';
            width = 2;
        } else if (ax <= 999) {
            if (e == kTableExponent) buf[pos++] = 'E';
            width = 3;
        } else {
            return 0;
        }
    } else {
        int ndig = 1;
        for (int t = ax; t >= 10; t /= 10) ++ndig;
        if (ndig > e) return 0;
        buf[pos++] = 'E';
        width = e;
    }
    buf[pos++] = sign;
    if (width == 2) {
        std::memcpy(buf + pos, kPairs + 2 * ax, 2);
    } else {
        for (int i = width - 1, t = ax; i >= 0; --i, t /= 10) buf[pos + i] = static_cast<char>('0' + t % 10);
    }
    return pos + width;
}

/// The E/ES field of v (e: exponent digits, 0 for the default, or
/// kTableExponent).
void put_E_or_ES(std::string& out, double v, int w, int d, int e, bool scientific) {
    if (w < 1) bad_descriptor("E/ES needs a width of at least 1");
    if (d < 0 || e < kTableExponent) bad_descriptor("negative digit count in E/ES");
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const uint64_t biased = bits >> 52 & 0x7ff;
    if (biased == 0x7ff) {
        put_nonfinite(out, v, w);
        return;
    }
    if (!scientific && d == 0) bad_descriptor("Ew.0 is not a valid descriptor for a number");
    const bool neg = (bits >> 63) != 0;
    const double a = std::fabs(v);
    const uint64_t abits = bits & ~(uint64_t(1) << 63);
    const int ndig = scientific ? d + 1 : d; // significant digits written
    if (ndig > 760) bad_descriptor("too many digits in E/ES");

    // The digits of the mantissa: of at most sixteen, the integer n (zero has
    // n = 0); else characters into a small buffer, or a heap one for absurd d.
    uint64_t n = 0;
    int x = 0; // exponent written
    bool integer_digits = true;
    char small[48];
    std::string big;
    char* digits = small;
    if (a == 0.0 && ndig <= 16) {
        n = 0;
    } else if (int xs = 0; a != 0.0 && biased != 0 && short_scientific_digits(a, abits, ndig, n, xs)) {
        x = scientific ? xs : xs + 1;
    } else {
        integer_digits = false;
        if (ndig > static_cast<int>(sizeof small)) {
            big.assign(static_cast<std::size_t>(ndig), '0');
            digits = big.data();
        }
        if (a == 0.0) {
            std::memset(digits, '0', static_cast<std::size_t>(ndig));
        } else {
            const int xe = exact_digits(a, ndig, digits);
            x = scientific ? xe : xe + 1;
        }
    }
    char ebuf[16];
    const int elen = exponent_field(ebuf, x, e);
    if (elen == 0) {
        stars(out, w);
        return;
    }
    int len = (neg ? 1 : 0) + 2 + d + elen; // sign, digit (or 0) and point, decimals, exponent
    bool lead_zero = !scientific;
    if (len > w) {
        if (!scientific && len - 1 <= w) {
            lead_zero = false;
            --len;
        } else {
            stars(out, w);
            return;
        }
    }
    const int lead = w - len;
    // A field with room for them takes its integer digits eight or sixteen
    // at a time, zero-padded, straight into place (the padding falls on the
    // blanks, the sign and the point, written after them).
    if (integer_digits && lead >= 8 && w - elen >= 16) {
        const std::size_t n0 = out.size();
        out.resize(n0 + static_cast<std::size_t>(w), ' ');
        char* const f0 = out.data() + n0;
        char* const p = f0 + lead; // the sign or the mantissa
        // The mantissa's first digit after the sign and, for E, the 0 and the
        // point; ES puts its first digit one place to the left and the point
        // over it.
        char* const m = p + (neg ? 1 : 0) + (scientific ? 1 : (lead_zero ? 2 : 1));
        if (ndig <= 8) put_eight_digits(m + ndig - 8, static_cast<uint32_t>(n));
        else put_sixteen_digits(m + ndig, n);
        std::memcpy(p - 8, "        ", 8); // at most six padding zeros before p
        char* f = p;
        if (neg) *f++ = '-';
        if (scientific) {
            f[0] = f[1];
            f[1] = '.';
        } else {
            if (lead_zero) *f++ = '0';
            *f = '.';
        }
        std::memcpy(m + ndig, ebuf, static_cast<std::size_t>(elen));
        return;
    }
    if (integer_digits) put_last_digits(digits, n, ndig);
    const std::size_t n0 = out.size();
    out.resize(n0 + static_cast<std::size_t>(w));
    char* f = out.data() + n0;
    std::memset(f, ' ', static_cast<std::size_t>(lead));
    f += lead;
    if (neg) *f++ = '-';
    if (scientific) {
        *f++ = digits[0];
        *f++ = '.';
        std::memcpy(f, digits + 1, static_cast<std::size_t>(d));
    } else {
        if (lead_zero) *f++ = '0';
        *f++ = '.';
        std::memcpy(f, digits, static_cast<std::size_t>(d));
    }
    f += d;
    std::memcpy(f, ebuf, static_cast<std::size_t>(elen));
}

/// List-directed real: `sig` significant digits in a field of `width`, fixed
/// form for zero and 0.1 <= |v| < 10^sig, else 1.ddd and E with `edig` digits.
void put_list_float(std::string& out, double v, int sig, int width, int edig) {
    if (put_nonfinite(out, v, width)) return;
    const bool neg = std::signbit(v);
    const double a = std::fabs(v);
    char digits[40]; // sig is at most 17
    int x = 0;       // the decimal exponent of the first digit
    if (a == 0.0) std::memset(digits, '0', static_cast<std::size_t>(sig));
    else x = exact_digits(a, sig, digits);
    char field[48];
    int n = 0;
    if (neg) field[n++] = '-';
    if (x >= -1 && x <= sig - 1) {
        // Fixed form, right-aligned in width - (edig + 2), then edig + 2 blanks.
        if (x < 0) {
            field[n++] = '0';
            field[n++] = '.';
            std::memcpy(field + n, digits, static_cast<std::size_t>(sig));
            n += sig;
        } else {
            const int ip = x + 1;
            std::memcpy(field + n, digits, static_cast<std::size_t>(ip));
            n += ip;
            field[n++] = '.';
            std::memcpy(field + n, digits + ip, static_cast<std::size_t>(sig - ip));
            n += sig - ip;
        }
        blanks(out, width - (edig + 2) - n);
        out.append(field, static_cast<std::size_t>(n));
        blanks(out, edig + 2);
        return;
    }
    field[n++] = digits[0];
    field[n++] = '.';
    std::memcpy(field + n, digits + 1, static_cast<std::size_t>(sig - 1));
    n += sig - 1;
    n += exponent_field(field + n, x, edig);
    blanks(out, width - n);
    out.append(field, static_cast<std::size_t>(n));
}

} // namespace

// ---------------------------------------------------------------------------
// Edit descriptors
// ---------------------------------------------------------------------------

void put_A(std::string& out, std::string_view s, int w) {
    if (w < 0) {
        out += s;
    } else if (static_cast<std::size_t>(w) >= s.size()) {
        blanks(out, w - static_cast<int>(s.size()));
        out += s;
    } else {
        out += s.substr(0, static_cast<std::size_t>(w));
    }
}

std::string A(std::string_view s, int w) {
    std::string r;
    put_A(r, s, w);
    return r;
}

void put_I(std::string& out, long long v, int w, int m) {
    if (w < 0) bad_descriptor("I needs a width");
    if (m > w && w > 0) bad_descriptor("Iw.m with m > w");
    const bool neg = v < 0;
    const unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    char buf[24];
    int nd = 0;
    if (!(u == 0 && m == 0)) nd = static_cast<int>(std::to_chars(buf, buf + sizeof buf, u).ptr - buf);
    const int zeros = m > nd ? m - nd : 0;
    const int len = (neg ? 1 : 0) + zeros + nd;
    if (w > 0 && len > w) {
        stars(out, w);
        return;
    }
    blanks(out, w - len);
    if (neg) out += '-';
    out.append(static_cast<std::size_t>(zeros), '0');
    out.append(buf, static_cast<std::size_t>(nd));
}

std::string I(long long v, int w, int m) {
    std::string r;
    put_I(r, v, w, m);
    return r;
}

void put_F(std::string& out, double v, int w, int d) {
    if (w < 0 || d < 0) bad_descriptor("F needs a width and a decimal count");
    if (put_nonfinite(out, v, w)) return;
    const bool neg = std::signbit(v);
    const double a = std::fabs(v);
    // A value of w or more integer digits cannot fit (digits and the point).
    if (w > 0 && w < 309 && a >= powers_of_ten()[static_cast<std::size_t>(w)]) {
        stars(out, w);
        return;
    }
    char small[400];
    std::string big;
    char* buf = small;
    std::size_t cap = sizeof small;
    if (static_cast<std::size_t>(d) + 320 > cap) {
        big.resize(static_cast<std::size_t>(d) + 320);
        buf = big.data();
        cap = big.size();
    }
    int n = 0;
    uint64_t scaled = 0;
    if (d <= kShortDigits && a >= std::numeric_limits<double>::min() && round_scaled(a, d, scaled)) {
        // The digits of the integer a * 10^d (at least d + 1 of them) with
        // the point before its last d.
        int nd = d + 1;
        while (nd < 16 && scaled >= kPow10u[nd]) ++nd;
        put_last_digits(buf, scaled, nd);
        n = nd;
        if (d > 0) {
            std::memmove(buf + nd - d + 1, buf + nd - d, static_cast<std::size_t>(d));
            buf[nd - d] = '.';
            ++n;
        }
    } else {
        auto res = std::to_chars(buf, buf + cap, a, std::chars_format::fixed, d);
        if (res.ec != std::errc()) bad_descriptor("F field too long");
        n = static_cast<int>(res.ptr - buf);
    }
    const int ip = d > 0 ? n - d - 1 : n; // integer digits
    const bool zero_int = ip == 1 && buf[0] == '0';
    int len = (neg ? 1 : 0) + ip + 1 + d;
    bool lead_zero = true;
    if (zero_int && d > 0) {
        if (w == 0 || len > w) {
            lead_zero = false;
            --len;
        }
    }
    if (w > 0 && len > w) {
        stars(out, w);
        return;
    }
    blanks(out, w - len);
    if (neg) out += '-';
    if (lead_zero) out.append(buf, static_cast<std::size_t>(ip));
    out += '.';
    if (d > 0) out.append(buf + ip + 1, static_cast<std::size_t>(d));
}

std::string F(double v, int w, int d) {
    std::string r;
    put_F(r, v, w, d);
    return r;
}

void put_E(std::string& out, double v, int w, int d, int e) {
    if (e < 0) bad_descriptor("negative digit count in E/ES");
    put_E_or_ES(out, v, w, d, e, false);
}

std::string E(double v, int w, int d, int e) {
    std::string r;
    put_E(r, v, w, d, e);
    return r;
}

void put_E_table(std::string& out, double v, int w, int d) { put_E_or_ES(out, v, w, d, kTableExponent, false); }

std::string E_table(double v, int w, int d) {
    std::string r;
    put_E_table(r, v, w, d);
    return r;
}

void put_ES_table(std::string& out, double v, int w, int d) { put_E_or_ES(out, v, w, d, kTableExponent, true); }

std::string ES_table(double v, int w, int d) {
    std::string r;
    put_ES_table(r, v, w, d);
    return r;
}

void put_ES(std::string& out, double v, int w, int d, int e) {
    if (e < 0) bad_descriptor("negative digit count in E/ES");
    put_E_or_ES(out, v, w, d, e, true);
}

std::string ES(double v, int w, int d, int e) {
    std::string r;
    put_ES(r, v, w, d, e);
    return r;
}

void put_X(std::string& out, int n) { blanks(out, n); }

std::string X(int n) { return std::string(n > 0 ? static_cast<std::size_t>(n) : 0U, ' '); }

// ---------------------------------------------------------------------------
// List-directed output
// ---------------------------------------------------------------------------

void put_list_int(std::string& out, long long v) {
    const bool fits32 = v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
    put_I(out, v, fits32 ? 11 : 20);
}

std::string list_int(long long v) {
    std::string r;
    put_list_int(r, v);
    return r;
}

void put_list_long(std::string& out, long long v) { put_I(out, v, 20); }

std::string list_long(long long v) {
    std::string r;
    put_list_long(r, v);
    return r;
}

void put_list_real(std::string& out, float v) { put_list_float(out, static_cast<double>(v), 9, 16, 2); }

std::string list_real(float v) {
    std::string r;
    put_list_real(r, v);
    return r;
}

void put_list_double(std::string& out, double v) { put_list_float(out, v, 17, 25, 3); }

std::string list_double(double v) {
    std::string r;
    put_list_double(r, v);
    return r;
}

void put_list_text(std::string& out, std::string_view s) { out += s; }

namespace {

void put_list_item(std::string& out, const Item& it) {
    switch (it.kind()) {
    case Item::Kind::Int: put_list_int(out, it.integer()); break;
    case Item::Kind::Long: put_list_long(out, it.integer()); break;
    case Item::Kind::Real4: put_list_real(out, static_cast<float>(it.real())); break;
    case Item::Kind::Real8: put_list_double(out, it.real()); break;
    case Item::Kind::Text: put_list_text(out, it.text()); break;
    }
}

} // namespace

void put_list(std::string& out, std::span<const Item> items) {
    bool prev_text = false;
    for (std::size_t k = 0; k < items.size(); ++k) {
        // The record's leading blank, then a blank between items except
        // between two texts.
        if (k == 0 || !(prev_text && items[k].is_text())) out += ' ';
        put_list_item(out, items[k]);
        prev_text = items[k].is_text();
    }
}

std::string list(std::initializer_list<Item> items) {
    std::string r;
    put_list(r, std::span<const Item>(items.begin(), items.size()));
    return r;
}

// ---------------------------------------------------------------------------
// Format texts
// ---------------------------------------------------------------------------

namespace {

constexpr int kMaxDepth = 64;
constexpr long kMaxRepeat = 100000;

struct Node {
    enum class Op : unsigned char { Data, Lit, Skip, Slash, Colon, Open, Close };
    explicit Node(Op o) : op(o) {}
    Op op;
    char desc = 0;   ///< Data: 'A', 'I', 'F', 'E' or 'S' (ES)
    int w = -1;      ///< Data: width (-1: A without width)
    int d = -1;      ///< Data: decimals, or m of Iw.m (-1: none)
    int e = 0;       ///< Data: exponent digits of E/ES (0: default)
    int count = 0;   ///< Open: repeat count; Skip: blanks
    std::string lit; ///< Lit: the text
};

} // namespace

struct Format::Impl {
    std::string text;
    std::vector<Node> nodes;
    int reversion = 0; ///< node where a new record resumes the format

    [[noreturn]] void fail(const std::string& what, std::size_t col) const {
        throw std::invalid_argument("format \"" + text + "\": " + what + " at column " + std::to_string(col + 1));
    }
    [[noreturn]] void fail(const std::string& what) const {
        throw std::invalid_argument("format \"" + text + "\": " + what);
    }

    void parse();
    void run(std::string& out, std::span<const Item> items) const;
};

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

void Format::Impl::parse() {
    const std::string& s = text;
    std::size_t p = 0;
    auto skip = [&] {
        while (p < s.size() && is_blank(s[p])) ++p;
    };
    // An unsigned number (blanks inside are allowed, as Fortran allows them); -1 when absent.
    auto number = [&]() -> long {
        skip();
        if (p >= s.size() || !is_digit(s[p])) return -1;
        long v = 0;
        while (p < s.size() && (is_digit(s[p]) || is_blank(s[p]))) {
            if (is_digit(s[p])) {
                v = v * 10 + (s[p] - '0');
                if (v > 1000000) fail("number too large", p);
            }
            ++p;
        }
        return v;
    };

    skip();
    if (p >= s.size() || s[p] != '(') fail("a format starts with '('", p);
    ++p;
    std::vector<std::size_t> open_stack; // indices of Open nodes
    int last_top_group = -1;
    bool closed = false;
    while (!closed) {
        skip();
        if (p >= s.size()) fail("missing ')'", p);
        const char c = s[p];
        if (c == ',') {
            ++p;
            continue;
        }
        if (c == ')') {
            ++p;
            if (open_stack.empty()) {
                closed = true;
            } else {
                Node nd{Node::Op::Close};
                nodes.push_back(nd);
                open_stack.pop_back();
            }
            continue;
        }
        if (c == '\'' || c == '"') {
            Node nd{Node::Op::Lit};
            ++p;
            for (;;) {
                if (p >= s.size()) fail("unterminated text", p);
                if (s[p] == c) {
                    if (p + 1 < s.size() && s[p + 1] == c) {
                        nd.lit += c;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                nd.lit += s[p++];
            }
            nodes.push_back(std::move(nd));
            continue;
        }
        if (c == ':') {
            ++p;
            nodes.push_back(Node{Node::Op::Colon});
            continue;
        }
        const std::size_t at = p;
        const long r = number();
        if (r == 0) fail("a repeat count must be positive", at);
        if (r > kMaxRepeat) fail("repeat count too large", at);
        skip();
        if (p >= s.size()) fail("missing ')'", p);
        const char k = upper(s[p]);
        if (k == '(') {
            ++p;
            if (static_cast<int>(open_stack.size()) + 1 >= kMaxDepth) fail("groups nested too deep", at);
            Node nd{Node::Op::Open};
            nd.count = r < 0 ? 1 : static_cast<int>(r);
            if (open_stack.empty()) last_top_group = static_cast<int>(nodes.size());
            open_stack.push_back(nodes.size());
            nodes.push_back(nd);
            continue;
        }
        if (k == '/') {
            ++p;
            for (long i = 0; i < (r < 0 ? 1 : r); ++i) nodes.push_back(Node{Node::Op::Slash});
            continue;
        }
        if (k == 'X') {
            ++p;
            Node nd{Node::Op::Skip};
            nd.count = r < 0 ? 1 : static_cast<int>(r);
            nodes.push_back(nd);
            continue;
        }
        Node nd{Node::Op::Data};
        ++p;
        if (k == 'E' && p < s.size() && upper(s[p]) == 'S') {
            nd.desc = 'S';
            ++p;
        } else if (k == 'A' || k == 'I' || k == 'F' || k == 'E') {
            nd.desc = k;
        } else {
            fail(std::string("unknown edit descriptor '") + s[at] + "'", at);
        }
        const long w = number();
        if (nd.desc == 'A') {
            if (w == 0) fail("A needs a positive width", at);
            nd.w = static_cast<int>(w);
        } else {
            if (w < 0) fail("missing width", p);
            nd.w = static_cast<int>(w);
            skip();
            if (p < s.size() && s[p] == '.') {
                ++p;
                const long d = number();
                if (d < 0) fail("missing digits after '.'", p);
                nd.d = static_cast<int>(d);
            } else if (nd.desc != 'I') {
                fail("missing '.d'", p);
            }
            if (nd.desc == 'E' || nd.desc == 'S') {
                if (nd.w == 0) fail("E and ES need a positive width", at);
                skip();
                if (p < s.size() && upper(s[p]) == 'E') {
                    ++p;
                    const long e = number();
                    if (e <= 0) fail("missing exponent digits", p);
                    nd.e = static_cast<int>(e);
                }
            }
            if (nd.desc == 'I' && nd.d > nd.w && nd.w > 0) fail("Iw.m with m > w", at);
        }
        for (long i = 0; i < (r < 0 ? 1 : r); ++i) nodes.push_back(nd);
    }
    skip();
    if (p != s.size()) fail("text after the final ')'", p);
    reversion = last_top_group < 0 ? 0 : last_top_group;
}

void Format::Impl::run(std::string& out, std::span<const Item> items) const {
    struct Frame {
        std::size_t open;
        int left;
    };
    Frame stack[kMaxDepth];
    int sp = 0;
    std::size_t pos = 0;
    std::size_t k = 0;
    const std::size_t n = items.size();
    int pending = 0;       // blanks of nX not yet written
    bool consumed = false; // an item was written since the start or the last reversion
    const std::size_t end = nodes.size();

    auto type_error = [&](const Node& nd, const char* wants) {
        fail("item " + std::to_string(k + 1) + " does not suit " +
             (nd.desc == 'S' ? std::string("ES") : std::string(1, nd.desc)) + ", which needs " + wants);
    };

    for (;;) {
        if (pos == end) {
            if (k == n) break;
            if (!consumed) fail("no data edit descriptor for the items left");
            consumed = false;
            out += '\n';
            pending = 0;
            sp = 0;
            pos = static_cast<std::size_t>(reversion);
            continue;
        }
        const Node& nd = nodes[pos];
        switch (nd.op) {
        case Node::Op::Data: {
            if (k == n) return;
            blanks(out, pending);
            pending = 0;
            const Item& it = items[k];
            switch (nd.desc) {
            case 'A':
                if (!it.is_text()) type_error(nd, "a text");
                put_A(out, it.text(), nd.w);
                break;
            case 'I':
                if (!it.is_integer()) type_error(nd, "an integer");
                put_I(out, it.integer(), nd.w, nd.d);
                break;
            default:
                if (!it.is_real()) type_error(nd, "a real");
                if (nd.desc == 'F') put_F(out, it.real(), nd.w, nd.d);
                else put_E_or_ES(out, it.real(), nd.w, nd.d, nd.e, nd.desc == 'S');
                break;
            }
            ++k;
            consumed = true;
            ++pos;
            break;
        }
        case Node::Op::Lit:
            blanks(out, pending);
            pending = 0;
            out += nd.lit;
            ++pos;
            break;
        case Node::Op::Skip:
            pending += nd.count;
            ++pos;
            break;
        case Node::Op::Slash:
            out += '\n';
            pending = 0;
            ++pos;
            break;
        case Node::Op::Colon:
            if (k == n) return;
            ++pos;
            break;
        case Node::Op::Open:
            stack[sp++] = Frame{pos, nd.count};
            ++pos;
            break;
        case Node::Op::Close:
            if (--stack[sp - 1].left > 0) {
                pos = stack[sp - 1].open + 1;
            } else {
                --sp;
                ++pos;
            }
            break;
        }
    }
}

Format::Format(std::string_view text) : impl_(std::make_unique<Impl>()) {
    impl_->text.assign(text);
    impl_->parse();
}

Format::~Format() = default;
Format::Format(Format&&) noexcept = default;
Format& Format::operator=(Format&&) noexcept = default;

void Format::put(std::string& out, std::span<const Item> items) const { impl_->run(out, items); }

std::string Format::operator()(std::initializer_list<Item> items) const {
    std::string r;
    put(r, std::span<const Item>(items.begin(), items.size()));
    return r;
}

namespace {

/// Parsed formats by text: the program writes with a few dozen literal
/// formats, so a short list searched from the most recent one suffices.
const Format& cached_format(std::string_view f) {
    thread_local std::vector<std::pair<std::string, Format>> cache;
    thread_local std::size_t last = 0;
    if (last < cache.size() && cache[last].first == f) return cache[last].second;
    for (std::size_t i = 0; i < cache.size(); ++i) {
        if (cache[i].first == f) {
            last = i;
            return cache[i].second;
        }
    }
    Format parsed(f); // throws before the cache changes
    if (cache.size() >= 64) cache.clear();
    cache.emplace_back(std::string(f), std::move(parsed));
    last = cache.size() - 1;
    return cache[last].second;
}

} // namespace

void put_format(std::string& out, std::string_view f, std::span<const Item> items) { cached_format(f).put(out, items); }

std::string format(std::string_view f, std::initializer_list<Item> items) {
    std::string r;
    put_format(r, f, std::span<const Item>(items.begin(), items.size()));
    return r;
}

} // namespace zuno::fmt
