// Files of the post-processing driver's own writers: the matrix and vector
// dumps, the time-load amplitude table and the mode tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_newmark.hpp"
#include "mod/mod_postprocessing.hpp"
#include "post/post_dynamic.hpp"
#include "post/postprocessing.hpp"
#include "support/stop.hpp"
#include "test_util.hpp"

namespace {

using zuno::test::read_file;
using zuno::test::read_lines;

// Runs each test in its own scratch directory with the report files open. The MOD_ modules hold
// global state, so the same reset() runs before a test, to drop what earlier tests left, and again
// after it.
class PostFiles : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        dir_.make_output_folders();
        zuno::OPEN_REPORT_FILES();
    }
    void TearDown() override {
        // The report files are closed here because dir_ is a member and is destroyed only after
        // TearDown; no report file is then still open when the scratch directory object goes.
        zuno::CLOSE_REPORT_FILES();
        reset();
    }
    static void reset() {
        MOD_DATA::reset_model_tables();
        MOD_DATA::reset_elements();
        MOD_DATA::reset_run_vectors();
        MOD_MATRICES::reset();
        MOD_NEWMARK::reset();
        MOD_POSTPROCESSING::reset();
        MOD_MANAGEMENT::reset();
    }
    /// Parses "i j v" lines.
    struct Entry {
        int i, j;
        double v;
    };
    // Reads one Entry per line and checks the layout as it goes. The checks are EXPECTs, so a
    // malformed line fails the test but parsing continues, with x zero-initialised beforehand. The
    // leading blank is required, as in Fortran list output.
    static std::vector<Entry> parse3(const std::string& file) {
        std::vector<Entry> e;
        for (const auto& l : read_lines(file)) {
            std::istringstream is(l);
            Entry x{};
            is >> x.i >> x.j >> x.v;
            EXPECT_FALSE(is.fail()) << l;
            EXPECT_EQ(l[0], ' ');
            e.push_back(x);
        }
        return e;
    }
    zuno::test::ScratchDir dir_;
    zuno::test::ConsoleCapture console_;
};

/// A 3 x 3 matrix of 7 stored entries (tridiagonal plus corner pattern).
void fill_matrix(MOD_MATRICES::CRS_MATRIX& m) {
    // Row pointers are 1-based: row r owns entries rowp[r-1] to rowp[r]-1, counting rowp from 0.
    // Row 1 has entries 1-2, row 2 entries 3-5 and row 3 entries 6-7; the final 8 is one past the
    // last entry.
    const int rowp[] = {1, 3, 6, 8};
    const int col[] = {1, 2, 1, 2, 3, 2, 3};
    // The values stress the number format: 1e-300 needs a three-digit exponent and 0.1 has no
    // exact binary form, yet both must read back equal as doubles.
    const double val[] = {4.0, -1.5, -1.5, 4.25, 1e-300, 0.1, -3.0e12};
    m.ROW_P.allocate(4);
    m.COL.allocate(7);
    m.VAL.allocate(7);
    for (int i = 0; i < 4; ++i) m.ROW_P(i + 1) = rowp[i];
    for (int k = 0; k < 7; ++k) {
        m.COL(k + 1) = col[k];
        m.VAL(k + 1) = val[k];
    }
    m.NZ = 7;
    m.NR = m.NC = 3;
}

TEST_F(PostFiles, MatrixDumpsWriteOneLinePerStoredEntryInRowOrder) {
    MOD_DATA::N_DOF = 3;
    struct Case {
        MOD_MATRICES::CRS_MATRIX* m;
        void (*dump)();
        const char* file;
    };
    const Case cases[] = {{&MOD_MATRICES::K_MAT, zuno::WRITE_KMAT, "WORK/K_MAT.dat"},
                          {&MOD_MATRICES::M_MAT, zuno::WRITE_MMAT, "WORK/M_MAT.dat"},
                          {&MOD_MATRICES::K_STI, zuno::WRITE_KSTIFF, "WORK/K_STIFF.dat"},
                          {&MOD_MATRICES::D_ROT, zuno::WRITE_DMAT, "WORK/D_MAT.dat"}};
    for (const auto& c : cases) {
        fill_matrix(*c.m);
        c.dump();
        const auto e = parse3(c.file);
        ASSERT_EQ(e.size(), 7u) << c.file;
        // The row pointers written out per entry: 2, 3 and 2 entries give rows 1 1, 2 2 2, 3 3.
        const int rows[] = {1, 1, 2, 2, 2, 3, 3};
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(e[k].i, rows[k]);
            EXPECT_EQ(e[k].j, c.m->COL(k + 1));
            EXPECT_DOUBLE_EQ(e[k].v, c.m->VAL(k + 1)) << c.file << " entry " << k + 1;
        }
    }
}

TEST_F(PostFiles, VectorDumpsAndEmptyModel) {
    MOD_DATA::N_DOF = 5;
    MOD_DATA::FORCES.allocate(5);
    MOD_DATA::UNKNOWNS.allocate(5);
    for (int i = 1; i <= 5; ++i) {
        // The two vectors differ in sign and scale, so a dump that took the wrong array would not
        // match.
        MOD_DATA::FORCES(i) = 10.0 * i;
        MOD_DATA::UNKNOWNS(i) = -0.001 * i;
    }
    zuno::WRITE_FORCE();
    zuno::WRITE_UNKNOWN();
    for (const char* f : {"WORK/FORCES.dat", "WORK/UNKNOWN.dat"}) {
        const auto lines = read_lines(f);
        ASSERT_EQ(lines.size(), 5u) << f;
        for (int i = 1; i <= 5; ++i) {
            std::istringstream is(lines[i - 1]);
            int k;
            double v;
            is >> k >> v;
            EXPECT_EQ(k, i);
            EXPECT_DOUBLE_EQ(v, std::string(f) == "WORK/FORCES.dat" ? 10.0 * i : -0.001 * i);
        }
    }
    // K_MAT is filled with three rows while N_DOF is 0, and its dump must still be empty: the
    // number of rows written follows N_DOF, not the matrix's own NR.
    MOD_DATA::N_DOF = 0;
    fill_matrix(MOD_MATRICES::K_MAT);
    zuno::WRITE_KMAT();
    zuno::WRITE_FORCE();
    EXPECT_TRUE(std::filesystem::exists("WORK/K_MAT.dat"));
    EXPECT_EQ(read_file("WORK/K_MAT.dat"), "");
    // FORCES.dat held five lines a moment ago, so this also shows that a new dump replaces the old
    // file instead of leaving or extending it.
    EXPECT_EQ(read_file("WORK/FORCES.dat"), "");
}

TEST_F(PostFiles, DumpOfAMatrixNeverBuiltIsSkippedWithAWarning) {
    MOD_DATA::N_DOF = 3;
    zuno::WRITE_DMAT();
    EXPECT_FALSE(std::filesystem::exists("WORK/D_MAT.dat"));
    // Closing the report files puts the buffered warning on disk before it is read; they are
    // opened again at the end for TearDown to close.
    zuno::CLOSE_REPORT_FILES();
    const std::string w = read_file("REPORT/WARNING_file.dat");
    EXPECT_NE(w.find("WARNING: THE MATRIX D_ROT WAS NOT BUILT BY THIS ANALYSIS: D_MAT.dat IS NOT WRITTEN"),
              std::string::npos)
        << w;
    zuno::OPEN_REPORT_FILES();
}

TEST_F(PostFiles, AResultFileThatCannotBeOpenedStopsTheRunNamingIt) {
    // Without the WORK folder the file cannot be created, which forces the open to fail.
    std::filesystem::remove_all("WORK");
    MOD_DATA::N_DOF = 1;
    MOD_DATA::FORCES.allocate(1);
    EXPECT_THROW(zuno::WRITE_FORCE(), zuno::RunStop);
    // fort.N is the name Fortran runtimes commonly give a unit that was never opened by name; the
    // failed write must not fall back to such a file.
    EXPECT_FALSE(std::filesystem::exists("fort.9011"));
    zuno::OPEN_REPORT_FILES();
}

TEST_F(PostFiles, LoadAmplitudeTable) {
    // Four steps give five instants, the start included: times 0, 0.25, 0.5, 0.75 and 1.0.
    MOD_NEWMARK::nstep = 4;
    MOD_NEWMARK::TIMES.allocate(5);
    MOD_NEWMARK::F_AMP.allocate(5);
    // Amplitudes are printed with six decimals in 12 characters. 12345.5 and -1234.5 fill the
    // field exactly and so touch the time before them; 123456.5 would need 13 and becomes 12
    // asterisks, as in Fortran.
    const double amp[] = {12345.5, 123456.5, -1234.5, 0.0, 2.5};
    for (int i = 1; i <= 5; ++i) {
        MOD_NEWMARK::TIMES(i) = 0.25 * (i - 1);
        MOD_NEWMARK::F_AMP(i) = amp[i - 1];
    }
    zuno::LOAD_AMPLITUDE();
    const auto l = read_lines("DYNAMIC/TIME_LOAD_AMPLITUDE.dat");
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0], "    T_STEP        TIME   AMPLITUDE");
    EXPECT_EQ(l[1], "         1    0.00000012345.500000");
    EXPECT_EQ(l[2], "         2    0.250000************");
    EXPECT_EQ(l[3], "         3    0.500000-1234.500000");
    EXPECT_EQ(l[5], "         5    1.000000    2.500000");
    // 10 characters for the step and 12 each for time and amplitude make 34, also in the
    // overflowing row.
    for (const auto& s : l) EXPECT_EQ(s.size(), 34u);
}

TEST_F(PostFiles, FrequencyAndCriticalLoadTables) {
    // No elements: the tables and (empty) meshes only.
    MOD_MANAGEMENT::N_MODES = 3;
    MOD_DATA::FREQ_OK.allocate(3);
    MOD_DATA::FREQ_OK(1) = 12.5;
    MOD_DATA::FREQ_OK(2) = 3.5;
    MOD_DATA::FREQ_OK(3) = -0.0015;
    MOD_DATA::EIGENVECTORS.allocate(0, 3);
    zuno::POST_3D_DYNAMIC();
    auto l = read_lines("DYNAMIC/FREQUENCIES.dat");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "  Frequency  1:           0.125000000E+02");
    EXPECT_EQ(l[2], "  Frequency  3:          -0.150000000E-02");
    for (const auto& s : l) EXPECT_EQ(s.size(), 41u);
    // The buckling table reads the same FREQ_OK array, so mode 2 with 3.5 appears as load
    // 0.35E+01.
    zuno::POST_3D_BUCKLING();
    l = read_lines("STATIC/CRITICAL_BUCKLING_LOADS.dat");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[1], "       Load  2:           0.350000000E+01");
    // With no modes the table written above must be replaced by an empty file.
    MOD_MANAGEMENT::N_MODES = 0;
    zuno::POST_3D_DYNAMIC();
    EXPECT_EQ(read_file("DYNAMIC/FREQUENCIES.dat"), "");
}

} // namespace
