// Displacement-moisture coupling and diffusion blocks: the thermal builder's
// loop and nucleus with the moisture field (code 9), the hygral-stress
// coefficients and the diffusion matrix.
#include "integ/integration.hpp"
#include "matrices/coupled_loop.hpp"
#include "matrices/coupled_matrices.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"

namespace zuno {

void K_NUC_H(const builder::Visit& v) {
    using namespace MOD_DATA;
    trace_integration("K_NUC_H", "nucleus");
    const MF_RECORD& mf = *v.MF_SEL;
    double s[6], k[3][3];
    for (int j = 1; j <= 6; ++j) s[j - 1] = mf.C_H_EXP(j);
    for (int d = 1; d <= 3; ++d)
        for (int c = 1; c <= 3; ++c) k[d - 1][c - 1] = mf.H_DIF(d, c);
    coupled::stress_field_nucleus(v, s, k, K_UH, K_HH);
}

void K_UH_MATRIX() {
    coupled::run_builder("K_UH_MATRIX", "K_UH_matrix", "--> K UH MATRIX EVALUATION:", 9, [](const builder::Visit& v) {
        using namespace MOD_DATA;
        K_NUC_H(v);
        for (int a = 0; a < 3; ++a) ASSEMBLY_NUC_ENTRY(v.row->dof(a), v.col->dof(3), builder::visit_sign(v) * K_UH.v[a]);
        ASSEMBLY_NUC_ENTRY(v.row->dof(3), v.col->dof(3), builder::visit_sign(v) * K_HH);
    });
}

} // namespace zuno
