// Probe points written with fewer digits than the nodes, run by the real
// program: a cantilever's free end at 9 significant digits, the section
// nodes on the outer edge of a thin-walled tip section (a channel, an angle,
// a Lagrange square) and points on the faces of a thin plate at 12, lie
// outside the element by the rounding (up to 4e-10 and 5e-12); they are
// placed, as loads and supports are, and read what the same points written
// with all 17 digits read. A point 2e-5 beyond the tip, beside the section
// or above the plate is still not placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "main/run_case.hpp"
#include "main/turned_models.hpp"
#include "section_mesh.hpp"

namespace {

using namespace zuno::test;

struct Case {
    const char* name;
    std::vector<SectionMesh::Rect> parts; ///< the section (x', z'); none: the Q4 square of the model
    double length;                        ///< of the cantilever, cut into four B4 elements
    double degrees;                       ///< its axis in the x-y plane, from x
    int digits;                           ///< significant digits of the rounded probe points
    const char* kinematics;
    std::array<double, 2> beside; ///< a point of the section's outer edge (x', z'), its outward normal along x'
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

/// The point at section coordinates (x', z') of the cross-section at
/// distance s along the axis d, for a beam in the x-y plane with versor z:
/// x' = d x z, z' = z.
Vec at_section(const Vec& d, double s, double x, double z) {
    return {s * d[0] + x * d[1], s * d[1] - x * d[0], z};
}

std::string rounded(double v, int digits) {
    char b[40];
    std::snprintf(b, sizeof b, "%.*g", digits, v);
    return b;
}

/// The section nodes on the outer edge of a mesh: the nodes of the element
/// sides that no other element shares.
std::vector<int> outer_edge_nodes(const SectionMesh& m) {
    std::map<std::pair<int, int>, int> sides;
    auto side = [](const std::array<int, 9>& e, int k) {
        const int a = e[static_cast<std::size_t>(2 * k)], b = e[static_cast<std::size_t>((2 * k + 2) % 8)];
        return std::make_pair(std::min(a, b), std::max(a, b));
    };
    for (const auto& e : m.elements)
        for (int k = 0; k < 4; ++k) ++sides[side(e, k)];
    std::set<int> outer;
    for (const auto& e : m.elements)
        for (int k = 0; k < 4; ++k)
            if (sides[side(e, k)] == 1)
                for (int j : {2 * k, 2 * k + 1, (2 * k + 2) % 8}) outer.insert(e[static_cast<std::size_t>(j)]);
    return {outer.begin(), outer.end()};
}

/// True when section point (x', z') lies outside every part by more than `by`.
bool outside(const std::vector<SectionMesh::Rect>& parts, double x, double z, double by) {
    for (const auto& r : parts)
        if (x >= r.x0 - by && x <= r.x1 + by && z >= r.z0 - by && z <= r.z1 + by) return false;
    return true;
}

/// The probe points of a run: points 1 to n rounded to `digits`, n + 1 to
/// 2n the same points with all their digits, then `more` with all theirs.
std::string probe_file(const std::vector<Vec>& exact, int digits, const std::vector<Vec>& more,
                       std::vector<Vec>* rounded_points = nullptr) {
    const int n = static_cast<int>(exact.size());
    std::ostringstream pp;
    pp << 2 * n + static_cast<int>(more.size()) << "\nKEYWORD VALUES\n";
    for (int k = 0; k < n; ++k) {
        pp << "PNT " << k + 1;
        Vec q{};
        for (std::size_t j = 0; j < 3; ++j) {
            const std::string v = rounded(exact[static_cast<std::size_t>(k)][j], digits);
            pp << " " << v;
            q[j] = std::stod(v);
        }
        pp << "\n";
        if (rounded_points != nullptr) rounded_points->push_back(q);
    }
    for (int k = 0; k < n; ++k) pp << "PNT " << n + k + 1 << " " << nums(exact[static_cast<std::size_t>(k)]) << "\n";
    for (std::size_t k = 0; k < more.size(); ++k) pp << "PNT " << 2 * n + 1 + static_cast<int>(k) << " " << nums(more[k]) << "\n";
    return pp.str();
}

/// The probe points the run did not place, from its warning file.
std::vector<int> not_placed(const std::filesystem::path& run) {
    const std::string warnings = read_file(run / "REPORT" / "WARNING_file.dat");
    std::vector<int> missed;
    const std::string problem = "PROBLEM WITH POSTPROCESSING POINT";
    for (std::size_t at = warnings.find(problem); at != std::string::npos; at = warnings.find(problem, at + 1))
        missed.push_back(std::stoi(warnings.substr(at + problem.size())));
    return missed;
}

using Row = std::map<std::string, double>;

/// The rows of STATIC/POST_POINT.dat by point number (a blank line follows
/// every fifth row).
std::map<int, Row> probe_rows(const std::filesystem::path& run) {
    const std::vector<std::string> lines = read_lines(run / "STATIC" / "POST_POINT.dat");
    std::map<int, Row> rows;
    if (lines.empty()) return rows;
    std::vector<std::string> columns;
    std::istringstream head(lines[0]);
    for (std::string w; head >> w;) columns.push_back(w);
    for (std::size_t l = 1; l < lines.size(); ++l) {
        std::istringstream r(lines[l]);
        Row v;
        std::string w;
        for (const std::string& col : columns)
            if (r >> w) v[col] = std::stod(w);
        if (v.size() == columns.size()) rows[static_cast<int>(v["ID"])] = v;
    }
    return rows;
}

/// 0 for a displacement column, 1 for a strain, 2 for a stress, -1 else.
int kind(const std::string& col) {
    return col.rfind("U_", 0) == 0 ? 0 : col.rfind("EPS", 0) == 0 ? 1 : col.rfind("SIG", 0) == 0 ? 2 : -1;
}

/// Each rounded point k of 1 to n reads what the exact one n + k reads, and
/// the first point of each of `more` what its second reads: the same element
/// and lamina, the position to 2e-8 and the values to `tol` of the largest
/// value of their kind over the exact points. Where `by_section`, strains
/// and stresses are compared only where both read the same section element.
void expect_same_readings(const std::map<int, Row>& rows, int n, const std::vector<std::pair<int, int>>& more,
                          const double (&tol)[3], bool by_section) {
    std::vector<std::pair<int, int>> pairs;
    for (int k = 1; k <= n; ++k) pairs.emplace_back(k, n + k);
    pairs.insert(pairs.end(), more.begin(), more.end());
    double scale[3] = {0.0, 0.0, 0.0};
    for (const auto& pair : pairs)
        for (const auto& [col, v] : rows.at(pair.second))
            if (kind(col) >= 0) scale[kind(col)] = std::max(scale[kind(col)], std::fabs(v));
    ASSERT_GT(scale[0], 0.0);
    ASSERT_GT(scale[2], 0.0);
    for (const auto& [p, e] : pairs) {
        SCOPED_TRACE("point " + std::to_string(p) + " against point " + std::to_string(e));
        const Row& got = rows.at(p);
        const Row& want = rows.at(e);
        EXPECT_EQ(got.at("ELE"), want.at("ELE"));
        EXPECT_EQ(got.at("LAM"), want.at("LAM"));
        for (const char* x : {"X_EVAL", "Y_EVAL", "Z_EVAL"}) EXPECT_NEAR(got.at(x), want.at(x), 2e-8) << x;
        const bool same_section = got.at("S_ELE") == want.at("S_ELE");
        for (const auto& [col, v] : got) {
            const int t = kind(col);
            if (t < 0 || (t > 0 && by_section && !same_section)) continue;
            EXPECT_NEAR(v, want.at(col), tol[t] * scale[t]) << col;
        }
    }
}

/// The points not placed keep rows of zeros.
void expect_zero_rows(const std::map<int, Row>& rows, const std::vector<int>& points) {
    for (int p : points)
        for (const auto& [col, v] : rows.at(p)) {
            if (kind(col) < 0) continue;
            EXPECT_EQ(v, 0.0) << "point " << p << " " << col;
        }
}

class ProbeNearPoints : public ::testing::TestWithParam<Case> {};

TEST_P(ProbeNearPoints, RoundedPointsOutsideTheElementArePlacedAndReadWhatTheExactOnesRead) {
    const Case& c = GetParam();
    const double a = c.degrees * M_PI / 180.0;
    const Vec d{std::cos(a), std::sin(a), 0.0};
    const Vec tip{c.length * d[0], c.length * d[1], 0.0};
    BeamModel m;
    m.member({0, 0, 0}, tip, 4, {0, 0, 1});
    m.kinematics = [&](int) { return std::string(c.kinematics); };
    std::vector<SectionMesh::Rect> parts = c.parts;
    std::vector<std::array<double, 2>> section_points;
    if (parts.empty()) {
        parts = {{-m.width / 2, m.width / 2, -m.height / 2, m.height / 2}};
        section_points = {{0.0, 0.0}};
        for (const auto& r : parts)
            for (double x : {r.x0, r.x1})
                for (double z : {r.z0, r.z1}) section_points.push_back({x, z});
    } else {
        m.mesh = SectionMesh::of(parts, 0.0);
        for (int k : outer_edge_nodes(*m.mesh)) {
            const auto& n = m.mesh->nodes[static_cast<std::size_t>(k - 1)];
            section_points.push_back({n[0], n[1]});
        }
    }
    m.bc = {clamp_plane(d), force(tip, {300.0, -200.0, -1000.0})};
    const int n = static_cast<int>(section_points.size());
    // Points 1 to n rounded, n + 1 to 2n exact; 2n + 1 the tip's centre and
    // 2n + 2 that point 6e-6 beyond the end (placed at the end); 2n + 3 the
    // centre 2e-5 beyond the end and 2n + 4 a point 2e-5 beside the
    // section's outer edge in the middle of the last element (not placed).
    std::vector<Vec> exact;
    for (const auto& s : section_points) exact.push_back(at_section(d, c.length, s[0], s[1]));
    const double mid = c.length * 7.0 / 8.0;
    const std::vector<Vec> more = {at_section(d, c.length, 0.0, 0.0), at_section(d, c.length + 6e-6, 0.0, 0.0),
                                   at_section(d, c.length + 2e-5, 0.0, 0.0),
                                   at_section(d, mid, c.beside[0] + 2e-5, c.beside[1])};
    std::vector<Vec> rounded_points;
    std::vector<Edit> files = m.files(101);
    files.push_back({"POSTPROCESSING.dat", "", probe_file(exact, c.digits, more, &rounded_points)});
    // The rounding puts a good share of the points outside the element (in
    // the tip's section coordinates beyond the end or outside the section by
    // more than the round-off of the frame): these are the points the search
    // of the inside missed.
    int outside_count = 0;
    for (const Vec& q : rounded_points) {
        const Vec r{q[0] - tip[0], q[1] - tip[1], q[2] - tip[2]};
        const double along = r[0] * d[0] + r[1] * d[1], x = r[0] * d[1] - r[1] * d[0], z = r[2];
        if (along > 1e-13 || outside(parts, x, z, 1e-13)) ++outside_count;
    }
    EXPECT_GE(outside_count, std::max(1, n / 20)) << "of " << n;

    const CaseRun run("beam_taylor", files);
    ASSERT_EQ(run.result().status, 0) << run.result().console;
    ASSERT_EQ(run.result().out.find("NOT BEEN PLACED"), std::string::npos) << run.result().out;
    EXPECT_EQ(not_placed(run.path()), (std::vector<int>{2 * n + 3, 2 * n + 4}));
    const std::map<int, Row> rows = probe_rows(run.path());
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(2 * n + 4));
    // Both points of a pair are evaluated within 1e-8 of the section node
    // (the exact one at the search's stop distance, the rounded one at its
    // nearest point of the element, within the rounding of it) and written
    // with 9 digits: the displacements agree to 1e-8 of the beam's length
    // times their gradient, the strains and stresses to 1e-8 over the wall
    // thickness of 1e-3 times theirs (1e-5). A Lagrange section's strains
    // jump between section elements: they are compared where both points
    // read the same section element.
    const bool lagrange = std::string(c.kinematics).rfind("LE", 0) == 0;
    expect_same_readings(rows, n, {{2 * n + 2, 2 * n + 1}}, {1e-7, 1e-5, 1e-5}, lagrange);
    for (int k = 1; k <= 2 * n + 2; ++k) EXPECT_EQ(rows.at(k).at("ELE"), 4.0) << "point " << k;
    // The point beyond the end is evaluated at the end, on the axis (to the
    // 9 digits of the table).
    const Row& beyond = rows.at(2 * n + 2);
    EXPECT_NEAR(beyond.at("X_EVAL"), tip[0], 1e-9 * c.length);
    EXPECT_NEAR(beyond.at("Y_EVAL"), tip[1], 1e-9 * c.length);
    EXPECT_NEAR(beyond.at("Z_EVAL"), 0.0, 1e-9 * c.length);
    expect_zero_rows(rows, {2 * n + 3, 2 * n + 4});
}

// The channel: a web 0.1 high and flanges 0.05 wide, walls 1e-3 thick, each
// wall one element across; the angle: legs 0.06 long. At 10 long and 12
// digits the rounding moves a coordinate by up to 5e-12, 1e-8 of the wall's
// half thickness; at 1 long and 9 digits (2.5 degrees) the tip lies 4.2e-10
// beyond the end along the axis, 3.4e-9 of the last element's half length.
INSTANTIATE_TEST_SUITE_P(
    Sections, ProbeNearPoints,
    ::testing::Values(Case{"TipAtNineDigits", {}, 1.0, 2.5, 9, "TE 2", {0.01, 0.0}},
                      Case{"ChannelEdgeAtTwelveDigits",
                           {{0.0, 1e-3, -0.049, 0.049, 1, 10}, {0.0, 0.05, -0.05, -0.049, 6, 1}, {0.0, 0.05, 0.049, 0.05, 6, 1}},
                           10.0,
                           50.0,
                           12,
                           "TE 3",
                           {0.05, 0.0495}},
                      Case{"AngleEdgeAtTwelveDigits",
                           {{0.0, 1e-3, 1e-3, 0.06, 1, 8}, {0.0, 0.06, 0.0, 1e-3, 8, 1}},
                           10.0,
                           50.0,
                           12,
                           "TE 3",
                           {0.06, 5e-4}},
                      Case{"LagrangeSquareEdgeAtTwelveDigits",
                           {{-0.05, 0.05, -0.05, 0.05, 2, 2}},
                           10.0,
                           50.0,
                           12,
                           "LE 0",
                           {0.05, 0.0}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ProbeNearPoints, RoundedPointsOnThePlateSurfacesArePlacedAndReadWhatTheExactOnesRead) {
    // A plate strip 10 long, 1 wide and 1e-3 thick (one B2 element through
    // it, two thickness terms), turned off the axes and clamped at y = 0,
    // under a corner force at its free end: points on its top and bottom
    // faces and on the faces of its free edges, written with 12 digits,
    // move by up to 5e-12, 1e-8 of the half thickness. A point 2e-5 above the
    // top face and one 2e-5 beyond the free end are not placed.
    PlateStrip s;
    s.across = 1;
    s.along = 4;
    s.width = 1.0;
    s.length = 10.0;
    s.h = 1e-3;
    s.order = 2;
    s.R = turn(0, 20.0) * turn(1, 35.0) * turn(2, 10.0);
    s.bc = {clamp_plane(s.R * Vec{0, 1, 0}), force(s.point(2, 2 * s.along), s.R * Vec{3.0, 2.0, -1.0})};
    const Vec normal = s.R * Vec{0, 0, 1}, along = s.R * Vec{0, 1, 0};
    auto shifted = [](const Vec& p, const Vec& v, double by) {
        return Vec{p[0] + by * v[0], p[1] + by * v[1], p[2] + by * v[2]};
    };
    const int last = 2 * s.along;
    std::vector<Vec> exact;
    for (int i = 0; i <= 2; ++i)
        for (int j : {last - 1, last})
            for (double t : {-0.5, 0.0, 0.5})
                if (i != 1 || j == last || t != 0.0) exact.push_back(shifted(s.point(i, j), normal, t * s.h));
    const int n = static_cast<int>(exact.size());
    const std::vector<Vec> more = {shifted(s.point(1, last - 1), normal, 0.5 * s.h + 2e-5),
                                   shifted(s.point(1, last), along, 2e-5)};
    std::vector<Vec> rounded_points;
    std::vector<Edit> files = s.files(101);
    files.push_back({"POSTPROCESSING.dat", "", probe_file(exact, 12, more, &rounded_points)});
    // A good share of the rounded points lie outside the plate (above or
    // below its faces, beyond its free end or its sides).
    int outside_count = 0;
    const Vec across = s.R * Vec{1, 0, 0};
    for (const Vec& q : rounded_points) {
        const Vec o = s.point(1, 0);
        const Vec r{q[0] - o[0], q[1] - o[1], q[2] - o[2]};
        auto dot = [&](const Vec& v) { return r[0] * v[0] + r[1] * v[1] + r[2] * v[2]; };
        if (std::fabs(dot(normal)) > 0.5 * s.h + 1e-13 || dot(along) > s.length + 1e-13 ||
            std::fabs(dot(across)) > 0.5 * s.width + 1e-13)
            ++outside_count;
    }
    EXPECT_GE(outside_count, 1) << "of " << n;

    const CaseRun run("plate_q9", files);
    ASSERT_EQ(run.result().status, 0) << run.result().console;
    EXPECT_EQ(not_placed(run.path()), (std::vector<int>{2 * n + 1, 2 * n + 2}));
    const std::map<int, Row> rows = probe_rows(run.path());
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(2 * n + 2));
    for (int k = 1; k <= n; ++k) EXPECT_EQ(rows.at(k).at("ELE"), s.along) << "point " << k;
    // As for the beams: both points within 1e-8 of the node, the strains
    // changing by their size over the half thickness of 5e-4.
    expect_same_readings(rows, n, {}, {1e-7, 1e-4, 1e-4}, false);
    expect_zero_rows(rows, {2 * n + 1, 2 * n + 2});
}

} // namespace
