// The shared steps of the prestress and aeroelastic procedures: banner field,
// matrix sums and value images of totals, side-file records.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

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

} // namespace
} // namespace zuno::test
