// The consistent mass matrix: for every element, ordered node pair (I, J),
// section or thickness element ISE and expansion-term pair (TAU, S) the 3x3
// mass nucleus is added at the rows of the unknowns of (J, S) and the columns
// of those of (I, TAU).
#include "matrices/m_matrix.hpp"

#include <cmath>

#include "matrices/builder_loop.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_matrices.hpp"

namespace zuno {

namespace {

/// R R^T of the element frame. For a rotation this is the identity; the
/// rounding noise of the product is removed so that the mass of a turned
/// element stays diagonal in every 3x3 block, as it is in element axes.
MOD_MATH::Mat3 frame_gram(const MOD_MATH::Mat3& R) {
    MOD_MATH::Mat3 G = MOD_MATH::NUC_ROT(MOD_MATH::Mat3::identity(), R);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            const double target = a == b ? 1.0 : 0.0;
            if (std::fabs(G.a[a][b] - target) <= 1.0e-12) G.a[a][b] = target;
        }
    return G;
}

/// rho F00 N00 of one visit (0 for a type of no family).
double mass_factor(const builder::Visit& v) {
    double h = 0.0;
    switch (v.family) {
    case builder::Family::BEAM: h = v.sets.section->F00(v.TAU, v.S) * v.sets.beam->N00(v.I, v.J); break;
    case builder::Family::PLATE: h = v.sets.thickness->F00(v.TAU, v.S) * v.sets.plate->N00(v.I, v.J); break;
    case builder::Family::SOLID: h = v.sets.solid->N00(v.I, v.J); break;
    case builder::Family::OTHER: break;
    }
    return h * MOD_DATA::RHO(v.ILAM);
}

/// The consistent mass on the element loop: the frame product once per
/// element, the nucleus h R R^T of every term pair.
struct MassBuilder {
    MOD_MATH::Mat3 G;

    void element(const builder::Visit& v) { G = frame_gram(v.frame()); }
    /// Every element's visits may be split over pieces on threads.
    bool divisible(int32_t) const { return true; }

    void term(const builder::Visit& v) {
        const double h = mass_factor(v);
        if (!(h * h > 0.0) && std::isfinite(h)) return; // a zero nucleus adds nothing
        MOD_MATH::Mat3 M;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) M.a[a][b] = h * G.a[a][b];
        MOD_DATA::M_UU = M;
        builder::add_nucleus(v, M);
    }
};

} // namespace

void M_NUC(const builder::Visit& v) {
    const double h = mass_factor(v);
    const MOD_MATH::Mat3 G = frame_gram(v.frame());
    MOD_MATH::Mat3 M;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) M.a[a][b] = h * G.a[a][b];
    MOD_DATA::M_UU = M;
}

void M_MATRIX() {
    builder::Plan plan("M_MATRIX", "--> M MATRIX EVALUATION:", "M_MATRIX", "M_matrix");
    plan.threaded = true;
    MassBuilder b;
    builder::run(plan, b);
}

void M_MAT_ASSEMBLY() { ROW_STORE_TO_CRS(MOD_MATRICES::M_MAT, "    --> M_NZ:"); }

} // namespace zuno
