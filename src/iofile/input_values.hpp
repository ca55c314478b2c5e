#pragma once
// The one way every reader of an input file reads its values and stops on one
// that cannot be read. The stop goes through CHECK (action "READING" unless
// told otherwise); its object keeps the reader's own object as its head and
// adds the file, the field, the value as it stands on its line (or that the
// file, or the record's line, holds none) and where it stands:
//
//   N. BC: BC.dat: N. BC "2.5" IS NOT A WHOLE NUMBER (LINE 1)
//   STRUCT NODES: NODES.dat: Y "1e999999" IS NOT A NUMBER (RECORD 2, LINE 4)
//   PARA VALUES (RECORD 1): POSTPROCESSING.dat: c2 2147483648 ABOVE 2147483647 (LINE 3)
//   ti-tf: TIME_RESP.dat: ti MISSING: THE FILE IS EMPTY
//   STEP: TIME_RESP.dat: a MISSING: THE FILE ENDS AFTER LINE 6 (LOAD RECORD 1)
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "support/list_reader.hpp"

namespace zuno {

/// Where the values of an input file are read: the file and routine texts of
/// the reader's CHECK calls, and the input file as its diagnoses name it.
struct ReadSource {
    const char* check_file;
    const char* routine;
    std::string file;
};

/// What one read is, for its stop: the object the stop keeps as its head (the
/// reader's CHECK object), the record it reads (0: values outside the records)
/// and the word its file counts records by, the action of the stop, and, for a
/// record that stands on a line of its own, why a value missing there is
/// missing (then the line, not the file, holds none).
struct ReadPlace {
    std::string_view object;
    int record = 0;
    const char* record_word = "RECORD";
    const char* action = "READING";
    const char* line_end = nullptr;
};

/// One value of a read: its destination and its name in diagnoses.
struct ReadField {
    ListItem item;
    const char* name;
};

/// What stopped the failed free-format read of `in` (status `status`, the
/// failed item among `items`, named by `names`) in file `file`: "<file>:
/// <field> <problem>" and where. The problem of a value as written (its
/// first 40 characters, every character visible) is "IS NOT A WHOLE NUMBER",
/// "IS NOT A NUMBER" or "IS MALFORMED" (a text), or for a whole number past
/// 32 bits "ABOVE 2147483647" / "BELOW -2147483648", followed by " (LINE n)"
/// or " (RECORD k, LINE n)"; a missing value is "MISSING: THE FILE IS EMPTY",
/// "MISSING: THE FILE ENDS AFTER LINE n" (then " (RECORD k)") or "MISSING: "
/// and the place's `line_end` (then " (RECORD k, LINE n)"). A record that the
/// place's object already names is not named again.
std::string read_problem(const TextInput& in, int status, const std::string& file, std::span<const ListItem> items,
                         std::span<const char* const> names, const ReadPlace& place);

/// The object of a stop: `head`, ": " and `problem`; a problem that begins
/// with the head ("AERO.dat: ...") is not given it twice.
std::string stop_object(std::string_view head, const std::string& problem);

/// One free-format read of `items` (named by `names`, one each) from `in`,
/// status to IOS; a failed read stops the run through CHECK with the texts of
/// `at` and the object of `place` followed by read_problem.
void read_values(TextInput& in, const ReadSource& at, const ReadPlace& place, std::span<const ListItem> items,
                 std::span<const char* const> names);
/// The same for a fixed list of fields.
void read_values(TextInput& in, const ReadSource& at, const ReadPlace& place, std::initializer_list<ReadField> fields);
/// The same for one whole number named `label`, which is its object as well.
void read_count(TextInput& in, const ReadSource& at, const char* label, int32_t& value);
/// The same for one real named `label`, which is its object as well.
void read_real(TextInput& in, const ReadSource& at, const char* label, double& value);

/// " (LINE n OF file)": where a value of a parameter file stands, after the
/// object of a stop on what it holds ("ti-tf (LINE 1 OF TIME_RESP.dat): ...").
std::string line_of(long line, const std::string& file);

/// What the end of a line inside a keyword field does: it stops the run (a
/// file whose keywords all fill the field), or the field is taken blank-filled
/// and the record's values are read from the next line.
enum class ShortField { Stops, BlankFilled };

/// The keyword field of record `place.record` (width `width`, named `name`)
/// from `in`, status to IOS; a field that the file ends before, or (with
/// ShortField::Stops) that the end of its line cuts, stops the run through
/// CHECK like a value that cannot be read: "Element data: CONNECTIVITY.dat:
/// ELEMENT TYPE "B2": THE LINE ENDS INSIDE ITS FIELD OF 3 CHARACTERS (RECORD 1,
/// LINE 3)", "BC.dat: KEYWORD MISSING: THE FILE ENDS AFTER LINE 4 (RECORD 2)".
void read_keyword_field(TextInput& in, const ReadSource& at, const ReadPlace& place, std::string& field, int width,
                        const char* name, ShortField short_field = ShortField::Stops);

/// " (RECORD k, LINE n)": where a value of `place` read on line `line`
/// stands (the record left out when the place reads none or its object
/// names it already).
std::string where_text(const ReadPlace& place, long line);

/// Stops the run through CHECK (status 1, the action of `place`) on a value
/// that reads but cannot be taken: "<object>: <file>: <field> "<value>"
/// <problem> (RECORD k, LINE n)<tail>", the value shown as it stands on its
/// line (its first 40 characters, every character visible):
/// "BC.dat: KEYWORD "F-PUINT" IS UNKNOWN (RECORD 2, LINE 4); THE KEYWORDS ARE ...".
[[noreturn]] void reject_value(const ReadSource& at, const ReadPlace& place, const char* field, std::string_view value,
                               std::string_view problem, long line, std::string_view tail = "");

} // namespace zuno
