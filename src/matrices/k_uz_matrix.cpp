// Electro-mechanical blocks: displacement-potential, potential-displacement
// and dielectric terms of every term pair.
#include "integ/integration.hpp"
#include "matrices/coupled_loop.hpp"
#include "matrices/coupled_matrices.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_math.hpp"

namespace zuno {

// Leaves its result in the shared K_UZ, K_ZU and K_ZZ, which the next call overwrites, so a caller
// must add them before it goes on to the next term pair.
void K_NUC_Z(const builder::Visit& v) {
    using namespace MOD_DATA;
    trace_integration("K_NUC_Z", "nucleus");
    const MF_RECORD& mf = *v.MF_SEL;
    double P[3][3], Q[3];
    coupled::field_products(v, P, Q);
    MOD_MATH::Vec3 uz, zu;
    double zz = 0.0;
    for (int a = 1; a <= 3; ++a) {
        double vu = 0.0, vz = 0.0;
        for (int d = 1; d <= 3; ++d)
            for (int k = 1; k <= 3; ++k) {
                const double e = mf.Z_EXP(k, coupled::voigt(a, d));
                // The two sums differ only in the index order of P: for d = 1 and k = 3, vu takes
                // P[0][2] and vz takes P[2][0].
                vu += e * P[d - 1][k - 1];
                vz += e * P[k - 1][d - 1];
            }
        uz(a) = vu;
        zu(a) = vz;
    }
    for (int d = 1; d <= 3; ++d)
        for (int k = 1; k <= 3; ++k) zz += mf.Z_PRM(d, k) * P[d - 1][k - 1];
    // Each coupling block has a single displacement index, so it turns as a vector; the scalar
    // K_ZZ needs no turn.
    K_UZ = MOD_MATH::VEC_ROT(uz, v.frame());
    K_ZU = MOD_MATH::VEC_ROT(zu, v.frame());
    K_ZZ = -zz;
}

void K_UZ_MATRIX() {
    coupled::run_builder("K_UZ_MATRIX", "K_uz_matrix", "--> K UZ MATRIX EVALUATION:", 8, [](const builder::Visit& v) {
        using namespace MOD_DATA;
        K_NUC_Z(v);
        for (int a = 0; a < 3; ++a) {
            // Local unknown 3 is the potential; 0 to 2 are the displacements.
            ASSEMBLY_NUC_ENTRY(v.row->dof(a), v.col->dof(3), builder::visit_sign(v) * K_UZ.v[a]);
            ASSEMBLY_NUC_ENTRY(v.row->dof(3), v.col->dof(a), builder::visit_sign(v) * K_ZU.v[a]);
        }
        ASSEMBLY_NUC_ENTRY(v.row->dof(3), v.col->dof(3), builder::visit_sign(v) * K_ZZ);
    });
}

} // namespace zuno
