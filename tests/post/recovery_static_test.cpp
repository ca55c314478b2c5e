// Field recovery of the post nodes: positions, displacements, strains and
// stresses in the two frames, the thermal correction, the coupled fields and
// their stress parts.
#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "point_eval/mod_fun_post.hpp"
#include "post/post_recovery.hpp"
#include "post/recovery_fixture.hpp"
#include "support/stop.hpp"
#include "test_util.hpp"

using namespace recovery_test;

namespace {

void expect_voigt_near(const Voigt6& a, const Voigt6& b, double tol, const std::string& what = "") {
    for (int c = 1; c <= 6; ++c) EXPECT_NEAR(a(c), b(c), tol) << what << " component " << c;
}

Model taylor_beam(int type, double L = 2.0) {
    Model m;
    m.type = type;
    m.nodes = beam_nodes(type, L);
    m.sec_type = 201;
    m.sec_nodes = q4_section(0.4, 0.6);
    m.kinds.assign(m.nodes.size(), 1);
    m.nterms.assign(m.nodes.size(), 3);
    return m;
}

Model hexa(int type) {
    Model m;
    m.type = type;
    for (int k = 0; k < MOD_3D_LE::hex_nodes(type); ++k) {
        const double* c = MOD_3D_LE::HEX_NODE[k];
        m.nodes.push_back(v3(1.0 + 1.1 * c[0] + 0.1 * c[1] * c[2], 0.5 + 0.9 * c[1] + 0.05 * c[0] * c[0], 1.3 * c[2]));
    }
    return m;
}

Mat3 gradient(std::initializer_list<double> v) {
    Mat3 A;
    int i = 0;
    for (double x : v) {
        A(i / 3 + 1, i % 3 + 1) = x;
        ++i;
    }
    return A;
}

class Recovery : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }
    zuno::test::ScratchDir dir_; // SELECT_MATERIAL_POST writes a trace line
};

/// Beam strains and stresses of a local displacement gradient under `frame`,
/// on a Taylor beam whose element frame is turned by R.
struct BeamResult {
    Voigt6 eps, sig;
};
BeamResult beam_fields(const Mat3& R, const Mat3& A_local, const char* frame) {
    reset_all();
    MOD_MANAGEMENT::LOCK_1D = "NONE";
    Model m = taylor_beam(102);
    m.R = R;
    m.build();
    // global block values: R times the local field
    m.set_linear_field([&](const Vec3& x) { return mul(R, mul(A_local, x)); });
    double C[6][6];
    isotropic(200.0, 0.3, C);
    one_lamina(C, MOD_DATA::MF_RECORD{});
    make_post_mesh(0.5);
    MOD_POSTPROCESSING::POST_FRAME = frame;
    zuno::EPS1D(201, 102);
    zuno::SIGMA1D();
    return {slots6(5, 10), slots6(5, 16)};
}

} // namespace

TEST_F(Recovery, PositionsUseTheGlobalSetAndDisplacementsComeBackGlobal) {
    Model m = taylor_beam(101);
    m.R = rotation(0.6, 1, 2, -1);
    m.build();
    const Mat3 A = gradient({0.01, 0.02, -0.01, 0.0, 0.03, 0.005, -0.02, 0.01, 0.002});
    const Field u = linear_global_field(A, m.R, v3(1, 2, 3));
    m.set_linear_field(u);
    make_post_mesh();
    m.load_global();
    zuno::XYZ1D(201, 101);
    m.load_local();
    zuno::DISP1D(201, 101);
    for (int k = 1; k <= 27; ++k) {
        const double* c = MOD_3D_LE::HEX_NODE[k - 1];
        // element-frame point: section point (x, z) at (f1, f3), axis at f2
        const Vec3 sp = MOD_FUN_POST::XYZ_2D(201, c[0], c[2], MOD_DATA::XYZ_ELE_S);
        const Vec3 xl = v3(sp(1), (c[1] + 1.0), sp(3));
        const Vec3 xg = mul(m.R, xl);
        const Vec3 d = u(xl);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_NEAR(slot(k, 3 + i), xg(i), 1e-14) << "node " << k;
            EXPECT_NEAR(slot(k, 6 + i), d(i), 1e-14) << "node " << k;
        }
        // the other slots keep their values
        EXPECT_EQ(slot(k, 10), 1010.0);
        EXPECT_EQ(slot(k, 1), c[0]);
    }
    // the other post sub-element is untouched
    EXPECT_EQ(MOD_POSTPROCESSING::ELEM_P(1).SEC(1).SUB_NODES(1, 1, 4), 1004.0);
    // no post nodes: nothing is written
    MOD_POSTPROCESSING::N_SUB_NODES = 0;
    slot_ref(1, 7) = -5.0;
    zuno::DISP1D(201, 101);
    EXPECT_EQ(slot(1, 7), -5.0);
}

TEST_F(Recovery, SolidPositionsAndDisplacementsAtTheCorners) {
    Model m = hexa(303);
    m.build();
    m.set_random(3);
    make_post_mesh();
    m.load_global();
    zuno::XYZ3D(303);
    zuno::DISP3D(0, 303);
    for (int k = 1; k <= 27; ++k) {
        const int b = m.first[k - 1][0];
        for (int i = 1; i <= 3; ++i) {
            EXPECT_NEAR(slot(k, 3 + i), m.nodes[k - 1](i), 1e-13);
            EXPECT_NEAR(slot(k, 6 + i), MOD_DATA::UNKNOWNS(b + i - 1), 1e-13);
        }
    }
}

TEST_F(Recovery, GlobalOutputOfABeamAlongXEqualsTheBeamAlongYRelabelled) {
    // The same problem in element terms: bending, stretching, shear and twist.
    const Mat3 A = gradient({0.002, 0.004, -0.003, 0.001, 0.005, 0.006, 0.004, -0.002, -0.001});
    const BeamResult along_y = beam_fields(Mat3::identity(), A, "GLB");
    // element axis y along global X: R e_y = e_X, R e_x = -e_Y
    const Mat3 Rx = rotation(-std::numbers::pi / 2, 0, 0, 1);
    const BeamResult along_x = beam_fields(Rx, A, "GLB");
    // relabel: X of the second problem is Y of the first, Y is -X, Z is Z
    auto relabel = [](const Voigt6& a) { return Voigt6{{a(2), a(1), a(3), a(5), -a(4), -a(6)}}; };
    expect_voigt_near(along_x.eps, relabel(along_y.eps), 1e-15, "strain");
    expect_voigt_near(along_x.sig, relabel(along_y.sig), 1e-12, "stress");
    // the shear components are not trivial: the test sees the direction of the turn
    EXPECT_GT(std::abs(along_y.eps(4)), 1e-4);
    EXPECT_GT(std::abs(along_y.eps(5)), 1e-4);
    // "LOC" leaves both in element axes: the same values for both beams
    const BeamResult ly = beam_fields(Mat3::identity(), A, "LOC");
    const BeamResult lx = beam_fields(Rx, A, "LOC");
    expect_voigt_near(lx.eps, ly.eps, 1e-15);
    expect_voigt_near(lx.sig, ly.sig, 1e-12);
}

TEST_F(Recovery, GlobalStrainsOfAGeneralFrameAreThoseOfTheGlobalGradient) {
    const Mat3 Ag = gradient({0.002, 0.004, -0.003, 0.001, 0.005, 0.006, 0.004, -0.002, -0.001});
    const Mat3 R = rotation(0.9, 1, -2, 0.7);
    const Mat3 Al = mul(transpose(R), mul(Ag, R));
    const BeamResult glb = beam_fields(R, Al, "GLB");
    expect_voigt_near(glb.eps, eng_strain(Ag), 1e-15);
    const BeamResult loc = beam_fields(R, Al, "LOC");
    expect_voigt_near(glb.sig, MOD_FUN_POST::STRESS_TO_GLB(loc.sig, R), 1e-12);
    // a frame word other than "GLB" leaves the element axes
    for (const char* f : {"glb", "Glb", "   ", "XYZ"}) {
        const BeamResult other = beam_fields(R, Al, f);
        expect_voigt_near(other.eps, loc.eps, 0.0, f);
        expect_voigt_near(other.sig, loc.sig, 0.0, f);
    }
}

TEST_F(Recovery, IsotropicUniaxialStrainGivesTheLameStresses) {
    const double E = 210.0, nu = 0.3, e0 = 1e-3;
    const double lam = E * nu / ((1 + nu) * (1 - 2 * nu)), mu = E / (2 * (1 + nu));
    for (int type : {301, 302, 303}) {
        for (const char* frame : {"LOC", "GLB"}) {
            reset_all();
            MOD_MANAGEMENT::LOCK_3D = "NONE";
            Model m = hexa(type);
            m.build();
            m.set_linear_field([&](const Vec3& x) { return v3(e0 * x(1), 0, 0); });
            double C[6][6];
            isotropic(E, nu, C);
            one_lamina(C, MOD_DATA::MF_RECORD{});
            make_post_mesh();
            MOD_POSTPROCESSING::POST_FRAME = frame;
            zuno::EPS3D(0, type);
            zuno::SIGMA3D();
            for (int k : {1, 9, 27})
                expect_voigt_near(slots6(k, 16), Voigt6{{(lam + 2 * mu) * e0, lam * e0, lam * e0, 0, 0, 0}}, 1e-12,
                                  std::to_string(type) + frame);
        }
    }
}

TEST_F(Recovery, ThermalLoadLeavesFreeExpansionStressFree) {
    // alpha with shear parts; C alpha as the lamina's thermal stress coefficients
    const double alpha[6] = {1e-5, 2e-5, 1.5e-5, 4e-6, -2e-6, 3e-6};
    const double T = 80.0;
    double C[6][6];
    isotropic(100.0, 0.25, C);
    MOD_DATA::MF_RECORD mf;
    for (int i = 1; i <= 6; ++i) {
        double s = 0.0;
        for (int j = 1; j <= 6; ++j) s += C[i - 1][j - 1] * alpha[j - 1];
        mf.C_T_EXP(i) = s;
    }
    // displacement gradient whose engineering strain is alpha * T
    const Mat3 G = gradient({alpha[0] * T, alpha[5] * T / 2, alpha[3] * T / 2, alpha[5] * T / 2, alpha[1] * T,
                             alpha[4] * T / 2, alpha[3] * T / 2, alpha[4] * T / 2, alpha[2] * T});
    for (const char* frame : {"LOC", "GLB"}) {
        // beam in a turned frame: the same expansion in element axes
        reset_all();
        MOD_MANAGEMENT::ANALYSIS_TYPE = 199;
        MOD_MANAGEMENT::LOCK_1D = "NONE";
        MOD_DATA::T_COST_FLAG = true;
        MOD_DATA::T_LOAD_PAR(1) = T;
        Model b = taylor_beam(101);
        b.R = rotation(0.7, 0.2, 1, 0.4);
        b.build();
        b.set_linear_field([&](const Vec3& x) { return mul(b.R, mul(G, x)); });
        one_lamina(C, mf);
        make_post_mesh();
        MOD_POSTPROCESSING::POST_FRAME = frame;
        zuno::EPS1D(201, 101);
        zuno::SIGMA1D();
        for (int k = 1; k <= 27; ++k) expect_voigt_near(slots6(k, 16), Voigt6{}, 1e-12, frame);
        // the solid: global axes
        reset_all();
        MOD_MANAGEMENT::ANALYSIS_TYPE = 199;
        MOD_MANAGEMENT::LOCK_3D = "NONE";
        MOD_DATA::T_COST_FLAG = true;
        MOD_DATA::T_LOAD_PAR(1) = T;
        Model s = hexa(301);
        s.build();
        s.set_linear_field([&](const Vec3& x) { return mul(G, x); });
        one_lamina(C, mf);
        make_post_mesh();
        MOD_POSTPROCESSING::POST_FRAME = frame;
        zuno::EPS3D(0, 301);
        zuno::SIGMA3D();
        for (int k = 1; k <= 27; ++k) expect_voigt_near(slots6(k, 16), Voigt6{}, 1e-12, frame);
    }
}

TEST_F(Recovery, ThermalCorrectionUsesTheTemperatureAtThePoint) {
    double C[6][6];
    isotropic(100.0, 0.25, C);
    MOD_DATA::MF_RECORD mf;
    const double ca[6] = {3, 4, 5, 0.5, -0.25, 0.75};
    for (int i = 1; i <= 6; ++i) mf.C_T_EXP(i) = ca[i - 1];
    // "T-LINR": temperatures 10 at z = -0.3 and 40 at z = 0.3: the load's
    // profile is T5 + q (z - z0), q = 30 / 0.6
    MOD_MANAGEMENT::ANALYSIS_TYPE = 199;
    MOD_MANAGEMENT::LOCK_1D = "NONE";
    MOD_DATA::T_LINR_FLAG = true;
    MOD_DATA::T_LOAD_PAR(5) = 10;
    MOD_DATA::T_LOAD_PAR(6) = 40;
    MOD_DATA::T_LOAD_PAR(7) = -0.3;
    MOD_DATA::T_LOAD_PAR(8) = 0.3;
    Model b = taylor_beam(101);
    b.build(); // UNKNOWNS zero: no strain
    one_lamina(C, mf);
    make_post_mesh();
    MOD_POSTPROCESSING::POST_FRAME = "LOC";
    zuno::EPS1D(201, 101);
    zuno::SIGMA1D();
    for (int k = 1; k <= 27; ++k) {
        const double z = 0.3 * MOD_3D_LE::HEX_NODE[k - 1][2]; // section z at f3
        const double Tk = 10.0 + 30.0 / 0.6 * (z + 0.3);
        Voigt6 expect;
        for (int i = 1; i <= 6; ++i) expect(i) = -ca[i - 1] * Tk;
        expect_voigt_near(slots6(k, 16), expect, 1e-12, "node " + std::to_string(k));
    }
    // another analysis: no correction; plates: none either
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    zuno::SIGMA1D();
    expect_voigt_near(slots6(1, 16), Voigt6{}, 0.0);
}

TEST_F(Recovery, StressRoutinesRestoreTheNodeIndex) {
    Model m = taylor_beam(101);
    m.build();
    double C[6][6];
    isotropic(1.0, 0.0, C);
    one_lamina(C, MOD_DATA::MF_RECORD{});
    make_post_mesh();
    MOD_DATA::I = 3;
    MOD_POSTPROCESSING::N_SUB_NODES = 0;
    zuno::SIGMA1D();
    EXPECT_EQ(MOD_DATA::I, 3);
    EXPECT_EQ(MOD_DATA::ILAM, 1); // the selection ran although no node is written
    EXPECT_EQ(MOD_DATA::C_SEL(1, 1), 1.0);
    zuno::SIGMA_TEMP();
    EXPECT_EQ(MOD_DATA::I, 3);
}

TEST_F(Recovery, NonlinearBeamStrainsAreGreenLagrangeInTheRequestedFrame) {
    // A rigid rotation of 30 degrees leaves no Green-Lagrange strain; a
    // stretch of the axis by lambda gives (lambda^2 - 1)/2 along it, turned
    // into global axes under "GLB" like the linear strains.
    for (const char* frame : {"LOC", "GLB"}) {
        reset_all();
        Model m = taylor_beam(102);
        m.R = rotation(0.6, 1, 2, -1);
        m.build();
        Mat3 Q = rotation(std::numbers::pi / 6.0, 0.3, -1, 0.2);
        for (int i = 1; i <= 3; ++i) Q(i, i) -= 1.0;
        m.set_linear_field(linear_global_field(Q, m.R, v3(1, 2, 3)));
        make_post_mesh();
        MOD_POSTPROCESSING::POST_FRAME = frame;
        zuno::EPS1D_GNL(201, 102);
        for (int k = 1; k <= 27; ++k) expect_voigt_near(slots6(k, 10), Voigt6{}, 1e-14, frame);

        const double lambda = 1.25, g = 0.5 * (lambda * lambda - 1.0);
        Mat3 A;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) A(i, j) = (lambda - 1.0) * m.R(i, 2) * m.R(j, 2);
        m.set_linear_field(linear_global_field(A, m.R, v3(0, 0, 0)));
        zuno::EPS1D_GNL(201, 102);
        Voigt6 local;
        local(2) = g;
        const Voigt6 expect = std::string(frame) == "GLB" ? MOD_FUN_POST::STRAIN_TO_GLB(local) : local;
        for (int k = 1; k <= 27; ++k) {
            expect_voigt_near(slots6(k, 10), expect, 1e-14, frame);
            EXPECT_EQ(slot(k, 16), 1016.0); // the stresses are not touched
        }
    }
}

TEST_F(Recovery, PotentialNeedsTheElectricFlagOfTheMaterialRow) {
    double C[6][6];
    isotropic(1.0, 0.0, C);
    for (int flag_row : {1, 2}) {
        reset_all();
        MOD_MANAGEMENT::ANALYSIS_TYPE = 121;
        Model m = taylor_beam(101);
        m.block_size = 4;
        m.build();
        for (int v = 1; v <= 2; ++v) m.set_block_scalar(v, 1, 3, 7.0);
        // the lamina's material is row 2 (its id column says otherwise)
        one_lamina(C, MOD_DATA::MF_RECORD{}, 2, 2);
        MOD_DATA::MATERIALS(2, 1) = 1;
        MOD_DATA::MAT_FLAG(flag_row, 2) = 1;
        make_post_mesh();
        zuno::VOLT1D(201, 101);
        EXPECT_EQ(MOD_DATA::ILAM, 1);
        EXPECT_NEAR(slot(5, 41), flag_row == 2 ? 7.0 : 0.0, 1e-14) << flag_row;
        EXPECT_EQ(MOD_FUN_POST::SECTION_ELECTRIC_FLAG(1, 1), flag_row == 2);
    }
}

TEST_F(Recovery, ElectricFieldAndItsStressPart) {
    const double g = 2.0;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 121;
    Model m = taylor_beam(102);
    m.R = rotation(0.8, 1, 0, 1);
    m.block_size = 4;
    m.build();
    for (int v = 1; v <= 3; ++v) m.set_block_scalar(v, 1, 3, g * m.nodes[v - 1](2));
    double C[6][6];
    isotropic(1.0, 0.0, C);
    MOD_DATA::MF_RECORD mf;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 6; ++j) mf.Z_EXP(i, j) = 10.0 * i + j;
    one_lamina(C, mf);
    make_post_mesh();
    // "LOC": the gradient in element axes and e^T E
    MOD_POSTPROCESSING::POST_FRAME = "LOC";
    zuno::ELE_VOLT1D(201, 102);
    zuno::SIGMA_VOLT();
    EXPECT_NEAR(slot(3, 42), 0.0, 1e-14);
    EXPECT_NEAR(slot(3, 43), g, 1e-13);
    EXPECT_NEAR(slot(3, 44), 0.0, 1e-14);
    Voigt6 loc;
    for (int j = 1; j <= 6; ++j) loc(j) = g * (20.0 + j);
    expect_voigt_near(slots6(3, 45), loc, 1e-12);
    // "GLB": g times the second column of R, and the part turned as a tensor
    MOD_POSTPROCESSING::POST_FRAME = "GLB";
    zuno::ELE_VOLT1D(201, 102);
    zuno::SIGMA_VOLT();
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(slot(3, 41 + i), g * m.R(i, 2), 1e-13);
    expect_voigt_near(slots6(3, 45), MOD_FUN_POST::STRESS_TO_GLB(loc, m.R), 1e-11);
}

TEST_F(Recovery, TemperatureMoistureAndTheirStressParts) {
    double C[6][6];
    isotropic(1.0, 0.0, C);
    MOD_DATA::MF_RECORD mf;
    for (int i = 1; i <= 6; ++i) {
        mf.C_T_EXP(i) = i;
        mf.C_H_EXP(i) = -0.5 * i;
    }
    MOD_MANAGEMENT::ANALYSIS_TYPE = 171;
    Model m = taylor_beam(101);
    m.block_size = 5;
    m.build();
    for (int v = 1; v <= 2; ++v) {
        m.set_block_scalar(v, 1, 3, 1.0); // temperature
        m.set_block_scalar(v, 1, 4, 2.0); // moisture
    }
    one_lamina(C, mf);
    make_post_mesh();
    MOD_POSTPROCESSING::POST_FRAME = "LOC";
    zuno::TEMP1D(201, 101);
    zuno::HYGRO1D(201, 101);
    zuno::SIGMA_TEMP();
    zuno::SIGMA_HYGRO();
    for (int k : {1, 14, 27}) {
        EXPECT_NEAR(slot(k, 31), 1.0, 1e-14);
        EXPECT_NEAR(slot(k, 51), 2.0, 1e-14);
        expect_voigt_near(slots6(k, 34), Voigt6{{1, 2, 3, 4, 5, 6}}, 1e-14);
        expect_voigt_near(slots6(k, 52), Voigt6{{-1, -2, -3, -4, -5, -6}}, 1e-14);
        EXPECT_EQ(slot(k, 41), 1041.0); // untouched
    }
    // solids: temperature of the fourth unknown, same part in both frames
    reset_all();
    MOD_MANAGEMENT::ANALYSIS_TYPE = 111;
    Model s = hexa(301);
    s.block_size = 4;
    s.build();
    for (int v = 1; v <= 8; ++v) s.set_block_scalar(v, 1, 3, 3.0);
    one_lamina(C, mf);
    make_post_mesh();
    zuno::TEMP3D(0, 301);
    MOD_POSTPROCESSING::POST_FRAME = "GLB";
    zuno::SIGMA_TEMP();
    expect_voigt_near(slots6(9, 34), Voigt6{{3, 6, 9, 12, 15, 18}}, 1e-13);
}

TEST_F(Recovery, PlateTemperatureIsRecoveredExactlyAtEveryPostNode) {
    // A distorted Q4 plate on a two-node thickness element from z0 to z1,
    // T = T0 + a x + b y + c z + d z^2: Taylor nodes of three thickness
    // terms hold it exactly, Lagrange thickness nodes its linear part.
    const double x[4] = {0.0, 2.0, 2.3, -0.2}, y[4] = {0.0, 0.2, 1.5, 1.1}, z0 = -0.1, z1 = 0.15;
    const double T0 = 20.0, a = 3.0, b = -1.5, c = 40.0;
    const double xi_n[4] = {-1, 1, 1, -1}, eta_n[4] = {-1, -1, 1, 1};
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind == 1 ? "Taylor thickness" : "Lagrange thickness");
        const double d = kind == 1 ? 250.0 : 0.0;
        auto T = [&](double px, double py, double pz) { return T0 + a * px + b * py + c * pz + d * pz * pz; };
        reset_all();
        MOD_MANAGEMENT::ANALYSIS_TYPE = 111;
        Model m;
        m.type = 201;
        for (int k = 0; k < 4; ++k) m.nodes.push_back(v3(x[k], y[k], 0.0));
        m.sec_type = 101;
        m.sec_nodes = {v3(0, 0, z0), v3(0, 0, z1)};
        m.kinds.assign(4, kind);
        m.nterms.assign(4, 3);
        m.block_size = 4;
        m.build();
        for (int v = 1; v <= 4; ++v) {
            if (kind == 1) { // terms 1, z, z^2
                m.set_block_scalar(v, 1, 3, T(x[v - 1], y[v - 1], 0.0));
                m.set_block_scalar(v, 2, 3, c);
                m.set_block_scalar(v, 3, 3, d);
            } else { // the temperatures of the two thickness nodes
                m.set_block_scalar(v, 1, 3, T(x[v - 1], y[v - 1], z0));
                m.set_block_scalar(v, 2, 3, T(x[v - 1], y[v - 1], z1));
            }
        }
        make_post_mesh(0.8);
        zuno::TEMP2D(101, 201);
        for (int k = 1; k <= 27; ++k) {
            const double xi = slot(k, 1), eta = slot(k, 2), nu = slot(k, 3);
            double px = 0.0, py = 0.0;
            for (int n = 0; n < 4; ++n) {
                const double N = (1 + xi_n[n] * xi) * (1 + eta_n[n] * eta) / 4;
                px += N * x[n];
                py += N * y[n];
            }
            const double pz = z0 + (z1 - z0) * (nu + 1) / 2;
            EXPECT_NEAR(slot(k, 31), T(px, py, pz), 1e-12) << "post node " << k;
            EXPECT_EQ(slot(k, 32), 1032.0) << "post node " << k; // the next slot is left alone
        }
    }
}
