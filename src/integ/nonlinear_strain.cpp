// Displacement gradient and Green-Lagrange strain of refined beams, and the
// point tables of the nonlinear stiffness.
//
// The displacement of a beam is u(x, y, z) = sum over element nodes X and
// their expansion terms j of N_X(y) F_j(x, z) u(X, j), u(X, j) the block
// displacement in element axes. Its gradient is gathered in two steps: per
// section point and node the three sums U0 = sum_j F_j u, UX = sum_j F_j,x u,
// UZ = sum_j F_j,z u, then per axial point H(:, x) = sum_X N_X UX,
// H(:, y) = sum_X N_X,y U0, H(:, z) = sum_X N_X UZ.
#include "integ/nonlinear_strain.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "integ/integ_internal.hpp"
#include "mod/mod_1d_le.hpp"
#include "mod/mod_2d_le.hpp"
#include "mod/mod_2d_te.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_gauss.hpp"
#include "support/stop.hpp"

namespace zuno::nonlinear {

namespace {

using MOD_MATH::Mat3;
using MOD_MATH::Vec3;

/// Stops the run at a point of element ie where a Jacobian determinant is
/// not positive: the element's own geometry check names a mirrored or
/// degenerate element or section element; an element that passes it is
/// distorted between its check points, and the message says where.
[[noreturn]] void degenerate_point(int32_t ie, int32_t ise, double xi, double eta, double nu, double det) {
    CHECK_ELEMENT_JACOBIAN(ie);
    std::ostringstream os;
    os << "Element " << ie;
    if (MOD_DATA::CONNECTIVITY.allocated() && MOD_DATA::CONNECTIVITY.size(2) >= 2)
        os << " (label " << MOD_DATA::CONNECTIVITY(ie, 2) << ", type " << MOD_DATA::CONNECTIVITY(ie, 1) << ")";
    if (ise > 0) os << ", section element " << ise << ": the Jacobian determinant of the section element is ";
    else os << ": the Jacobian determinant of the element axis is ";
    os << (std::isnan(det) ? std::string("undefined")
           : det == 0.0    ? std::string("zero")
                           : std::string("negative"))
       << " at the natural point (" << xi << ", " << eta << ", " << nu
       << ") of the displacement gradient (distorted element).\nCheck the node positions of the element.";
    stop_with_message(os.str());
}

/// Expansion of an element node on one section element: kind 1 Taylor or 2
/// Lagrange with its term count and the first unknown of every term's block;
/// any other kind has no terms.
struct NodeExpansion {
    int kind = 0;
    int m = 0;
    const MOD_DATA::S_ELEM_TYPE* sec = nullptr;
};

NodeExpansion node_expansion(const MOD_DATA::NODE_TYPE& node, int32_t ise) {
    NodeExpansion e;
    if (node.KIND == 1) {
        e.kind = 1;
        e.m = std::clamp(node.N_TERMS, 0, MOD_2D_TE::MAX_TERMS);
    } else if (node.KIND == 2) {
        e.kind = 2;
        e.sec = &node.S_ELEM(ise);
        e.m = std::clamp(e.sec->SEC_NODES, 0, 16);
    }
    return e;
}

/// The block displacements u(X, j) of an element on one section element, in
/// element axes: ROT_LOC times the three displacement unknowns of the block.
struct ElementBlocks {
    int nn = 0;
    int taylor = 0;        ///< largest Taylor term count
    bool lagrange = false; ///< some node is of Lagrange kind
    NodeExpansion node[4];
    std::vector<Vec3> u; ///< node X's terms from offset[X-1]
    int offset[4] = {0, 0, 0, 0};

    void gather(int32_t ie, int32_t ise) {
        using namespace MOD_DATA;
        const ELEM_INFO_TYPE& el = ELEM_INFO(ie);
        nn = std::min(el.N_NODES_ELE, 4);
        taylor = 0;
        lagrange = false;
        u.clear();
        const Mat3& Q = el.ROT_LOC;
        const I_INDEX_TYPE* asb = nullptr;
        for (int X = 1; X <= nn; ++X) {
            node[X - 1] = node_expansion(el.NODE(X), ise);
            const NodeExpansion& e = node[X - 1];
            offset[X - 1] = static_cast<int>(u.size());
            if (e.kind == 1) taylor = std::max(taylor, e.m);
            if (e.kind == 2) lagrange = true;
            if (e.m > 0) asb = &ELEMENT_ASB(ie).I_INDEX(X);
            for (int j = 1; j <= e.m; ++j) {
                const int32_t block = e.kind == 1 ? j : e.sec->CONNECTIVITY(j);
                const int32_t g = asb->TAU_INDEX(block).DOF_FIRST;
                // The element's term, with its sign against the global unknowns.
                const double sg = asb->TAU_INDEX(block).SIGN;
                const double g1 = sg * UNKNOWNS(g), g2 = sg * UNKNOWNS(g + 1), g3 = sg * UNKNOWNS(g + 2);
                Vec3 d;
                for (int a = 1; a <= 3; ++a) d(a) = Q(a, 1) * g1 + Q(a, 2) * g2 + Q(a, 3) * g3;
                u.push_back(d);
            }
        }
    }

    /// Node X's sums U0, UX, UZ of its block displacements times its
    /// functions (value, x and z derivative arrays indexed from 0).
    void node_sums(int X, const double* f0, const double* fx, const double* fz, Vec3& U0, Vec3& UX, Vec3& UZ) const {
        U0 = UX = UZ = Vec3{};
        const NodeExpansion& e = node[X - 1];
        const Vec3* b = u.data() + offset[X - 1];
        for (int j = 0; j < e.m; ++j)
            for (int a = 0; a < 3; ++a) {
                U0.v[a] += f0[j] * b[j].v[a];
                UX.v[a] += fx[j] * b[j].v[a];
                UZ.v[a] += fz[j] * b[j].v[a];
            }
    }
};

/// Node sums of every element node at one section point.
struct PointSums {
    Vec3 U0[4], UX[4], UZ[4];
};

void section_sums(const ElementBlocks& eb, const SectionPoint& p, PointSums& ps) {
    for (int X = 1; X <= eb.nn; ++X) {
        const int kind = eb.node[X - 1].kind;
        if (kind != 1 && kind != 2) {
            ps.U0[X - 1] = ps.UX[X - 1] = ps.UZ[X - 1] = Vec3{};
            continue;
        }
        const double *f0, *fx, *fz;
        node_functions(p, kind, f0, fx, fz);
        eb.node_sums(X, f0, fx, fz, ps.U0[X - 1], ps.UX[X - 1], ps.UZ[X - 1]);
    }
}

/// H from the node sums and the axial functions N, NY (nodes 1..nn).
Mat3 combine(int nn, const PointSums& ps, const double* N, const double* NY) {
    Mat3 H;
    for (int X = 0; X < nn; ++X)
        for (int a = 0; a < 3; ++a) {
            H.a[a][0] += N[X] * ps.UX[X].v[a];
            H.a[a][1] += NY[X] * ps.U0[X].v[a];
            H.a[a][2] += N[X] * ps.UZ[X].v[a];
        }
    return H;
}

} // namespace

int axial_points(int32_t type) {
    const int n = MOD_1D_LE::line_nodes(type);
    return n > 0 ? n + 3 : 0;
}

int section_points(int32_t sec_type, const ExpansionNode& nI, const ExpansionNode& nJ) {
    return expansion_point_count(base_count_2d(sec_type), nI, nJ) + 2;
}

void BeamPoints::functions(int kind, int s, const double*& f0, const double*& fx, const double*& fz) const {
    if (kind == 1) {
        const std::size_t o = static_cast<std::size_t>(s) * static_cast<std::size_t>(taylor);
        f0 = t0.data() + o;
        fx = tx.data() + o;
        fz = tz.data() + o;
    } else {
        const std::size_t o = static_cast<std::size_t>(s) * 16;
        f0 = l0.data() + o;
        fx = lx.data() + o;
        fz = lz.data() + o;
    }
}

void tabulate_points(int32_t ie, int32_t ise, int npt, int nps, const XyzTable& xyz, const XyzTable& xyzs,
                     BeamPoints& out) {
    using namespace MOD_DATA;
    const int32_t type = CONNECTIVITY(ie, 1);
    const MOD_DATA::S_ELEM_TYPE& se = ELEM_INFO(ie).NODE(1).S_ELEM(ise);
    const int32_t sec_type = se.SEC_TYPE;
    const int nsec = std::min(MOD_2D_LE::quad_nodes(sec_type), std::min(se.SEC_NODES, 16));

    ElementBlocks eb;
    eb.gather(ie, ise);
    out.ie = ie;
    out.ise = ise;
    out.nn = eb.nn;
    out.npt = std::max(npt, 0);
    out.nps = std::max(nps, 0);
    out.nsp = out.nps * out.nps;
    out.taylor = eb.taylor;
    out.lagrange = eb.lagrange;

    // Axial points.
    out.wax.assign(static_cast<std::size_t>(out.npt), 0.0);
    out.n0.assign(static_cast<std::size_t>(out.npt) * 4, 0.0);
    out.ny.assign(static_cast<std::size_t>(out.npt) * 4, 0.0);
    for (int k = 1; k <= out.npt; ++k) {
        const double nu = MOD_GAUSS::P_GAUSS_Q(out.npt, k);
        double det = 0.0;
        V4 N, NY;
        n_eval_1d(type, eb.nn, xyz, nu, det, N, NY);
        if (!(det > 0.0) || !std::isfinite(det)) degenerate_point(ie, 0, 0.0, nu, 0.0, det);
        out.wax[static_cast<std::size_t>(k - 1)] = MOD_GAUSS::W_GAUSS_Q(out.npt, k) * det;
        for (int n = 0; n < 4; ++n) {
            out.n0[static_cast<std::size_t>(k - 1) * 4 + n] = N.v[n];
            out.ny[static_cast<std::size_t>(k - 1) * 4 + n] = NY.v[n];
        }
    }

    // Section points, their functions and node sums; then the gradients.
    const std::size_t nsp = static_cast<std::size_t>(out.nsp);
    out.wsec.assign(nsp, 0.0);
    const std::size_t nt = static_cast<std::size_t>(out.taylor);
    out.t0.assign(nsp * nt, 0.0);
    out.tx.assign(nsp * nt, 0.0);
    out.tz.assign(nsp * nt, 0.0);
    const std::size_t nl = out.lagrange ? 16 : 0;
    out.l0.assign(nsp * nl, 0.0);
    out.lx.assign(nsp * nl, 0.0);
    out.lz.assign(nsp * nl, 0.0);
    out.H.assign(nsp * static_cast<std::size_t>(out.npt), Mat3{});
    SectionPoint p;
    PointSums ps;
    for (int q = 1; q <= out.nps; ++q)
        for (int pp = 1; pp <= out.nps; ++pp) {
            const std::size_t s = static_cast<std::size_t>(q - 1) * out.nps + (pp - 1);
            const double xi = MOD_GAUSS::P_GAUSS_Q(out.nps, pp), eta = MOD_GAUSS::P_GAUSS_Q(out.nps, q);
            eval_section_point(sec_type, xyzs, nsec, xi, eta, out.taylor, out.lagrange, p);
            if (!(p.detj > 0.0) || !std::isfinite(p.detj)) degenerate_point(ie, ise, xi, 0.0, eta, p.detj);
            out.wsec[s] = (MOD_GAUSS::W_GAUSS_Q(out.nps, pp) * MOD_GAUSS::W_GAUSS_Q(out.nps, q)) * p.detj;
            std::copy(p.t0.v, p.t0.v + nt, out.t0.begin() + static_cast<std::ptrdiff_t>(s * nt));
            std::copy(p.tx.v, p.tx.v + nt, out.tx.begin() + static_cast<std::ptrdiff_t>(s * nt));
            std::copy(p.tz.v, p.tz.v + nt, out.tz.begin() + static_cast<std::ptrdiff_t>(s * nt));
            if (nl > 0) {
                std::copy(p.n.v, p.n.v + 16, out.l0.begin() + static_cast<std::ptrdiff_t>(s * nl));
                std::copy(p.lx.v, p.lx.v + 16, out.lx.begin() + static_cast<std::ptrdiff_t>(s * nl));
                std::copy(p.lz.v, p.lz.v + 16, out.lz.begin() + static_cast<std::ptrdiff_t>(s * nl));
            }
            section_sums(eb, p, ps);
            for (int k = 0; k < out.npt; ++k)
                out.H[s * static_cast<std::size_t>(out.npt) + static_cast<std::size_t>(k)] =
                    combine(eb.nn, ps, out.n0.data() + 4 * k, out.ny.data() + 4 * k);
        }
}

} // namespace zuno::nonlinear

namespace MOD_NONLINEAR {

using MOD_MATH::Mat3;
using MOD_MATH::Voigt6;

Voigt6 green_lagrange(const Mat3& H) {
    auto E = [&H](int d, int e) {
        return H.a[d][e] + H.a[e][d] + (H.a[0][d] * H.a[0][e] + H.a[1][d] * H.a[1][e] + H.a[2][d] * H.a[2][e]);
    };
    // E computes twice the tensor component: halve the normal strains only.
    return Voigt6{{0.5 * E(0, 0), 0.5 * E(1, 1), 0.5 * E(2, 2), E(0, 2), E(1, 2), E(0, 1)}};
}

Mat3 DIS_DER(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU) {
    using namespace MOD_DATA;
    using zuno::nonlinear::ElementBlocks;
    if (MOD_1D_LE::line_nodes(TYPE_E) == 0)
        zuno::stop_with_message("Element " + std::to_string(IE) + " (" + element_type_tag(TYPE_E) +
                                "): the displacement gradient is defined for beam elements (B2, B3, B4) only.");
    ElementBlocks eb;
    eb.gather(IE, ISE);
    if (eb.nn < 1) return Mat3{};
    double det = 0.0;
    zuno::V4 N, NY;
    zuno::n_eval_1d(TYPE_E, eb.nn, XYZ_ELE, ETA, det, N, NY);
    if (!(det > 0.0) || !std::isfinite(det)) zuno::nonlinear::degenerate_point(IE, 0, XI, ETA, NU, det);
    const int nsec = std::min(MOD_2D_LE::quad_nodes(TYPE_S), 16);
    zuno::SectionPoint p;
    zuno::eval_section_point(TYPE_S, XYZ_ELE_S, nsec, XI, NU, eb.taylor, eb.lagrange, p);
    // Taylor terms are differentiated in the section coordinates directly;
    // the Lagrange functions go through the section Jacobian.
    if (eb.lagrange && (!(p.detj > 0.0) || !std::isfinite(p.detj)))
        zuno::nonlinear::degenerate_point(IE, ISE, XI, ETA, NU, p.detj);
    zuno::nonlinear::PointSums ps;
    zuno::nonlinear::section_sums(eb, p, ps);
    return zuno::nonlinear::combine(eb.nn, ps, N.v, NY.v);
}

Voigt6 EPS_1D_GNL(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU) {
    const int n = MOD_1D_LE::line_nodes(TYPE_E);
    if (n >= 2) MOD_FEM_INTEGRALS::N_TYING = n - 1;
    return green_lagrange(DIS_DER(TYPE_S, TYPE_E, XI, ETA, NU));
}

} // namespace MOD_NONLINEAR
