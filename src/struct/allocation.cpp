// Run vectors of the analysis: loads, constraints, solution and eigen results.
#include <algorithm>
#include <limits>
#include <string>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "struct/input_processing.hpp"
#include "support/memory.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

namespace zuno {

void MATRIX_ALLOCATION() {
    using namespace MOD_DATA;
    TRACE("MATRIX_ALLOCATION", "allocation");
    console::line();
    console::put(pad_right("--> MATRIX ALLOCATION:", 35));
    // One call per run; vectors of an earlier run in the same process go.
    reset_run_vectors();

    const int32_t n = std::max(N_DOF, 0);
    for (auto* v : {&FORCES_OM_X, &FORCES_OM_Y, &FORCES_OM_Z, &FORCES_G_X, &FORCES_G_Y, &FORCES_G_Z, &FORCES_T})
        v->allocate(n); // created zeroed

    // Vector groups by analysis number.
    enum class Group { None, Static, Modal, Modal2, Wing, Rotor };
    Group g = Group::None;
    switch (MOD_MANAGEMENT::ANALYSIS_TYPE) {
    case 101:
    case 104:
    case 106:
    case 108:
    case 111:
    case 117:
    case 118:
    case 121:
    case 131:
    case 161:
    case 171:
    case 199: g = Group::Static; break;
    // 503 solves a quadratic eigenproblem after applying constraints: it gets
    // the vectors of a free-vibration analysis.
    case 103:
    case 113:
    case 123:
    case 133:
    case 167:
    case 503: g = Group::Modal; break;
    case 127:
    case 165: g = Group::Modal2; break;
    case 166: g = Group::Wing; break;
    case 107:
    case 109: g = Group::Rotor; break;
    default: break;
    }
    const int32_t modes = std::max(MOD_MANAGEMENT::N_MODES, 0);
    // The eigen results take two N_DOF x m arrays (twice the modes for the
    // quadratic problems): a request beyond the machine stops here, named.
    const int64_t m64 = (g == Group::Modal2 || g == Group::Wing) ? 2 * int64_t{modes} : modes;
    if (g != Group::None && g != Group::Rotor) {
        const double bytes = 2.0 * 8.0 * static_cast<double>(n) * static_cast<double>(m64);
        if (m64 > std::numeric_limits<int32_t>::max() || exceeds_memory(bytes)) {
            MOD_MANAGEMENT::IOS = 1;
            CHECK("allocation", "MATRIX_ALLOCATION", "ALLOCATION",
                  "ANALYSIS.dat: N. MODES " + std::to_string(MOD_MANAGEMENT::N_MODES) + ": THE EIGENVECTORS (2 x " +
                      std::to_string(n) + " UNKNOWNS x " + std::to_string(m64) + " MODES) NEED " + bytes_text(bytes) +
                      ", " + available_memory_text());
        }
    }
    const int32_t m = static_cast<int32_t>(m64);
    if (g != Group::None) {
        FORCES.allocate(n);
        UNKNOWNS_IMP.allocate(n);
        UNKNOWNS.allocate(n);
        CONSTRAINT.allocate(n);
        if (g != Group::Wing) CONSTRAINT_CED.allocate(n);
    }
    if (g == Group::Static) FORCES_D.allocate(n);
    if (g != Group::None && g != Group::Rotor) {
        FREQ.allocate(m);
        FREQ_OK.allocate(m);
        DAMP.allocate(m);
        EIGENVECTORS.allocate(n, m);
        EIG_AUX.allocate(n, m);
    }
    console::line("OK");
}

} // namespace zuno
