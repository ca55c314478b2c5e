// The element-type table against facts that hold apart from it: the node
// counts of the Lagrange and serendipity cells, the records of the bundled
// input files, the family the hundreds of a code name, and the plate corners
// where the shape functions have their vertices.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mod/element_types.hpp"
#include "mod/mod_1d_le.hpp"
#include "mod/mod_2d_le.hpp"
#include "mod/mod_3d_le.hpp"
#include "mod/mod_data.hpp"
#include "test_util.hpp"

using namespace zuno;

namespace {

/// Node count of the complete Lagrange cell of degree p on each shape; the
/// 20-node hexahedron is the serendipity cell of degree 2 (corners and edge
/// midpoints), the 6-node prism the product of a linear triangle and a line.
int lagrange_nodes(int32_t code, ElementShape shape, int p) {
    switch (shape) {
    case ElementShape::POINT: return 1;
    case ElementShape::LINE: return p + 1;
    case ElementShape::QUADRILATERAL: return (p + 1) * (p + 1);
    case ElementShape::TRIANGLE: return (p + 1) * (p + 2) / 2;
    case ElementShape::HEXAHEDRON: return code == 302 ? 8 + 12 : (p + 1) * (p + 1) * (p + 1);
    case ElementShape::TETRAHEDRON: return (p + 1) * (p + 2) * (p + 3) / 6;
    case ElementShape::PRISM: return 3 * (p + 1);
    }
    return -1;
}

int shape_dimension(ElementShape shape) {
    switch (shape) {
    case ElementShape::POINT: return 0;
    case ElementShape::LINE: return 1;
    case ElementShape::QUADRILATERAL:
    case ElementShape::TRIANGLE: return 2;
    default: return 3;
    }
}

} // namespace

TEST(ElementTypes, NodeCountsAreThoseOfTheLagrangeCellOfTheDegree) {
    for (const ElementType& t : ELEMENT_TYPES) {
        SCOPED_TRACE(t.tag);
        EXPECT_EQ(t.nodes, lagrange_nodes(t.code, t.shape, t.degree));
        EXPECT_EQ(t.dimension, shape_dimension(t.shape));
        EXPECT_EQ(element_nodes(t.code), t.nodes);
    }
}

TEST(ElementTypes, TagsAreTheLetterOfTheCellAndTheNodeCountOfTheBundledInputFiles) {
    // The tag is the letter of the cell (B line, Q plate, H hexahedron, T
    // tetrahedron, P prism, S the section point) and the node count; a
    // structural family is the hundreds of the code, of the dimension it spans.
    for (const ElementType& t : ELEMENT_TYPES) {
        SCOPED_TRACE(t.tag);
        const char letter = t.family == ElementFamily::PLATE       ? 'Q'
                            : t.shape == ElementShape::LINE        ? 'B'
                            : t.shape == ElementShape::HEXAHEDRON  ? 'H'
                            : t.shape == ElementShape::TETRAHEDRON ? 'T'
                            : t.shape == ElementShape::PRISM       ? 'P'
                                                                   : 'S';
        EXPECT_EQ(std::string(t.tag), letter + std::to_string(t.nodes));
        EXPECT_EQ(MOD_DATA::element_type_tag(t.code), t.tag);
        if (t.family != ElementFamily::OTHER) {
            EXPECT_EQ(element_family_number(t.code), t.code / 100);
            EXPECT_EQ(t.dimension, t.code / 100);
        }
    }
    // Every element record of the bundled input folders lists as many nodes
    // as the table gives its tag: besides them a CONNECTIVITY.dat row holds
    // the tag, the label, the versor (beams and plates) and the expansion, an
    // EXP_CONN row the tag, the label and the lamination.
    namespace fs = std::filesystem;
    const fs::path root = fs::path(ZUNO_TEST_DIR).parent_path();
    std::set<std::string> seen;
    int records = 0;
    for (const fs::path& folder : {root / "examples", root / "tests" / "cases"})
        for (const fs::directory_entry& f : fs::recursive_directory_iterator(folder)) {
            const std::string name = f.path().filename().string();
            const bool connectivity = name == "CONNECTIVITY.dat";
            if (!connectivity && name.rfind("EXP_CONN_", 0) != 0) continue;
            const std::vector<std::string> lines = test::read_lines(f.path());
            for (std::size_t l = 2; l < lines.size(); ++l) {
                std::istringstream in(lines[l]);
                std::vector<std::string> fields;
                for (std::string w; in >> w;) fields.push_back(w);
                if (fields.empty()) continue;
                SCOPED_TRACE(f.path().string() + ":" + std::to_string(l + 1));
                const ElementType* t = nullptr;
                for (const ElementType& r : ELEMENT_TYPES)
                    if (fields[0] == r.tag) t = &r;
                ASSERT_NE(t, nullptr) << fields[0];
                const int others = connectivity ? (t->family == ElementFamily::SOLID ? 3 : 4) : 3;
                EXPECT_EQ(static_cast<int>(fields.size()) - others, t->nodes);
                seen.insert(t->tag);
                ++records;
            }
        }
    EXPECT_GT(records, 50);
    // The folders hold a beam, a plate and a solid type, and the section point.
    for (const char* tag : {"B4", "Q9", "H8", "H20", "S1"}) EXPECT_EQ(seen.count(tag), 1u) << tag;
}

TEST(ElementTypes, PlateCornersAreTheVerticesOfTheReferenceCellInTurn) {
    // At the corners of the natural square, counter-clockwise from
    // (-1, -1), the shape function of the k-th corner is 1 and every other 0.
    const double xi[4] = {-1.0, 1.0, 1.0, -1.0}, eta[4] = {-1.0, -1.0, 1.0, 1.0};
    for (const ElementType& t : ELEMENT_TYPES) {
        SCOPED_TRACE(t.tag);
        const PlateCorners c = plate_corners(t.code);
        if (t.family != ElementFamily::PLATE) {
            EXPECT_EQ(c.count, 0);
            continue;
        }
        if (t.shape == ElementShape::TRIANGLE) {
            // No shape functions: the corners are numbered first.
            EXPECT_EQ(c.count, 3);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(c.node[static_cast<std::size_t>(k)], k + 1);
            continue;
        }
        ASSERT_EQ(c.count, 4);
        for (int k = 0; k < 4; ++k) {
            MOD_2D_LE::V16 N, dxi, deta;
            MOD_2D_LE::two_lag_all(t.code, xi[k], eta[k], N, dxi, deta);
            for (int j = 1; j <= t.nodes; ++j)
                EXPECT_NEAR(N.v[j - 1], j == c.node[static_cast<std::size_t>(k)] ? 1.0 : 0.0, 1e-14)
                    << "corner " << k << " node " << j;
        }
    }
    // The line of each degree is the line of that many nodes plus one.
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(MOD_1D_LE::line_nodes(line_type_of_degree(p)), p + 1) << p;
    EXPECT_EQ(line_type_of_degree(4), 0);
}

TEST(ElementTypes, CodesAreUniqueAndUnknownCodesBelongToNoFamily) {
    std::set<int32_t> codes;
    for (const ElementType& t : ELEMENT_TYPES) EXPECT_TRUE(codes.insert(t.code).second) << t.code;
    for (int32_t code : {0, 100, 104, 200, 206, 300, 307, 400, 402, -101}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(element_type(code), nullptr);
        EXPECT_EQ(element_family(code), ElementFamily::OTHER);
        EXPECT_EQ(element_family_number(code), 0);
        EXPECT_EQ(element_nodes(code), 0);
        EXPECT_EQ(tensor_degree(code), 0);
        EXPECT_FALSE(is_beam_type(code) || is_plate_type(code) || is_solid_type(code));
    }
    EXPECT_EQ(MOD_DATA::element_type_tag(7), "CODE 7");
}

TEST(ElementTypes, ShapeFunctionsExistForTheTensorCellsAndThePoint) {
    for (const ElementType& t : ELEMENT_TYPES) {
        SCOPED_TRACE(t.tag);
        const bool tensor = t.shape == ElementShape::LINE || t.shape == ElementShape::QUADRILATERAL ||
                            t.shape == ElementShape::HEXAHEDRON;
        EXPECT_EQ(t.shape_functions, tensor || t.shape == ElementShape::POINT);
        EXPECT_EQ(tensor_degree(t.code), tensor ? t.degree : 0);
        // The shape-function modules count the nodes of their own cells only.
        EXPECT_EQ(MOD_1D_LE::line_nodes(t.code), t.shape == ElementShape::LINE ? t.nodes : 0);
        EXPECT_EQ(MOD_3D_LE::hex_nodes(t.code), t.shape == ElementShape::HEXAHEDRON ? t.nodes : 0);
    }
}
