// Input files saved with a UTF-8 byte-order mark (as some editors write
// them) run through the real program as their copies without it: the same
// result files byte for byte, one warning naming each marked file. The mark
// once stopped the run at the first count of the file, quoted as a whole
// number said not to be one.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "main/run_case.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::CaseRun;
using zuno::test::Edit;

using zuno::test::result_files;

struct MarkedRun {
    const char* name;
    int analysis;
    std::vector<std::string> marked; ///< the files saved with a mark (in the input folder, or PATH_input.dat)
};

void PrintTo(const MarkedRun& c, std::ostream* os) { *os << c.name; }

class MarkedInputFiles : public ::testing::TestWithParam<MarkedRun> {};

TEST_P(MarkedInputFiles, RunAsTheirCopiesWithoutTheMark) {
    const MarkedRun& c = GetParam();
    const Edit analysis = zuno::test::analysis_edit("beam_taylor", c.analysis);
    const CaseRun plain("beam_taylor", {analysis});
    const CaseRun marked("beam_taylor", {analysis}, [&](const fs::path& dir) {
        for (const std::string& file : c.marked) {
            const fs::path p = file == "PATH_input.dat" ? dir / file : dir / "input" / file;
            zuno::test::write_file(p, "\xEF\xBB\xBF" + zuno::test::read_file(p));
        }
    });
    ASSERT_EQ(plain.result().status, 0) << plain.result().console;
    ASSERT_EQ(marked.result().status, 0) << marked.result().console;
    const auto expected = result_files(plain.path());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(result_files(marked.path()), expected);

    const std::string warnings = zuno::test::read_file(marked.path() / "REPORT" / "WARNING_file.dat");
    for (const std::string& file : c.marked) {
        const std::string warning = "WARNING: " + (file == "PATH_input.dat" ? file : "input/" + file) +
                                    " BEGINS WITH A UTF-8 BYTE-ORDER MARK (THE BYTES EF BB BF): IT IS PASSED OVER "
                                    "AND THE FILE READ WITHOUT IT";
        EXPECT_NE(warnings.find(warning + "\n"), std::string::npos) << warnings;
        EXPECT_NE(marked.result().out.find(warning + "\n"), std::string::npos) << marked.result().out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ByteOrderMark, MarkedInputFiles,
    ::testing::Values(MarkedRun{"ModelFile", 101, {"NODES.dat"}}, MarkedRun{"TimeResponseFile", 104, {"TIME_RESP.dat"}},
                      MarkedRun{"EveryFileOfAFrequencyResponse",
                                109,
                                {"PATH_input.dat", "ANALYSIS.dat", "NODES.dat", "CONNECTIVITY.dat", "MATERIAL.dat",
                                 "LAMINATION.dat", "EXP_MESH_01.dat", "EXP_CONN_01.dat", "BC.dat", "BC_CED.dat",
                                 "POSTPROCESSING.dat", "VERSORS.dat", "FREQ_RESP.dat"}}),
    [](const ::testing::TestParamInfo<MarkedRun>& info) { return std::string(info.param.name); });

} // namespace
