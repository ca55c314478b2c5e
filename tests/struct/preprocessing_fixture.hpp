#pragma once
// Small in-memory models for the preprocessing tests: nodes, elements,
// versors and expansion meshes filled straight into the model tables, and a
// scratch working folder with the report files open.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "procedures/node_layouts.hpp"
#include "section_mesh.hpp"
#include "struct/input_processing.hpp"
#include "support/stop.hpp"
#include "test_util.hpp"

namespace zuno::test {

/// A scratch folder with REPORT/STATIC/DYNAMIC/WORK and the report files open;
/// every program-wide table starts empty.
class PrepRun {
public:
    PrepRun() {
        dir_.make_output_folders();
        MOD_DATA::reset_model_tables();
        MOD_DATA::reset_elements();
        MOD_DATA::reset_run_vectors();
        MOD_MANAGEMENT::reset();
        OPEN_REPORT_FILES();
    }
    ~PrepRun() {
        MOD_DATA::reset_model_tables();
        MOD_DATA::reset_elements();
        MOD_DATA::reset_run_vectors();
        MOD_MANAGEMENT::reset();
    }
    const ScratchDir& dir() const { return dir_; }
    /// Lines of the report file so far (the file is flushed by closing it).
    std::vector<std::string> report_lines() {
        CLOSE_REPORT_FILES();
        return read_lines(dir_.path() / "REPORT" / "REPORT_file.dat");
    }

private:
    ScratchDir dir_;
};

struct SectionElement {
    int32_t type;
    std::vector<int32_t> nodes;
    int32_t lamination = 1;
};

struct Expansion {
    std::vector<std::array<double, 3>> nodes;
    std::vector<SectionElement> elements;
};

/// Builder of a model: call the add_ functions, then commit().
class Model {
public:
    /// Adds a structural node; returns its row.
    int32_t node(double x, double y, double z, double kind = 1, double order = 1) {
        nodes_.push_back({x, y, z, kind, order});
        return static_cast<int32_t>(nodes_.size());
    }
    /// Adds a versor; returns its row.
    int32_t versor(double x, double y, double z) {
        versors_.push_back({x, y, z});
        return static_cast<int32_t>(versors_.size());
    }
    /// Adds an expansion mesh; returns its id.
    int32_t expansion(Expansion x) {
        expansions_.push_back(std::move(x));
        return static_cast<int32_t>(expansions_.size());
    }
    /// Adds an element; returns its row.
    int32_t element(int32_t code, std::vector<int32_t> nodes, int32_t versor, int32_t exp) {
        elements_.push_back({code, std::move(nodes), versor, exp});
        return static_cast<int32_t>(elements_.size());
    }
    /// One-node section (an "S1" at the element node): the expansion of solids
    /// and of Taylor beams that need no section mesh.
    int32_t point_section() { return expansion({{{0.0, 0.0, 0.0}}, {{401, {1}}}}); }
    /// A square cross-section of side 2a made of one four-node element.
    int32_t square_q4(double a) {
        return expansion({{{-a, 0.0, -a}, {a, 0.0, -a}, {a, 0.0, a}, {-a, 0.0, a}}, {{201, {1, 2, 3, 4}}}});
    }
    /// A cross-section of nine-node elements over rectangles {x0, x1, z0,
    /// z1} of the x'-z' plane, each cut into nx by nz elements; nodes on a
    /// shared edge are one node.
    int32_t section_q9(const std::vector<std::array<double, 4>>& parts, int nx, int nz) {
        std::vector<SectionMesh::Rect> rects;
        for (const auto& r : parts) rects.push_back({r[0], r[1], r[2], r[3], nx, nz});
        const SectionMesh mesh = SectionMesh::of(rects, 1.0);
        Expansion x;
        for (const auto& n : mesh.nodes) x.nodes.push_back({n[0], 0.0, n[1]});
        for (const auto& e : mesh.elements) x.elements.push_back({202, std::vector<int32_t>(e.begin(), e.end())});
        return expansion(std::move(x));
    }
    /// A thickness of two two-node layers over [-h, h].
    int32_t thickness_b2(double h) {
        return expansion({{{0.0, 0.0, -h}, {0.0, 0.0, 0.0}, {0.0, 0.0, h}}, {{101, {1, 2}}, {101, {2, 3}}}});
    }

    /// Fills the model tables.
    void commit() const {
        using namespace MOD_DATA;
        N_NODES = static_cast<int32_t>(nodes_.size());
        STRUCT_NODES.allocate(N_NODES, 6);
        for (int32_t i = 1; i <= N_NODES; ++i) {
            STRUCT_NODES(i, 1) = i;
            for (int c = 0; c < 5; ++c) STRUCT_NODES(i, c + 2) = nodes_[i - 1][c];
        }
        N_VRS = static_cast<int32_t>(versors_.size());
        VERSOR.allocate(N_VRS, 4);
        for (int32_t i = 1; i <= N_VRS; ++i) {
            VERSOR(i, 1) = i;
            for (int c = 0; c < 3; ++c) VERSOR(i, c + 2) = versors_[i - 1][c];
        }
        N_ELEM = static_cast<int32_t>(elements_.size());
        CONNECTIVITY.allocate(N_ELEM, 30);
        for (int32_t e = 1; e <= N_ELEM; ++e) {
            const auto& el = elements_[e - 1];
            CONNECTIVITY(e, 1) = el.code;
            CONNECTIVITY(e, 2) = e;
            for (std::size_t k = 0; k < el.nodes.size(); ++k)
                CONNECTIVITY(e, 3 + static_cast<int32_t>(k)) = el.nodes[k];
            if (el.code < 300) CONNECTIVITY(e, 29) = el.versor;
            CONNECTIVITY(e, 30) = el.exp;
        }
        N_EXP = static_cast<int32_t>(expansions_.size());
        EXPANSION.allocate(N_EXP);
        for (int32_t x = 1; x <= N_EXP; ++x) {
            const auto& src = expansions_[x - 1];
            auto& rec = EXPANSION(x);
            rec.N_NODES_SEC = static_cast<int32_t>(src.nodes.size());
            rec.N_ELEM_SEC = static_cast<int32_t>(src.elements.size());
            rec.EXP_NODES.allocate(rec.N_NODES_SEC, 4);
            for (int32_t n = 1; n <= rec.N_NODES_SEC; ++n) {
                rec.EXP_NODES(n, 1) = n;
                for (int c = 0; c < 3; ++c) rec.EXP_NODES(n, c + 2) = src.nodes[n - 1][c];
            }
            rec.EXP_CONN.allocate(rec.N_ELEM_SEC, 19);
            for (int32_t k = 1; k <= rec.N_ELEM_SEC; ++k) {
                const auto& se = src.elements[k - 1];
                rec.EXP_CONN(k, 1) = k;
                rec.EXP_CONN(k, 2) = se.type;
                rec.EXP_CONN(k, 3) = se.lamination;
                for (std::size_t t = 0; t < se.nodes.size(); ++t)
                    rec.EXP_CONN(k, 4 + static_cast<int32_t>(t)) = se.nodes[t];
            }
        }
        // Two laminas of material 1 and 2.
        N_LAM = 2;
        LAMINATIONS.allocate(N_LAM, 6);
        LAMINATIONS(1, 1) = 1;
        LAMINATIONS(1, 3) = 1;
        LAMINATIONS(2, 1) = 2;
        LAMINATIONS(2, 3) = 2.7;
        N_MAT = 2;
        MATERIALS.allocate(N_MAT, 101);
        MATERIALS(1, 1) = 1;
        MATERIALS(2, 1) = 2;
    }

private:
    struct Element {
        int32_t code;
        std::vector<int32_t> nodes;
        int32_t versor;
        int32_t exp;
    };
    std::vector<std::array<double, 5>> nodes_;
    std::vector<std::array<double, 3>> versors_;
    std::vector<Expansion> expansions_;
    std::vector<Element> elements_;
};

/// Runs the preprocessing and returns the console text of a failure stop
/// ("" when the run goes on).
inline std::string preprocess_stop_text() {
    ConsoleCapture cap;
    try {
        ELEMENT_PREPROCESSING(zuno::node_layout_rule());
    } catch (const RunStop&) {
        return cap.text().empty() ? std::string("(stopped)") : cap.text();
    }
    return "";
}

/// Appends the bytes of a value.
template <class T>
inline void put(std::vector<unsigned char>& out, const T& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

template <class T, int R>
inline void put_array(std::vector<unsigned char>& out, const Array<T, R>& a) {
    put(out, a.allocated());
    for (int d = 1; d <= R; ++d) {
        put(out, a.lbound(d));
        put(out, a.size(d));
    }
    for (const T& v : a.storage()) put(out, v);
}

/// Every field of the element records, the global node tables and the
/// assembly maps, as bytes.
inline std::vector<unsigned char> snapshot() {
    using namespace MOD_DATA;
    std::vector<unsigned char> out;
    put(out, N_DOF);
    put(out, N_NODE_GLB);
    put(out, BANDWIDTH);
    put_array(out, CONN_GLB);
    put_array(out, CONN_GLB_SOR);
    put_array(out, PLATE_FIBRES);
    put(out, ELEM_INFO.size());
    for (const ELEM_INFO_TYPE& el : ELEM_INFO.storage()) {
        put(out, el.ORIGIN);
        put(out, el.AXIS_1);
        put(out, el.ANGLE_1);
        put(out, el.AXIS_2);
        put(out, el.ANGLE_2);
        for (const MOD_MATH::Mat3* m : {&el.ROT_1, &el.ROT_1_INV, &el.ROT_LOC, &el.ROT_GLB, &el.ROT_2, &el.ROT_2_INV})
            put(out, *m);
        for (int32_t v : {el.N_ASB_NODES, el.N_NODES_ELE, el.EXP_ID, el.N_ELEM_SEC, el.N_DOF_ELE, el.N_NODES_SEC})
            put(out, v);
        put_array(out, el.ASSEMBLY_INFO);
        put_array(out, el.GLB_NODE);
        for (const NODE_TYPE& node : el.NODE.storage()) {
            for (int32_t v : {node.N_TERMS, node.KIND, node.ORDER, node.N_DOF_NODE, node.FIBRE}) put(out, v);
            put(out, node.XYZ_IN);
            put(out, node.XYZ_GLB);
            put(out, node.XYZ_LOC);
            for (const S_ELEM_TYPE& se : node.S_ELEM.storage()) {
                for (int32_t v : {se.SEC_TYPE, se.SEC_NODES, se.SEC_MAT, se.SEC_LAM}) put(out, v);
                put_array(out, se.CONNECTIVITY);
            }
            for (const S_NODE_TYPE& sn : node.S_NODE.storage()) {
                put(out, sn.DOF_COUNT);
                put(out, sn.DOF_KIND);
                put(out, sn.DOF_CODE);
                for (const MOD_MATH::Vec3* v : {&sn.XYZ_REF, &sn.XYZ_GLB, &sn.XYZ_LOC, &sn.XYZ_REL}) put(out, *v);
            }
        }
    }
    put(out, ELEMENT_ASB.size());
    for (const ELEMENT_ASB_TYPE& asb : ELEMENT_ASB.storage()) {
        for (int32_t v : {asb.DOF_MIN, asb.DOF_MAX, asb.BAND}) put(out, v);
        for (const I_INDEX_TYPE& i : asb.I_INDEX.storage())
            for (const TAU_INDEX_TYPE& t : i.TAU_INDEX.storage())
                for (int32_t v : {t.N_DOF_BLOCK, t.DOF_SET, t.DOF_FIRST, t.DOF_LAST}) put(out, v);
    }
    return out;
}

/// A structured grid of nx x ny x nz eight-node solids of unit size.
inline void h8_grid(Model& m, int nx, int ny, int nz) {
    const int32_t exp = m.point_section();
    auto id = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) m.node(i, j, k, 2, 1);
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                m.element(301,
                          {id(i, j, k), id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k), id(i, j, k + 1),
                           id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)},
                          0, exp);
}

} // namespace zuno::test
