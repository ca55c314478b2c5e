// Rotating-frame matrix builders on the element loop: the Coriolis and
// spin-softening matrices of axial rotors (co-rotating and inertial frame)
// and of blades, the rotation operator and the second rotating operator.
#include <string>
#include <vector>

#include "integ/integration.hpp"
#include "matrices/builder_loop.hpp"
#include "matrices/rotor_matrices.hpp"
#include "matrices/rotor_nuclei.hpp"
#include "mod/mod_data.hpp"
#include "struct/input_processing.hpp"

namespace zuno {

namespace {

using builder::Visit;
using MOD_MATH::Mat3;

double density(const Visit& v) { return MOD_DATA::RHO(v.ILAM); }

/// A builder whose nucleus is a function of the pair's mass integral, the
/// lamina density and the element frame (the co-rotating Coriolis and
/// softening matrices); `out` is the program-wide nucleus array it fills.
template <Mat3 (*Nucleus)(double, double, const Mat3&)>
struct MassPairBuilder {
    Mat3& out;
    void term(const Visit& v) {
        out = Nucleus(pair_mass_integral(v), density(v), v.frame());
        builder::add_nucleus(v, out);
    }
};

template <Mat3 (*Nucleus)(double, double, const Mat3&)>
void run_mass_pair(const char* name, const char* label, const char* trace, Mat3& out) {
    builder::Plan plan(name, label);
    plan.trace_routine = plan.trace_file = trace;
    MassPairBuilder<Nucleus> b{out};
    builder::run(plan, b);
}

/// Inertial-frame spin softening (beams; other families get a zero nucleus).
struct InertialSoftening {
    void term(const Visit& v) {
        MOD_DATA::K_SFT = Mat3{};
        if (v.family == builder::Family::BEAM)
            MOD_DATA::K_SFT =
                K_SOFT_NUC_I(softening_bracket(*v.sets.weighted, v.TAU, v.S), v.sets.beam->N00(v.I, v.J), density(v));
        builder::add_nucleus(v, MOD_DATA::K_SFT);
    }
};

/// Inertial-frame Coriolis matrix of beams, first or second formulation.
struct InertialCoriolis {
    bool second = false;
    void term(const Visit& v) {
        trace_integration("G_CRL", "nucleus");
        MOD_DATA::G_CRL = Mat3{};
        if (v.family == builder::Family::BEAM) {
            const MOD_ORV_INTEGRALS::WEIGHTED_SET& w = *v.sets.weighted;
            const MOD_FEM_INTEGRALS::SET_1D& e = *v.sets.beam;
            const double B = coriolis_bracket(w, v.TAU, v.S);
            if (second)
                MOD_DATA::G_CRL = G_CRL_NUC_GER({density(v), e.N00(v.I, v.J), e.N0Y(v.I, v.J), e.NY0(v.I, v.J), B,
                                                 w.F00_Z(v.TAU, v.S), w.F00_X(v.TAU, v.S)});
            else MOD_DATA::G_CRL = G_CRL_NUC_I(density(v), e.N00(v.I, v.J), B);
        }
        builder::add_nucleus(v, MOD_DATA::G_CRL);
    }
};

void run_inertial_coriolis(const char* name, bool second) {
    builder::Plan plan(name, "--> G_CORIOLIS MATRIX EVALUATION:");
    plan.trace_routine = plan.trace_file = "G_CORIOLIS";
    plan.section = builder::SectionIntegrals::WEIGHTED;
    InertialCoriolis b{second};
    builder::run(plan, b);
}

/// The rotation operator, entered once per unknown block: a block shared by
/// elements or visited on several section elements holds the operator, not
/// a multiple of it.
struct RotationOperator {
    std::vector<char> done = std::vector<char>(static_cast<std::size_t>(MOD_DATA::N_DOF) + 1, 0);
    bool pair(const Visit& v) const { return v.I == v.J; }
    void term(const Visit& v) {
        if (v.TAU != v.S) return;
        trace_integration("D_ROT", "nucleus");
        char& entered = done[static_cast<std::size_t>(v.row->base)];
        if (entered != 0) return;
        entered = 1;
        MOD_DATA::D_RTN = D_RTN_NUC(true, v.frame());
        builder::add_nucleus(v, MOD_DATA::D_RTN);
    }
};

/// The second rotating operator: the beam stiffness nucleus without the
/// classical-model penalty. It is defined for beams under NONE, REDI and
/// SELI only; any other element stops the build.
struct SecondRotatingOperator {
    std::vector<double> ef;
    stiffness::PairNucleus pn;
    static constexpr stiffness::Branch kBranch = stiffness::Branch::BEAM_PLAIN;

    void element(const Visit& v) {
        std::string what;
        if (v.family == builder::Family::PLATE) what = "PLATE ELEMENT";
        else if (v.family == builder::Family::SOLID) what = "SOLID ELEMENT";
        else if (v.lock == LockOption::MITC) what = "BEAM ELEMENT UNDER THE LOCKING OPTION MITC";
        if (!what.empty())
            element_error("C_ROT_MATRIX", v.IE,
                          what + " (" + MOD_DATA::element_type_tag(v.type) +
                              "): THE SECOND ROTATING OPERATOR IS DEFINED FOR BEAM ELEMENTS UNDER NONE, REDI OR SELI");
        stiffness::element_factors(kBranch, v.sets, v.n_nodes, ef);
    }
    void pair(const Visit& v) {
        const std::size_t np = static_cast<std::size_t>(stiffness::product_count(kBranch));
        double c[6][6];
        const Array2<double>& C = *v.C_SEL;
        for (int p = 1; p <= 6; ++p)
            for (int q = p; q <= 6; ++q) c[p - 1][q - 1] = C(p, q);
        stiffness::pair_nucleus(kBranch, ef.data() + static_cast<std::size_t>((v.I - 1) * v.n_nodes + (v.J - 1)) * np,
                                c, v.frame(), pn);
    }
    void term(const Visit& v) {
        trace_integration("C_ROT", "nucleus");
        double f[9];
        stiffness::expansion_values(kBranch, v.sets, v.TAU, v.S, f);
        MOD_DATA::C_RTN = C_RTN_NUC(pn, f);
        builder::add_nucleus(v, MOD_DATA::C_RTN);
    }
};

} // namespace

void G_COR_MATRIX() {
    run_mass_pair<G_CRL_NUC>("G_COR_MATRIX", "--> G_CORIOLIS MATRIX EVALUATION:", "G_CORIOLIS", MOD_DATA::G_CRL);
}

void G_COR_MATRIX_B() {
    run_mass_pair<G_CRL_NUC_B>("G_COR_MATRIX_B", "--> G_CORIOLIS MATRIX EVALUATION:", "G_CORIOLIS", MOD_DATA::G_CRL);
}

void K_SOFT_MATRIX() {
    run_mass_pair<K_SOFT_NUC>("K_SOFT_MATRIX", "--> K_SOFT MATRIX EVALUATION:", "K_SOFT", MOD_DATA::K_SFT);
}

void K_SOFT_MATRIX_B() {
    run_mass_pair<K_SOFT_NUC_B>("K_SOFT_MATRIX_B", "--> K_SOFT MATRIX EVALUATION:", "K_SOFT", MOD_DATA::K_SFT);
}

void K_SOFT_MATRIX_I() {
    builder::Plan plan("K_SOFT_MATRIX_I", "--> K_SOFT MATRIX EVALUATION:");
    plan.trace_routine = plan.trace_file = "K_SOFT";
    plan.section = builder::SectionIntegrals::WEIGHTED;
    InertialSoftening b;
    builder::run(plan, b);
}

void G_COR_MATRIX_I() { run_inertial_coriolis("G_COR_MATRIX_I", false); }

void G_COR_MATRIX_GER() { run_inertial_coriolis("G_COR_MATRIX_GER", true); }

void D_ROT_MATRIX() {
    builder::Plan plan("D_ROT_MATRIX", "--> D_ROTATING MATRIX EVALUATION:");
    plan.trace_routine = plan.trace_file = "D_ROTATING";
    // The operator reads no integral and no material: only the element frame.
    plan.element = builder::ElementIntegrals::NONE;
    plan.section = builder::SectionIntegrals::NONE;
    plan.material = builder::Material::NONE;
    RotationOperator b;
    builder::run(plan, b);
}

void C_ROT_MATRIX() {
    builder::Plan plan("C_ROT_MATRIX", "--> C_ROTATING MATRIX EVALUATION:");
    plan.trace_routine = plan.trace_file = "C_ROTATING";
    SecondRotatingOperator b;
    builder::run(plan, b);
}

} // namespace zuno
