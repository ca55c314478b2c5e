#pragma once
// What an element type code means: its family, the shape of its reference
// cell, its dimension, node count, polynomial degree and tag. Every layer asks
// this table rather than comparing a code with a range of codes.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zuno {

/// Element family of a type code: the hundreds of the code for the three
/// structural families; every other code (the section point S1 among them)
/// is OTHER.
enum class ElementFamily : int32_t { OTHER = 0, BEAM = 1, PLATE = 2, SOLID = 3 };

/// Shape of the reference cell of a type code.
enum class ElementShape { POINT, LINE, QUADRILATERAL, TRIANGLE, HEXAHEDRON, TETRAHEDRON, PRISM };

/// One element type code and what it means.
struct ElementType {
    int32_t code;          ///< element type code (column 1 of CONNECTIVITY, column 2 of EXP_CONN)
    const char* tag;       ///< tag of the element files and of the messages, upper case ("B2", "H27")
    ElementFamily family;  ///< structural family (OTHER for the section point)
    ElementShape shape;    ///< reference cell
    int dimension;         ///< dimension of the reference cell (0 for a point)
    int nodes;             ///< node count
    int degree;            ///< polynomial degree of the shape functions along one natural direction
    bool shape_functions;  ///< the program has shape functions for the type
};

/// Every element type code the program knows, in increasing code order.
inline constexpr std::array<ElementType, 15> ELEMENT_TYPES{{
    {101, "B2", ElementFamily::BEAM, ElementShape::LINE, 1, 2, 1, true},
    {102, "B3", ElementFamily::BEAM, ElementShape::LINE, 1, 3, 2, true},
    {103, "B4", ElementFamily::BEAM, ElementShape::LINE, 1, 4, 3, true},
    {201, "Q4", ElementFamily::PLATE, ElementShape::QUADRILATERAL, 2, 4, 1, true},
    {202, "Q9", ElementFamily::PLATE, ElementShape::QUADRILATERAL, 2, 9, 2, true},
    {203, "Q16", ElementFamily::PLATE, ElementShape::QUADRILATERAL, 2, 16, 3, true},
    {204, "Q3", ElementFamily::PLATE, ElementShape::TRIANGLE, 2, 3, 1, false},
    {205, "Q6", ElementFamily::PLATE, ElementShape::TRIANGLE, 2, 6, 2, false},
    {301, "H8", ElementFamily::SOLID, ElementShape::HEXAHEDRON, 3, 8, 1, true},
    {302, "H20", ElementFamily::SOLID, ElementShape::HEXAHEDRON, 3, 20, 2, true},
    {303, "H27", ElementFamily::SOLID, ElementShape::HEXAHEDRON, 3, 27, 2, true},
    {304, "T4", ElementFamily::SOLID, ElementShape::TETRAHEDRON, 3, 4, 1, false},
    {305, "T10", ElementFamily::SOLID, ElementShape::TETRAHEDRON, 3, 10, 2, false},
    {306, "P6", ElementFamily::SOLID, ElementShape::PRISM, 3, 6, 1, false},
    {401, "S1", ElementFamily::OTHER, ElementShape::POINT, 0, 1, 0, true},
}};

/// The table row of a type code; null for a code the program does not know.
constexpr const ElementType* element_type(int32_t code) {
    for (const ElementType& t : ELEMENT_TYPES)
        if (t.code == code) return &t;
    return nullptr;
}

/// Family of a type code (OTHER for an unknown code).
constexpr ElementFamily element_family(int32_t code) {
    const ElementType* t = element_type(code);
    return t != nullptr ? t->family : ElementFamily::OTHER;
}

/// Family of a type code as its number: 1 beam, 2 plate, 3 solid, 0 other.
constexpr int32_t element_family_number(int32_t code) { return static_cast<int32_t>(element_family(code)); }

constexpr bool is_beam_type(int32_t code) { return element_family(code) == ElementFamily::BEAM; }
constexpr bool is_plate_type(int32_t code) { return element_family(code) == ElementFamily::PLATE; }
constexpr bool is_solid_type(int32_t code) { return element_family(code) == ElementFamily::SOLID; }

/// Shape of the reference cell of a type code (POINT for an unknown code).
constexpr ElementShape element_shape(int32_t code) {
    const ElementType* t = element_type(code);
    return t != nullptr ? t->shape : ElementShape::POINT;
}

/// Node count of a type code (0 for an unknown code).
constexpr int element_nodes(int32_t code) {
    const ElementType* t = element_type(code);
    return t != nullptr ? t->nodes : 0;
}

/// Polynomial degree along one natural direction of a type code whose
/// reference cell is a tensor product of lines (line, quadrilateral,
/// hexahedron); 0 for the other shapes and for an unknown code. The 20-node
/// hexahedron lies in the space of the 27-node one: degree 2.
constexpr int tensor_degree(int32_t code) {
    const ElementType* t = element_type(code);
    if (t == nullptr) return 0;
    const bool tensor = t->shape == ElementShape::LINE || t->shape == ElementShape::QUADRILATERAL ||
                        t->shape == ElementShape::HEXAHEDRON;
    return tensor ? t->degree : 0;
}

/// The line type code of polynomial degree `degree` (the line whose nodes
/// lie along one natural direction of a tensor cell of that degree); 0 when
/// the table has none.
constexpr int32_t line_type_of_degree(int degree) {
    for (const ElementType& t : ELEMENT_TYPES)
        if (t.shape == ElementShape::LINE && t.degree == degree) return t.code;
    return 0;
}

/// The corners of a plate element, node numbers from 1.
struct PlateCorners {
    int count = 0;                    ///< 4 for a quadrilateral, 3 for a triangle, 0 for another code
    std::array<int32_t, 4> node = {}; ///< node(k), k < count: the corners in the order of the boundary from node 1
};

/// The corners of a plate type code in the order of its boundary from node 1
/// (counter-clockwise): a quadrilateral numbers its boundary nodes first,
/// around the cell, so that of degree p its corner k is node 1 + k p; a
/// triangle numbers its three corners first. None for other codes.
constexpr PlateCorners plate_corners(int32_t code) {
    PlateCorners c;
    const ElementType* t = element_type(code);
    if (t == nullptr || t->family != ElementFamily::PLATE) return c;
    if (t->shape == ElementShape::QUADRILATERAL) {
        c.count = 4;
        for (int k = 0; k < 4; ++k) c.node[static_cast<std::size_t>(k)] = 1 + k * t->degree;
    } else if (t->shape == ElementShape::TRIANGLE) {
        c.count = 3;
        for (int k = 0; k < 3; ++k) c.node[static_cast<std::size_t>(k)] = 1 + k;
    }
    return c;
}

} // namespace zuno
