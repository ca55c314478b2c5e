#include "iofile/input_values.hpp"

#include "iofile/report_files.hpp"
#include "mod/mod_management.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"

#include <vector>

namespace zuno {

using MOD_MANAGEMENT::IOS;

namespace {

/// The longest part of a value that a diagnosis quotes, in bytes.
constexpr std::size_t kShownLength = 40;

/// A value as a diagnosis shows it: its first 40 bytes (never half a UTF-8
/// character), "..." after a longer one, every character visible.
std::string shown(std::string_view v) {
    if (v.size() <= kShownLength) return shown_text(v);
    std::size_t cut = kShownLength;
    // Back to the first byte of the character that the cut falls in.
    while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;
    return shown_text(v.substr(0, cut)) + "...";
}

/// The same in quotes.
std::string quoted(std::string_view v) { return "\"" + shown(v) + "\""; }

/// The record of `place` as its stop names it ("RECORD 2", "LOAD RECORD 1"),
/// or "" when the place reads no record or its object names it already.
std::string record_text(const ReadPlace& place) {
    if (place.record == 0) return "";
    const std::string r = std::string(place.record_word) + " " + std::to_string(place.record);
    return place.object.find("(" + r + ")") == std::string_view::npos ? r : "";
}

/// " (a, b)" of the non-empty parts, "" when both are empty.
std::string where(const std::string& a, const std::string& b) {
    if (a.empty() && b.empty()) return "";
    return " (" + a + (a.empty() || b.empty() ? "" : ", ") + b + ")";
}

std::string line_text(long line) { return "LINE " + std::to_string(line); }

/// Why a value is missing at the end of `in`'s file: it holds no line, or it
/// ends after its last.
std::string file_end(const TextInput& in) {
    return in.line_number() == 0 ? "THE FILE IS EMPTY" : "THE FILE ENDS AFTER " + line_text(in.line_number());
}

/// The stop of a value that the file (or the record's line) does not hold.
std::string missing(const TextInput& in, const std::string& head, const ReadPlace& place) {
    if (place.line_end != nullptr)
        return head + " MISSING: " + place.line_end + where(record_text(place), line_text(in.line_number()));
    return head + " MISSING: " + file_end(in) + where(record_text(place), "");
}

} // namespace

std::string read_problem(const TextInput& in, int status, const std::string& file, std::span<const ListItem> items,
                         std::span<const char* const> names, const ReadPlace& place) {
    const std::size_t item = in.failed_item();
    const bool known = item >= 1 && item <= items.size();
    const std::string field = known && item <= names.size() ? names[item - 1] : "A VALUE";
    const std::string head = file + ": " + field;
    if (status == kEndOfFile) return missing(in, head, place);
    const std::string& v = in.failed_value();
    std::string what;
    switch (const ListItem::Kind kind = known ? items[item - 1].kind() : ListItem::Kind::Text) {
    case ListItem::Kind::Int:
    case ListItem::Kind::Whole: {
        // A value of many digits is shown without quotes.
        const std::string value = is_whole_number(v) ? shown(v) : quoted(v);
        double d = 0.0;
        switch (whole_value(v, kind == ListItem::Kind::Whole, d)) {
        case WholeValue::Above: what = " " + value + " ABOVE 2147483647"; break;
        case WholeValue::Below: what = " " + value + " BELOW -2147483648"; break;
        case WholeValue::Whole: // a quoted digit string: no whole number of the read
        case WholeValue::NotWhole: what = " " + quoted(v) + " IS NOT A WHOLE NUMBER"; break;
        }
        break;
    }
    case ListItem::Kind::Real:
    case ListItem::Kind::Single: what = " " + quoted(v) + " IS NOT A NUMBER"; break;
    case ListItem::Kind::Text: what = " " + quoted(v) + " IS MALFORMED"; break;
    }
    return head + what + where(record_text(place), line_text(in.line_number()));
}

std::string stop_object(std::string_view head, const std::string& problem) {
    if (problem.starts_with(head)) return problem;
    return std::string(head) + ": " + problem;
}

void read_values(TextInput& in, const ReadSource& at, const ReadPlace& place, std::span<const ListItem> items,
                 std::span<const char* const> names) {
    IOS = in.read(items);
    if (IOS == 0) return;
    CHECK(at.check_file, at.routine, place.action,
          stop_object(place.object, read_problem(in, IOS, at.file, items, names, place)));
}

void read_values(TextInput& in, const ReadSource& at, const ReadPlace& place, std::initializer_list<ReadField> fields) {
    std::vector<ListItem> items;
    std::vector<const char*> names;
    items.reserve(fields.size());
    names.reserve(fields.size());
    for (const ReadField& f : fields) {
        items.push_back(f.item);
        names.push_back(f.name);
    }
    read_values(in, at, place, items, names);
}

void read_count(TextInput& in, const ReadSource& at, const char* label, int32_t& value) {
    read_values(in, at, {label}, {{value, label}});
}

void read_real(TextInput& in, const ReadSource& at, const char* label, double& value) {
    read_values(in, at, {label}, {{value, label}});
}

std::string line_of(long line, const std::string& file) { return " (" + line_text(line) + " OF " + file + ")"; }

void read_keyword_field(TextInput& in, const ReadSource& at, const ReadPlace& place, std::string& field, int width,
                        const char* name, ShortField short_field) {
    IOS = in.read_keyword(field, width);
    if (IOS == 0 || (IOS == kEndOfLine && short_field == ShortField::BlankFilled)) return;
    const std::string head = at.file + ": " + name;
    const std::string problem = IOS == kEndOfFile
                                    ? missing(in, head, place)
                                    : head + " " + quoted(rtrim(field)) + ": THE LINE ENDS INSIDE ITS FIELD OF " +
                                          std::to_string(width) + " CHARACTERS" +
                                          where(record_text(place), line_text(in.line_number()));
    CHECK(at.check_file, at.routine, place.action, stop_object(place.object, problem));
}

std::string where_text(const ReadPlace& place, long line) { return where(record_text(place), line_text(line)); }

void reject_value(const ReadSource& at, const ReadPlace& place, const char* field, std::string_view value,
                  std::string_view problem, long line, std::string_view tail) {
    const std::string object =
        stop_object(place.object, at.file + ": " + field + " " + quoted(value) + " " + std::string(problem) +
                                      where_text(place, line) + std::string(tail));
    IOS = 1;
    CHECK(at.check_file, at.routine, place.action, object);
    stop_run(object); // not reached: CHECK stops on a non-zero status
}

} // namespace zuno
