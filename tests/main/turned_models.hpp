#pragma once
// Beam and plate models written as input folders, turned as a whole by a
// rotation, and what their runs report read back in the model's own axes:
// probe-point displacements and stresses, frequencies and mode shapes.
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "main/run_case.hpp"
#include "section_mesh.hpp"
#include "test_util.hpp"

namespace zuno::test {

using Vec = std::array<double, 3>;

/// A 3x3 rotation, rows by columns.
struct Rot {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec operator*(const Vec& v) const {
        return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
                m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
    }
    /// R^T v: global components back to the model's own axes.
    Vec back(const Vec& v) const {
        return {m[0][0] * v[0] + m[1][0] * v[1] + m[2][0] * v[2], m[0][1] * v[0] + m[1][1] * v[1] + m[2][1] * v[2],
                m[0][2] * v[0] + m[1][2] * v[1] + m[2][2] * v[2]};
    }
    Rot operator*(const Rot& b) const {
        Rot r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                r.m[i][j] = 0.0;
                for (int k = 0; k < 3; ++k) r.m[i][j] += m[i][k] * b.m[k][j];
            }
        return r;
    }
};

/// The right-handed turn by `degrees` about global axis `axis` (0 = x, 1 = y, 2 = z).
inline Rot turn(int axis, double degrees) {
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    Rot r;
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    r.m[i][i] = c;
    r.m[i][j] = -s;
    r.m[j][i] = s;
    r.m[j][j] = c;
    return r;
}

/// The right-handed turn by `degrees` about the direction `axis` (any length).
inline Rot turn_about(const Vec& axis, double degrees) {
    const double n = std::hypot(axis[0], axis[1], axis[2]);
    const double x = axis[0] / n, y = axis[1] / n, z = axis[2] / n;
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), C = 1.0 - c;
    Rot r;
    r.m[0][0] = c + x * x * C;
    r.m[0][1] = x * y * C - z * s;
    r.m[0][2] = x * z * C + y * s;
    r.m[1][0] = y * x * C + z * s;
    r.m[1][1] = c + y * y * C;
    r.m[1][2] = y * z * C - x * s;
    r.m[2][0] = z * x * C - y * s;
    r.m[2][1] = z * y * C + x * s;
    r.m[2][2] = c + z * z * C;
    return r;
}

/// A number with all its digits.
inline std::string num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}
inline std::string nums(const Vec& v) { return num(v[0]) + " " + num(v[1]) + " " + num(v[2]); }

/// BC.dat of the records given as "KEYWORD values ...": each numbered in turn.
inline std::string bc_file(const std::vector<std::string>& records) {
    std::ostringstream b;
    b << records.size() << "\nKEYWORD LABEL VALUES\n";
    for (std::size_t k = 0; k < records.size(); ++k) {
        std::istringstream r(records[k]);
        std::string key, rest;
        r >> key;
        std::getline(r, rest);
        b << key << " " << k + 1 << rest << "\n";
    }
    return b.str();
}

/// MATERIAL.dat of one isotropic material.
inline std::string material_file(double E, double nu, double rho) {
    return "1 1\nCARD ID E NU RHO\nISO-M 1 " + num(E) + " " + num(nu) + " " + num(rho) + "\n";
}

/// ANALYSIS.dat of analysis `analysis` asking for `modes` modes, with the
/// beams' and plates' locking options (solids NONE).
inline std::string analysis_file(int analysis, int modes, const std::string& lock_1d, const std::string& lock_2d) {
    return std::to_string(analysis) + "\nSOLVER\n1\nMODES\n" + std::to_string(modes) + "\nLOCKING 1D 2D 3D\n" + lock_1d +
           "\n" + lock_2d + "\nNONE\n";
}

/// EXP_MESH_01.dat of a section mesh.
inline std::string section_mesh_file(const SectionMesh& m) {
    std::ostringstream s;
    s << m.nodes.size() << "\nSECTION NODES: ID X Y Z\n";
    for (std::size_t k = 0; k < m.nodes.size(); ++k)
        s << k + 1 << " " << num(m.nodes[k][0]) << " 0 " << num(m.nodes[k][1]) << "\n";
    return s.str();
}

/// EXP_CONN_01.dat of a section mesh (every element of lamina 1).
inline std::string section_conn_file(const SectionMesh& m) {
    std::ostringstream s;
    s << m.elements.size() << "\nSECTION ELEMENTS: TAG ID LAMINATION NODES\n";
    for (std::size_t k = 0; k < m.elements.size(); ++k) {
        s << "Q9 " << k + 1 << " 1";
        for (int n : m.elements[k]) s << " " << n;
        s << "\n";
    }
    return s.str();
}

/// A beam model: nodes, four-node elements, their versors, a rectangular
/// section (width along x', height along z', centre offset from the axis),
/// the BC.dat records and the probe points. Taylor nodes of one order, or
/// the kinematics `kinematics` gives each node; a section mesh of its own
/// where `mesh` holds one.
struct BeamModel {
    std::vector<Vec> nodes;
    struct Element {
        std::array<int, 4> n;
        int versor;
    };
    std::vector<Element> elements;
    std::vector<Vec> versors;
    std::vector<int> node_member; ///< per node: the member (0-based, in the order of member()) that made it
    double width = 0.02, height = 0.01, off_x = 0.0, off_z = 0.0;
    double E = 2.0e11, nu = 0.3, rho = 7800.0;
    std::vector<std::string> bc;     ///< records after the label, e.g. "D-PLANE 0 1 0 0   0 0 0"
    std::vector<Vec> probes;         ///< probe points
    std::vector<std::string> extras; ///< more POSTPROCESSING.dat records
    int order = 0;
    std::string lock = "SELI";
    /// Significant digits of the node coordinates written to NODES.dat (17:
    /// all of them).
    int digits = 17;
    /// Where set: the kinematics field of node k (1-based), "LE 0" or "TE 3" say.
    std::function<std::string(int)> kinematics;
    std::optional<SectionMesh> mesh; ///< the section mesh (the rectangle's Q4 without one)

    /// A straight member of `count` four-node elements from a to b with
    /// versor `v`; its end nodes reuse nodes already listed at a or b.
    /// With `own_start`, its first node is a node of its own even where
    /// another lies at a (a joint of nodes of different kinematics).
    void member(const Vec& a, const Vec& b, int count, const Vec& v, bool own_start = false) {
        versors.push_back(v);
        const int vid = static_cast<int>(versors.size());
        auto made = [&] {
            node_member.resize(nodes.size(), vid - 1);
            return static_cast<int>(nodes.size());
        };
        auto node_at = [&](const Vec& p) {
            for (std::size_t k = 0; k < nodes.size(); ++k) {
                const double d = std::hypot(nodes[k][0] - p[0], nodes[k][1] - p[1], nodes[k][2] - p[2]);
                if (d < 1e-9) return static_cast<int>(k) + 1;
            }
            nodes.push_back(p);
            return made();
        };
        int prev = own_start ? [&] {
            nodes.push_back(a);
            return made();
        }()
                             : node_at(a);
        for (int e = 0; e < count; ++e) {
            Element el{{prev, 0, 0, 0}, vid};
            for (int k = 1; k <= 3; ++k) {
                const double t = (3.0 * e + k) / (3.0 * count);
                const Vec p{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
                el.n[static_cast<std::size_t>(k)] = k == 3 && e == count - 1 ? node_at(p) : [&] {
                    nodes.push_back(p);
                    return made();
                }();
            }
            prev = el.n[3];
            elements.push_back(el);
        }
    }

    /// The input files of the model, as edits of a copy of tests/cases/beam_taylor.
    std::vector<Edit> files(int analysis, int modes = 6) const {
        std::ostringstream n, c, v, s, p;
        n << nodes.size() << "\nID X Y Z KIN ORDER\n";
        auto coordinate = [&](double v) {
            char b[40];
            std::snprintf(b, sizeof b, "%.*g", digits, v);
            return std::string(b);
        };
        for (std::size_t k = 0; k < nodes.size(); ++k)
            n << k + 1 << " " << coordinate(nodes[k][0]) << " " << coordinate(nodes[k][1]) << " "
              << coordinate(nodes[k][2]) << " "
              << (kinematics ? kinematics(static_cast<int>(k) + 1) : "TE " + std::to_string(order)) << "\n";
        c << elements.size() << "\nTYPE LABEL NODES VERSOR EXPANSION\n";
        for (std::size_t k = 0; k < elements.size(); ++k) {
            const Element& e = elements[k];
            c << "B4 " << k + 1 << " " << e.n[0] << " " << e.n[1] << " " << e.n[2] << " " << e.n[3] << " " << e.versor
              << " 1\n";
        }
        v << versors.size() << "\nKEYWORD ID X Y Z\n";
        for (std::size_t k = 0; k < versors.size(); ++k) v << "VERSOR " << k + 1 << " " << nums(versors[k]) << "\n";
        const double x0 = off_x - width / 2, x1 = off_x + width / 2, z0 = off_z - height / 2, z1 = off_z + height / 2;
        s << "4\nSECTION NODES: ID X Y Z\n1 " << num(x0) << " 0 " << num(z0) << "\n2 " << num(x1) << " 0 " << num(z0)
          << "\n3 " << num(x1) << " 0 " << num(z1) << "\n4 " << num(x0) << " 0 " << num(z1) << "\n";
        p << probes.size() + extras.size() << "\nKEYWORD VALUES\n";
        for (std::size_t k = 0; k < probes.size(); ++k) p << "PNT " << k + 1 << " " << nums(probes[k]) << "\n";
        for (const std::string& x : extras) p << x << "\n";
        std::vector<Edit> files{{"ANALYSIS.dat", "", analysis_file(analysis, modes, lock, "NONE")},
                                {"NODES.dat", "", n.str()},
                                {"CONNECTIVITY.dat", "", c.str()},
                                {"VERSORS.dat", "", v.str()},
                                {"EXP_MESH_01.dat", "", mesh ? section_mesh_file(*mesh) : s.str()},
                                {"MATERIAL.dat", "", material_file(E, nu, rho)},
                                {"BC.dat", "", bc_file(bc)},
                                {"POSTPROCESSING.dat", "", p.str()}};
        if (mesh) files.push_back({"EXP_CONN_01.dat", "", section_conn_file(*mesh)});
        return files;
    }

    /// The same model turned by R: nodes, versors, probe points and the
    /// vectors of the BC.dat records (plane normals, forces) of `turn_bc`.
    BeamModel turned(const Rot& R, const std::vector<std::string>& turned_bc) const {
        BeamModel t = *this;
        for (Vec& x : t.nodes) x = R * x;
        for (Vec& x : t.probes) x = R * x;
        for (Vec& x : t.versors) x = R * x;
        t.bc = turned_bc;
        return t;
    }
};

/// A plate strip of nine-node elements, `across` wide along x and `length`
/// long along y, in the x-y plane, one B2 element through its thickness h;
/// Taylor nodes of one order (for plates: the number of thickness terms).
struct PlateStrip {
    int across = 1, along = 10;
    double width = 0.1, length = 1.0, h = 0.01;
    double E = 2.0e11, nu = 0.3, rho = 7800.0;
    int order = 0;
    Rot R; ///< the turn of the whole strip
    std::vector<std::string> bc;
    std::vector<Vec> probes; ///< before the turn

    /// Node (i, j) of the (2 across + 1) x (2 along + 1) grid, 1-based number.
    int id(int i, int j) const { return 1 + i + (2 * across + 1) * j; }
    double bend = 0.0; ///< radius to which the strip is bent about x (0: flat)

    Vec point(int i, int j) const {
        const double x = width * i / (2.0 * across) - width / 2, s = length * j / (2.0 * along);
        if (bend > 0.0) return R * Vec{x, bend * std::sin(s / bend), bend * (1 - std::cos(s / bend))};
        return R * Vec{x, s, 0.0};
    }

    std::vector<Edit> files(int analysis, int modes = 6) const {
        std::ostringstream n, c, p;
        const int nx = 2 * across + 1, ny = 2 * along + 1;
        n << nx * ny << "\nID X Y Z KIN ORDER\n";
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) n << id(i, j) << " " << nums(point(i, j)) << " TE " << order << "\n";
        c << across * along << "\nTYPE LABEL NODES VERSOR EXPANSION\n";
        int e = 0;
        for (int ej = 0; ej < along; ++ej)
            for (int ei = 0; ei < across; ++ei) {
                const int i = 2 * ei, j = 2 * ej;
                c << "Q9 " << ++e;
                for (int k : {id(i, j), id(i + 1, j), id(i + 2, j), id(i + 2, j + 1), id(i + 2, j + 2), id(i + 1, j + 2),
                              id(i, j + 2), id(i, j + 1), id(i + 1, j + 1)})
                    c << " " << k;
                c << " 1 1\n";
            }
        p << probes.size() << "\nKEYWORD VALUES\n";
        for (std::size_t k = 0; k < probes.size(); ++k) p << "PNT " << k + 1 << " " << nums(R * probes[k]) << "\n";
        return {{"ANALYSIS.dat", "", analysis_file(analysis, modes, "NONE", "MITC")},
                {"NODES.dat", "", n.str()},
                {"CONNECTIVITY.dat", "", c.str()},
                {"VERSORS.dat", "", "1\nKEYWORD ID X Y Z\nVERSOR 1 " + nums(R * Vec{1, 0, 0}) + "\n"},
                {"EXP_MESH_01.dat", "",
                 "2\nTHICKNESS NODES: ID X Y Z\n1 0 0 " + num(-h / 2) + "\n2 0 0 " + num(h / 2) + "\n"},
                {"MATERIAL.dat", "", material_file(E, nu, rho)},
                {"BC.dat", "", bc_file(bc)},
                {"POSTPROCESSING.dat", "", p.str()}};
    }
};

/// "D-PLANE" record of the plane through the origin normal to n, clamped.
inline std::string clamp_plane(const Vec& n, double d = 0.0) { return "D-PLANE " + nums(n) + " " + num(d) + "   0 0 0"; }
/// "F-POINT" record of force f at point p.
inline std::string force(const Vec& p, const Vec& f) { return "F-POINT " + nums(p) + "   " + nums(f); }

/// Values of probe point `row` (1-based) of STATIC/POST_POINT.dat: the
/// columns named, in order.
inline std::vector<double> probe(const std::filesystem::path& dir, int row, const std::vector<std::string>& columns) {
    std::vector<double> v;
    for (const std::string& c : columns) v.push_back(point_value(dir / "STATIC" / "POST_POINT.dat", c, row));
    return v;
}

/// The displacement of probe point `row` in the model's own axes.
inline Vec probe_displacement(const std::filesystem::path& dir, int row, const Rot& R) {
    const std::vector<double> u = probe(dir, row, {"U_X", "U_Y", "U_Z"});
    return R.back({u[0], u[1], u[2]});
}

/// The six element-frame stresses of probe point `row`.
inline std::vector<double> probe_local_stresses(const std::filesystem::path& dir, int row) {
    return probe(dir, row, {"SIG_XX(LOC)", "SIG_YY(LOC)", "SIG_ZZ(LOC)", "SIG_XZ(LOC)", "SIG_YZ(LOC)", "SIG_XY(LOC)"});
}

/// The frequencies of DYNAMIC/FREQUENCIES.dat, in hertz.
inline std::vector<double> frequencies(const std::filesystem::path& dir) {
    std::vector<double> f;
    for (const std::string& l : read_lines(dir / "DYNAMIC" / "FREQUENCIES.dat"))
        if (l.find("Frequency") != std::string::npos) f.push_back(std::stod(l.substr(l.rfind(' ') + 1)));
    return f;
}

/// The mode-shape mesh of 103: point positions and, per mode, the
/// displacement of every point.
struct ModeShapes {
    std::vector<Vec> points;
    std::vector<std::vector<Vec>> modes;
};

inline ModeShapes mode_shapes(const std::filesystem::path& dir) {
    ModeShapes m;
    const std::vector<std::string> lines = read_lines(dir / "DYNAMIC" / "RESULTS_DYN_PARA.vtk");
    auto read_vecs = [&](std::size_t& at, std::size_t count) {
        std::vector<Vec> v;
        for (std::size_t k = 0; k < count && at < lines.size(); ++k, ++at) {
            std::istringstream r(lines[at]);
            Vec x{};
            r >> x[0] >> x[1] >> x[2];
            v.push_back(x);
        }
        return v;
    };
    std::size_t count = 0;
    for (std::size_t at = 0; at < lines.size();) {
        const std::string& l = lines[at++];
        if (l.rfind("POINTS", 0) == 0) {
            count = std::stoul(l.substr(6));
            m.points = read_vecs(at, count);
        } else if (l.rfind("VECTORS Mode:", 0) == 0) {
            m.modes.push_back(read_vecs(at, count));
        }
    }
    return m;
}

/// Largest |u - s R v| over the points, over the largest |v|, s the scale
/// that fits R v to u best (the modes are scaled to their largest unknown, a
/// global component that the turn changes): 0 when mode u of the turned
/// model is mode v of the model, turned.
inline double mode_misfit(const std::vector<Vec>& u, const std::vector<Vec>& v, const Rot& R) {
    if (u.size() != v.size() || u.empty()) return INFINITY;
    double uv = 0.0, vv = 0.0, vmax = 0.0;
    for (std::size_t k = 0; k < u.size(); ++k) {
        const Vec w = R * v[k];
        for (int c = 0; c < 3; ++c) {
            uv += u[k][static_cast<std::size_t>(c)] * w[static_cast<std::size_t>(c)];
            vv += w[static_cast<std::size_t>(c)] * w[static_cast<std::size_t>(c)];
        }
        vmax = std::max(vmax, std::hypot(v[k][0], v[k][1], v[k][2]));
    }
    const double s = uv / vv;
    double worst = 0.0;
    for (std::size_t k = 0; k < u.size(); ++k) {
        const Vec w = R * v[k];
        worst = std::max(worst, std::hypot(u[k][0] - s * w[0], u[k][1] - s * w[1], u[k][2] - s * w[2]));
    }
    return worst / (std::fabs(s) * vmax);
}

/// Largest |a - b| over the largest |b|.
inline double relative_misfit(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size() || b.empty()) return INFINITY;
    double worst = 0.0, scale = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        worst = std::max(worst, std::fabs(a[k] - b[k]));
        scale = std::max(scale, std::fabs(b[k]));
    }
    return scale > 0.0 ? worst / scale : (worst == 0.0 ? 0.0 : INFINITY);
}

} // namespace zuno::test
