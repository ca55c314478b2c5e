// The mechanism check of every stiffness factorisation, the stop on
// solutions that overflow and the accuracy check of eigenpairs, run by the
// real program on small models: models that are not held against rigid-body
// motion stop with the unknowns named, well-posed thin and
// penalty-constrained models run through, and eigenpairs are named
// inaccurate only when the model's units make them so. Where the cause is
// not a missing constraint, the stop and the warning say what it is: solid
// elements with zero-energy modes under their locking option, springs too
// weak for the pivot test, modes that move the model on soft springs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "main/run_case.hpp"
#include "main/turned_models.hpp"
#include "test_util.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::read_file;
using zuno::test::write_file;

/// Replaces every occurrence of `from` by `to` in the file.
void replace_in(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = read_file(file);
    for (std::size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    write_file(file, text);
}

struct RunResult {
    int status = -1;
    std::string console, error_file, warning_file, solver_info;
    bool said(const std::string& s) const { return console.find(s) != std::string::npos; }
    bool filed(const std::string& s) const { return error_file.find(s) != std::string::npos; }
};

/// Copies test case `name`, lets `edit` change its input folder, sets the
/// analysis number and runs the program.
RunResult run_case(const std::string& name, int analysis, const std::function<void(const fs::path&)>& edit) {
    const zuno::test::CaseRun run(name, {zuno::test::analysis_edit(name, analysis)}, [&](const fs::path& dir) {
        if (edit) edit(dir / "input");
    });
    RunResult r;
    r.status = run.result().status;
    r.console = run.result().console;
    r.error_file = run.result().error;
    r.warning_file = read_file(run.path() / "REPORT" / "WARNING_file.dat");
    r.solver_info = read_file(run.path() / "WORK" / "ARPACK_SOLVER_INFO.dat");
    return r;
}

const char* const kMechanism = "NOT CONSTRAINED AGAINST RIGID-BODY MOTION OR HAS AN UNCONNECTED PART";

/// An H8 block far from the clamped plane x = 0, sharing no node with the model.
void add_island(const fs::path& in) {
    std::string nodes = read_file(in / "NODES.dat");
    nodes.replace(0, nodes.find('\n'), "20");
    const double xyz[8][3] = {{5, 3, 0}, {6, 3, 0}, {6, 4, 0}, {5, 4, 0}, {5, 3, 1}, {6, 3, 1}, {6, 4, 1}, {5, 4, 1}};
    for (int k = 0; k < 8; ++k)
        nodes += std::to_string(13 + k) + " " + std::to_string(xyz[k][0]) + " " + std::to_string(xyz[k][1]) + " " +
                 std::to_string(xyz[k][2]) + " LE 0\n";
    write_file(in / "NODES.dat", nodes);
    std::string conn = read_file(in / "CONNECTIVITY.dat");
    conn.replace(0, conn.find('\n'), "3");
    write_file(in / "CONNECTIVITY.dat", conn + "H8  3  13 14 15 16 17 18 19 20   1\n");
}

TEST(MechanismCheck, ModelsNotHeldAgainstRigidBodyMotionStopNamingTheUnknowns) {
    struct Case {
        const char* what;
        const char* model;
        int analysis;
        std::function<void(const fs::path&)> edit;
        const char* named;     ///< a piece of the naming of the unknowns
        const char* stop = ""; ///< a piece of the stop's first line
    };
    const std::string free_bc = "1\nKEYWORD LABEL VALUES\nF-POINT 2  0.0 0.9 0.0   0.0 0.0 -100.0\n";
    // Skin loads on two elements: K = K_MAT + q K_AST is unsymmetric (the LU path).
    const std::string aero =
        "2\nELEMENT SUB-ELEMENT FLAG C1 C2 C3 C4\n1 1 1 100.0 0.0 100.0 0.0\n2 1 1 100.0 0.0 100.0 0.0\n";
    const char* const qep_stop = "ERROR IN EIG_SOL_REAL_ARP_QEP: THE STIFFNESS MATRIX K IS SINGULAR";
    const Case cases[] = {
        {"unconstrained Taylor beam, static", "beam_taylor", 101,
         [&](const fs::path& in) { write_file(in / "BC.dat", free_bc); }, "TAYLOR TERM"},
        {"unconstrained Taylor beam, free vibration", "beam_taylor", 103,
         [&](const fs::path& in) { write_file(in / "BC.dat", free_bc); }, "DIRECTION"},
        {"unconstrained Taylor beam, time response", "beam_taylor", 104,
         [&](const fs::path& in) { write_file(in / "BC.dat", free_bc); }, "TAYLOR TERM"},
        {"unconstrained Taylor beam, frequency response", "beam_taylor", 106,
         [&](const fs::path& in) { write_file(in / "BC.dat", free_bc); }, "TAYLOR TERM"},
        {"D-POINT on no node", "beam_taylor", 101,
         [](const fs::path& in) {
             write_file(in / "BC.dat", "2\nKEYWORD LABEL VALUES\nD-POINT 1  0.0 0.05 0.0   0 0 0\n"
                                       "F-POINT 2  0.0 0.9 0.0   0.0 0.0 -100.0\n");
         },
         "TAYLOR TERM"},
        {"unconstrained Taylor beam, aeroelastic modes", "beam_taylor", 503,
         [&](const fs::path& in) { write_file(in / "BC.dat", free_bc); }, "TAYLOR TERM", qep_stop},
        {"unconstrained Taylor beam with loaded skins, aeroelastic modes", "beam_taylor", 503,
         [&](const fs::path& in) {
             write_file(in / "BC.dat", free_bc);
             write_file(in / "AERO.dat", aero);
         },
         "TAYLOR TERM", qep_stop},
        // The softening of the spin makes K_MAT + K_SOF of the prestress regular
        // in the plane of rotation; K at rest has the mechanism.
        {"blade held across its plane only, rotary wing", "beam_taylor", 166,
         [](const fs::path& in) {
             write_file(in / "BC.dat", "1\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   N N 0\n");
         },
         "DIRECTION X", qep_stop},
        {"unconstrained Taylor shaft, Campbell sweep", "beam_taylor", 165,
         [&](const fs::path& in) { write_file(in / "BC.dat", free_bc); }, "TAYLOR TERM"},
        {"solid with an unconnected block", "solid_h8", 101, add_island, "(NODE 1"},
        {"unconstrained plate under MITC (general path)", "plate_q9", 101,
         [](const fs::path& in) {
             write_file(in / "BC.dat", "1\nKEYWORD LABEL VALUES\nF-POINT 2  2.0 0.5 0.0   0.0 0.0 -10.0\n");
         },
         "TAYLOR TERM"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_case(c.model, c.analysis, c.edit);
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_TRUE(r.said(kMechanism)) << c.what << "\n" << r.console;
        EXPECT_TRUE(r.filed(kMechanism)) << c.what << "\n" << r.error_file;
        EXPECT_TRUE(r.filed(c.named)) << c.what << "\n" << r.error_file;
        EXPECT_TRUE(r.filed(c.stop)) << c.what << "\n" << r.error_file;
        EXPECT_FALSE(r.said("SOLUTION COMPUTATION:          OK")) << c.what;
    }
}

TEST(MechanismCheck, ThinAndPenaltyConstrainedModelsDoNotTrip) {
    // Slenderness up to 9000, the classical-model penalty (1e21 on the
    // diagonal), the constraint penalty (x 1e11), MITC (general path).
    struct Case {
        const char* what;
        const char* model;
        int analysis;
        std::function<void(const fs::path&)> edit;
    };
    const Case cases[] = {
        {"Taylor beam L/h 9000", "beam_taylor", 101,
         [](const fs::path& in) { replace_in(in / "EXP_MESH_01.dat", "0.05", "0.00005"); }},
        {"classical beam L/h 900", "beam_taylor", 101,
         [](const fs::path& in) {
             replace_in(in / "EXP_MESH_01.dat", "0.05", "0.0005");
             replace_in(in / "NODES.dat", "TE   2", "TE   0");
         }},
        {"classical beam, free vibration", "beam_taylor", 103,
         [](const fs::path& in) { replace_in(in / "NODES.dat", "TE   2", "TE   0"); }},
        {"plate L/h 4000 under MITC", "plate_q9", 101,
         [](const fs::path& in) { replace_in(in / "EXP_MESH_01.dat", "0.05", "0.00025"); }},
        {"classical plate L/h 4000", "plate_q9", 101,
         [](const fs::path& in) {
             replace_in(in / "EXP_MESH_01.dat", "0.05", "0.00025");
             replace_in(in / "ANALYSIS.dat", "MITC", "NONE");
             replace_in(in / "NODES.dat", "TE   2", "TE   0");
         }},
        {"solid block", "solid_h8", 101, nullptr},
        {"Taylor beam, time response", "beam_taylor", 104, nullptr},
        {"Taylor beam, frequency response", "beam_taylor", 106, nullptr},
        {"Lagrange-section beam", "beam_lagrange_q9", 101, nullptr},
    };
    for (const Case& c : cases) {
        const RunResult r = run_case(c.model, c.analysis, c.edit);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.console;
        EXPECT_FALSE(r.said(kMechanism)) << c.what;
    }
}

TEST(MechanismCheck, ALoadThatOverflowsTheResultsStops) {
    const RunResult r =
        run_case("beam_taylor", 101, [](const fs::path& in) { replace_in(in / "BC.dat", "-100.0", "-1.0E300"); });
    EXPECT_NE(r.status, 0) << r.console;
    EXPECT_TRUE(r.filed("THE LOADS ARE TOO LARGE FOR DOUBLE PRECISION")) << r.error_file;
}

/// Sets the number of modes of ANALYSIS.dat.
void ask_modes(const fs::path& in, int modes) {
    std::string a = read_file(in / "ANALYSIS.dat");
    const auto p = a.find("MODES\n") + 6;
    a.replace(p, a.find('\n', p) - p, std::to_string(modes));
    write_file(in / "ANALYSIS.dat", a);
}

TEST(MechanismCheck, SolidsWithZeroEnergyModesUnderTheirOptionAreNamed) {
    // One H8 over the unit cube, clamped on its face x = 0: under SELI and
    // MITC three deformations, under REDI twelve, carry no strain energy
    // (tests/integ/zero_energy_modes_test.cpp counts them), and the clamp
    // holds only some of them.
    struct Case {
        const char* lock;
        const char* named; ///< empty: the model runs
    };
    const Case cases[] = {{"SELI", "ELEMENT 1 (H8 UNDER SELI, THE SOLIDS' LOCKING OPTION OF ANALYSIS.dat) HAS 3 ZERO-ENERGY MODES"},
                          {"MITC", "(H8 UNDER MITC, THE SOLIDS' LOCKING OPTION OF ANALYSIS.dat) HAS 3 ZERO-ENERGY MODES"},
                          {"REDI", "(H8 UNDER REDI, THE SOLIDS' LOCKING OPTION OF ANALYSIS.dat) HAS 12 ZERO-ENERGY MODES"},
                          {"NONE", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock);
        const RunResult r = run_case("solid_h8", 101, [&](const fs::path& in) {
            zuno::test::write_h8_block(in, 1);
            replace_in(in / "ANALYSIS.dat", "NONE\nNONE\nNONE", std::string("NONE\nNONE\n") + c.lock);
        });
        if (*c.named == '\0') {
            EXPECT_EQ(r.status, 0) << r.console;
            continue;
        }
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(r.filed(kMechanism)) << r.error_file;
        EXPECT_TRUE(r.filed("CHECK THE CONSTRAINTS OF BC.dat")) << r.error_file;
        EXPECT_TRUE(r.filed(c.named)) << r.error_file;
        EXPECT_TRUE(r.filed("TAKE NONE FOR H8, OR H20 ELEMENTS")) << r.error_file;
        EXPECT_TRUE(r.said(c.named)) << r.console;
    }
}

/// A free square steel plate, 10 x 10 x 0.05, of 6 x 6 nine-node elements
/// (Taylor nodes of order `order`), held only by springs of stiffness k on
/// its four corners, loaded at its centre.
std::vector<zuno::test::Edit> plate_on_springs(int order, double k, int analysis) {
    zuno::test::PlateStrip p;
    p.across = p.along = 6;
    p.width = p.length = 10.0;
    p.h = 0.05;
    p.order = order;
    const std::string kk = zuno::test::num(k);
    for (const auto& [i, j] : {std::pair{0, 0}, {12, 0}, {12, 12}, {0, 12}})
        p.bc.push_back("SUP-CED " + zuno::test::nums(p.point(i, j)) + "   " + kk + " 0 0 0 " + kk + " 0 0 0 " + kk);
    p.bc.push_back(zuno::test::force(p.point(6, 6), {0.0, 0.0, -1.0}));
    return p.files(analysis, 10);
}

RunResult run_edits(const std::vector<zuno::test::Edit>& edits) {
    const zuno::test::CaseRun run("plate_q9", edits);
    RunResult r;
    r.status = run.result().status;
    r.console = run.result().console;
    r.error_file = run.result().error;
    r.warning_file = read_file(run.path() / "REPORT" / "WARNING_file.dat");
    return r;
}

TEST(MechanismCheck, SpringsTooWeakForThePivotTestAreNamedWithTheStiffnessTheyNeed) {
    // Order -1 stiffens the shear 1e4 times: springs of 100 N/m sit 1e-12
    // below the diagonal of the plate's unknowns, under the pivot test's 1e-11.
    const RunResult weak = run_edits(plate_on_springs(-1, 100.0, 101));
    ASSERT_NE(weak.status, 0);
    EXPECT_TRUE(weak.filed(kMechanism)) << weak.error_file;
    EXPECT_TRUE(weak.filed("CHECK THE CONSTRAINTS OF BC.dat")) << weak.error_file;
    const std::string said = "THE MODEL RESTS ON SUP-CED SPRINGS OF BC.dat WEAKER THAN 1.000E-11 OF THE DIAGONAL "
                             "ENTRIES OF THESE UNKNOWNS (THE STIFFEST SPRING 1.000E+02, BC NUMBER 1;";
    EXPECT_TRUE(weak.filed(said)) << weak.error_file;
    EXPECT_TRUE(weak.said(said)) << weak.console;
    // The stiffness it asks for lets the same model run.
    const std::string key = "STIFFEN THE SPRINGS TO AT LEAST ";
    const auto at = weak.error_file.find(key);
    ASSERT_NE(at, std::string::npos) << weak.error_file;
    const double enough = std::stod(weak.error_file.substr(at + key.size(), 9));
    EXPECT_GT(enough, 100.0);
    const RunResult held = run_edits(plate_on_springs(-1, enough, 101));
    EXPECT_EQ(held.status, 0) << held.console;
    // Springs stiff enough for the test say nothing of themselves when a
    // part of the model is loose for want of constraints.
    const RunResult loose = run_case("solid_h8", 101, [](const fs::path& in) {
        add_island(in);
        std::string bc = read_file(in / "BC.dat");
        const auto nl = bc.find('\n');
        bc = std::to_string(std::stoi(bc.substr(0, nl)) + 1) + bc.substr(nl) +
             "SUP-CED 9  0 0 0   1e9 0 0 0 1e9 0 0 0 1e9\n";
        write_file(in / "BC.dat", bc);
    });
    EXPECT_NE(loose.status, 0);
    EXPECT_TRUE(loose.filed(kMechanism)) << loose.error_file;
    EXPECT_FALSE(loose.filed("SUP-CED SPRINGS")) << loose.error_file;
}

const char* const kInaccurate = "INACCURATE; CHECK THE UNITS OF MATERIAL.dat";

TEST(EigenpairAccuracy, SoundModelsAskedForManyModesRaiseNoWarning) {
    // The quadratic eigenproblems lose the most accuracy on the highest modes
    // of solids and of spinning prestressed beams.
    struct Case {
        const char* model;
        int analysis, modes;
    };
    for (const Case& c : {Case{"solid_h8", 503, 40}, Case{"beam_taylor", 166, 30}, Case{"beam_taylor", 103, 10}}) {
        const std::string what = std::string(c.model) + " " + std::to_string(c.analysis);
        const RunResult r = run_case(c.model, c.analysis, [&](const fs::path& in) { ask_modes(in, c.modes); });
        EXPECT_EQ(r.status, 0) << what << "\n" << r.console;
        EXPECT_FALSE(r.said(kInaccurate)) << what << "\n" << r.console;
        EXPECT_NE(r.solver_info.find("Largest scale-free relative residual of the stored eigenpairs: "),
                  std::string::npos)
            << what;
    }
}

TEST(EigenpairAccuracy, AStiffnessInTheWrongUnitsNamesTheInaccuratePairs) {
    // Young's modulus 1e20 with a density of 1e-3: the eigenvalues reach 1e11
    // rad/s and the first-order form of the quadratic problem spans more
    // orders of magnitude than double precision holds (at 1e18 the worst
    // residual lies within a factor of two of the warning's bound, on either
    // side by the rounding of the solves).
    const RunResult r = run_case("beam_taylor", 503, [](const fs::path& in) {
        replace_in(in / "MATERIAL.dat", "7.5E10 0.33 2700.0", "1.0E20 0.33 1.0E-3");
        ask_modes(in, 20);
    });
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(r.said(kInaccurate)) << r.console;
    EXPECT_NE(r.warning_file.find("STORED EIGENPAIRS HAVE A RELATIVE RESIDUAL ABOVE 1.000E-04"), std::string::npos)
        << r.warning_file;
    EXPECT_NE(r.warning_file.find(kInaccurate), std::string::npos) << r.warning_file;
}

TEST(EigenpairAccuracy, ModesOnSoftSpringsNameTheSprings) {
    // The plate on springs of 1 N/m: its six motions on them have a
    // stiffness some 1e-11 of the plate's, whose rounding is their residual.
    const RunResult soft = run_edits(plate_on_springs(2, 1.0, 103));
    EXPECT_EQ(soft.status, 0) << soft.console;
    const std::string named = "MOVE THE MODEL ON ITS SUP-CED SPRINGS (BC NUMBERS 1, 2, 3, 4 OF BC.dat, THE STIFFEST "
                              "ENTRY 1.000E+00), WHICH HOLD MOST OF THEIR STRAIN ENERGY";
    EXPECT_NE(soft.warning_file.find(named), std::string::npos) << soft.warning_file;
    EXPECT_NE(soft.warning_file.find("CHECK THE UNITS OF MATERIAL.dat"), std::string::npos) << soft.warning_file;
    // Springs of 1e4 N/m give accurate modes and no warning.
    const RunResult stiff = run_edits(plate_on_springs(2, 1.0e4, 103));
    EXPECT_EQ(stiff.status, 0) << stiff.console;
    EXPECT_EQ(stiff.warning_file.find("RELATIVE RESIDUAL"), std::string::npos) << stiff.warning_file;
}

} // namespace
