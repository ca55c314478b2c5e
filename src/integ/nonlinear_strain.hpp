#pragma once
// Geometrically nonlinear kinematics of refined beams: the displacement
// gradient of the current solution at a point of a beam element, its
// Green-Lagrange strain, and the point tables (weights, function values and
// gradients over the axis and one section element) on which the tangent and
// secant stiffness are integrated.
//
// Axes: u, v, w are the displacement components in the element frame (the
// block unknowns turned by ROT_LOC), y is the beam axis, x and z span the
// cross-section. H(a, d) = du_a/dx_d, so the row-major entries of H are
// U_X, U_Y, U_Z, V_X, V_Y, V_Z, W_X, W_Y, W_Z.
#include <cstdint>
#include <vector>

#include "integ/integration.hpp"
#include "mod/mod_math.hpp"

namespace MOD_NONLINEAR {

/// Green-Lagrange strain E = (H + H^T + H^T H) / 2 of the displacement
/// gradient H, Voigt order xx, yy, zz, xz, yz, xy with engineering shears.
MOD_MATH::Voigt6 green_lagrange(const MOD_MATH::Mat3& H);

/// Displacement gradient of UNKNOWNS at natural point XI, NU over section
/// element ISE and ETA along the axis of the current beam element IE
/// (element axes, XYZ_ELE / XYZ_ELE_S as the caller loaded them). A
/// non-positive axial or section Jacobian at the point stops the run naming
/// the element.
MOD_MATH::Mat3 DIS_DER(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU);

/// Green-Lagrange strain of UNKNOWNS at the same point, element axes,
/// engineering shears; sets N_TYING to 1, 2, 3 for beam types 101, 102, 103.
MOD_MATH::Voigt6 EPS_1D_GNL(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU);

} // namespace MOD_NONLINEAR

namespace zuno::nonlinear {

/// Gauss points along the axis of a beam of `type` in the nonlinear
/// stiffness: two, three or four for types 101, 102, 103, plus three; 0 for
/// a type without line functions.
int axial_points(int32_t type);

/// Gauss points per direction over a section element of `sec_type` for the
/// node pair (nI, nJ) in the nonlinear stiffness: the points of the pair's
/// elastic section rule plus two.
int section_points(int32_t sec_type, const ExpansionNode& nI, const ExpansionNode& nJ);

/// Largest Taylor order the nonlinear stiffness integrates: a pair of order N
/// takes N + 3 Gauss points per section direction and the rules end at 20.
inline constexpr int MAX_NONLINEAR_ORDER = 17;

/// Integration points of one beam element and one of its section elements:
/// npt axial points times nps x nps section points, with the axial shape
/// functions, the section functions of every expansion kind and the
/// displacement gradient of UNKNOWNS at every point (element axes).
struct BeamPoints {
    int32_t ie = 0;
    int32_t ise = 0;
    int nn = 0;  ///< element nodes
    int npt = 0; ///< axial points
    int nps = 0; ///< section points per direction
    int nsp = 0; ///< section points, nps * nps; point s = (q-1) nps + (p-1), xi_p, eta_q

    std::vector<double> wax; ///< [k]: axial weight times dy/dnu
    std::vector<double> n0;  ///< [4k + n-1]: shape function of node n
    std::vector<double> ny;  ///< [4k + n-1]: its y derivative

    std::vector<double> wsec;       ///< [s]: section weights times the section Jacobian
    int taylor = 0;                 ///< Taylor terms tabulated (largest count of the element's Taylor nodes)
    bool lagrange = false;          ///< Lagrange functions tabulated
    std::vector<double> t0, tx, tz; ///< [taylor s + t-1]: Taylor term t, its x and z derivatives
    std::vector<double> l0, lx, lz; ///< [16 s + k-1]: Lagrange function k, its x and z derivatives

    std::vector<MOD_MATH::Mat3> H; ///< [npt s + k]: displacement gradient

    /// Function arrays (value, x and z derivative) of expansion kind `kind`
    /// (1 Taylor, 2 Lagrange) at section point s; indexed by local term - 1.
    void functions(int kind, int s, const double*& f0, const double*& fx, const double*& fz) const;
    /// The gradient at section point s and axial point k.
    const MOD_MATH::Mat3& grad(int s, int k) const { return H[static_cast<std::size_t>(s) * npt + k]; }
};

/// Tabulates `out` for element ie, section element ise (of the element's
/// first node) with npt axial and nps x nps section points, from the
/// element-frame coordinate tables xyz (element nodes) and xyzs (section
/// element nodes) and the displacement in UNKNOWNS. A non-positive Jacobian
/// at any point stops the run naming the element.
void tabulate_points(int32_t ie, int32_t ise, int npt, int nps, const XyzTable& xyz, const XyzTable& xyzs,
                     BeamPoints& out);

} // namespace zuno::nonlinear
