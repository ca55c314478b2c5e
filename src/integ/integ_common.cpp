// Services shared by the integrators: locking options, trace lines once per
// matrix build, the coordinate tables of the current element and section
// element, and the check of element geometry.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "integ/integ_internal.hpp"
#include "integ/integration.hpp"
#include "iofile/report_files.hpp"
#include "mod/element_types.hpp"
#include "mod/mod_1d_le.hpp"
#include "mod/mod_2d_le.hpp"
#include "mod/mod_3d_le.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_gauss.hpp"
#include "platform/thread_start.hpp"
#include "support/stop.hpp"
#include "support/thread_team.hpp"
#include "support/units.hpp"

namespace zuno {

LockOption lock_option(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    auto is = [&t](const char* up, const char* cap, const char* low) { return t == up || t == cap || t == low; };
    if (is("NONE", "None", "none")) return LockOption::NONE;
    if (is("REDI", "Redi", "redi")) return LockOption::REDI;
    if (is("SELI", "Seli", "seli")) return LockOption::SELI;
    if (is("MITC", "Mitc", "mitc")) return LockOption::MITC;
    return LockOption::OTHER;
}

int solid_zero_energy_modes(int32_t type, LockOption opt) {
    // Counted on the stiffness of one element over a cube: the eigenvalues
    // at zero less the six of the rigid-body motions.
    switch (type) {
    case 301: return opt == LockOption::REDI ? 12 : opt == LockOption::SELI || opt == LockOption::MITC ? 3 : 0;
    case 302: return opt == LockOption::REDI ? 6 : 0;
    case 303: return opt == LockOption::REDI ? 27 : opt == LockOption::SELI || opt == LockOption::MITC ? 3 : 0;
    default: return 0;
    }
}

int base_rule_points(int32_t type, ElementShape shape) {
    return element_shape(type) == shape && tensor_degree(type) > 0 ? tensor_degree(type) + 1 : 0;
}

PlainRules plain_rules(int32_t type, ElementShape shape, const std::string& lock) {
    PlainRules r;
    r.base = base_rule_points(type, shape);
    const LockOption opt = lock_option(lock);
    r.full = opt == LockOption::REDI ? r.base - 1 : r.base;
    r.reduced = opt == LockOption::SELI ? r.full - 1 : r.full;
    return r;
}

namespace {
std::set<std::string>& traced() {
    static std::set<std::string> s;
    return s;
}
} // namespace

namespace {
thread_local std::vector<HeldTrace>* g_held_traces = nullptr;
} // namespace

void hold_integration_traces(std::vector<HeldTrace>* held) { g_held_traces = held; }

void write_held_traces(const std::vector<HeldTrace>& held) {
    for (const HeldTrace& t : held) trace_integration(t.routine, t.file, t.width);
}

void trace_integration(const char* routine, const char* file, int width) {
    if (g_held_traces != nullptr) {
        for (const HeldTrace& t : *g_held_traces)
            if (t.width == width && std::strcmp(t.routine, routine) == 0 && std::strcmp(t.file, file) == 0) return;
        g_held_traces->push_back({routine, file, width});
        return;
    }
    if (!units::is_open(kUnitReport)) return;
    const std::string key = std::string(routine) + '|' + file;
    if (!traced().insert(key).second) return;
    if (width == 20) {
        TRACE(routine, file);
    } else {
        const std::string r = std::string(routine).substr(0, static_cast<std::size_t>(width));
        const std::string f = std::string(file).substr(0, static_cast<std::size_t>(width));
        units::write_line(kUnitReport, " -->routine:" + r + "  in file:" + f + "  is running.");
    }
}

void reset_integration_traces() { traced().clear(); }

void LOAD_XYZ_ELE() {
    using namespace MOD_DATA;
    XYZ_ELE.fill(0.0);
    auto& e = ELEM_INFO(IE);
    const int nn = std::min(e.N_NODES_ELE, 27);
    for (int k = 1; k <= nn; ++k)
        for (int c = 1; c <= 3; ++c) XYZ_ELE(k, c) = e.NODE(k).XYZ_LOC(c);
}

void LOAD_XYZ_ELE_S() {
    using namespace MOD_DATA;
    XYZ_ELE_S.fill(0.0);
    auto& n1 = ELEM_INFO(IE).NODE(1);
    auto& se = n1.S_ELEM(ISE);
    const int m = std::min(se.SEC_NODES, 27);
    for (int k = 1; k <= m; ++k) {
        const auto& sn = n1.S_NODE(se.CONNECTIVITY(k));
        for (int c = 1; c <= 3; ++c) XYZ_ELE_S(k, c) = sn.XYZ_LOC(c);
    }
}

// ---------------------------------------------------------------------------
// Geometry check
// ---------------------------------------------------------------------------

namespace {

/// Natural positions at which a type's determinant is examined: the points of
/// its base Gauss rule and its nodes. Returns the dimension (0: not examined).
int check_points(int32_t type, std::vector<std::array<double, 3>>& pts) {
    pts.clear();
    // The base Gauss rule has one point more per direction than the degree;
    // the nodes of a line or quadrilateral stand equally spaced on [-1, 1].
    const int n = tensor_degree(type) + 1;
    const double line[3][4] = {{-1, 1}, {-1, 0, 1}, {-1, -1.0 / 3, 1.0 / 3, 1}};
    switch (element_shape(type)) {
    case ElementShape::LINE:
        for (int k = 0; k < n; ++k) pts.push_back({line[n - 2][k], 0, 0});
        for (int a = 1; a <= n; ++a) pts.push_back({MOD_GAUSS::P_GAUSS_Q(n, a), 0, 0});
        return 1;
    case ElementShape::QUADRILATERAL:
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) pts.push_back({line[n - 2][a], line[n - 2][b], 0});
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b) pts.push_back({MOD_GAUSS::P_GAUSS_Q(n, a), MOD_GAUSS::P_GAUSS_Q(n, b), 0});
        return 2;
    case ElementShape::HEXAHEDRON:
        for (int k = 0; k < MOD_3D_LE::hex_nodes(type); ++k)
            pts.push_back({MOD_3D_LE::HEX_NODE[k][0], MOD_3D_LE::HEX_NODE[k][1], MOD_3D_LE::HEX_NODE[k][2]});
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                for (int c = 1; c <= n; ++c)
                    pts.push_back({MOD_GAUSS::P_GAUSS_Q(n, a), MOD_GAUSS::P_GAUSS_Q(n, b), MOD_GAUSS::P_GAUSS_Q(n, c)});
        return 3;
    default: return 0;
    }
}

/// Smallest determinant over the check points; `plane` selects the coordinate
/// pair of a 2-D map (columns 1, 2 for a plate, 1, 3 for a cross-section) and
/// `axis` the coordinate of a 1-D map (2 along a beam, 3 through a thickness).
double smallest_det(int32_t type, int nn, const XyzTable& xyz, int axis, int c2) {
    // The points' list is kept by each thread from one element to the next.
    static thread_local std::vector<std::array<double, 3>> pts;
    const int dim = check_points(type, pts);
    double worst = HUGE_VAL;
    for (const auto& p : pts) {
        double det = 0.0;
        if (dim == 1) {
            V4 n, d;
            MOD_1D_LE::one_lag_all(type, p[0], n, d);
            for (int k = 1; k <= nn && k <= 4; ++k) det += d.v[k - 1] * xyz(k, axis);
        } else if (dim == 2) {
            V16 n, dx, de;
            MOD_2D_LE::two_lag_all(type, p[0], p[1], n, dx, de);
            double A = 0, B = 0, C = 0, D = 0;
            for (int k = 1; k <= nn && k <= 16; ++k) {
                A += xyz(k, 1) * dx.v[k - 1];
                B += xyz(k, c2) * dx.v[k - 1];
                C += xyz(k, 1) * de.v[k - 1];
                D += xyz(k, c2) * de.v[k - 1];
            }
            det = A * D - C * B;
        } else if (dim == 3) {
            V27 n, x, y, z;
            n_eval_3d(type, nn, xyz, p[0], p[1], p[2], det, n, x, y, z);
        }
        if (!(det > worst)) worst = det; // NaN sticks
        if (std::isnan(det)) return det;
    }
    return worst;
}

std::string element_name(int32_t ie) {
    std::ostringstream os;
    os << "Element " << ie;
    if (MOD_DATA::CONNECTIVITY.allocated() && MOD_DATA::CONNECTIVITY.size(2) >= 2)
        os << " (label " << MOD_DATA::CONNECTIVITY(ie, 2) << ", type " << MOD_DATA::CONNECTIVITY(ie, 1) << ")";
    return os.str();
}

} // namespace

namespace {

/// The check of element ie: with `report`, a failure stops the run with its
/// message; without, it only returns false.
bool element_jacobian(int32_t ie, bool report) {
    using namespace MOD_DATA;
    const int32_t type = CONNECTIVITY(ie, 1);
    auto& e = ELEM_INFO(ie);
    const int nn = std::min(e.N_NODES_ELE, 27);
    XyzTable xyz;
    for (int k = 1; k <= nn; ++k)
        for (int c = 1; c <= 3; ++c) xyz(k, c) = e.NODE(k).XYZ_LOC(c);

    int axis = 2, c2 = 2; // beams: y; plates: x-y; solids: all three
    const ElementFamily family = element_family(type);
    if (family != ElementFamily::OTHER) {
        const double det = smallest_det(type, nn, xyz, axis, c2);
        if (!(det > 0.0)) {
            if (!report) return false;
            std::ostringstream os;
            os << element_name(ie) << ": the Jacobian determinant of the element is "
               << (std::isnan(det) ? std::string("undefined") : (det == 0.0 ? "zero" : "negative"))
               << " (mirrored or degenerate element).\nCheck the node order of the element.";
            stop_with_message(os.str());
        }
    }
    // Section elements of the expansion (identical lists on every node): a
    // cross-section in the x-z plane of a beam, a thickness along z of a plate.
    if ((family != ElementFamily::BEAM && family != ElementFamily::PLATE) || nn < 1 || !e.NODE.allocated()) return true;
    auto& n1 = e.NODE(1);
    if (!n1.S_ELEM.allocated()) return true;
    for (long s = n1.S_ELEM.lbound(); s <= n1.S_ELEM.ubound(); ++s) {
        const auto& se = n1.S_ELEM(s);
        const ElementShape shape = element_shape(se.SEC_TYPE);
        const bool beam_section = family == ElementFamily::BEAM && shape == ElementShape::QUADRILATERAL;
        const bool plate_layer = family == ElementFamily::PLATE && shape == ElementShape::LINE;
        if (!beam_section && !plate_layer) continue;
        XyzTable xs;
        const int m = std::min(se.SEC_NODES, 27);
        for (int k = 1; k <= m; ++k) {
            const auto& sn = n1.S_NODE(se.CONNECTIVITY(k));
            for (int c = 1; c <= 3; ++c) xs(k, c) = sn.XYZ_LOC(c);
        }
        const double det =
            beam_section ? smallest_det(se.SEC_TYPE, m, xs, 0, 3) : smallest_det(se.SEC_TYPE, m, xs, 3, 0);
        if (!(det > 0.0)) {
            if (!report) return false;
            std::ostringstream os;
            os << element_name(ie) << ", section element " << s << " (type " << se.SEC_TYPE
               << "): the Jacobian determinant of the section element is "
               << (std::isnan(det) ? std::string("undefined") : (det == 0.0 ? "zero" : "negative"))
               << " (mirrored or degenerate section element).\nCheck the node order of the section element in the "
                  "expansion mesh of the element.";
            stop_with_message(os.str());
        }
    }
    return true;
}

/// Elements of one piece of the threaded check.
constexpr int32_t kCheckElements = 1024;

} // namespace

void CHECK_ELEMENT_JACOBIAN(int32_t ie) { element_jacobian(ie, true); }

void CHECK_ELEMENT_JACOBIANS(int32_t n_elem) {
    if (n_elem < 1) return;
    const int64_t pieces = (static_cast<int64_t>(n_elem) + kCheckElements - 1) / kCheckElements;
    std::vector<int32_t> first_bad(static_cast<std::size_t>(pieces), 0);
    team::for_each(std::max(1, platform::start_thread_choice().used), pieces, [&](int64_t piece, int) {
        const auto e0 = static_cast<int32_t>(piece * kCheckElements) + 1;
        const int32_t e1 = std::min(n_elem, e0 + kCheckElements - 1);
        for (int32_t ie = e0; ie <= e1; ++ie)
            if (!element_jacobian(ie, false)) {
                first_bad[static_cast<std::size_t>(piece)] = ie;
                return;
            }
    });
    for (int32_t ie : first_bad)
        if (ie != 0) element_jacobian(ie, true);
}

} // namespace zuno
