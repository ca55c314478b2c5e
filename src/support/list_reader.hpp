#pragma once
// The list-directed ("free-format") reader of the input files, the fixed-width
// keyword field, and the numbered input units.
//
// Status convention of every read: 0 success; negative at end of file
// (kEndOfFile) or end of line in a keyword field (kEndOfLine); positive for a
// malformed value (kMalformed) or a failed open (kOpenFailed).
//
// Reading model: an input file is loaded whole at open and read line by line.
// A free-format read starts at the beginning of the next line, or right behind
// a keyword field when one was just read on the current line, and discards the
// rest of the line holding its last value. A line may hold up to
// kMaxLineLength characters (far more than any record needs); a file with a
// longer line stops the run at its open, naming the file and the line, before
// more of it is loaded. A trailing carriage return (Windows line end) is
// dropped at load, and so is a UTF-8 byte-order mark at the very start of a
// file (some editors write one): the open hands one notice naming the file to
// the receiver set by set_input_notice, and the file reads as if the mark
// were not there.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zuno {

inline constexpr int kEndOfFile = -1;
inline constexpr int kEndOfLine = -2;
inline constexpr int kMalformed = 5010;
inline constexpr int kOpenFailed = 2;
/// The longest line an input file may hold, in characters.
inline constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;

/// One destination of a free-format read: an integer, a real, a whole number
/// kept in a real, or a text of fixed length.
class ListItem {
public:
    ListItem(int32_t& v) : kind_(Kind::Int), i_(&v) {}  // NOLINT: a destination converts implicitly
    ListItem(double& v) : kind_(Kind::Real), d_(&v) {}  // NOLINT
    ListItem(float& v) : kind_(Kind::Single), f_(&v) {} // NOLINT
    /// A text destination of `len` characters (cut or blank-filled).
    ListItem(std::string& v, int len) : kind_(Kind::Text), s_(&v), len_(len < 0 ? 0 : len) {}
    /// A whole number in 32 bits kept in a real: written as an integer or as
    /// a real of whole value (2, 2.0, 2E0), the value stored exactly.
    static ListItem whole(double& v) {
        ListItem item(v);
        item.kind_ = Kind::Whole;
        return item;
    }

    enum class Kind { Int, Real, Single, Text, Whole };
    Kind kind() const { return kind_; }
    int32_t* int_ptr() const { return i_; }
    double* real_ptr() const { return d_; }
    float* single_ptr() const { return f_; }
    std::string* text_ptr() const { return s_; }
    int text_len() const { return len_; }

private:
    Kind kind_;
    int32_t* i_ = nullptr;
    double* d_ = nullptr;
    float* f_ = nullptr;
    std::string* s_ = nullptr;
    int len_ = 0;
};

/// The three bytes of a UTF-8 byte-order mark (U+FEFF).
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// Where the notices of the opens go (a byte-order mark passed over): a
/// function taking the notice's text, or nullptr for none.
using InputNotice = void (*)(std::string_view text);
/// Sets the receiver of the notices of every later open; returns the one it replaces.
InputNotice set_input_notice(InputNotice notice);

/// A text destination of `len` characters: `in.read({id, x, as_text(key, 4)})`.
inline ListItem as_text(std::string& v, int len) { return ListItem(v, len); }
/// A whole-number destination kept in a real: `in.read({as_whole(order), x})`.
inline ListItem as_whole(double& v) { return ListItem::whole(v); }

/// A text file read sequentially, line by line, with a position inside the current line.
class TextInput {
public:
    /// Opens an existing file (status "old") and loads it whole; returns 0 or
    /// kOpenFailed. A line longer than kMaxLineLength stops the run as soon as
    /// the load reaches past the bound, naming the file and the line. A
    /// byte-order mark at the start is passed over with one notice.
    int open(const std::string& path);
    /// Loads the lines from a string, named `name` in messages, its first line
    /// numbered `first_line` (a line of a file read on its own, tests).
    void open_text(const std::string& content, const std::string& name = "(text)", long first_line = 1);
    /// Disconnects the file; later reads meet the end of file at once.
    void close();
    /// True while a file is connected.
    bool is_open() const { return open_; }
    /// Path (or name) given at the open, for messages.
    const std::string& name() const { return name_; }

    /// Free-format read of `items` from the current position: values separated by
    /// blanks, tabs, commas or line ends over as many lines as needed, r*v repeats,
    /// empty values, a slash ending the read; the rest of the last line is discarded.
    /// Destinations that get no value keep theirs; on a failure, those filled before
    /// it keep their new values. Returns 0, kEndOfFile or kMalformed.
    int read(std::initializer_list<ListItem> items) {
        return read(std::span<const ListItem>(items.begin(), items.size()));
    }
    int read(std::span<const ListItem> items);
    /// Read of an empty list: ends the current line when a keyword field left the
    /// position inside it, otherwise passes over the next line whole. Returns 0 or kEndOfFile.
    int skip_line();
    /// Keyword field: the next `width` characters of the current line (of the next line
    /// when no keyword field left the position inside one); the position stays behind
    /// them. Fewer left: blank-filled, kEndOfLine, position at the next line. At the
    /// end of the file the field keeps its value and the status is kEndOfFile.
    int read_keyword(std::string& field, int width);
    /// The rest of the current line, or the whole next line, as text (edit descriptor A):
    /// cut or blank-filled to `len`. At the end of the file `text` is kept and kEndOfFile returned.
    int read_line_text(std::string& text, int len);
    /// The rest of the current line, or the whole next line, as it stands (of
    /// any length, nothing cut or added). At the end of the file `text` is kept
    /// and kEndOfFile returned.
    int read_line(std::string& text);

    /// Ends the run with this layer's own message (file, line, problem) when `status`
    /// is not 0: the stop of a read whose reader takes no status.
    void stop_on_failure(int status) const;
    /// Free-format read whose failure ends the run at once (no status for the reader).
    void read_or_stop(std::initializer_list<ListItem> items) { stop_on_failure(read(items)); }
    void read_or_stop(std::span<const ListItem> items) { stop_on_failure(read(items)); }
    /// Whole-line read whose failure ends the run at once.
    void read_line_text_or_stop(std::string& text, int len) { stop_on_failure(read_line_text(text, len)); }

    /// The most records the rest of the file can hold: one per line left.
    long records_left() const;

    /// 1-based number of the line the position is on (0 before the first read).
    long line_number() const { return line_ == 0 ? 0 : line_ + line_base_; }
    /// True when the file began with a byte-order mark, passed over at the open.
    bool had_byte_order_mark() const { return byte_order_mark_; }
    /// What went wrong in the last failed read ("" after a successful one).
    const std::string& last_problem() const { return problem_; }
    /// The 1-based position, in its list, of the item whose free-format read
    /// failed (malformed, or not reached before the end of the file); 0 after
    /// a successful read.
    std::size_t failed_item() const { return failed_item_; }
    /// The value whose conversion failed in the last free-format read, as it
    /// stands on its line (a quoted text with its quotes, a repeat count with
    /// its r*); "" after a successful read or one that met the end of the file.
    const std::string& failed_value() const { return failed_value_; }
    /// True when a keyword field left the position inside the current line.
    bool inside_line() const { return mid_line_; }
    /// The 1-based number of the line on which the value of item `item`
    /// (1-based) of the last free-format read began; 0 for an item that got
    /// no value (a slash, an empty value, the end of the read before it).
    long value_line(std::size_t item) const {
        return item >= 1 && item <= value_lines_.size() ? value_lines_[item - 1] : 0;
    }

private:
    struct Token;
    bool take_line();
    const std::string& current() const { return lines_[static_cast<std::size_t>(line_ - 1)]; }
    bool skip_blanks();
    int scan_value(Token& t);
    int assign(const ListItem& item, const Token& t, std::size_t index);
    /// The value that starts at column `start` of line `start_line` as it
    /// stands on its line, up to the position the read has reached.
    std::string written_value(long start_line, std::size_t start) const;
    int end_of_file(const std::string& what);
    int malformed(const std::string& what);

    std::vector<std::string> lines_;
    std::string name_;
    std::string problem_;
    std::size_t failed_item_ = 0;   // item of the last failed free-format read
    std::string failed_value_;      // the value it failed on, as written
    std::vector<long> value_lines_; // the line of each item's value in the last free-format read
    long line_ = 0;                 // current line (1-based); 0 before the first
    long line_base_ = 0;            // added to line_ in what the reader says of its lines
    std::size_t col_ = 0;           // position inside the current line
    bool byte_order_mark_ = false;  // the file began with one
    bool mid_line_ = false;         // true right after a keyword field: reading continues on the same line
    bool open_ = false;
};

namespace units {
/// The input unit `unit` (50 and 51 for the input files, 100 for PATH_input.dat); created on first use.
TextInput& in(int unit);
/// Closes and forgets every input unit (tests).
void reset_inputs();
} // namespace units

/// A text of an input file as a diagnosis quotes it, every character visible:
/// a control character (below 0x20, 0x7F) and a byte that is no part of a
/// UTF-8 character become '?'; an invisible character (a byte-order mark or
/// zero-width character, a non-ASCII blank, a C1 control, a private-use or
/// non-character code point) is named, "<U+FEFF>"; printable text, non-ASCII
/// letters included, stays as it is.
std::string shown_text(std::string_view text);

/// True when `text` is written as an integer of the free-format read (an
/// optional sign and decimal digits), whatever its size: a value that is one
/// of these and still fails an integer read lies beyond 32 bits.
bool is_whole_number(std::string_view text);

/// What a value of a free-format read written for a whole number stands for.
enum class WholeValue {
    Whole,   ///< a whole number in 32 bits
    Above,   ///< a whole number above 2147483647
    Below,   ///< a whole number below -2147483648
    NotWhole ///< no whole number: a word, a fraction, a malformed or infinite real
};
/// Classifies `text` as the whole-number reads take it: an optional sign and
/// digits, and with `reals` also a real of whole value (2.0, 2E0, 1d3); the
/// value goes to `value` when it is a whole number in 32 bits.
WholeValue whole_value(std::string_view text, bool reals, double& value);

/// Matches a keyword: `field` equals one of `spellings` followed only by blanks (a tab counts as a blank).
bool keyword_matches(std::string_view field, std::initializer_list<const char*> spellings);

/// Numeric input edit descriptor Fw.0 on a text: the first `width` characters of
/// `field` (blank-filled when shorter) with blanks ignored, a decimal point or
/// exponent honoured, digits alone a whole number, an all-blank field zero.
/// Returns 0 or kMalformed (then `value` is kept).
int read_fixed_real(std::string_view field, int width, double& value);

} // namespace zuno
