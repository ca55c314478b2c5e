// Static result-mesh builder: post-mesh storage, the sub-element grid with
// its single-precision natural coordinates, the counts, the writer choice,
// the warning, the release of the post mesh on every path.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "post/post_fixture.hpp"
#include "post/post_static.hpp"
#include "post/post_write.hpp"
#include "support/stop.hpp"

namespace zuno {
namespace {

namespace fs = std::filesystem;
using namespace MOD_POSTPROCESSING;
using test::post_golden;
using test::read_file;
using test::RecoveryStepScope;
using test::ScratchDir;
using test::set_post_model;
using test::set_post_row;
using test::set_request;

// ---------------------------------------------------------------------------
// Single-precision interval ends
// ---------------------------------------------------------------------------

TEST(PostGrid, IntervalEndsOfThreeParts) {
    // Single-precision values widened to double.
    const double ends[4] = {-1.0, -0.3333333134651184, 0.3333333730697632, 1.0};
    // The match is to the last bit: a double-precision -1/3 differs from the widened
    // single-precision value and would fail here. The bounds chain, so part i runs from ends[i -
    // 1] to ends[i].
    for (int i = 1; i <= 3; ++i) {
        const auto [s, e] = POST_INTERVAL(i, 3);
        EXPECT_EQ(s, ends[i - 1]) << i;
        EXPECT_EQ(e, ends[i]) << i;
    }
    // The two inner ends round differently, about -0.33333331 against 0.33333337, so the middle
    // part is not centred on zero: half their sum is about 2.98e-8.
    const auto [s, e] = POST_INTERVAL(2, 3);
    EXPECT_EQ((s + e) * 0.5, 2.9802322387695312e-08);
}

// Rounding is carried through to the last end, which comes out as 0.9999998807907104 and not 1.
// Code that uses these intervals cannot assume that the grid reaches exactly +1.
TEST(PostGrid, IntervalEndsOfFortyOneParts) {
    // Computed with IEEE single-precision arithmetic outside this program.
    const double ends[42] = {-1.0,
                             -0.9512194991111755,
                             -0.9024389982223511,
                             -0.8536585569381714,
                             -0.8048780560493469,
                             -0.7560975551605225,
                             -0.7073171138763428,
                             -0.6585366129875183,
                             -0.6097561120986938,
                             -0.5609756112098694,
                             -0.5121951103210449,
                             -0.46341466903686523,
                             -0.41463416814804077,
                             -0.3658536672592163,
                             -0.3170732259750366,
                             -0.26829272508621216,
                             -0.2195122241973877,
                             -0.17073172330856323,
                             -0.12195122241973877,
                             -0.07317078113555908,
                             -0.02439028024673462,
                             0.024390220642089844,
                             0.07317066192626953,
                             0.12195122241973877,
                             0.17073166370391846,
                             0.21951210498809814,
                             0.2682926654815674,
                             0.31707310676574707,
                             0.36585354804992676,
                             0.414634108543396,
                             0.4634145498275757,
                             0.5121951103210449,
                             0.5609755516052246,
                             0.6097559928894043,
                             0.6585365533828735,
                             0.7073169946670532,
                             0.7560975551605225,
                             0.8048779964447021,
                             0.8536584377288818,
                             0.9024389982223511,
                             0.9512194395065308,
                             0.9999998807907104};
    for (int i = 1; i <= 41; ++i) {
        const auto [s, e] = POST_INTERVAL(i, 41);
        EXPECT_EQ(s, ends[i - 1]) << i;
        EXPECT_EQ(e, ends[i]) << i;
        // The last part has no right neighbour, hence the bound. If an end differed from the start
        // of the next part, adjacent sub-elements would have a gap or an overlap.
        if (i < 41) {
            EXPECT_EQ(e, POST_INTERVAL(i + 1, 41).first) << "neighbours meet at identical values";
        }
    }
}

// ---------------------------------------------------------------------------
// Grid of one section, as the builder's loops run it
// ---------------------------------------------------------------------------

/// Allocates one solid element with one section and runs the grid over
/// counts (n1, n2, n3) with `nodes` requested, as the builder's loops do.
void grid_one_section(int32_t n1, int32_t n2, int32_t n3, int32_t nodes) {
    // Old counters and storage go first, since cells and nodes are counted up in module variables.
    // The builder itself is not called here, so the request row splits nothing on its own: the
    // counts are set again in POST_SPLIT_CUR below.
    MOD_POSTPROCESSING::reset();
    set_post_model({{305, 1}});
    set_post_row(1, 2, 1, {0, 0, 0, 0, 0, 0, n1, n2, n3}, nodes);
    I_POST_3D = 1;
    // Any request other than 8 gets 27 nodes per sub-element, a full 3 x 3 x 3 lattice.
    const int per = nodes == 8 ? 8 : 27;
    ALLOCATE_ELEM_P(1);
    ALLOCATE_SEC(1, 1);
    // The grid call receives just the loop indices and the value 3. Element, section and
    // sub-element are taken from IE_P, ISEC_P and I_SUB_P, so these must be set before it.
    IE_P = 1;
    ISEC_P = 1;
    // Widening n1 first makes the whole product 64-bit; three large counts could overflow a 32-bit
    // one.
    ALLOCATE_SUB_NODES(1, 1, int64_t{n1} * n2 * n3, per);
    POST_SPLIT_CUR(1) = n1;
    POST_SPLIT_CUR(2) = n2;
    POST_SPLIT_CUR(3) = n3;
    I_SUB_P = 1;
    EXPECT_EQ(POST_SECTION_PRELUDE(), 101);
    // Direction 3 varies fastest, so the sub-element number is (ix - 1) * n2 * n3 + (iy - 1) * n3
    // + iz. I_SUB_P has to advance after each grid call, or successive sub-elements would land in
    // the same row.
    for (int32_t ix = 1; ix <= n1; ++ix)
        for (int32_t iy = 1; iy <= n2; ++iy)
            for (int32_t iz = 1; iz <= n3; ++iz) {
                POST_GRID_SUB_ELEMENT(ix, iy, iz, 3);
                I_SUB_P = I_SUB_P + 1;
            }
}

// Sub-element 5 of 2 x 1 x 3 is ix = 2, iy = 1, iz = 2, because (2 - 1) * 3 + 2 = 5. It spans 0 to
// 1 in direction 1, -1 to 1 in direction 2 and the middle third in direction 3. The four
// sub-elements before it used node numbers 1 to 32, so its own start at 33.
TEST(PostGrid, WorkedExampleOfEightNodes) {
    grid_one_section(2, 1, 3, 8);
    EXPECT_EQ(N_ELEM_P, 6);
    EXPECT_EQ(N_NODES_P, 48);
    const auto& sub = ELEM_P(1).SEC(1).SUB_NODES;
    const double lo = -0.3333333134651184, hi = 0.3333333730697632;
    // Each row holds the three natural coordinates and then the running node number kept in slot
    // 30. Inside the cell, too, direction 3 changes fastest.
    const double want[8][4] = {{0, -1, lo, 33}, {0, -1, hi, 34}, {0, 1, lo, 35}, {0, 1, hi, 36},
                               {1, -1, lo, 37}, {1, -1, hi, 38}, {1, 1, lo, 39}, {1, 1, hi, 40}};
    for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(sub(5, k, 1), want[k - 1][0]) << k;
        EXPECT_EQ(sub(5, k, 2), want[k - 1][1]) << k;
        EXPECT_EQ(sub(5, k, 3), want[k - 1][2]) << k;
        EXPECT_EQ(sub(5, k, 30), want[k - 1][3]) << k;
    }
    // Identifier slots at every node of every sub-element.
    for (int j = 1; j <= 6; ++j)
        for (int k = 1; k <= 8; ++k) {
            // Slots 57 to 60 repeat at every node, unlike the coordinates and the number. Slot 60
            // holds the same 3 that the helper passes to the grid call.
            EXPECT_EQ(sub(j, k, 57), 0.0);
            EXPECT_EQ(sub(j, k, 58), 5.0);
            EXPECT_EQ(sub(j, k, 59), 11.0);
            EXPECT_EQ(sub(j, k, 60), 3.0);
            EXPECT_EQ(sub(j, k, 31), 0.0); // untouched slots stay zero
        }
    // Module storage outlives a test within the process, so it is released here and not left to
    // the next one.
    MOD_POSTPROCESSING::reset();
}

// Numbers of sub-element 5 follow 4 x 27 = 108 earlier ones. With three nodes per direction, node
// 2 is the middle one along direction 3, and node 14 is the middle one in all three, since 13 = 1
// * 9 + 1 * 3 + 1.
TEST(PostGrid, WorkedExampleOfTwentySevenNodes) {
    for (int32_t nodes : {27, 20}) { // 20 behaves exactly like 27
        grid_one_section(2, 1, 3, nodes);
        EXPECT_EQ(N_ELEM_P, 6);
        EXPECT_EQ(N_NODES_P, 162);
        const auto& sub = ELEM_P(1).SEC(1).SUB_NODES;
        ASSERT_EQ(sub.size(2), 27);
        for (int k = 1; k <= 27; ++k) EXPECT_EQ(sub(5, k, 30), 108.0 + k);
        // The midpoint is the average of two rounded ends, so it is a tiny positive number; a
        // comparison with 0.0 would fail.
        EXPECT_EQ(sub(5, 2, 3), 2.9802322387695312e-08); // middle of direction 3
        EXPECT_EQ(sub(5, 14, 1), 0.5);                   // centre of the sub-element
        EXPECT_EQ(sub(5, 14, 2), 0.0);
        for (int k = 1; k <= 27; ++k) EXPECT_EQ(sub(5, k, 58), 5.0);
    }
    MOD_POSTPROCESSING::reset();
}

TEST(PostGrid, SingleSubElementPlacesEveryNodeByItsIndex) {
    for (int32_t nodes : {27, 8}) {
        grid_one_section(1, 1, 1, nodes);
        const int p = nodes == 27 ? 3 : 2;
        const auto& sub = ELEM_P(1).SEC(1).SUB_NODES;
        for (int k = 1; k <= nodes; ++k) {
            // k - 1 is split into three base-p digits, slowest direction first. For p = 3 and k =
            // 6 the digits 0, 1, 2 give the coordinates (-1, 0, 1); for p = 2 each digit just
            // picks one end of the interval.
            const int a = (k - 1) / (p * p), b = ((k - 1) / p) % p, c = (k - 1) % p;
            EXPECT_EQ(sub(1, k, 1), -1.0 + 2.0 * a / (p - 1)) << k;
            EXPECT_EQ(sub(1, k, 2), -1.0 + 2.0 * b / (p - 1)) << k;
            EXPECT_EQ(sub(1, k, 3), -1.0 + 2.0 * c / (p - 1)) << k;
            EXPECT_EQ(sub(1, k, 30), static_cast<double>(k));
        }
    }
    MOD_POSTPROCESSING::reset();
}

// ---------------------------------------------------------------------------
// The builder
// ---------------------------------------------------------------------------

class PostBuilder : public ::testing::Test {
protected:
    // The folders must exist before the two units are opened in them. If an assertion fails here,
    // gtest skips the test body but still runs TearDown.
    void SetUp() override {
        dir_.make_output_folders();
        ASSERT_EQ(units::open_write(kUnitReport, "REPORT/REPORT_file.dat"), 0);
        ASSERT_EQ(units::open_write(kUnitWarning, "REPORT/WARNING_file.dat"), 0);
        MOD_POSTPROCESSING::reset();
        set_request();
    }
    void TearDown() override {
        MOD_POSTPROCESSING::reset();
        MOD_DATA::reset_model_tables();
        MOD_DATA::reset_elements();
        MOD_MANAGEMENT::reset();
    }
    // The unit is closed first so that buffered lines are in the file when it is read. It is not
    // reopened, so a test calls this after its last builder run.
    static std::string report() {
        units::close(kUnitReport);
        return read_file("REPORT/REPORT_file.dat");
    }
    ScratchDir dir_;
};

// Counts of 1 add nothing when there is no element to split. Frame code 2 selects GLB, and the
// report shows the order of control: the builder, then the writer it hands over to.
TEST_F(PostBuilder, EmptyModelStillGetsItsFile) {
    set_post_model({});
    set_post_row(1, 2, 2, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 27);
    I_POST_3D = 1;
    POST_3D_STATIC();
    EXPECT_EQ(read_file("STATIC/RESULTS_GMSH_01.msh"), read_file(post_golden("empty.msh")));
    EXPECT_FALSE(ELEM_P.allocated());
    EXPECT_EQ(POST_FRAME, "GLB");
    EXPECT_EQ(report(), " -->routine:POST_STATIC  in file:postprocessing  is running\n"
                        " -->routine:GMSH_WRITE  in file:postprocessing  is running\n");
}

TEST_F(PostBuilder, WriterChosenByFormatAndNodeCount) {
    struct Case {
        int32_t format, nodes;
        const char* file;
        const char* golden;
    };
    // For .vtk, requests of 20 and 27 nodes share one golden file and 8 has its own; without
    // cells, the .msh is the same for all three. The format 3 case has to stay last, because the
    // report check after the loop searches from the final builder entry onward.
    const Case cases[] = {
        {1, 27, "STATIC/RESULTS_PARA_01.vtk", "empty_20.vtk"},
        {1, 20, "STATIC/RESULTS_PARA_01.vtk", "empty_20.vtk"},
        {2, 27, "STATIC/RESULTS_GMSH_01.msh", "empty.msh"},
        {2, 20, "STATIC/RESULTS_GMSH_01.msh", "empty.msh"},
        {1, 8, "STATIC/RESULTS_PARA_01.vtk", "empty_8.vtk"},
        {2, 8, "STATIC/RESULTS_GMSH_01.msh", "empty.msh"},
        {3, 27, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Emptying the folder keeps a file of the previous case from satisfying this one, and
        // gives the is_empty check for format 3 its meaning.
        fs::remove_all("STATIC");
        fs::create_directories("STATIC");
        // Elements with sections but no sub-elements: the walk runs, no cell.
        set_post_model({{101, 2}, {203, 1}, {301, 1}});
        set_post_row(1, c.format, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0}, c.nodes);
        I_POST_3D = 1;
        POST_3D_STATIC();
        EXPECT_FALSE(ELEM_P.allocated());
        if (c.file) {
            EXPECT_EQ(read_file(c.file), read_file(post_golden(c.golden))) << c.format << " " << c.nodes;
        } else {
            EXPECT_TRUE(fs::is_empty("STATIC")) << "no writer for format " << c.format;
        }
    }
    const std::string r = report();
    EXPECT_EQ(r.find("WRITE", r.rfind("POST_STATIC")), std::string::npos) << "format 3 calls no writer";
}

// The leftover mesh has 4 elements and 27 nodes per sub-element, while the request is an empty
// model with 8. Old cells carried over would show as a difference from the golden file.
TEST_F(PostBuilder, PostMeshFoundAllocatedAtEntryIsReleased) {
    ALLOCATE_ELEM_P(4); // as another builder leaves it
    ALLOCATE_SEC(2, 1);
    ALLOCATE_SUB_NODES(2, 1, 1, 27);
    set_post_model({});
    set_post_row(1, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 8);
    I_POST_3D = 1;
    POST_3D_STATIC();
    EXPECT_EQ(read_file("STATIC/RESULTS_PARA_01.vtk"), read_file(post_golden("empty_8.vtk")));
    EXPECT_FALSE(ELEM_P.allocated());
}

TEST_F(PostBuilder, StopInRecoveryReleasesAndWritesNothing) {
    // A run stop inside the field recovery (a stand-in step here) leaves
    // the post mesh released and no result file behind.
    test::ConsoleCapture console;
    // The step finds its position in IE_P. Letting element 1 pass means that the stop is raised
    // with the post mesh allocated and partly walked, which is the state the release has to
    // handle.
    const RecoveryStepScope recovery([](int32_t, int32_t, int32_t) {
        if (IE_P == 2) stop_with_message("  recovery stopped");
    });
    set_post_model({{305, 1}, {305, 1}});
    set_post_row(1, 2, 1, {0, 0, 0, 0, 0, 0, 1, 1, 1}, 27);
    I_POST_3D = 1;
    try {
        POST_3D_STATIC();
        FAIL() << "the builder went on after the stop";
    } catch (const RunStop& stop) {
        EXPECT_NE(std::string(stop.what()).find("recovery stopped"), std::string::npos);
    }
    EXPECT_NE(console.text().find("recovery stopped"), std::string::npos);
    EXPECT_FALSE(ELEM_P.allocated());
    // A partly written file would fail here as well, so writing must not begin before the walk
    // over the elements has ended.
    EXPECT_FALSE(fs::exists("STATIC/RESULTS_GMSH_01.msh"));
}

// The three elements have six sections in all, yet the warning text must appear once. The second
// request has a usable count of 8 and zero subdivisions: it still gets a file, numbered 02 after
// I_POST_3D, and adds no warning.
TEST_F(PostBuilder, UnusableNodeCountWarnsOncePerRequest) {
    set_post_model({{101, 2}, {203, 2}, {301, 2}});
    set_post_row(1, 2, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 10);
    set_post_row(2, 2, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    I_POST_3D = 1;
    POST_3D_STATIC();
    EXPECT_FALSE(ELEM_P.allocated());
    EXPECT_TRUE(fs::is_empty("STATIC"));
    I_POST_3D = 2;
    POST_3D_STATIC();
    EXPECT_TRUE(fs::exists("STATIC/RESULTS_GMSH_02.msh"));
    units::close(kUnitWarning);
    EXPECT_EQ(read_file("REPORT/WARNING_file.dat"), "  \nPost 3d element nodes number\n  \n");
}

TEST_F(PostBuilder, SubdivisionCountsAndFrame) {
    // Columns 3 to 11 = 1..9: each family takes its own three columns in order.
    static std::vector<std::vector<int32_t>> seen;
    // The lambda has no captures and so needs static storage to record into. That storage survives
    // a repeated run in the same process, hence the clearing.
    seen.clear();
    // Each element has one section, so recording at the first sub-element gives one entry per
    // element.
    const RecoveryStepScope recovery([](int32_t family, int32_t, int32_t) {
        if (I_SUB_P == 1)
            seen.push_back({family, POST_SPLIT_CUR(1), POST_SPLIT_CUR(2), POST_SPLIT_CUR(3), N_SUB_NODES});
    });
    set_post_model({{102, 1}, {205, 1}, {303, 1}});
    set_post_row(1, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 8);
    I_POST_3D = 1;
    POST_FRAME = "GLB";
    POST_3D_STATIC();
    // POST_SPLIT keeps the columns in another order than the walk uses: the beam's first two are
    // swapped and the plate's third comes first, while the solid's stay. POST_SPLIT_CUR is back in
    // column order, for example 4, 5, 6 for the plate.
    const int32_t split[9] = {2, 1, 3, 6, 4, 5, 7, 8, 9};
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(POST_SPLIT(i), split[i - 1]) << i;
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::vector<int32_t>{1, 1, 2, 3, 8}));
    EXPECT_EQ(seen[1], (std::vector<int32_t>{2, 4, 5, 6, 8}));
    EXPECT_EQ(seen[2], (std::vector<int32_t>{3, 7, 8, 9, 8}));
    // The products 1 * 2 * 3, 4 * 5 * 6 and 7 * 8 * 9 add up to 630 cells. Cells share no nodes,
    // so there are 8 * 630 = 5040 of them. Both totals stay readable after the builder has
    // returned.
    EXPECT_EQ(N_ELEM_P, 6 + 120 + 504);
    EXPECT_EQ(N_NODES_P, 8 * N_ELEM_P);
    EXPECT_EQ(POST_FRAME, "LOC"); // frame code 0 is the element frame, not the previous request's
    set_post_row(1, 1, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    POST_3D_STATIC();
    EXPECT_EQ(POST_FRAME, "LOC");
}

TEST_F(PostBuilder, CountsFollowTheSubdivisionFormulas) {
    // Node numbers run 1..N_NODES_P once each, in walk order; the written
    // file carries every one of them.
    static std::vector<double> numbers;
    numbers.clear();
    // Numbers are copied out during recovery because ELEM_P is released by the time the builder
    // returns. It follows that the grid must fill slot 30 before the recovery of that sub-element.
    const RecoveryStepScope recovery([](int32_t, int32_t, int32_t) {
        auto& sub = ELEM_P(IE_P).SEC(ISEC_P).SUB_NODES;
        for (int k = 1; k <= N_SUB_NODES; ++k) numbers.push_back(sub(I_SUB_P, k, 30));
    });
    struct Case {
        std::vector<int32_t> counts;
        int32_t nodes;
        int32_t cells;
    };
    // Model: a beam of 2 sections, a plate of 3, a solid of 1, a beam without sections.
    const Case cases[] = {
        {{2, 3, 1, 1, 2, 2, 2, 2, 2}, 27, 2 * 6 + 3 * 4 + 1 * 8},
        {{2, 3, 1, 1, 2, 2, 2, 2, 2}, 8, 2 * 6 + 3 * 4 + 1 * 8},
        {{1, 1, 1, 0, 5, 5, 3, 1, 2}, 20, 2 * 1 + 0 + 1 * 6},
        {{-1, -1, 1, 1, 1, 1, 1, 1, 1}, 8, 0 + 3 * 1 + 1 * 1}, // negative counts: no interval
    };
    // In the third case one zero removes the plate despite its 5 x 5, leaving 2 + 6 = 8 cells of
    // 27 nodes, 216 in all. In the last, the beam's -1 * -1 * 1 would multiply to 1 but must give
    // no cell, so 3 + 1 = 4 cells and 32 nodes remain.
    for (const Case& c : cases) {
        set_post_model({{101, 2}, {202, 3}, {306, 1}, {103, 0}});
        set_post_row(1, 2, 1, c.counts, c.nodes);
        I_POST_3D = 1;
        numbers.clear();
        POST_3D_STATIC();
        const int per = c.nodes == 8 ? 8 : 27;
        EXPECT_EQ(N_ELEM_P, c.cells);
        EXPECT_EQ(N_NODES_P, per * c.cells);
        ASSERT_EQ(numbers.size(), static_cast<std::size_t>(per * c.cells));
        for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<double>(i + 1));
        const auto lines = test::read_lines("STATIC/RESULTS_GMSH_01.msh");
        ASSERT_GT(lines.size(), 8u);
        EXPECT_EQ(std::stoi(lines[4]), per * c.cells);
        EXPECT_EQ(lines[5 + per * c.cells], "$EndNodes");
        EXPECT_EQ(std::stoi(lines[7 + per * c.cells]), c.cells);
    }
}

// ---------------------------------------------------------------------------
// Coupled stress combination
// ---------------------------------------------------------------------------

TEST(PostCoupledStress, PartsFoldedByAnalysisNumber) {
    struct Case {
        int32_t analysis;
        double want; // combined xx of node 1: stress 10, thermal 1, electric 0.25, hygral 0.5
    };
    // The parts are exact in binary and their sums differ, so each result shows what was folded in
    // and with which sign: 111 gives 10 - 1, 121 gives 10 + 0.25, 161 gives 10 - 0.5 and 171 gives
    // 10 - 1 - 0.5 = 8.5. Types 101 and 199 leave the stress as it is.
    const Case cases[] = {{101, 10.0},  {199, 10.0},  {111, 9.0}, {131, 9.0},
                          {121, 10.25}, {127, 10.25}, {161, 9.5}, {171, 8.5}};
    for (const Case& c : cases) {
        MOD_POSTPROCESSING::reset();
        ALLOCATE_ELEM_P(1);
        ALLOCATE_SEC(1, 1);
        ALLOCATE_SUB_NODES(1, 1, 2, 8);
        IE_P = 1;
        ISEC_P = 1;
        // Choosing the second of two sub-elements exposes a fold that ignores I_SUB_P.
        I_SUB_P = 2;
        auto& sub = ELEM_P(1).SEC(1).SUB_NODES;
        for (int j = 1; j <= 2; ++j)
            for (int k = 1; k <= 8; ++k)
                for (int s = 0; s < 6; ++s) {
                    // Six components per part: the stress in slots 16 to 21, then the thermal,
                    // electric and hygral blocks starting at 34, 45 and 52.
                    sub(j, k, 16 + s) = 10.0;
                    sub(j, k, 34 + s) = 1.0;
                    sub(j, k, 45 + s) = 0.25;
                    sub(j, k, 52 + s) = 0.5;
                }
        MOD_MANAGEMENT::ANALYSIS_TYPE = c.analysis;
        // The result replaces slots 16 to 21 in place, so a second call for the same sub-element
        // would fold the parts in twice.
        POST_COUPLED_STRESS();
        for (int k = 1; k <= 8; ++k)
            for (int s = 0; s < 6; ++s) {
                EXPECT_EQ(sub(2, k, 16 + s), c.want) << c.analysis;
                EXPECT_EQ(sub(1, k, 16 + s), 10.0) << "other sub-elements untouched";
                EXPECT_EQ(sub(2, k, 34 + s), 1.0);
            }
    }
    MOD_POSTPROCESSING::reset();
    // ANALYSIS_TYPE belongs to another module than the post mesh and needs its own reset, or the
    // last case's 171 would remain set for later tests.
    MOD_MANAGEMENT::reset();
}

} // namespace
} // namespace zuno
