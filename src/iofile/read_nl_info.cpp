#include "iofile/read_nl_info.hpp"

#include "iofile/input_values.hpp"
#include "iofile/read_input.hpp"
#include "iofile/report_files.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_nonlinear.hpp"
#include "support/format.hpp"
#include "support/list_reader.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

#include <array>
#include <string>

namespace zuno {

using namespace MOD_MANAGEMENT;
using namespace MOD_NONLINEAR;

namespace {

constexpr const char* kName = "READ_INPUT_GNL";
constexpr const char* kFile = "NL_INFO.dat";

/// A real in the E form of the messages, without its leading blanks.
std::string number(double v) {
    std::string t = fmt::ES(v, 12, 4);
    return t.erase(0, t.find_first_not_of(' '));
}

/// The ten settings in the order of the file, and the line each was read from.
constexpr std::array<const char*, 10> kSettings = {"SOLVTEC", "NLSTEP",        "ITMAX", "TOLL",  "DL0",
                                                   "arc_opt", "arc_loadparam", "DOF_u", "DOF_f", "post_step"};
std::array<long, 10> g_lines{};

/// Keeps the line that `in` read setting `record` (1 to 10) from.
void keep_line(const TextInput& in, int record) { g_lines[static_cast<std::size_t>(record - 1)] = in.line_number(); }

/// Stops the run naming the setting, its value, the line it was read from
/// and what is wrong with it: "NL_INFO.dat: TOLL = 1.0000E+00 (LINE 4): ...".
void refuse(const std::string& setting, long line, const std::string& problem) {
    IOS = 1;
    CHECK(kName, kName, "READING", "NL_INFO.dat: " + setting + " (LINE " + std::to_string(line) + "): " + problem);
}

} // namespace

long nl_info_line(std::string_view setting) {
    for (std::size_t i = 0; i < kSettings.size(); ++i)
        if (setting == kSettings[i]) return g_lines[i];
    return 0;
}

void READ_INPUT_GNL() {
    TRACE(kName, kName);
    console::end_pending_or_blank();
    // The label and its 11 trailing blanks, right-aligned in 45 characters.
    const std::string label = "--> INPUT FILES GNL READING:" + std::string(11, ' ');
    console::put(std::string(45 - label.size(), ' ') + label);

    TextInput& in = units::in(50);
    IOS = in.open(input_path(kFile));
    CHECK(kName, kName, "OPEN", kFile);
    g_lines.fill(0);
    const ReadSource at{kName, kName, kFile};
    read_count(in, at, "SOLVTEC", SOLVTEC);
    keep_line(in, 1);
    read_count(in, at, "NLSTEP", NLSTEP);
    keep_line(in, 2);
    check_count_at_least(kName, kName, kFile, "NLSTEP", NLSTEP, 0, in.line_number(),
                         "A COUNT OF LOAD STEPS CANNOT BE NEGATIVE");
    read_count(in, at, "ITMAX", ITMAX);
    keep_line(in, 3);
    check_count_at_least(kName, kName, kFile, "ITMAX", ITMAX, 1, in.line_number(),
                         "EVERY LOAD STEP NEEDS AN ITERATION");
    read_real(in, at, "TOLL", TOLL);
    keep_line(in, 4);
    // TOLL bounds relative measures (a correction over the step's increment,
    // a residual over the load): one cannot fall below the relative precision
    // of double precision, and a bound of 1 or more accepts any first iterate.
    if (!(TOLL >= kMinTolerance))
        refuse("TOLL = " + number(TOLL), in.line_number(),
               "A RELATIVE TOLERANCE BELOW " + number(kMinTolerance) +
                   " (THE RELATIVE PRECISION OF DOUBLE PRECISION) CAN NEVER BE MET");
    if (!(TOLL < 1.0))
        refuse("TOLL = " + number(TOLL), in.line_number(),
               "A RELATIVE TOLERANCE OF 1 OR MORE ACCEPTS ANY ITERATE: IT MUST LIE BELOW 1");
    read_real(in, at, "DL0", DL0);
    keep_line(in, 5);
    read_count(in, at, "arc_opt", arc_opt);
    keep_line(in, 6);
    // Every method reads the count; the arc-length method bounds it further.
    check_count_at_least(kName, kName, kFile, "arc_opt", arc_opt, 0, in.line_number(),
                         "A COUNT OF ITERATIONS CANNOT BE NEGATIVE");
    // The arc length of the next step is scaled by arc_opt over the step's
    // iteration count (at least 2): the bound keeps that growth below tenfold.
    if (SOLVTEC == 4 && (arc_opt < 1 || arc_opt > kMaxArcOpt))
        refuse("arc_opt = " + std::to_string(arc_opt), in.line_number(),
               "THE DESIRED ITERATION COUNT OF AN ARC-LENGTH STEP MUST LIE IN 1 TO " + std::to_string(kMaxArcOpt) +
                   " (IT SCALES THE NEXT ARC LENGTH BY arc_opt OVER THE STEP'S ITERATION COUNT)");
    read_real(in, at, "arc_loadparam", arc_loadparam);
    keep_line(in, 7);
    read_count(in, at, "DOF_u", DOF_u);
    keep_line(in, 8);
    read_count(in, at, "DOF_f", DOF_f);
    keep_line(in, 9);
    read_count(in, at, "post_step", NL_POST_STEP);
    keep_line(in, 10);
    check_count_at_least(kName, kName, kFile, "post_step", NL_POST_STEP, 1, in.line_number(),
                         "THE OUTPUT STRIDE COUNTS THE LOAD STEPS FROM ONE RESULT MESH TO THE NEXT");

    console::line("OK");
    // The file stays connected to unit 50 for the rest of the run.
}

} // namespace zuno
