// The tangent and secant stiffness builders of refined beams and the
// conversion of the secant stiffness into K_SEC.
//
// Both builders run on the element-loop driver with their own integration:
// no element or section integrals, the material after the section is
// entered. Per element they keep the point tables of every (section element,
// section rule) a node pair has asked for: the gradient of the displacement
// and the point matrices depend on the element, the section element and the
// points only, so they are formed once and shared by every node pair that
// takes the same rule, and each term pair's nucleus is one sum over the
// section points.
#include "matrices/nonlinear_stiffness.hpp"

#include <memory>
#include <vector>

#include "matrices/builder_loop.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_matrices.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

using nonlinear::Kind;

/// The expansion of element node `node` of the visit's element on its
/// section element ISE, as the section rule reads it.
ExpansionNode pair_node(const builder::Visit& v, int32_t node, int32_t count) {
    const MOD_DATA::NODE_TYPE& nd = v.element->NODE(node);
    ExpansionNode e;
    e.kind = nd.KIND;
    e.order = nd.ORDER;
    e.count = count;
    return e;
}

/// The constitutive matrix of the visit as the nonlinear stiffness uses it.
Mat6 visit_material(const builder::Visit& v) {
    Mat6 c;
    for (int p = 1; p <= 6; ++p)
        for (int q = p; q <= 6; ++q) c(p, q) = (*v.C_SEL)(p, q);
    return nonlinear::symmetric_upper(c);
}

/// The builder of either stiffness on the driver.
class NonlinearBuilder {
public:
    explicit NonlinearBuilder(Kind k) : kind_(k) {}

    void element(const builder::Visit& v) {
        tables_.clear();
        npt_ = nonlinear::axial_points(v.type);
        R_ = v.frame();
    }

    bool pair(const builder::Visit& v) {
        if (v.M_I < 1 || v.M_J < 1) return false;
        const ExpansionNode nI = pair_node(v, v.I, v.M_I), nJ = pair_node(v, v.J, v.M_J);
        if ((nI.kind != 1 && nI.kind != 2) || (nJ.kind != 1 && nJ.kind != 2)) return false;
        const int32_t sec_type = v.element->NODE(1).S_ELEM(v.ISE).SEC_TYPE;
        const int nps = nonlinear::section_points(sec_type, nI, nJ);
        Tables& t = tables(v.ISE, nps);
        const Mat6 C = visit_material(v);
        if (!t.built || t.matrices.C != C) {
            t.matrices.build(kind_, t.points, C);
            t.built = true;
        }
        pair_.build(t.points, t.matrices, v.I, v.J, nI.kind, v.M_I, nJ.kind, v.M_J);
        return true;
    }

    void term(const builder::Visit& v) {
        const MOD_MATH::Mat3 K =
            kind_ == Kind::TANGENT ? K_TAN_NUC(pair_, v.TAU, v.S, R_) : K_SEC_NUC(pair_, v.TAU, v.S, R_);
        builder::add_nucleus(v, K);
    }

private:
    /// Point tables and point matrices of one section element and rule.
    struct Tables {
        int32_t ise = 0;
        int nps = 0;
        bool built = false;
        nonlinear::BeamPoints points;
        nonlinear::PointMatrices matrices;
    };

    Tables& tables(int32_t ise, int nps) {
        for (auto& t : tables_)
            if (t->ise == ise && t->nps == nps) return *t;
        auto t = std::make_unique<Tables>();
        t->ise = ise;
        t->nps = nps;
        nonlinear::tabulate_points(MOD_DATA::IE, ise, npt_, nps, MOD_DATA::XYZ_ELE, MOD_DATA::XYZ_ELE_S, t->points);
        tables_.push_back(std::move(t));
        return *tables_.back();
    }

    Kind kind_;
    int npt_ = 0;
    MOD_MATH::Mat3 R_;
    std::vector<std::unique_ptr<Tables>> tables_;
    nonlinear::PairTables pair_;
};

/// The plan of both builders: beams only, their own integration.
builder::Plan nonlinear_plan(const char* name, const char* label) {
    builder::Plan plan{name, label};
    plan.element = builder::ElementIntegrals::NONE;
    plan.section = builder::SectionIntegrals::NONE;
    plan.material = builder::Material::AFTER_SECTION;
    plan.plates = false;
    plan.solids = false;
    return plan;
}

} // namespace

void K_TN_MATRIX() {
    const builder::Plan plan = nonlinear_plan("K_TN_MATRIX", "--> K_TAN MATRIX EVALUATION:");
    NonlinearBuilder b(Kind::TANGENT);
    builder::run(plan, b);
}

void K_SC_MATRIX() {
    const builder::Plan plan = nonlinear_plan("K_SC_MATRIX", "--> K_SEC MATRIX EVALUATION:");
    NonlinearBuilder b(Kind::SECANT);
    builder::run(plan, b);
}

void K_SEC_ASSEMBLY() {
    ROW_STORE_TO_CRS(MOD_MATRICES::K_SEC, {});
    console::line(" K_SECANT OK");
}

} // namespace zuno
