// Geometric (prestress) stiffness: the check of the model's element families
// that the analyses needing it run at their start.
#include <string>

#include "matrices/builder_loop.hpp"
#include "matrices/rotor_matrices.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "struct/input_processing.hpp"

namespace zuno {

void CHECK_GEOMETRIC_STIFFNESS_MODEL() {
    using namespace MOD_DATA;
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        const int32_t type = CONNECTIVITY(e, 1);
        if (builder::family_of(type) != builder::Family::PLATE) continue;
        element_error(
            "K_GEOM_MATRIX", e,
            "PLATE ELEMENT (TYPE " + std::to_string(type) +
                "): THE GEOMETRIC (PRESTRESS) STIFFNESS HAS NO TERMS FOR PLATES, SO ANALYSIS " +
                std::to_string(MOD_MANAGEMENT::ANALYSIS_TYPE) +
                " CANNOT TAKE THE PRESTRESS OF THIS MODEL INTO ACCOUNT; MODEL IT WITH BEAM OR SOLID ELEMENTS");
    }
}

} // namespace zuno
