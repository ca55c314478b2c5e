/*
 * Returns the shared model data to its starting state, one group of tables at a time, and words
 * element types for messages. Each reset covers only its own group, so a full restart needs all of
 * them. Counts and flags are cleared along with the arrays they describe, since loops elsewhere in
 * the file, such as the element count by type, trust the count and not the array size. Per-thread
 * variables are cleared only for the calling thread.
 */
#include "mod/mod_data.hpp"

#include "mod/element_types.hpp"

namespace MOD_DATA {

void reset_model_tables() {
    STRUCT_NODES.deallocate();
    N_NODES = 0;
    CONNECTIVITY.deallocate();
    N_ELEM = 0;
    N_EXP = 0;
    MATERIALS.deallocate();
    MAT_FLAG.deallocate();
    N_MAT = 0;
    LAMINATIONS.deallocate();
    N_LAM = 0;
    EXPANSION.deallocate();
    BC.deallocate();
    N_BC = 0;
    T_COST_FLAG = T_DISK_FLAG = T_LINR_FLAG = false;
    // Allocated anew instead of released, because this array has its eight entries from the start
    // of the run.
    T_LOAD_PAR.allocate(8);
    BCC.deallocate();
    N_BCC = 0;
    N_POST = 0;
    POST_3D.deallocate();
    N_POST_3D = 0;
    POST_POINTS.deallocate();
    N_POST_POINTS = 0;
    KMAT_FLAG = MMAT_FLAG = DMAT_FLAG = FRCE_FLAG = UNKN_FLAG = ENRG_FLAG = false;
    VERSOR.deallocate();
    N_VRS = 0;
}

void reset_elements() {
    ELEM_INFO.deallocate();
    PLATE_FIBRES.deallocate();
    CONN_GLB.deallocate();
    CONN_GLB_SOR.deallocate();
    N_NODE_GLB = 0;
    ELEMENT_ASB.deallocate();
    // Both flags describe the records just released; left true, they would vouch for tables that
    // are gone.
    element_records_preprocessed = false;
    element_records_released = false;
    N_DOF = 0;
    BANDWIDTH = 0;
    IE = ISE = I = J = TAU = S = M_I = M_J = ILAM = 0;
    XYZ_ELE.fill(0.0);
    XYZ_ELE_S.fill(0.0);
}

void reset_builders() {
    N_NODE_EL_I = N_NODE_EL_J = 0;
    K_UU = MOD_MATH::Mat3{};
}

void reset_field_nuclei() {
    M_UU = K_AD = D_AD = MOD_MATH::Mat3{};
    G_CRL = K_SFT = D_RTN = C_RTN = K_STF = MOD_MATH::Mat3{};
    F_BF_OM_X = F_BF_OM_Y = F_BF_OM_Z = MOD_MATH::Vec3{};
    F_BF_G_X = F_BF_G_Y = F_BF_G_Z = MOD_MATH::Vec3{};
    F_BF_T = K_UT = K_UH = K_UZ = K_ZU = MOD_MATH::Vec3{};
    K_TT = K_HH = K_ZZ = 0.0;
}

void reset_materials() {
    C_MAT.deallocate();
    MAT_MF.deallocate();
    C_GLB.deallocate();
    RHO.deallocate();
    C_GLB_P.deallocate();
    C_GLB_PS.deallocate();
    C_GLB_S_2D.deallocate();
    C_GLB_P_2D.deallocate();
    C_GLB_PS_2D.deallocate();
    LAM_MF.deallocate();
    // C_SEL is zeroed, not released: its 6 x 6 storage is allocated once per thread, when the
    // variable is initialised.
    C_SEL.fill(0.0);
    MF_SEL.clear();
    ILAM = 0;
}

void reset_run_vectors() {
    for (auto* v : {&FORCES_OM_X, &FORCES_OM_Y, &FORCES_OM_Z, &FORCES_G_X, &FORCES_G_Y, &FORCES_G_Z, &FORCES_T, &FORCES,
                    &UNKNOWNS_IMP, &UNKNOWNS, &FORCES_D, &FREQ, &FREQ_OK, &DAMP})
        v->deallocate();
    CONSTRAINT.deallocate();
    CONSTRAINT_CED.deallocate();
    EIGENVECTORS.deallocate();
    EIG_AUX.deallocate();
}

void reset_responses() {
    for (auto* a : {&F_UNKNOWNS, &F_UNKNOWNS_D, &F_UNKNOWNS_DD, &W_UNKNOWNS, &W_UNKNOWNS2}) a->deallocate();
    W_FORCES.deallocate();
}

void reset_bc_application() {
    IBC = 0;
    IBCC = 0;
    FORCES_BASE.deallocate();
    FORCES_LAST.deallocate();
    FORCES_D_LAST.deallocate();
    // These must fall together with the vectors above, or a later pass would take point loads as
    // already held in a base that no longer exists.
    BC_FORCES_IN_BASE = BC_MOMENTS_IN_BASE = BC_DEFECTS_IN_BASE = false;
    BC_SPRINGS_IN_STIFFNESS = false;
}

std::string element_type_tag(int32_t code) {
    const zuno::ElementType* t = zuno::element_type(code);
    return t != nullptr ? std::string(t->tag) : "CODE " + std::to_string(code);
}

// Scans CONNECTIVITY once per type of the family, so the order follows ELEMENT_TYPES and not the
// model. With four Q4 and two Q9 the text grows from "4 Q4" to "4 Q4, 2 Q9" and count ends at 6.
std::string element_tag_counts(zuno::ElementFamily family, int32_t& count) {
    std::string text;
    count = 0;
    for (const zuno::ElementType& t : zuno::ELEMENT_TYPES) {
        if (t.family != family) continue;
        int32_t n = 0;
        for (int32_t e = 1; e <= N_ELEM; ++e)
            if (CONNECTIVITY(e, 1) == t.code) ++n;
        if (n == 0) continue;
        text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + t.tag;
        count += n;
    }
    return text;
}

} // namespace MOD_DATA
