// Aerodynamic stiffness and damping: nuclei, builders and conversions.
#include "matrices/aero_matrices.hpp"

#include "iofile/report_files.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_orv_integrals.hpp"

namespace zuno {

MOD_MATH::Mat3 aero_nucleus(builder::Family fam, double section_integral, double n00, const MOD_MATH::Mat3& R) {
    MOD_MATH::Mat3 K;
    // Only beams have loaded section edges; a solid (whose frame is the
    // identity) or a plate adds nothing.
    if (fam == builder::Family::BEAM) K(3, 3) = section_integral * n00;
    return MOD_MATH::NUC_ROT(K, R);
}

namespace {
/// The nucleus of the current pass from one array of the aerodynamic set.
MOD_MATH::Mat3 current_nucleus(const MOD_ORV_INTEGRALS::M231& integral) {
    using namespace MOD_DATA;
    const builder::Family fam = builder::family_of(CONNECTIVITY(IE, 1));
    const double f = fam == builder::Family::BEAM ? integral(TAU, S) : 0.0;
    const double n = fam == builder::Family::BEAM ? MOD_FEM_INTEGRALS::ELEM_1D().N00(I, J) : 0.0;
    return aero_nucleus(fam, f, n, ELEM_INFO(IE).ROT_GLB);
}
} // namespace

void K_AST_NUC() { MOD_DATA::K_AD = current_nucleus(MOD_ORV_INTEGRALS::AERO().FX0); }

void D_AST_NUC() { MOD_DATA::D_AD = current_nucleus(MOD_ORV_INTEGRALS::AERO().F00); }

void K_AST_MAT_ASSEMBLY() { ROW_STORE_TO_CRS(MOD_MATRICES::K_AST, "    --> C_NZ:"); }

void D_AST_MAT_ASSEMBLY() { ROW_STORE_TO_CRS(MOD_MATRICES::D_AST, "    --> D_NZ:"); }

} // namespace zuno
