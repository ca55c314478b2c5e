// The element-type table against facts that hold apart from it: the node
// counts of the Lagrange and serendipity cells, the tags the input files
// write, and the family the hundreds of a code name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mod/element_types.hpp"
#include "mod/mod_1d_le.hpp"
#include "mod/mod_3d_le.hpp"
#include "mod/mod_data.hpp"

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

TEST(ElementTypes, TagsAndCodesOfTheInputFiles) {
    // Code, tag, node count as the connectivity and expansion files know them.
    const struct {
        int32_t code;
        const char* tag;
        int nodes;
        ElementFamily family;
    } kCases[] = {
        {101, "B2", 2, ElementFamily::BEAM},   {102, "B3", 3, ElementFamily::BEAM},
        {103, "B4", 4, ElementFamily::BEAM},   {201, "Q4", 4, ElementFamily::PLATE},
        {202, "Q9", 9, ElementFamily::PLATE},  {203, "Q16", 16, ElementFamily::PLATE},
        {204, "Q3", 3, ElementFamily::PLATE},  {205, "Q6", 6, ElementFamily::PLATE},
        {301, "H8", 8, ElementFamily::SOLID},  {302, "H20", 20, ElementFamily::SOLID},
        {303, "H27", 27, ElementFamily::SOLID}, {304, "T4", 4, ElementFamily::SOLID},
        {305, "T10", 10, ElementFamily::SOLID}, {306, "P6", 6, ElementFamily::SOLID},
        {401, "S1", 1, ElementFamily::OTHER},
    };
    ASSERT_EQ(std::size(kCases), ELEMENT_TYPES.size());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tag);
        const ElementType* t = element_type(c.code);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::string(t->tag), c.tag);
        EXPECT_EQ(t->nodes, c.nodes);
        EXPECT_EQ(t->family, c.family);
        EXPECT_EQ(MOD_DATA::element_type_tag(c.code), c.tag);
        // The tag is the node count behind the letter of the cell.
        EXPECT_EQ(std::string(t->tag).substr(1), std::to_string(c.nodes));
        // A structural family is the hundreds of the code, of the dimension it spans.
        if (c.family != ElementFamily::OTHER) {
            EXPECT_EQ(element_family_number(c.code), c.code / 100);
            EXPECT_EQ(t->dimension, c.code / 100);
        }
    }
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
