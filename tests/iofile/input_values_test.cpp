// The one form of a reading stop over every reader of the input files: per
// family (a model file, POSTPROCESSING.dat, ANALYSIS.dat, each parameter
// file, AERO.dat) a value that is no number, an empty file and a count that
// is no whole number, each stop naming the file, the field, the value as it
// stands on its line (or that there is none) and the line or record; values
// shown with every character visible; and a byte-order mark at the start of
// any input file, passed over with one warning.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "iofile/input_fixture.hpp"
#include "iofile/read_freq_resp.hpp"
#include "iofile/read_input.hpp"
#include "iofile/read_nl_info.hpp"
#include "iofile/read_time_resp.hpp"
#include "mod/mod_aero.hpp"

using namespace zuno;
using namespace zuno::test;

namespace {

/// The reader of an input file and the texts of its CHECK calls.
struct Reader {
    const char* file;
    const char* check_file;
    const char* routine;
    void (*read)();
};

/// READ_INPUT of bundled case beam_taylor set to analysis 503: the reader of AERO.dat.
void read_aero_folder() { READ_INPUT(); }

const Reader kReaders[] = {
    {"ANALYSIS.dat", "read_input", "READ_ANALYSIS", READ_ANALYSIS},
    {"NODES.dat", "read_input", "READ_NODES", READ_NODES},
    {"BC.dat", "read_input", "READ_BC", READ_BC},
    {"POSTPROCESSING.dat", "read_input", "READ_POST", READ_POST},
    {"TIME_RESP.dat", "READ_INPUT_TIME_RESP", "READ_INPUT_TIME_RESP", READ_INPUT_TIME_RESP},
    {"TIME_RESP_ROT.dat", "READ_INPUT_TIME_RESP", "READ_INPUT_TIME_RESP", READ_INPUT_TIME_RESP_ROTOR},
    {"FREQ_RESP.dat", "READ_INPUT_FREQ_RESP", "READ_INPUT_FREQ_RESP", READ_INPUT_FREQ_RESP},
    {"NL_INFO.dat", "READ_INPUT_GNL", "READ_INPUT_GNL", READ_INPUT_GNL},
    {"AERO.dat", "read_input", "READ_AERO", read_aero_folder},
};

const Reader& reader_of(const std::string& file) {
    for (const Reader& r : kReaders)
        if (file == r.file) return r;
    throw std::invalid_argument(file);
}

/// An input folder for the reader of `file`; for AERO.dat the bundled case
/// beam_taylor set to analysis 503.
struct ReaderFolder {
    InputFolder f;
    explicit ReaderFolder(const std::string& file) {
        MOD_AERO::reset();
        if (file != "AERO.dat") return;
        f.copy_case("beam_taylor");
        f.file("ANALYSIS.dat", "503\nSOLVER\n1\nMODES\n4\nLOCKING\nNONE\nNONE\nNONE\n");
    }
    ~ReaderFolder() { MOD_AERO::reset(); }
    ReaderFolder(const ReaderFolder&) = delete;
    ReaderFolder& operator=(const ReaderFolder&) = delete;
};

/// One stop of the table: the file and what it holds, and the parts of the
/// diagnosis's object: the reader's own object, the field, the value as
/// shown (quotes included; "" for a missing value), the problem and where.
struct StopCase {
    const char* file;
    std::string content;
    const char* head; ///< "" where the reader's object is the file's name, which begins the object
    const char* field;
    std::string value;
    const char* problem;
    const char* where; ///< " (LINE n)", " (RECORD k, LINE n)", or "" after "THE FILE ..."
};

/// The object of the documented form: [head ": "] file ": " field [" " value] " " problem where.
std::string object_of(const StopCase& c) {
    return (*c.head ? std::string(c.head) + ": " : std::string()) + c.file + ": " + c.field +
           (c.value.empty() ? "" : " " + c.value) + " " + c.problem + c.where;
}

/// Expects the reader of the case's file to stop on what it holds with the object of the documented form.
void expect_stop(const StopCase& c) {
    const std::string object = object_of(c);
    SCOPED_TRACE(object);
    const Reader& r = reader_of(c.file);
    ReaderFolder folder(c.file);
    folder.f.file(c.file, c.content);
    expect_check(folder.f.run(r.read), r.check_file, r.routine, "READING", object);
}

constexpr const char* kNotANumber = "IS NOT A NUMBER";
constexpr const char* kNotWhole = "IS NOT A WHOLE NUMBER";
constexpr const char* kEmpty = "MISSING: THE FILE IS EMPTY";

const std::string kAnalysisTail = "SOLVER\n1\nMODES\n10\nLOCKING\nNONE\nNONE\nNONE\n";
const std::string kAeroHead = "ELEMENT SUB-ELEMENT FLAG C1 C2 C3 C4\n";

} // namespace

TEST(ReadingStops, EveryReaderNamesTheFileTheFieldTheValueAndTheLine) {
    const std::string nl = "3\n10\n20\n";
    const StopCase cases[] = {
        // ANALYSIS.dat holds whole numbers and texts only: a text that does not read instead of a real.
        {"ANALYSIS.dat", "101\nS\n1\nM\n10\nL\nNONE\nNONE\n'NONE'x\n", "", "3D LOCKING OPTION", "\"'NONE'x\"",
         "IS MALFORMED", " (LINE 9)"},
        {"ANALYSIS.dat", "", "ANALYSIS TYPE", "ANALYSIS TYPE", "", kEmpty, ""},
        {"ANALYSIS.dat", "101\nS\n1\nM\n1e1\n", "MODES NUMBER", "N. MODES", "\"1e1\"", kNotWhole, " (LINE 5)"},
        // A model file.
        {"NODES.dat", "1\n\n1 0 abc 0 TE 1\n", "STRUCT NODES", "Y", "\"abc\"", kNotANumber, " (RECORD 1, LINE 3)"},
        {"NODES.dat", "", "N. STRUCT NODES", "N. STRUCT NODES", "", kEmpty, ""},
        {"NODES.dat", "2.5\n", "N. STRUCT NODES", "N. STRUCT NODES", "\"2.5\"", kNotWhole, " (LINE 1)"},
        {"BC.dat", "1\n\nF-POINT 1  0.0 1.2 0.0   0.0 0.0 -1e1000\n", "F-POINT VALUES (RECORD 1)", "FZ", "\"-1e1000\"",
         kNotANumber, " (LINE 3)"},
        // POSTPROCESSING.dat: its cuts and node counts are whole numbers.
        {"POSTPROCESSING.dat", "1\n\nPNT 1 0.0 abc 0.0\n", "PNT VALUES (RECORD 1)", "Y", "\"abc\"", kNotANumber,
         " (LINE 3)"},
        {"POSTPROCESSING.dat", "", "N. POST", "N. POST", "", kEmpty, ""},
        {"POSTPROCESSING.dat", "1\n\nPARA 8 GLB 2 2.5 2 1 1 1 1 1 1\n", "PARA VALUES (RECORD 1)", "c2", "\"2.5\"",
         kNotWhole, " (LINE 3)"},
        {"POSTPROCESSING.dat", "1\n\nPARA 8 GLB 2 6 2 1 1 1 1 1\n", "PARA VALUES (RECORD 1)", "c9", "",
         "MISSING: THE FILE ENDS AFTER LINE 3", ""},
        // The parameter files.
        {"TIME_RESP.dat", "0.0 end\n10\n2\nL\n0\n", "ti-tf", "tf", "\"end\"", kNotANumber, " (LINE 1)"},
        {"TIME_RESP.dat", "", "ti-tf", "ti", "", kEmpty, ""},
        {"TIME_RESP.dat", "0 1\n12abc\n", "nstep", "nstep", "\"12abc\"", kNotWhole, " (LINE 2)"},
        {"TIME_RESP.dat", "0 1\n10\n2\nL\n1\nSTEP 0.0 abc\n", "STEP", "a", "\"abc\"", kNotANumber,
         " (LOAD RECORD 1, LINE 6)"},
        {"TIME_RESP_ROT.dat", "fast\n", "rot_speed", "rot_speed", "\"fast\"", kNotANumber, " (LINE 1)"},
        {"TIME_RESP_ROT.dat", "", "rot_speed", "rot_speed", "", kEmpty, ""},
        {"TIME_RESP_ROT.dat", "100\n0 1\n1.0\n", "nstep", "nstep", "\"1.0\"", kNotWhole, " (LINE 3)"},
        {"FREQ_RESP.dat", "0.0 abc\n10\n2\n", "fi-ff", "ff", "\"abc\"", kNotANumber, " (LINE 1)"},
        {"FREQ_RESP.dat", "", "fi-ff", "fi", "", kEmpty, ""},
        {"FREQ_RESP.dat", "0 100\nten\n2\n", "fstep", "fstep", "\"ten\"", kNotWhole, " (LINE 2)"},
        {"NL_INFO.dat", nl + "small\n", "TOLL", "TOLL", "\"small\"", kNotANumber, " (LINE 4)"},
        {"NL_INFO.dat", "", "SOLVTEC", "SOLVTEC", "", kEmpty, ""},
        {"NL_INFO.dat", "3\n\n\n10.5\n", "NLSTEP", "NLSTEP", "\"10.5\"", kNotWhole, " (LINE 4)"},
        // AERO.dat, whose records stand on lines of their own.
        {"AERO.dat", "1\n" + kAeroHead + "1 1 1 0.0 0.0 abc 0.0\n", "", "C3", "\"abc\"", kNotANumber,
         " (RECORD 1, LINE 3)"},
        {"AERO.dat", "", "", "N. AERO RECORDS", "", kEmpty, ""},
        {"AERO.dat", "one\n", "", "N. AERO RECORDS", "\"one\"", kNotWhole, " (LINE 1)"},
    };
    for (const StopCase& c : cases) expect_stop(c);
}

TEST(ReadingStops, ValuesAreShownWithEveryCharacterVisibleAndLongOnesCut) {
    const std::string bom = "\xEF\xBB\xBF";
    const StopCase cases[] = {
        // A byte-order mark inside a line, a no-break space, a Latin-1 byte, a control character.
        {"NODES.dat", "1\n\n1 0 0" + bom + " 0 TE 1\n", "STRUCT NODES", "Y", "\"0<U+FEFF>\"", kNotANumber,
         " (RECORD 1, LINE 3)"},
        {"NODES.dat", "\n" + bom + "1\n", "N. STRUCT NODES", "N. STRUCT NODES", "\"<U+FEFF>1\"", kNotWhole,
         " (LINE 2)"},
        {"TIME_RESP.dat", "0 1\xC2\xA0\n", "ti-tf", "tf", "\"1<U+00A0>\"", kNotANumber, " (LINE 1)"},
        {"FREQ_RESP.dat", "0 1\xE9\n", "fi-ff", "ff", "\"1?\"", kNotANumber, " (LINE 1)"},
        {"NL_INFO.dat", "3\n10\n20\n1E-6\x7f\n", "TOLL", "TOLL", "\"1E-6?\"", kNotANumber, " (LINE 4)"},
        // Printable text beyond ASCII stays as it is.
        {"NL_INFO.dat", "3\n10\n20\n1E-6\xC2\xB0\n", "TOLL", "TOLL", "\"1E-6\xC2\xB0\"", kNotANumber, " (LINE 4)"},
        // The first 40 characters of a long value, never half of one.
        {"NODES.dat", std::string(39, '7') + "\xC3\xA9" + "77\n", "N. STRUCT NODES", "N. STRUCT NODES",
         "\"" + std::string(39, '7') + "...\"", kNotWhole, " (LINE 1)"},
        {"NODES.dat", std::string(60, '9') + "\n", "N. STRUCT NODES", "N. STRUCT NODES", std::string(40, '9') + "...",
         "ABOVE 2147483647", " (LINE 1)"},
    };
    for (const StopCase& c : cases) expect_stop(c);
}

TEST(ReadingStops, AByteOrderMarkAtTheStartOfAnInputFileIsPassedOverWithOneWarning) {
    // Each file begins with the value that a mark in front would spoil.
    struct Case {
        const char* file;
        std::string content;
        std::function<double()> first; ///< the first value read
    };
    const Case cases[] = {
        {"ANALYSIS.dat", "103\n" + kAnalysisTail, [] { return MOD_MANAGEMENT::ANALYSIS_TYPE; }},
        {"NODES.dat", "1\nID X Y Z KIN ORDER\n1 0.5 0 0 TE 2\n", [] { return MOD_DATA::STRUCT_NODES(1, 2); }},
        {"POSTPROCESSING.dat", "1\nKEYWORD\nPNT 1 0.0 0.9 0.0\n", [] { return MOD_DATA::POST_POINTS(1, 3); }},
        {"TIME_RESP.dat", "0.5 1\n4\n1\nL\n0\n", [] { return MOD_NEWMARK::TIME_I; }},
        {"TIME_RESP_ROT.dat", "314.5\n0 1\n4\n1\nL\n0\n", [] { return MOD_NEWMARK::rot_speed; }},
        {"FREQ_RESP.dat", "12.5 100\n4\n2\n", [] { return MOD_FREQ_RESP::FREQ_I; }},
        {"NL_INFO.dat", "3\n10\n20\n1E-6\n0.1\n5\n1.0\n120\n120\n2\n", [] { return MOD_NONLINEAR::SOLVTEC; }},
        {"AERO.dat", "1\n" + kAeroHead + "2 1 1 0.5 0 0 0\n", [] { return MOD_AERO::record(2, 1)->EDGE_COEF[0]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Reader& r = reader_of(c.file);
        double plain = 0.0;
        {
            ReaderFolder folder(c.file);
            folder.f.file(c.file, c.content);
            const Outcome o = folder.f.run(r.read);
            ASSERT_FALSE(o.stopped) << o.object;
            plain = c.first();
            EXPECT_EQ(folder.f.warnings(), std::vector<std::string>{});
        }
        ReaderFolder folder(c.file);
        folder.f.file(c.file, "\xEF\xBB\xBF" + c.content);
        const Outcome o = folder.f.run(r.read);
        ASSERT_FALSE(o.stopped) << o.object;
        EXPECT_EQ(c.first(), plain);
        const std::string warning = "WARNING: input/" + std::string(c.file) +
                                    " BEGINS WITH A UTF-8 BYTE-ORDER MARK (THE BYTES EF BB BF): IT IS PASSED OVER "
                                    "AND THE FILE READ WITHOUT IT";
        EXPECT_NE(folder.f.console().find(warning + "\n"), std::string::npos) << folder.f.console();
        EXPECT_EQ(folder.f.warnings(), std::vector<std::string>{warning});
    }
}
