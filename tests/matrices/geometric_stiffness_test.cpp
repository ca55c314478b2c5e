// Geometric (prestress) stiffness: the stop for plate models.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mass_fixture.hpp"
#include "matrices/rotor_matrices.hpp"
#include "sparse_fixtures.hpp"

TEST(GeometricStiffness, AnalysesNeedingItStopOnPlateModels) {
    for (bool plate : {true, false}) {
        mass::Run run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 167;
        stiff::Model m;
        stiff::beam_line(m, 101, 1, {0, 0, 0}, {0, 1, 0}, 1.0, {0, 0, 1}, m.square_q4(0.1), 1, 1);
        if (plate) stiff::plate_grid(m, 201, 1, 1, 1.0, 1.0, m.thickness_b2(0.05), 1, 1);
        m.commit();
        stiff::one_material(1.0e9, 0.3);
        stiff::prepare();
        if (!plate) {
            zuno::test::ConsoleCapture cap;
            EXPECT_NO_THROW(zuno::CHECK_GEOMETRIC_STIFFNESS_MODEL());
            continue;
        }
        const std::string text = zuno::test::stop_text([] { zuno::CHECK_GEOMETRIC_STIFFNESS_MODEL(); });
        EXPECT_NE(text.find("ELEMENT 2 (ROW 2 OF CONNECTIVITY.dat)"), std::string::npos) << text;
        EXPECT_NE(text.find("PLATE"), std::string::npos) << text;
        EXPECT_NE(text.find("167"), std::string::npos) << text;
        const auto lines = zuno::test::read_lines(run.dir().path() / "REPORT" / "ERROR_file.dat");
        bool named = false;
        for (const auto& l : lines) named = named || l.find("PLATE") != std::string::npos;
        EXPECT_TRUE(named);
    }
}
