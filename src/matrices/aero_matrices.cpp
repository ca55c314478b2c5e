// Aerodynamic stiffness and damping: nuclei, builders and conversions.
#include "matrices/aero_matrices.hpp"

#include "integ/integration.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_aero.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_orv_integrals.hpp"

namespace zuno {

MOD_MATH::Mat3 aero_nucleus(builder::Family fam, double section_integral, double n00, const MOD_MATH::Mat3& R) {
    MOD_MATH::Mat3 K;
    switch (fam) {
    case builder::Family::BEAM: K(3, 3) = section_integral * n00; break;
    case builder::Family::SOLID: K(3, 3) = n00; break; // no section integral, no other factor
    case builder::Family::PLATE:
    case builder::Family::OTHER: break;
    }
    return MOD_MATH::NUC_ROT(K, R);
}

namespace {

/// The nucleus of visit v; a beam's takes its section integral from one
/// array of the aerodynamic set.
MOD_MATH::Mat3 visit_nucleus(const builder::Visit& v, const MOD_ORV_INTEGRALS::M231& integral) {
    double f = 0.0, n = 0.0;
    if (v.family == builder::Family::BEAM && v.sets.beam != nullptr) {
        f = integral(v.TAU, v.S);
        n = v.sets.beam->N00(v.I, v.J);
    } else if (v.family == builder::Family::SOLID && v.sets.solid != nullptr) {
        n = v.sets.solid->N00(v.I, v.J);
    }
    return aero_nucleus(v.family, f, n, v.frame());
}

/// Visits of one aerodynamic matrix: the node pairs of the beams' loaded
/// section elements, with their edge integrals, and of the loaded solids;
/// one nucleus per term pair.
struct AeroBuilder {
    bool stiffness; ///< K_AST (FX0) or D_AST (F00)

    void section_integrals(builder::Visit& v) {
        if (v.family == builder::Family::BEAM) ORV_INTEGRATION_2D_AERO();
    }
    bool pair(const builder::Visit& v) const {
        const MOD_AERO::S_ELE_TYPE* r = MOD_AERO::record(v.IE, v.ISE);
        return r != nullptr && r->LOADED;
    }
    void term(const builder::Visit& v) const {
        if (stiffness) {
            K_AST_NUC(v);
            builder::add_nucleus(v, MOD_DATA::K_AD);
        } else {
            D_AST_NUC(v);
            builder::add_nucleus(v, MOD_DATA::D_AD);
        }
    }
};

void build(bool stiffness) {
    builder::Plan plan(stiffness ? "K_AST_MATRIX" : "D_AST_MATRIX",
                       stiffness ? "--> K AST MATRIX EVALUATION:" : "--> D AST MATRIX EVALUATION:");
    plan.trace_routine = plan.name;
    plan.trace_file = stiffness ? "K_AST_matrix" : "D_AST_matrix";
    plan.section = builder::SectionIntegrals::OWN;
    plan.material = builder::Material::NONE; // no aerodynamic nucleus reads a material property
    plan.plates = false;                     // their nuclei are zero
    AeroBuilder b{stiffness};
    builder::run(plan, b);
}

} // namespace

void K_AST_NUC(const builder::Visit& v) {
    trace_integration("K_AST_NUC", "nucleus");
    MOD_DATA::K_AD = visit_nucleus(v, MOD_ORV_INTEGRALS::AERO().FX0);
}

void D_AST_NUC(const builder::Visit& v) {
    trace_integration("D_AST_NUC", "nucleus");
    MOD_DATA::D_AD = visit_nucleus(v, MOD_ORV_INTEGRALS::AERO().F00);
}

void K_AST_MATRIX() { build(true); }

void D_AST_MATRIX() { build(false); }

void K_AST_MAT_ASSEMBLY() { ROW_STORE_TO_CRS(MOD_MATRICES::K_AST, "    --> C_NZ:"); }

void D_AST_MAT_ASSEMBLY() { ROW_STORE_TO_CRS(MOD_MATRICES::D_AST, "    --> D_NZ:"); }

} // namespace zuno
