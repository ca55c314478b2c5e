// The shared steps of the prestress and aeroelastic procedures: banner field,
// matrix sums and value images of totals, side-file records.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "iofile/input_fixture.hpp"
#include "matrices/sparse_fixtures.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "procedures/procedure_frame.hpp"
#include "test_util.hpp"

namespace zuno::test {
namespace {

TEST(ProcedureFrame, BannerIsRightAlignedOrCutToItsField) {
    ScratchDir dir; // the trace line goes to an unopened report unit: a file in the scratch folder
    struct Case {
        const char* text;
        int width;
        std::string shown;
    };
    const std::string t167 = "--> PROCEDURE 167 - FREE VIBRATION - THERMAL ANALYSIS:";
    const std::string t503 = "--> PROCEDURE 503 - AERODYNAMIC ANALYSIS :";
    const std::vector<Case> cases = {
        {t167.c_str(), 70, std::string(16, ' ') + t167},
        {t503.c_str(), 70, std::string(28, ' ') + t503},
        {t167.c_str(), 40, t167.substr(0, 40)},
    };
    for (const Case& c : cases) {
        ConsoleCapture cap;
        frame::banner("PROCEDURE_167", "procedure_167", c.text, c.width);
        EXPECT_EQ(cap.text(), "\n" + c.shown + "\n");
    }
}

TEST(ProcedureFrame, SumAndValueImagesRebuildTheTotal) {
    // K (3 x 3, full first row) and A (a lower entry outside K's pattern):
    // K_TOT = K + A on the union pattern; the images hold K's and A's values
    // on that pattern, zero where each has no entry, and sum back to K_TOT.
    SparseGuard guard(3);
    std::mt19937 g(7);
    MapMatrix K(3, 3), A(3, 3);
    K.row(1) = {{1, 4.0}, {2, -1.0}, {3, 0.5}};
    K.row(2) = {{2, 3.0}};
    K.row(3) = {{3, 2.0}};
    A.row(1) = {{1, 0.25}};
    A.row(3) = {{1, -7.0}, {3, 1.0}};
    build_named(MOD_MATRICES::K_MAT, K, g);
    build_named(MOD_MATRICES::K_AST, A, g);
    frame::slot_sum("K_MAT", "K_AST", "K_TOT");
    const MapMatrix T = get_named(MOD_MATRICES::K_TOT, 3);
    EXPECT_EQ(T.nz(), 6);
    EXPECT_EQ(T.at(1, 1), 4.25);
    EXPECT_EQ(T.at(3, 1), -7.0);
    EXPECT_EQ(T.at(3, 3), 3.0);
    const std::vector<double> total(MOD_MATRICES::K_TOT.VAL.storage());

    Array1<double> ku("K_U"), ka("K_A");
    frame::value_image("K_TOT", "K_MAT", ku);
    frame::value_image("K_TOT", "K_AST", ka);
    ASSERT_EQ(ku.size(), 6u);
    ASSERT_EQ(ka.size(), 6u);
    const auto& P = MOD_MATRICES::K_TOT;
    for (int32_t r = 1; r <= 3; ++r)
        for (int32_t p = P.ROW_P(r); p < P.ROW_P(r + 1); ++p) {
            EXPECT_EQ(ku(p), K.at(r, P.COL(p))) << r << "," << P.COL(p);
            EXPECT_EQ(ka(p), A.at(r, P.COL(p))) << r << "," << P.COL(p);
            EXPECT_EQ(P.VAL(p), 0.0); // an image leaves the total's values at zero
            EXPECT_EQ(ku(p) + ka(p), total[static_cast<std::size_t>(p - 1)]);
        }

    // A total of one matrix alone takes its pattern and values.
    Array1<double> da("D_A");
    frame::single_image("D_TOT", "K_AST", da);
    EXPECT_TRUE(same_matrix(get_named(MOD_MATRICES::D_TOT, 3), get_named(MOD_MATRICES::K_AST, 3)));
    EXPECT_EQ(da.storage(), MOD_MATRICES::K_AST.VAL.storage());

    // A contributor whose entries leave the total's pattern cannot be imaged.
    MapMatrix B(3, 3);
    B.row(2) = {{3, 1.0}};
    build_named(MOD_MATRICES::D_AST, B, g);
    Array1<double> bad("bad");
    const std::string text = stop_text([&] { frame::value_image("K_TOT", "D_AST", bad); });
    EXPECT_NE(text.find("NOT ALL WITHIN THE PATTERN OF K_TOT"), std::string::npos) << text;
    if (MOD_MATRICES::O_MTR.allocated()) MOD_MATRICES::O_MTR.deallocate();
}

TEST(ProcedureFrame, SideFileRecordsAndCheckedWrites) {
    const std::vector<double> v = {1234.56, -0.05, 0.0, 1.0e-120};
    // A three-digit exponent keeps its letter, as in every table.
    EXPECT_EQ(frame::e15_record(v), "    0.12346E+04   -0.50000E-01    0.00000E+00   0.10000E-119");
    EXPECT_EQ(frame::e15_record({}), "");

    ScratchDir dir;
    frame::write_line_checked(45335, frame::e15_record(v));
    frame::write_line_checked(45335, "second");
    units::reset();
    EXPECT_EQ(read_lines(dir.path() / "fort.45335"), (std::vector<std::string>{frame::e15_record(v), "second"}));
    // A side file that cannot be written stops the run with the diagnosis.
    std::filesystem::create_directory(dir.path() / "fort.5505");
    const std::string text = stop_text([] { frame::write_line_checked(5505, "x"); });
    EXPECT_NE(text.find("fort.5505"), std::string::npos) << text;
}

TEST(ProcedureFrame, ModesScaleToAUnitPeakAndAZeroModeStaysAsItIs) {
    ScratchDir dir;
    MOD_DATA::N_DOF = 3;
    MOD_MANAGEMENT::N_MODES = 2;
    MOD_DATA::EIGENVECTORS.allocate(3, 2);
    const double v[3] = {0.5, -2.0, 1.0};
    for (int i = 1; i <= 3; ++i) MOD_DATA::EIGENVECTORS(i, 1) = v[i - 1];
    ConsoleCapture cap;
    frame::scale_modes();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(MOD_DATA::EIGENVECTORS(i, 1), v[i - 1] / 2.0) << i;
        EXPECT_EQ(MOD_DATA::EIGENVECTORS(i, 2), 0.0) << i;
    }
    EXPECT_NE(cap.text().find("MODE 2 HAS NO NON-ZERO COMPONENT: IT IS LEFT UNSCALED"), std::string::npos)
        << cap.text();
    MOD_DATA::EIGENVECTORS.deallocate();
    MOD_DATA::N_DOF = 0;
    MOD_MANAGEMENT::N_MODES = 0;
}

TEST(ProcedureFrame, ModeRequestsStopBeforeAnythingIsBuilt) {
    // The solver gives at most order - 2 eigenpairs; its dense workspace of
    // ncv (3 ncv + 6) entries, ncv = 4 m + 5 basis vectors, takes a 32-bit
    // length: at most ncv = 26753 (3 * 26753^2 + 6 * 26753 = 2147329545),
    // so m = 6687 once the order exceeds 26753.
    using P = frame::ModeProblems;
    struct Case {
        int32_t n_dof;
        int32_t modes;
        P problems;
        std::string object; ///< empty: no stop
    };
    const std::string linear = "ANALYSIS.dat: N. MODES ";
    const std::vector<Case> cases = {
        {180, 10, P::Linear, ""},
        {180, 178, P::Linear, ""},
        {180, 179, P::Linear, linear + "179 ABOVE 178, THE MOST AN EIGENPROBLEM OF 180 UNKNOWNS GIVES"},
        {180, 5000000, P::Linear, linear + "5000000 ABOVE 178, THE MOST AN EIGENPROBLEM OF 180 UNKNOWNS GIVES"},
        {180, 358, P::Quadratic, ""},
        {180, 359, P::Quadratic,
         linear + "359 ABOVE 358, THE MOST THE QUADRATIC EIGENPROBLEM OF 180 UNKNOWNS (ORDER 360) GIVES"},
        {180, 179, P::Both, linear + "179 ABOVE 178, THE MOST AN EIGENPROBLEM OF 180 UNKNOWNS GIVES"},
        {180, 0, P::Linear, linear + "0 BELOW 1: THE ANALYSIS COMPUTES MODES"},
        {180, -3, P::Quadratic, linear + "-3 BELOW 1: THE ANALYSIS COMPUTES MODES"},
        {2, 1, P::Linear, linear + "1 ABOVE 0, THE MOST AN EIGENPROBLEM OF 2 UNKNOWNS GIVES"},
        {100000, 6688, P::Linear,
         linear + "6688 ABOVE 6687, THE MOST WHOSE EIGEN-SOLVER WORKSPACE FITS A 32-BIT LENGTH (26757 BASIS VECTORS "
                  "NEED 2147971689 ENTRIES)"},
        // The workspace of the quadratic problem, of order 2 x 20000 > 26753.
        {20000, 7000, P::Both,
         linear + "7000 ABOVE 6687, THE MOST WHOSE EIGEN-SOLVER WORKSPACE FITS A 32-BIT LENGTH (28005 BASIS VECTORS "
                  "NEED 2353008105 ENTRIES)"},
    };
    for (const Case& c : cases) {
        InputFolder f;
        MOD_DATA::N_DOF = c.n_dof;
        MOD_MANAGEMENT::N_MODES = c.modes;
        const Outcome o = f.run([&] { frame::check_mode_request(c.problems, 2); });
        if (c.object.empty()) EXPECT_FALSE(o.stopped) << c.n_dof << " " << c.modes << ": " << o.object;
        else expect_check(o, "procedure_frame", "CHECK_MODE_REQUEST", "READING", c.object);
    }
    // A count the solver can give whose storage no machine holds: the figure it needs.
    InputFolder f;
    MOD_DATA::N_DOF = 2000000000;
    MOD_MANAGEMENT::N_MODES = 6000;
    const Outcome o = f.run([] { frame::check_mode_request(P::Linear, 2); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.object.rfind("ANALYSIS.dat: N. MODES 6000: THE EIGEN SOLVER AND THE MODES OF 2000000000 UNKNOWNS "
                             "NEED 5.",
                             0),
              0u)
        << o.object;
    EXPECT_NE(o.object.find(" BYTES AVAILABLE"), std::string::npos) << o.object;
    MOD_DATA::N_DOF = 0;
    MOD_MANAGEMENT::N_MODES = 0;
}

} // namespace
} // namespace zuno::test
