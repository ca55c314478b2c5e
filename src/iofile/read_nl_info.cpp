#include "iofile/read_nl_info.hpp"

#include "iofile/report_files.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_nonlinear.hpp"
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

} // namespace

void READ_INPUT_GNL() {
    TRACE(kName, kName);
    console::end_pending_or_blank();
    // The label and its 11 trailing blanks, right-aligned in 45 characters.
    const std::string label = "--> INPUT FILES GNL READING:" + std::string(11, ' ');
    console::put(std::string(45 - label.size(), ' ') + label);

    TextInput& in = units::in(50);
    IOS = in.open(input_path("NL_INFO.dat"));
    CHECK(kName, kName, "OPEN", "NL_INFO.dat");
    IOS = in.read({SOLVTEC});
    CHECK(kName, kName, "READING", "SOLVTEC");
    IOS = in.read({NLSTEP});
    CHECK(kName, kName, "READING", "NLSTEP");
    IOS = in.read({ITMAX});
    CHECK(kName, kName, "READING", "ITMAX");
    IOS = in.read({TOLL});
    CHECK(kName, kName, "READING", "TOLL");
    IOS = in.read({DL0});
    CHECK(kName, kName, "READING", "DL0");
    IOS = in.read({arc_opt});
    CHECK(kName, kName, "READING", "arc_opt");
    IOS = in.read({arc_loadparam});
    CHECK(kName, kName, "READING", "arc_loadparam");
    IOS = in.read({DOF_u});
    CHECK(kName, kName, "READING", "DOF_u");
    IOS = in.read({DOF_f});
    CHECK(kName, kName, "READING", "DOF_f");
    IOS = in.read({NL_POST_STEP});
    CHECK(kName, kName, "READING", "post_step");
    // The stride steps through the output load steps.
    if (NL_POST_STEP < 1) {
        IOS = 1;
        CHECK(kName, kName, "READING", "post_step BELOW 1");
    }

    console::line("OK");
    // The file stays connected to unit 50 for the rest of the run.
}

} // namespace zuno
