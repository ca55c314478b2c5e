// Static result-mesh builder POST_3D_STATIC: the post mesh of one request,
// its sub-element grid with the node numbers and natural coordinates, the
// field recovery step, the coupled stress combination and the writer call.
#include "post/post_static.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_postprocessing.hpp"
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

int32_t POST_FAMILY(int32_t type_code) {
    if (type_code >= 101 && type_code <= 103) return 1;
    if (type_code >= 201 && type_code <= 205) return 2;
    if (type_code >= 301 && type_code <= 306) return 3;
    return 0;
}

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
// FIELD RECOVERY STEP — NOT BUILT YET.
// Here the recovery sequence fills slots 4-21 (and the coupled fields 31-57)
// of every post node of sub-element I_SUB_P: per family it loads XYZ_ELE /
// XYZ_ELE_S and calls XYZ1D/2D/3D, DISP1D/2D/3D, EPS1D (EPS1D_GNL under 108)
// / EPS2D / EPS3D and SIGMA1D/2D/3D, plus the coupled calls by analysis
// number. Until that sequence is part of the program a result mesh with at
// least one post sub-element cannot be filled, and the run stops rather than
// write a mesh of zero positions and zero fields.
// ---------------------------------------------------------------------------
void POST_FIELD_RECOVERY(int32_t family, int32_t section_type, int32_t element_type) {
    (void)family;
    (void)section_type;
    (void)element_type;
    stop_with_message("  POST_3D_STATIC: field recovery not available (result mesh request " +
                      std::to_string(MOD_POSTPROCESSING::I_POST_3D) + ", element " +
                      std::to_string(MOD_POSTPROCESSING::IE_P) + ")");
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
    case 111: case 131: op = Op::Thermal; break;
    case 121: case 124: case 126: case 127: op = Op::Electric; break;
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
    if (POST_3D(b, 2) == 1) POST_FRAME = "LOC";
    if (POST_3D(b, 2) == 2) POST_FRAME = "GLB";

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
        const int32_t family = POST_FAMILY(element_type);
        switch (family) {
        case 1: POST_SPLIT_CUR(1) = POST_SPLIT(2), POST_SPLIT_CUR(2) = POST_SPLIT(1), POST_SPLIT_CUR(3) = POST_SPLIT(3); break;
        case 2: POST_SPLIT_CUR(1) = POST_SPLIT(5), POST_SPLIT_CUR(2) = POST_SPLIT(6), POST_SPLIT_CUR(3) = POST_SPLIT(4); break;
        case 3: POST_SPLIT_CUR(1) = POST_SPLIT(7), POST_SPLIT_CUR(2) = POST_SPLIT(8), POST_SPLIT_CUR(3) = POST_SPLIT(9); break;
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
                        (g_recovery_step ? g_recovery_step : POST_FIELD_RECOVERY)(family, section_type,
                                                                                  element_type);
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
