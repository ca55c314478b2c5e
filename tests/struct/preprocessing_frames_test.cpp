// Element frames: the worked cases, right-handed orthonormal frames for every
// direction (beams toward -y and clockwise plates included), and the stops on
// unusable geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "preprocessing_fixture.hpp"

using namespace zuno;
using namespace zuno::test;
using MOD_MATH::Mat3;
using MOD_MATH::Vec3;

namespace {

// Full double precision matters here because angles of a half and a quarter turn are compared to
// within kTol.
constexpr double kPi = 3.14159265358979323846;
// Tolerance for the worked cases, whose inputs give nearly exact results. The random test compares
// its rows at 1e-9 instead, since its coordinates and its expected frame both carry rounding.
constexpr double kTol = 1e-12;
const double kS = 1.0 / std::sqrt(2.0);

// Turns nine values written row by row into a matrix with indices from 1: value i goes to row i /
// 3 + 1, column i % 3 + 1, so v[5] lands in m(2, 3).
Mat3 rows(std::array<double, 9> v) {
    Mat3 m;
    for (int i = 0; i < 9; ++i) m(i / 3 + 1, i % 3 + 1) = v[static_cast<std::size_t>(i)];
    return m;
}

void expect_mat(const Mat3& got, const Mat3& want, const std::string& what) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(got(i, j), want(i, j), kTol) << what << " (" << i << "," << j << ")";
}

// Vec3 counts from 1 and std::array from 0, hence the i - 1.
void expect_vec(const Vec3& got, std::array<double, 3> want, const std::string& what) {
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(got(i), want[static_cast<std::size_t>(i - 1)], kTol) << what << " " << i;
}

// The sums accumulate straight into C, so the product is right only because a default-constructed
// Mat3 is all zeros.
Mat3 mul(const Mat3& A, const Mat3& B) {
    Mat3 C;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k) C(i, j) += A(i, k) * B(k, j);
    return C;
}

using MOD_MATH::transpose;

/// Orthonormal, determinant +1, ROT_GLB the transpose of ROT_LOC, the
/// inverse matrices the transposes of their rotations.
void expect_proper_frame(const MOD_DATA::ELEM_INFO_TYPE& el, const std::string& what) {
    // R times its transpose equal to the identity shows orthonormal rows, but a reflection passes
    // that too. The determinant check that follows is what rules out a left-handed frame.
    expect_mat(mul(el.ROT_LOC, transpose(el.ROT_LOC)), Mat3::identity(), what + " orthonormal");
    EXPECT_NEAR(MOD_MATH::DET3X3(el.ROT_LOC), 1.0, kTol) << what;
    expect_mat(el.ROT_GLB, transpose(el.ROT_LOC), what + " ROT_GLB");
    expect_mat(el.ROT_1_INV, transpose(el.ROT_1), what + " ROT_1_INV");
    expect_mat(el.ROT_2_INV, transpose(el.ROT_2), what + " ROT_2_INV");
}

// One beam from the global origin to end, with the expected two turns. The first takes the beam
// axis onto local y and the second turns about y according to the versor. The rows of rot_loc are
// the local axes in global components, so row 2 is the unit beam direction.
struct BeamCase {
    const char* name;
    std::array<double, 3> end;
    std::array<double, 3> versor;
    double angle_1;
    std::array<double, 3> axis_1;
    double angle_2;
    std::array<double, 3> axis_2;
    std::array<double, 9> rot_loc;
};

} // namespace

// Pins the sign convention as well as the angles. The second turn carries z onto the versor's
// direction, not the versor onto z, so local z comes out as the versor mirrored. For a beam along
// y with versor x, the turn is +90 degrees about y and row 3 of ROT_LOC is (-1, 0, 0). A zero turn
// still has a fixed axis: y for the first, z for the second.
TEST(PreprocessingFrames, BeamWorkedCases) {
    const BeamCase cases[] = {
        {"along y, versor z", {0, 2, 0}, {0, 0, 1}, 0, {0, 1, 0}, 0, {0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"along y, long versor z", {0, 2, 0}, {0, 0, 5}, 0, {0, 1, 0}, 0, {0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"along y, versor -z", {0, 2, 0}, {0, 0, -1}, 0, {0, 1, 0}, kPi, {0, 1, 0}, {-1, 0, 0, 0, 1, 0, 0, 0, -1}},
        {"along y, versor x", {0, 2, 0}, {1, 0, 0}, 0, {0, 1, 0}, kPi / 2, {0, 1, 0}, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
        {"along y, versor x+z",
         {0, 2, 0},
         {1, 0, 1},
         0,
         {0, 1, 0},
         kPi / 4,
         {0, 1, 0},
         {kS, 0, kS, 0, 1, 0, -kS, 0, kS}},
        {"along x, versor z", {3, 0, 0}, {0, 0, 1}, kPi / 2, {0, 0, 1}, 0, {0, 0, 1}, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
        {"along x, versor y",
         {3, 0, 0},
         {0, 1, 0},
         kPi / 2,
         {0, 0, 1},
         kPi / 2,
         {0, -1, 0},
         {0, 0, -1, 1, 0, 0, 0, -1, 0}},
        // Against the reference axis: a half turn about z, then no second turn.
        {"toward -y, versor z", {0, -2, 0}, {0, 0, 1}, kPi, {0, 0, 1}, 0, {0, 0, 1}, {-1, 0, 0, 0, -1, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        // A new PrepRun and Model for each case keep its beam as element 1, which is the record
        // read below.
        PrepRun run;
        Model m;
        const int32_t a = m.node(0, 0, 0);
        const int32_t b = m.node(c.end[0], c.end[1], c.end[2]);
        m.element(101, {a, b}, m.versor(c.versor[0], c.versor[1], c.versor[2]), m.point_section());
        m.commit();
        // This call runs the preprocessing and returns the stop message, empty on success. It must
        // come after commit and before ELEM_INFO is read, and ASSERT leaves the test rather than
        // checking a record that was not completed.
        ASSERT_EQ(preprocess_stop_text(), "") << c.name;
        const auto& el = MOD_DATA::ELEM_INFO(1);
        EXPECT_NEAR(el.ANGLE_1, c.angle_1, kTol) << c.name;
        expect_vec(el.AXIS_1, c.axis_1, std::string(c.name) + " AXIS_1");
        EXPECT_NEAR(el.ANGLE_2, c.angle_2, kTol) << c.name;
        expect_vec(el.AXIS_2, c.axis_2, std::string(c.name) + " AXIS_2");
        expect_mat(el.ROT_LOC, rows(c.rot_loc), std::string(c.name) + " ROT_LOC");
        expect_proper_frame(el, c.name);
        expect_vec(el.ORIGIN, {0, 0, 0}, c.name);
        // ROT_1 carries the beam axis onto y; ROT_2 leaves y in place.
        Vec3 t;
        // The unit beam direction is simply end over its length, because the first node is the
        // origin.
        for (int i = 1; i <= 3; ++i)
            t(i) = c.end[static_cast<std::size_t>(i - 1)] / std::hypot(c.end[0], c.end[1], c.end[2]);
        expect_vec(MOD_MATH::VEC_ROT(t, el.ROT_1), {0, 1, 0}, std::string(c.name) + " ROT_1 t");
        // If the second turn moved y, the beam axis would no longer be local y after both turns,
        // even with a correct ROT_1.
        expect_vec(MOD_MATH::VEC_ROT(Vec3{{0, 1, 0}}, el.ROT_2), {0, 1, 0}, std::string(c.name) + " ROT_2 y");
    }
}

// For a plate the reference axis is z: ANGLE_1 and AXIS_1 turn the normal onto it. Rows of ROT_LOC
// are the in-plane versor w, n x w and the normal n. In the x-z case the corners give n = (0, -1,
// 0), so with w = x the second row is n x w = (0, 0, 1). The clockwise case fixes x as the axis of
// the half turn, where the cross product of n and z vanishes and gives no axis.
TEST(PreprocessingFrames, PlateWorkedCases) {
    struct PlateCase {
        const char* name;
        std::array<std::array<double, 3>, 4> p;
        std::array<double, 3> versor;
        double angle_1;
        std::array<double, 3> axis_1;
        double angle_2;
        std::array<double, 9> rot_loc;
    };
    const PlateCase cases[] = {
        {"x-y plate, versor x",
         {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
         {1, 0, 0},
         0,
         {0, 0, 1},
         0,
         {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"x-y plate, versor y",
         {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
         {0, 1, 0},
         0,
         {0, 0, 1},
         kPi / 2,
         {0, 1, 0, -1, 0, 0, 0, 0, 1}},
        {"x-y plate, versor -x",
         {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
         {-1, 0, 0},
         0,
         {0, 0, 1},
         kPi,
         {-1, 0, 0, 0, -1, 0, 0, 0, 1}},
        {"x-z plate, versor x",
         {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
         {1, 0, 0},
         kPi / 2,
         {-1, 0, 0},
         0,
         {1, 0, 0, 0, 0, 1, 0, -1, 0}},
        // Numbered clockwise seen from +z: the normal is -z exactly.
        {"clockwise x-y plate, versor x",
         {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
         {1, 0, 0},
         kPi,
         {1, 0, 0},
         0,
         {1, 0, 0, 0, -1, 0, 0, 0, -1}},
    };
    for (const auto& c : cases) {
        PrepRun run;
        Model m;
        std::vector<int32_t> nodes;
        // The order of the corners is kept, since it decides which way the normal points.
        for (const auto& p : c.p) nodes.push_back(m.node(p[0], p[1], p[2]));
        m.element(201, nodes, m.versor(c.versor[0], c.versor[1], c.versor[2]), m.thickness_b2(0.1));
        m.commit();
        ASSERT_EQ(preprocess_stop_text(), "") << c.name;
        const auto& el = MOD_DATA::ELEM_INFO(1);
        EXPECT_NEAR(el.ANGLE_1, c.angle_1, kTol) << c.name;
        expect_vec(el.AXIS_1, c.axis_1, std::string(c.name) + " AXIS_1");
        EXPECT_NEAR(el.ANGLE_2, c.angle_2, kTol) << c.name;
        expect_mat(el.ROT_LOC, rows(c.rot_loc), std::string(c.name) + " ROT_LOC");
        // Unlike a beam, a plate keeps its whole frame in ROT_1, not just the first turn. With
        // versor y on the x-y plate ANGLE_1 is 0, yet ROT_1 is a quarter turn and not the
        // identity.
        expect_mat(el.ROT_1, el.ROT_LOC, std::string(c.name) + " ROT_1 = ROT_LOC");
        expect_mat(el.ROT_1_INV, el.ROT_GLB, std::string(c.name) + " ROT_1_INV = ROT_GLB");
        expect_proper_frame(el, c.name);
        // Every node lies in the local x-y plane.
        for (int n = 1; n <= 4; ++n) EXPECT_NEAR(el.NODE(n).XYZ_LOC(3), 0.0, kTol) << c.name << " node " << n;
    }
}

TEST(PreprocessingFrames, RandomDirectionsGiveTheMirroredVersorFrame) {
    // Beams and plates in many directions, some exactly or nearly against the
    // reference axis: the frame is a proper rotation; a beam's rows are
    // t x z_b, t, z_b (z_b the projected versor mirrored across ROT_1^T ez),
    // a plate's rows are w, n x w, n.
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // The tiny offsets of 1e-15 and 1e-13 place the direction beside the half-turn case, where the
    // cross product with the reference axis is almost zero and an axis normalised from it would be
    // mostly rounding error.
    std::vector<std::array<double, 3>> dirs = {{0, -1, 0},         {1e-15, -1, 0}, {0, -1, 1e-15}, {0, 0, -1},
                                               {1e-13, 1e-13, -1}, {0, 1, 0},      {0, 0, 1}};
    for (int i = 0; i < 60; ++i) dirs.push_back({u(gen), u(gen), u(gen)});
    PrepRun run;
    for (const auto& d : dirs) {
        for (int plate = 0; plate <= 1; ++plate) {
            // One PrepRun spans the whole loop, so the tables and element records are cleared on
            // each pass. Otherwise earlier nodes and elements would stay and ELEM_INFO(1) would
            // not be the element under test.
            MOD_DATA::reset_model_tables();
            MOD_DATA::reset_elements();
            Model m;
            const double dn = std::hypot(d[0], d[1], d[2]);
            // Braced initialisers are evaluated left to right, so the three draws have a fixed
            // order. They are also made when the next line replaces v, which keeps the later cases
            // unchanged.
            std::array<double, 3> v = {u(gen), u(gen), u(gen)};
            // Beams exactly along y or -y get a versor well off their axis, so these cases are
            // sure to reach the frame checks. Its y part of 0.1 still makes the projection do some
            // work.
            if (plate == 0 && d[0] == 0 && d[2] == 0) v = {0.3, 0.1, 0.8};
            const int32_t vs = m.versor(v[0], v[1], v[2]);
            Vec3 t{{d[0] / dn, d[1] / dn, d[2] / dn}};
            if (plate == 0) {
                const int32_t a = m.node(1, 2, 3);
                // The beam has length 2 and starts away from the origin, so its direction has to
                // come from the difference of the nodes and not from the second node alone.
                const int32_t b = m.node(1 + 2 * t(1), 2 + 2 * t(2), 3 + 2 * t(3));
                m.element(101, {a, b}, vs, m.point_section());
            } else {
                // Two in-plane directions p, q with p x q along t.
                Vec3 p = MOD_MATH::CROSS_PROD(t, std::fabs(t(1)) < 0.9 ? Vec3{{1, 0, 0}} : Vec3{{0, 1, 0}});
                const double pn = MOD_MATH::NORM(p);
                for (int k = 1; k <= 3; ++k) p(k) /= pn;
                // No normalising is needed, as t and p are perpendicular unit vectors. The corners
                // 0, p, p + q, q then run round a unit square whose normal p x q is t itself.
                const Vec3 q = MOD_MATH::CROSS_PROD(t, p);
                const int32_t a = m.node(0, 0, 0);
                const int32_t b = m.node(p(1), p(2), p(3));
                const int32_t c = m.node(p(1) + q(1), p(2) + q(2), p(3) + q(3));
                const int32_t e = m.node(q(1), q(2), q(3));
                m.element(201, {a, b, c, e}, vs, m.thickness_b2(0.1));
            }
            m.commit();
            const std::string stop = preprocess_stop_text();
            if (!stop.empty()) {
                // Only a versor (nearly) along the axis or normal may stop.
                EXPECT_NE(stop.find("VERSOR"), std::string::npos) << stop;
                continue;
            }
            const auto& el = MOD_DATA::ELEM_INFO(1);
            const std::string what = std::string(plate ? "plate" : "beam") + " d=(" + std::to_string(d[0]) + "," +
                                     std::to_string(d[1]) + "," + std::to_string(d[2]) + ")";
            expect_proper_frame(el, what);
            Vec3 vv{{v[0], v[1], v[2]}};
            const double vn = MOD_MATH::NORM(vv);
            for (int k = 1; k <= 3; ++k) vv(k) /= vn;
            // Builds the expected in-plane versor apart from the code under test: take the part
            // along t out of the unit versor, then rescale to length 1. For t = (0, -1, 0) and v =
            // (0.3, 0.1, 0.8) this leaves (0.3, 0, 0.8) / 0.854, about (0.351, 0, 0.936).
            const double vd = MOD_MATH::DOT_PROD(vv, t);
            Vec3 w;
            for (int k = 1; k <= 3; ++k) w(k) = vv(k) - vd * t(k);
            const double wn = MOD_MATH::NORM(w);
            for (int k = 1; k <= 3; ++k) w(k) /= wn;
            Mat3 want;
            if (plate == 0) {
                // e is global z taken back through the first turn, that is, where local z stood
                // before the second turn. It is read from the computed record because the first
                // turn is not unique for a beam against the reference axis.
                const Vec3 e = MOD_MATH::VEC_ROT(Vec3{{0, 0, 1}}, el.ROT_1_INV);
                const double we = MOD_MATH::DOT_PROD(w, e);
                Vec3 zb;
                // Mirrors w across e: the part along e stays and the part across it changes sign.
                // With e = (0, 0, 1), w = (0.351, 0, 0.936) becomes (-0.351, 0, 0.936).
                for (int k = 1; k <= 3; ++k) zb(k) = 2 * we * e(k) - w(k);
                const Vec3 xb = MOD_MATH::CROSS_PROD(t, zb);
                for (int k = 1; k <= 3; ++k) {
                    want(1, k) = xb(k);
                    want(2, k) = t(k);
                    want(3, k) = zb(k);
                }
            } else {
                // Here t is local z and w local x, so y = z x x closes a right-handed frame.
                // Swapping the factors would give a determinant of -1.
                const Vec3 yb = MOD_MATH::CROSS_PROD(t, w);
                for (int k = 1; k <= 3; ++k) {
                    want(1, k) = w(k);
                    want(2, k) = yb(k);
                    want(3, k) = t(k);
                }
            }
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) EXPECT_NEAR(el.ROT_LOC(i, j), want(i, j), 1e-9) << what;
        }
    }
}

// Runs the preprocessing twice on one model, first as a solid and then with its element code
// changed, so the second half also shows that nothing of the solid's frame is left in the record.
TEST(PreprocessingFrames, SolidsKeepTheGlobalAxesAndOtherCodesGetNoFrame) {
    PrepRun run;
    Model m;
    h8_grid(m, 1, 1, 1);
    // Move the grid so that the origin is not the global origin.
    m.commit();
    // Column 2 holds the x coordinate. The shift comes after commit, which has filled the table,
    // and before the preprocessing that reads it.
    for (int r = 1; r <= MOD_DATA::N_NODES; ++r) MOD_DATA::STRUCT_NODES(r, 2) += 5.0;
    ASSERT_EQ(preprocess_stop_text(), "");
    const auto& el = MOD_DATA::ELEM_INFO(1);
    // All six matrices must be set to the identity, ROT_2 and its inverse included, although a
    // solid has no turns.
    for (const Mat3* R : {&el.ROT_1, &el.ROT_1_INV, &el.ROT_LOC, &el.ROT_GLB, &el.ROT_2, &el.ROT_2_INV})
        expect_mat(*R, Mat3::identity(), "solid");
    expect_vec(el.ORIGIN, {5, 0, 0}, "solid origin");
    // Exact comparisons, because these values are plain zeros and not computed. The axis is a zero
    // vector here, whereas a beam with a zero first turn still reports y.
    EXPECT_EQ(el.ANGLE_1, 0.0);
    EXPECT_EQ(el.AXIS_1, Vec3{});
    // Frame positions: coordinates minus those of node 1.
    expect_vec(el.NODE(7).XYZ_LOC, {1, 1, 1}, "solid node 7");

    // A code outside the families: no frame, no nodes.
    MOD_DATA::reset_elements();
    // Column 1 of the connectivity is the element code. Only the element records were reset, so
    // the node and connectivity tables from the first half are still in use.
    MOD_DATA::CONNECTIVITY(1, 1) = 401;
    ASSERT_EQ(preprocess_stop_text(), "");
    const auto& z = MOD_DATA::ELEM_INFO(1);
    // The matrix stays all zeros and is not the identity, so an element without a frame differs
    // from a solid aligned with the global axes.
    expect_mat(z.ROT_LOC, Mat3{}, "other code");
    expect_vec(z.ORIGIN, {0, 0, 0}, "other code origin");
    EXPECT_EQ(z.N_NODES_ELE, 0);
    EXPECT_EQ(MOD_DATA::N_DOF, 0);
}

// Each case pairs a faulty element with a piece of the message it must give. The versor (-2, -2,
// 0) is opposite to its beam and not of unit length, so the parallel check has to hold for either
// sense and for any scale.
TEST(PreprocessingFrames, UnusableGeometryStopsNamingTheElement) {
    struct Bad {
        const char* name;
        int32_t code;
        std::vector<std::array<double, 3>> nodes;
        std::array<double, 3> versor;
        const char* text;
    };
    const Bad cases[] = {
        {"zero versor", 101, {{0, 0, 0}, {0, 2, 0}}, {0, 0, 0}, "IS ZERO"},
        {"versor along the beam", 101, {{0, 0, 0}, {1, 1, 0}}, {-2, -2, 0}, "PARALLEL TO THE BEAM AXIS"},
        {"versor along the plate normal",
         201,
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         {0, 0, 3},
         "NORMAL TO THE PLATE"},
        {"aligned plate corners", 201, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {1, 0, 0}, "ALIGNED"},
    };
    for (const auto& c : cases) {
        PrepRun run;
        Model m;
        // A sound first element, so that the faulty one is element 2.
        const int32_t a = m.node(10, 0, 0);
        const int32_t b = m.node(10, 1, 0);
        m.element(101, {a, b}, m.versor(0, 0, 1), m.point_section());
        std::vector<int32_t> nodes;
        for (const auto& p : c.nodes) nodes.push_back(m.node(p[0], p[1], p[2]));
        // The section must suit the element family, a point section for the beam code and a
        // thickness expansion for the plate, so that geometry is the only fault in the model.
        m.element(c.code, nodes, m.versor(c.versor[0], c.versor[1], c.versor[2]),
                  c.code == 101 ? m.point_section() : m.thickness_b2(0.1));
        m.commit();
        const std::string text = preprocess_stop_text();
        // The space after the 2 keeps a message about element 20 or 21 from matching.
        EXPECT_NE(text.find("ELEMENT 2 "), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ": " << text;
    }
}

TEST(PreprocessingFrames, VersorRowOutsideTheTableStopsNamingVersor) {
    PrepRun run;
    Model m;
    const int32_t a = m.node(0, 0, 0);
    const int32_t b = m.node(0, 1, 0);
    // Versor rows count from 1, so row 0 does not exist. The versor added next gives the table one
    // valid row, which means the stop comes from the row number and not from an empty table.
    m.element(101, {a, b}, 0, m.point_section());
    m.versor(0, 0, 1);
    m.commit();
    const std::string text = preprocess_stop_text();
    EXPECT_NE(text.find("VERSOR"), std::string::npos) << text;
}
