#include "iofile/read_nl_info.hpp"

#include "iofile/read_input.hpp"
#include "iofile/report_files.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_nonlinear.hpp"
#include "support/format.hpp"
#include "support/list_reader.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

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

/// Stops the run naming record `record` of NL_INFO.dat, its setting and
/// what is wrong with its value.
void refuse(int record, const std::string& setting, const std::string& problem) {
    IOS = 1;
    CHECK(kName, kName, "READING",
          "NL_INFO.dat RECORD " + std::to_string(record) + ", " + setting + ": " + problem);
}

} // namespace

void READ_INPUT_GNL() {
    TRACE(kName, kName);
    console::end_pending_or_blank();
    // The label and its 11 trailing blanks, right-aligned in 45 characters.
    const std::string label = "--> INPUT FILES GNL READING:" + std::string(11, ' ');
    console::put(std::string(45 - label.size(), ' ') + label);

    TextInput& in = units::in(50);
    IOS = in.open(input_path(kFile));
    CHECK(kName, kName, "OPEN", kFile);
    const CountSource at{kName, kName, kFile};
    read_count(in, at, "SOLVTEC", SOLVTEC);
    read_count(in, at, "NLSTEP", NLSTEP);
    check_count_at_least(kName, kName, kFile, "NLSTEP", NLSTEP, 0, in.line_number(),
                         "A COUNT OF LOAD STEPS CANNOT BE NEGATIVE");
    read_count(in, at, "ITMAX", ITMAX);
    check_count_at_least(kName, kName, kFile, "ITMAX", ITMAX, 1, in.line_number(),
                         "EVERY LOAD STEP NEEDS AN ITERATION");
    IOS = in.read({TOLL});
    CHECK(kName, kName, "READING", "TOLL");
    // TOLL bounds relative measures (a correction over the step's increment,
    // a residual over the load): one cannot fall below the relative precision
    // of double precision, and a bound of 1 or more accepts any first iterate.
    if (!(TOLL >= kMinTolerance))
        refuse(4, "TOLL = " + number(TOLL),
               "A RELATIVE TOLERANCE BELOW " + number(kMinTolerance) +
                   " (THE RELATIVE PRECISION OF DOUBLE PRECISION) CAN NEVER BE MET");
    if (!(TOLL < 1.0))
        refuse(4, "TOLL = " + number(TOLL),
               "A RELATIVE TOLERANCE OF 1 OR MORE ACCEPTS ANY ITERATE: IT MUST LIE BELOW 1");
    IOS = in.read({DL0});
    CHECK(kName, kName, "READING", "DL0");
    read_count(in, at, "arc_opt", arc_opt);
    // Every method reads the count; the arc-length method bounds it further.
    check_count_at_least(kName, kName, kFile, "arc_opt", arc_opt, 0, in.line_number(),
                         "A COUNT OF ITERATIONS CANNOT BE NEGATIVE");
    // The arc length of the next step is scaled by arc_opt over the step's
    // iteration count (at least 2): the bound keeps that growth below tenfold.
    if (SOLVTEC == 4 && (arc_opt < 1 || arc_opt > kMaxArcOpt))
        refuse(6, "arc_opt = " + std::to_string(arc_opt),
               "THE DESIRED ITERATION COUNT OF AN ARC-LENGTH STEP MUST LIE IN 1 TO " + std::to_string(kMaxArcOpt) +
                   " (IT SCALES THE NEXT ARC LENGTH BY arc_opt OVER THE STEP'S ITERATION COUNT)");
    IOS = in.read({arc_loadparam});
    CHECK(kName, kName, "READING", "arc_loadparam");
    read_count(in, at, "DOF_u", DOF_u);
    read_count(in, at, "DOF_f", DOF_f);
    read_count(in, at, "post_step", NL_POST_STEP);
    check_count_at_least(kName, kName, kFile, "post_step", NL_POST_STEP, 1, in.line_number(),
                         "THE OUTPUT STRIDE COUNTS THE LOAD STEPS FROM ONE RESULT MESH TO THE NEXT");

    console::line("OK");
    // The file stays connected to unit 50 for the rest of the run.
}

} // namespace zuno
