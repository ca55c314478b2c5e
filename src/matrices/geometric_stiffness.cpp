// Geometric (prestress) stiffness on the element loop: the stresses of the
// solution in UNKNOWNS weight the products of the derivatives of the pair's
// functions (solid prestress integrals once per element, beam prestress
// integrals once per node pair and section element), and the scalar acts on
// the three displacement directions alike. Also the check of the model's
// element families that the analyses needing the matrix run at their start.
#include <string>
#include <vector>

#include "matrices/builder_loop.hpp"
#include "matrices/rotor_matrices.hpp"
#include "matrices/rotor_nuclei.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "struct/input_processing.hpp"

namespace zuno {

namespace {

using builder::Visit;
using MOD_MATH::Voigt6;

/// Stresses at the beam prestress points of every section element of the
/// current element: formed once per element and section element, read by
/// all its node pairs.
class BeamStresses {
public:
    const Voigt6* at(const Visit& v, int ns, int ny) {
        if (v.IE != element_) {
            element_ = v.IE;
            count_.assign(static_cast<std::size_t>(v.n_sections) + 1, 0);
            sigma_.resize(static_cast<std::size_t>(v.n_sections) + 1);
        }
        const auto k = static_cast<std::size_t>(v.ISE);
        if (count_[k] != ns) {
            prestress::beam_stresses(ns, ny, sigma_[k]);
            count_[k] = ns;
        }
        return sigma_[k].data();
    }

private:
    int32_t element_ = 0;
    std::vector<int> count_; ///< section points per direction of the stresses held (0: none)
    std::vector<std::vector<Voigt6>> sigma_;
};

struct GeometricStiffness {
    BeamStresses beam_stresses;

    void element_integrals(Visit& v) {
        if (v.family == builder::Family::SOLID) FEM_INTEGRATION_3D_STIFF();
    }
    void section_integrals(Visit& v) {
        if (v.family != builder::Family::BEAM) return;
        trace_integration("ORV_INTEGRATION_3D_BEAM", "3D_ORV_INTEGRATIONX_BEAM_", 25);
        const BeamPrestressPair pair = beam_prestress_pair();
        const int ns = beam_prestress_section_count(pair.sec_type, pair.nI, pair.nJ);
        const int ny = beam_prestress_axial_count(pair.type);
        // A pair beyond the rules stops in the integrator before any stress is read.
        const Voigt6* sigma = ns > 0 && ns <= 20 && ny > 0 ? beam_stresses.at(v, ns, ny) : nullptr;
        orv_integration_3d_beam(pair, ns, ny, sigma, MOD_ORV_INTEGRALS::BEAM_STRESS());
    }
    void term(const Visit& v) {
        const double s = v.family == builder::Family::BEAM ? MOD_ORV_INTEGRALS::BEAM_STRESS().at(v.I, v.J, v.TAU, v.S)
                                                           : MOD_FEM_INTEGRALS::SOLID_STRESS().INT_3D_SIGMA(v.I, v.J);
        MOD_DATA::K_STF = K_STIFF_NUC(s);
        builder::add_nucleus(v, MOD_DATA::K_STF);
    }
};

void run_geometric(const char* name, const char* label) {
    builder::Plan plan(name, label);
    plan.element = builder::ElementIntegrals::OWN;
    plan.section = builder::SectionIntegrals::OWN;
    // The beam stresses are formed with the material of the pair's section element.
    plan.material = builder::Material::BEFORE_SECTION;
    plan.plates = false; // no prestress terms for plates
    GeometricStiffness b;
    builder::run(plan, b);
}

} // namespace

void K_GEOM_MATRIX() { run_geometric("K_GEOM_MATRIX", "--> K_STIFF MATRIX EVALUATION:"); }

void K_GEOM_MATRIX_2() { run_geometric("K_GEOM_MATRIX_2", "--> K_STIFF_2 MATRIX EVALUATION:"); }

void CHECK_GEOMETRIC_STIFFNESS_MODEL() {
    using namespace MOD_DATA;
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        const int32_t type = CONNECTIVITY(e, 1);
        if (builder::family_of(type) != builder::Family::PLATE) continue;
        element_error(
            "K_GEOM_MATRIX", e,
            "PLATE ELEMENT (" + element_type_tag(type) +
                "): THE GEOMETRIC (PRESTRESS) STIFFNESS HAS NO TERMS FOR PLATES, SO ANALYSIS " +
                std::to_string(MOD_MANAGEMENT::ANALYSIS_TYPE) +
                " CANNOT TAKE THE PRESTRESS OF THIS MODEL INTO ACCOUNT; MODEL IT WITH BEAM OR SOLID ELEMENTS");
    }
}

} // namespace zuno
