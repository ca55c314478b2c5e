// Static result-mesh builder POST_3D_STATIC: the post mesh of one request,
// its sub-element grid with the node numbers and natural coordinates, the
// field recovery step, the coupled stress combination and the writer call.
#include "mod/element_types.hpp"
#include "post/post_static.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include "integ/integration.hpp"
#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_postprocessing.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "post/post_recovery.hpp"
#include "post/post_write.hpp"
#include "support/stop.hpp"

namespace zuno {

namespace {

/// Nodes per post sub-element of a request's node count: 27 for 27 or 20
/// (a 20-node request stores and computes 27 nodes), 8 for 8, 0 otherwise.
int nodes_per_sub_element(int32_t requested) {
    if (requested == 27 || requested == 20) return 27;
    if (requested == 8) return 8;
    return 0;
}

/// Releases the post mesh when the builder leaves, by any path.
struct PostMeshRelease {
    PostMeshRelease() = default;
    PostMeshRelease(const PostMeshRelease&) = delete;
    PostMeshRelease& operator=(const PostMeshRelease&) = delete;
    ~PostMeshRelease() { MOD_POSTPROCESSING::RELEASE_POST_MESH(); }
};

} // namespace

std::pair<double, double> POST_INTERVAL(int32_t i, int32_t n) {
    // Single precision throughout, every operation rounded on its own; the
    // start of interval i + 1 is the same expression as the end of interval
    // i, so neighbouring sub-elements meet at identical coordinates.
    const float step = 2.0F / static_cast<float>(n);
    float start = static_cast<float>(i - 1) * step;
    start = start - 1.0F;
    float end = static_cast<float>(i) * step;
    end = end - 1.0F;
    return {static_cast<double>(start), static_cast<double>(end)};
}

int32_t POST_SECTION_PRELUDE() {
    using namespace MOD_POSTPROCESSING;
    return MOD_DATA::ELEM_INFO(IE_P).NODE(1).S_ELEM(ISEC_P).SEC_TYPE;
}

void POST_GRID_SUB_ELEMENT(int32_t ix, int32_t iy, int32_t iz, int32_t family) {
    using namespace MOD_POSTPROCESSING;
    const int nodes = nodes_per_sub_element(MOD_DATA::POST_3D(I_POST_3D, 12));
    if (nodes == 0) return; // such a request has no node storage

    N_ELEM_P = N_ELEM_P + 1;

    // Positions per direction: start, middle, end (27 nodes) or start, end (8).
    const int places = nodes == 27 ? 3 : 2;
    double pos[3][3] = {};
    const int32_t index[3] = {ix, iy, iz};
    for (int d = 0; d < 3; ++d) {
        const auto [start, end] = POST_INTERVAL(index[d], POST_SPLIT_CUR(d + 1));
        pos[d][0] = start;
        if (places == 3) {
            pos[d][1] = (start + end) * 0.5;
            pos[d][2] = end;
        } else {
            pos[d][1] = end;
        }
    }

    auto& sub = ELEM_P(IE_P).SEC(ISEC_P).SUB_NODES;
    I_NODE_P = 1;
    for (int a = 0; a < places; ++a) {
        for (int b = 0; b < places; ++b) {
            for (int c = 0; c < places; ++c) {
                N_NODES_P = N_NODES_P + 1;
                sub(I_SUB_P, I_NODE_P, slot::NUMBER) = static_cast<double>(N_NODES_P);
                sub(I_SUB_P, I_NODE_P, slot::XI_1) = pos[0][a];
                sub(I_SUB_P, I_NODE_P, slot::XI_1 + 1) = pos[1][b];
                sub(I_SUB_P, I_NODE_P, slot::XI_1 + 2) = pos[2][c];
                I_NODE_P = I_NODE_P + 1;
            }
        }
    }

    const auto& section = MOD_DATA::ELEM_INFO(IE_P).NODE(1).S_ELEM(ISEC_P);
    for (long k = 1; k <= sub.size(2); ++k) {
        sub(I_SUB_P, k, slot::ELEM_DIM) = static_cast<double>(family);
        sub(I_SUB_P, k, slot::LAM_ID) = static_cast<double>(section.SEC_LAM);
        sub(I_SUB_P, k, slot::MAT_ID) = static_cast<double>(section.SEC_MAT);
        sub(I_SUB_P, k, slot::DOF_SET) = 0.0;
    }
}

// ---------------------------------------------------------------------------
// Field recovery step
// ---------------------------------------------------------------------------

namespace {

/// Global set: XYZ_ELE row k the global position of element node k,
/// XYZ_ELE_S row k the offset of section node c_k from the first node, in
/// global axes (no translation). The positions are summed from these.
void load_global_set() {
    using namespace MOD_DATA;
    const ELEM_INFO_TYPE& el = ELEM_INFO(IE);
    const int nn = std::min(el.N_NODES_ELE, 27);
    for (int k = 1; k <= nn; ++k)
        for (int c = 1; c <= 3; ++c) XYZ_ELE(k, c) = el.NODE(k).XYZ_GLB(c);
    const NODE_TYPE& n1 = el.NODE(1);
    const S_ELEM_TYPE& se = n1.S_ELEM(ISE);
    const int m = std::min(se.SEC_NODES, 27);
    for (int k = 1; k <= m; ++k) {
        const S_NODE_TYPE& sn = n1.S_NODE(se.CONNECTIVITY(k));
        for (int c = 1; c <= 3; ++c) XYZ_ELE_S(k, c) = sn.XYZ_REL(c);
    }
}

/// Element-frame set: both arrays as the element matrices see them.
void load_local_set() {
    LOAD_XYZ_ELE();
    LOAD_XYZ_ELE_S();
}

bool is_one_of(int32_t v, std::initializer_list<int32_t> list) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

/// Beams: positions from the global set; displacements and the coupled
/// fields from the element-frame section set (Taylor section coordinates);
/// strains, stresses and the stress parts from the element-frame set.
void recover_beam(int32_t TYPE_S, int32_t TYPE_E) {
    const int32_t at = MOD_MANAGEMENT::ANALYSIS_TYPE;
    const bool electric_run = is_one_of(at, {121, 124, 126, 127});
    // The electric flag of the material of the section being meshed (the
    // material row that its lamina names, as VOLT1D reads it).
    const bool electric =
        electric_run && MOD_FUN_POST::SECTION_ELECTRIC_FLAG(MOD_POSTPROCESSING::IE_P, MOD_POSTPROCESSING::ISEC_P);

    load_global_set();
    XYZ1D(TYPE_S, TYPE_E);
    LOAD_XYZ_ELE_S();
    DISP1D(TYPE_S, TYPE_E);
    switch (at) {
    case 111: TEMP1D(TYPE_S, TYPE_E); break;
    case 121:
    case 124:
    case 126:
    case 127:
        if (electric) VOLT1D(TYPE_S, TYPE_E);
        break;
    case 131:
        TEMP1D(TYPE_S, TYPE_E);
        VOLT1D(TYPE_S, TYPE_E); // its own test of the flag inside
        break;
    case 161: HYGRO1D(TYPE_S, TYPE_E); break;
    case 171:
        TEMP1D(TYPE_S, TYPE_E);
        HYGRO1D(TYPE_S, TYPE_E);
        break;
    default: break;
    }
    load_local_set();
    if (at == 108) {
        EPS1D_GNL(TYPE_S, TYPE_E);
    } else {
        EPS1D(TYPE_S, TYPE_E);
    }
    SIGMA1D();
    switch (at) {
    case 111: SIGMA_TEMP(); break;
    case 121:
    case 124:
    case 126:
    case 127:
        if (electric) ELE_VOLT1D(TYPE_S, TYPE_E);
        SIGMA_VOLT();
        break;
    case 131:
        SIGMA_TEMP();
        SIGMA_VOLT();
        break;
    case 161: SIGMA_HYGRO(); break;
    case 171:
        SIGMA_TEMP();
        SIGMA_HYGRO();
        break;
    default: break;
    }
}

/// Plates: positions from the global set; everything else from the
/// element-frame set, the displacement and temperature included (their
/// Taylor thickness functions take the thickness coordinate of the element
/// frame, as the element matrices do).
void recover_plate(int32_t TYPE_S, int32_t TYPE_E) {
    const bool thermal = is_one_of(MOD_MANAGEMENT::ANALYSIS_TYPE, {111, 131});
    load_global_set();
    XYZ2D(TYPE_S, TYPE_E);
    load_local_set();
    DISP2D(TYPE_S, TYPE_E);
    if (thermal) TEMP2D(TYPE_S, TYPE_E);
    EPS2D(TYPE_S, TYPE_E);
    SIGMA2D();
    if (thermal) SIGMA_TEMP();
}

/// Solids: positions from the global set, strains and stresses from the
/// element-frame set (the displacement reads no coordinates).
void recover_solid(int32_t TYPE_S, int32_t TYPE_E) {
    const bool thermal = is_one_of(MOD_MANAGEMENT::ANALYSIS_TYPE, {111, 131});
    load_global_set();
    XYZ3D(TYPE_E);
    DISP3D(TYPE_S, TYPE_E);
    if (thermal) TEMP3D(TYPE_S, TYPE_E);
    load_local_set();
    EPS3D(TYPE_S, TYPE_E);
    SIGMA3D();
    if (thermal) SIGMA_TEMP();
}

} // namespace

void POST_FIELD_RECOVERY(int32_t family, int32_t section_type, int32_t element_type) {
    switch (family) {
    case 1: recover_beam(section_type, element_type); break;
    case 2: recover_plate(section_type, element_type); break;
    case 3: recover_solid(section_type, element_type); break;
    default: break; // a type code of no family: nothing to recover
    }
}

namespace {
PostRecoveryStep g_recovery_step = nullptr;
} // namespace

PostRecoveryStep set_post_recovery_step(PostRecoveryStep step) {
    const PostRecoveryStep old = g_recovery_step ? g_recovery_step : POST_FIELD_RECOVERY;
    g_recovery_step = step;
    return old;
}

void POST_COUPLED_STRESS() {
    using namespace MOD_POSTPROCESSING;
    const int32_t at = MOD_MANAGEMENT::ANALYSIS_TYPE;
    enum class Op { None, Thermal, Electric, Hygral, HygralThermal } op = Op::None;
    switch (at) {
    case 111:
    case 131: op = Op::Thermal; break;
    case 121:
    case 124:
    case 126:
    case 127: op = Op::Electric; break;
    case 161: op = Op::Hygral; break;
    case 171: op = Op::HygralThermal; break;
    default: return;
    }
    auto& sub = ELEM_P(IE_P).SEC(ISEC_P).SUB_NODES;
    const long n = sub.size(2);
    const long j = I_SUB_P;
    for (int s = slot::SIGMA; s <= slot::SIGMA + 5; ++s) {
        for (long k = 1; k <= n; ++k) {
            double& v = sub(j, k, s);
            switch (op) {
            case Op::Thermal: v = v - sub(j, k, s + 18); break;
            case Op::Electric: v = sub(j, k, s + 29) + v; break;
            case Op::Hygral: v = v - sub(j, k, s + 36); break;
            case Op::HygralThermal: v = (v - sub(j, k, s + 36)) - sub(j, k, s + 18); break;
            case Op::None: break;
            }
        }
    }
}

void POST_3D_STATIC() {
    using namespace MOD_POSTPROCESSING;
    using MOD_DATA::POST_3D;
    TRACE("POST_STATIC", "postprocessing", false);

    const int32_t b = I_POST_3D;
    static constexpr int kSplitColumns[9] = {4, 3, 5, 8, 6, 7, 9, 10, 11};
    for (int i = 1; i <= 9; ++i) POST_SPLIT(i) = POST_3D(b, kSplitColumns[i - 1]);
    N_NODES_P = 0;
    N_ELEM_P = 0;
    // Only an explicit "GLB" request reports in global axes; any other frame
    // code means the element frame, never the frame of the previous request.
    POST_FRAME = POST_3D(b, 2) == 2 ? "GLB" : "LOC";

    // A post mesh left allocated by another builder (the mode-shape output
    // keeps its own) is released before this request's is built; this one
    // is released however the builder is left.
    RELEASE_POST_MESH();
    const PostMeshRelease release;

    const int nodes = nodes_per_sub_element(POST_3D(b, 12));
    if (nodes == 0) {
        // No node storage, no grid and no file for this request: said once.
        WRITEFILE(kUnitWarning, "Post 3d element nodes number", 1, 1);
        return;
    }

    const int32_t n_elem = MOD_DATA::N_ELEM;
    ALLOCATE_ELEM_P(n_elem);
    for (IE_P = 1; IE_P <= n_elem; ++IE_P) {
        MOD_DATA::IE = IE_P;
        const int32_t n_sec = MOD_DATA::ELEM_INFO(IE_P).N_ELEM_SEC;
        ALLOCATE_SEC(IE_P, n_sec);

        const int32_t element_type = MOD_DATA::CONNECTIVITY(IE_P, 1);
        const int32_t family = element_family_number(element_type);
        switch (family) {
        case 1:
            POST_SPLIT_CUR(1) = POST_SPLIT(2), POST_SPLIT_CUR(2) = POST_SPLIT(1), POST_SPLIT_CUR(3) = POST_SPLIT(3);
            break;
        case 2:
            POST_SPLIT_CUR(1) = POST_SPLIT(5), POST_SPLIT_CUR(2) = POST_SPLIT(6), POST_SPLIT_CUR(3) = POST_SPLIT(4);
            break;
        case 3:
            POST_SPLIT_CUR(1) = POST_SPLIT(7), POST_SPLIT_CUR(2) = POST_SPLIT(8), POST_SPLIT_CUR(3) = POST_SPLIT(9);
            break;
        default: POST_SPLIT_CUR.fill(0); break; // no family: no sub-elements
        }
        // Sub-elements per section, in 64 bits: a direction with a count
        // below 1 has no interval, so the section has none.
        int64_t n_sub = 1;
        for (int d = 1; d <= 3; ++d) n_sub *= std::max<int64_t>(POST_SPLIT_CUR(d), 0);

        for (ISEC_P = 1; ISEC_P <= n_sec; ++ISEC_P) {
            MOD_DATA::ISE = ISEC_P;
            if (n_sub * nodes > int64_t{std::numeric_limits<int32_t>::max()} - N_NODES_P) {
                stop_with_message("  POST_3D_STATIC: result mesh request " + std::to_string(b) +
                                  " has more than 2147483647 post nodes");
            }
            ALLOCATE_SUB_NODES(IE_P, ISEC_P, n_sub, nodes);
            N_SUB_NODES = nodes;
            I_SUB_P = 1;
            const int32_t section_type = POST_SECTION_PRELUDE();
            for (int32_t ix = 1; ix <= POST_SPLIT_CUR(1); ++ix) {
                for (int32_t iy = 1; iy <= POST_SPLIT_CUR(2); ++iy) {
                    for (int32_t iz = 1; iz <= POST_SPLIT_CUR(3); ++iz) {
                        POST_GRID_SUB_ELEMENT(ix, iy, iz, family);
                        (g_recovery_step ? g_recovery_step : POST_FIELD_RECOVERY)(family, section_type, element_type);
                        POST_COUPLED_STRESS();
                        I_SUB_P = I_SUB_P + 1;
                    }
                }
            }
        }
    }

    const int32_t format = POST_3D(b, 1);
    if (nodes == 27 && format == 1) PARA_WRITE_20();
    if (nodes == 27 && format == 2) GMSH_WRITE_27();
    if (nodes == 8 && format == 1) PARA_WRITE_8();
    if (nodes == 8 && format == 2) GMSH_WRITE_8();
}

} // namespace zuno
