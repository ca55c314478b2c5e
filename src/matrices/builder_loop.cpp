// The element-loop driver of the matrix and load builders: its steps that do
// not depend on the builder, the element families, the unknown blocks.
#include "matrices/builder_loop.hpp"

#include <algorithm>
#include <cstddef>

#include "iofile/report_files.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/row_store.hpp"
#include "platform/thread_start.hpp"
#include "struct/classical_model.hpp"
#include "struct/input_processing.hpp"
#include "struct/material.hpp"
#include "support/array.hpp"
#include "support/format.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

namespace zuno::builder {

// Each family reads its own locking setting, so one model can run, say, beams under MITC and
// solids under REDI. Family::OTHER gives LockOption::OTHER, an option for which element_integrator
// forms nothing.
LockOption family_option(Family fam) {
    switch (fam) {
    case Family::BEAM: return lock_option(MOD_MANAGEMENT::LOCK_1D);
    case Family::PLATE: return lock_option(MOD_MANAGEMENT::LOCK_2D);
    case Family::SOLID: return lock_option(MOD_MANAGEMENT::LOCK_3D);
    case Family::OTHER: break;
    }
    return LockOption::OTHER;
}

// NONE, REDI and SELI share the family's plain integrator, and only MITC has one of its own. An
// option outside these four, or Family::OTHER, passes through without forming integrals and
// without an error.
void element_integrator(Family fam, LockOption opt) {
    const bool plain = opt == LockOption::NONE || opt == LockOption::REDI || opt == LockOption::SELI;
    switch (fam) {
    case Family::BEAM:
        if (plain) FEM_INTEGRATION_1D();
        else if (opt == LockOption::MITC) FEM_INTEGRATION_1D_MITC();
        break;
    case Family::PLATE:
        if (plain) FEM_INTEGRATION_2D();
        else if (opt == LockOption::MITC) FEM_INTEGRATION_2D_MITC();
        break;
    case Family::SOLID:
        if (plain) FEM_INTEGRATION_3D();
        else if (opt == LockOption::MITC) FEM_INTEGRATION_3D_MITC();
        break;
    case Family::OTHER: break;
    }
}

// Caps solids at one section element and leaves a count of 0 at 0: a solid with 4 gives 1, a beam
// with 4 keeps 4.
int32_t loop_sections(Family fam, int32_t n_elem_sec) {
    return fam == Family::SOLID ? std::min(n_elem_sec, 1) : n_elem_sec;
}

// Lays the element's blocks out flat, section element by section element and node by node, so that
// node_blocks can find a node's run from `count` and `offset` alone. Vectors are refilled on each
// call, which ends the validity of pointers handed out for the previous element.
void BlockTable::build(int32_t ie, int32_t nn, int32_t nse, std::span<const int32_t> codes) {
    using namespace MOD_DATA;
    // Codes past the fourth are ignored: only the first `nc` go into the position lookup.
    const int32_t nc = static_cast<int32_t>(std::min<std::size_t>(codes.size(), 4));
    const std::size_t slots = static_cast<std::size_t>(std::max(nn, 0)) * static_cast<std::size_t>(std::max(nse, 0));
    count.assign(slots, 0);
    offset.assign(slots, 0);
    blocks.clear();
    const ELEMENT_ASB_TYPE& asb = ELEMENT_ASB(ie);
    // Running sums of the nodes' term counts: nodes with 9 and 4 terms give 0, 9, 13. Entry n-1 is
    // where node n starts and the last entry is the element's total, which ElementGather uses for
    // its node count and its bounds.
    first_term.assign(static_cast<std::size_t>(std::max(nn, 0)) + 1, 0);
    for (int32_t n = 1; n <= nn; ++n)
        first_term[static_cast<std::size_t>(n)] =
            first_term[static_cast<std::size_t>(n - 1)] + std::max(ELEM_INFO(ie).NODE(n).N_TERMS, 0);
    for (int32_t ise = 1; ise <= nse; ++ise)
        for (int32_t n = 1; n <= nn; ++n) {
            // Nodes run fastest within a section element: with 4 nodes, section element 2 and node
            // 3 give slot 1*4 + 2 = 6. node_blocks must use the same formula.
            const std::size_t k =
                static_cast<std::size_t>(ise - 1) * static_cast<std::size_t>(nn) + static_cast<std::size_t>(n - 1);
            int32_t m = 0;
            MAX_EXP_INDEX(ie, n, ise, m);
            count[k] = m;
            // Taken before the node's blocks are pushed, so it marks the first of them. A node
            // with no terms here gets a count of 0 and adds nothing.
            offset[k] = static_cast<int32_t>(blocks.size());
            const I_INDEX_TYPE& node_blocks = asb.I_INDEX(n);
            for (int32_t t = 1; t <= m; ++t) {
                int32_t own = 0;
                TS_INDEX(ie, n, ise, t, own);
                Block b;
                // `own` counts from 1 within the node, `local` from 0 within the element: term 3
                // of a node that starts at 9 becomes 11. ElementGather numbers its terms the same
                // way, so `local` also names a row or column of its matrix.
                b.local = first_term[static_cast<std::size_t>(n - 1)] + own - 1;
                // The first unknown and the tie are taken before the position
                // lookup, which turns the term of a Taylor node into 1.
                b.base = node_blocks.TAU_INDEX(own).DOF_FIRST;
                b.sign = node_blocks.TAU_INDEX(own).SIGN;
                b.eliminated = section_tie(ie, n, own) == SectionTie::ELIMINATED;
                NUC_POSITION(ie, n, own, nc, codes.first(static_cast<std::size_t>(nc)),
                             std::span<int32_t>(b.pos, static_cast<std::size_t>(nc)));
                blocks.push_back(b);
            }
        }
}

// Lists each term of each node, whatever section element it belongs to, in the order of the
// table's first_term, and clears a square matrix of 3x3 blocks over them. Only a pointer to the
// table is kept, so the table must stay alive and must not be rebuilt for another element before
// finish().
void ElementGather::begin(int32_t ie, const BlockTable& table, std::span<const int32_t> codes, bool mirror) {
    using namespace MOD_DATA;
    ie_ = ie;
    mirror_ = mirror;
    table_ = &table;
    const auto nn = static_cast<int32_t>(table.first_term.size()) - 1;
    terms_.clear();
    for (int32_t n = 1; n <= nn; ++n)
        for (int32_t t = 1; t <= ELEM_INFO(ie).NODE(n).N_TERMS; ++t) {
            Block b;
            b.base = ELEMENT_ASB(ie).I_INDEX(n).TAU_INDEX(t).DOF_FIRST;
            b.sign = ELEMENT_ASB(ie).I_INDEX(n).TAU_INDEX(t).SIGN;
            b.local = static_cast<int32_t>(terms_.size());
            // The position lookup can change the term it is given, so it works on a copy and the
            // loop counter stays intact.
            int32_t own = t;
            NUC_POSITION(ie, n, own, static_cast<int32_t>(codes.size()), codes,
                         std::span<int32_t>(b.pos, codes.size()));
            terms_.push_back(b);
        }
    n_ = terms_.size();
    k_.assign(n_ * n_, MOD_MATH::Mat3{});
}

// Turns the gathered matrix K into T^T K T, where T expresses the element's blocks through the
// unknowns of the nodes, then assembles the result. Nothing reaches the global matrix before this
// call, because a block may draw on sources at several nodes and the full element matrix has to be
// there first.
void ElementGather::finish() {
    const fibre::ElementView view(ie_);
    const BlockTable& t = *table_;
    const std::size_t n = n_;
    // The sources of every element block, as element blocks.
    std::vector<std::vector<std::pair<std::size_t, MOD_MATH::Mat3>>> src(n);
    const int32_t nodes = static_cast<int32_t>(t.first_term.size()) - 1;
    for (int32_t i = 1; i <= nodes; ++i)
        for (int32_t a = t.first_term[static_cast<std::size_t>(i - 1)]; a < t.first_term[static_cast<std::size_t>(i)];
             ++a) {
            // Terms count from 1 for the view, hence the +1 here and the -1 when a source is
            // turned back into an element block number.
            view.sources(i, a - t.first_term[static_cast<std::size_t>(i - 1)] + 1, sources_);
            for (const fibre::Source& s : sources_)
                src[static_cast<std::size_t>(a)].push_back(
                    {static_cast<std::size_t>(t.first_term[static_cast<std::size_t>(s.node - 1)] + s.term - 1),
                     s.factor});
        }
    // K T, then T^T (K T): the element's nuclei on the nodes' unknowns.
    kt_.assign(n * n, MOD_MATH::Mat3{});
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < n; ++c) {
            const MOD_MATH::Mat3& k = k_[r * n + c];
            // A zero block adds nothing to the product, so it is skipped before the loop over its
            // sources.
            if (k == MOD_MATH::Mat3{}) continue;
            // Column c is spread over its sources: if c draws on blocks 2 and 5, K(r,c) times each
            // factor is added to columns 2 and 5 of row r. Contributions that meet in one block
            // add up.
            for (const auto& [to, f] : src[c]) {
                const MOD_MATH::Mat3 kf = MOD_MATH::product(k, f);
                MOD_MATH::Mat3& out = kt_[r * n + to];
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) out.a[a][b] += kf.a[a][b];
            }
        }
    kv_.assign(n * n, MOD_MATH::Mat3{});
    // The same spreading on the row side, now with the transposed factor on the left. It reads the
    // finished K T, so the two passes cannot be merged into one loop over `kt_`.
    for (std::size_t r = 0; r < n; ++r)
        for (const auto& [to, f] : src[r]) {
            const MOD_MATH::Mat3 ft = MOD_MATH::transpose(f);
            for (std::size_t c = 0; c < n; ++c) {
                const MOD_MATH::Mat3& k = kt_[r * n + c];
                if (k == MOD_MATH::Mat3{}) continue;
                const MOD_MATH::Mat3 fk = MOD_MATH::product(ft, k);
                MOD_MATH::Mat3& out = kv_[to * n + c];
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) out.a[a][b] += fk.a[a][b];
            }
        }
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < n; ++c) {
            const MOD_MATH::Mat3& k = kv_[r * n + c];
            // The signs of the row and column terms multiply: -1 with +1 flips the block, -1 with
            // -1 leaves it as it was.
            const double s = terms_[r].sign * terms_[c].sign;
            for (int a = 0; a < 3; ++a) {
                const int32_t row = terms_[r].dof(a);
                for (int b = 0; b < 3; ++b) {
                    if (mirror_) add_mirrored_entry(row, terms_[c].dof(b), s * k.a[a][b]);
                    else ASSEMBLY_NUC_ENTRY(row, terms_[c].dof(b), s * k.a[a][b]);
                }
            }
        }
}

// Applies free_components to the sides of K whose block is eliminated: to the rows for the column
// block, to the columns for the row block. With both eliminated, the second projection works on
// the result of the first. With neither, K comes back unchanged. `v.row` and `v.col` must point to
// blocks before the call.
MOD_MATH::Mat3 without_tied_components(const Visit& v, const MOD_MATH::Mat3& K) {
    MOD_MATH::Mat3 out = K;
    // Each row of K (the column side, `across` true) or each column (the row
    // side) is a vector of the side's three components.
    auto project = [&](bool across) {
        for (int i = 1; i <= 3; ++i) {
            MOD_MATH::Vec3 u;
            // `across` true reads row i and writes it back to row i, false does the same with
            // column i, so one lambda serves both sides.
            for (int k = 1; k <= 3; ++k) u(k) = across ? out(i, k) : out(k, i);
            u = free_components(v.family, v.frame(), u);
            for (int k = 1; k <= 3; ++k) (across ? out(i, k) : out(k, i)) = u(k);
        }
    };
    if (v.col->eliminated) project(true);
    if (v.row->eliminated) project(false);
    return out;
}

// A load vector has a row side only, so `v.col` is not looked at and may be unset.
MOD_MATH::Vec3 without_tied_components(const Visit& v, const MOD_MATH::Vec3& f) {
    return v.row->eliminated ? free_components(v.family, v.frame(), f) : f;
}

// Returns the first of `m` consecutive blocks. `nn` is the stride of the table and must be the
// node count given to build(). With `m` at 0 the pointer must not be read, and the next build()
// makes it stale.
const Block* BlockTable::node_blocks(int32_t ise, int32_t nn, int32_t n, int32_t& m) const {
    const std::size_t k =
        static_cast<std::size_t>(ise - 1) * static_cast<std::size_t>(nn) + static_cast<std::size_t>(n - 1);
    m = count[k];
    return blocks.data() + offset[k];
}

namespace {

/// True when a node of the element has a fibre.
bool has_fibres(const MOD_DATA::ELEM_INFO_TYPE& el) {
    for (int32_t j = 1; j <= el.N_NODES_ELE; ++j)
        if (el.NODE(j).FIBRE != 0) return true;
    return false;
}

/// True when every node of the element selects the same lamina and section
/// type on each of its first `sections` section elements: the material of
/// a node pair is then the same whichever node is the column side.
bool same_laminae(const MOD_DATA::ELEM_INFO_TYPE& el, int32_t sections) {
    // Missing or short node and section data answer false, which makes mirrored() refuse the
    // mirror instead of reading past an array.
    if (el.N_NODES_ELE < 1 || !el.NODE.allocated() || el.NODE.ubound() < el.N_NODES_ELE) return false;
    for (int32_t n = 1; n <= el.N_NODES_ELE; ++n) {
        const auto& s = el.NODE(n).S_ELEM;
        if (!s.allocated() || s.lbound() > 1 || s.ubound() < sections) return false;
    }
    const auto& first = el.NODE(1).S_ELEM;
    for (int32_t ise = 1; ise <= sections; ++ise)
        for (int32_t n = 2; n <= el.N_NODES_ELE; ++n) {
            const MOD_DATA::S_ELEM_TYPE& s = el.NODE(n).S_ELEM(ise);
            if (s.SEC_LAM != first(ise).SEC_LAM || s.SEC_TYPE != first(ise).SEC_TYPE) return false;
        }
    return true;
}

/// True when no constitutive law that an element node on its first
/// `sections` section elements can select (the lamina's full law, its
/// condensed and shear-stiffened ones) couples a strain of `reduced` with a
/// strain outside it: the nucleus reads each law's upper triangle.
bool uncoupled(const MOD_DATA::ELEM_INFO_TYPE& el, int32_t sections, StrainRange reduced) {
    using namespace MOD_DATA;
    // The lamina is read from node 1 alone. That covers the element only because mirrored() has
    // already required same_laminae, so a new caller must check that first.
    for (int32_t ise = 1; ise <= sections; ++ise) {
        const int32_t lam = el.NODE(1).S_ELEM(ise).SEC_LAM;
        if (!C_GLB.allocated() || lam < C_GLB.lbound(1) || lam > C_GLB.ubound(1)) return false;
        for (const Array3<double>* law : {&C_GLB, &C_GLB_P, &C_GLB_PS, &C_GLB_P_2D, &C_GLB_PS_2D}) {
            // A law that is not allocated, or has no entry for this lamina, is passed over. The
            // full law C_GLB is stricter: without it the answer is already false.
            if (!law->allocated() || lam < law->lbound(1) || lam > law->ubound(1)) continue;
            for (int p = 1; p <= 6; ++p)
                for (int q = p + 1; q <= 6; ++q)
                    if (reduced.holds(p) != reduced.holds(q) && (*law)(lam, p, q) != 0.0) return false;
        }
    }
    return true;
}

/// True when the Plan mirrors the matrix of the element of the visit.
bool mirrored(const Plan& plan, const Visit& v) {
    // Under ELASTIC, the nodes must share their laminae. NONE and REDI then mirror at once, SELI
    // only if its reduced strains are uncoupled from the rest, and MITC or an unknown option does
    // not mirror.
    switch (plan.mirror) {
    case Mirror::NONE: return false;
    case Mirror::ELASTIC:
        if (!same_laminae(*v.element, v.n_sections)) return false;
        if (v.lock == LockOption::NONE || v.lock == LockOption::REDI) return true;
        return v.lock == LockOption::SELI && uncoupled(*v.element, v.n_sections, seli_reduced_strains(v.family));
    }
    return false;
}

// Family::OTHER is not visited whatever the plan says, so enter_element turns such an element away
// before any integration.
bool visited(const Plan& plan, Family fam) {
    switch (fam) {
    case Family::BEAM: return plan.beams;
    case Family::PLATE: return plan.plates;
    case Family::SOLID: return plan.solids;
    case Family::OTHER: break;
    }
    return false;
}

/// The plain element set of the family, and its MITC set under MITC.
void locking_sets(Family fam, LockOption opt, Integrals& sets) {
    // Under MITC both the plain and the MITC set are given. Without it the MITC pointer is left as
    // it was, which is why enter_element starts from a fresh Visit.
    const bool mitc = opt == LockOption::MITC;
    switch (fam) {
    case Family::BEAM:
        sets.beam = &MOD_FEM_INTEGRALS::ELEM_1D();
        if (mitc) sets.mitc_beam = &MOD_FEM_INTEGRALS::MITC_1D();
        break;
    case Family::PLATE:
        sets.plate = &MOD_FEM_INTEGRALS::ELEM_2D();
        if (mitc) sets.mitc_plate = &MOD_FEM_INTEGRALS::MITC_2D();
        break;
    case Family::SOLID:
        sets.solid = &MOD_FEM_INTEGRALS::ELEM_3D();
        if (mitc) sets.mitc_solid = &MOD_FEM_INTEGRALS::MITC_3D();
        break;
    case Family::OTHER: break;
    }
}

/// The section set of the family that SectionIntegrals `kind` forms.
void section_sets(Family fam, SectionIntegrals kind, Integrals& sets) {
    // Clearing first means a visit keeps no pointer to a kind of set that this plan does not form.
    sets.section = nullptr;
    sets.thickness = nullptr;
    sets.weighted = nullptr;
    sets.bf_section = nullptr;
    // Plates use the same thickness integrals for PLAIN and WEIGHTED, matching enter_section,
    // which calls ORV_INTEGRATION_1D in both cases.
    if (fam == Family::PLATE && (kind == SectionIntegrals::PLAIN || kind == SectionIntegrals::WEIGHTED))
        sets.thickness = &MOD_ORV_INTEGRALS::THICKNESS();
    if (fam != Family::BEAM) return;
    switch (kind) {
    case SectionIntegrals::PLAIN: sets.section = &MOD_ORV_INTEGRALS::SECTION(); break;
    case SectionIntegrals::WEIGHTED: sets.weighted = &MOD_ORV_INTEGRALS::WEIGHTED(); break;
    case SectionIntegrals::BODY_FORCE: sets.bf_section = &MOD_ORV_INTEGRALS::BF_SECTION(); break;
    case SectionIntegrals::NONE:
    case SectionIntegrals::OWN: break;
    }
}

} // namespace

// Starts the progress line with the label; end() later adds the OK. The trace entry is written
// only when the plan names a routine, and a missing file name is passed as an empty text.
void Loop::begin() const {
    if (plan.trace_routine != nullptr) TRACE(plan.trace_routine, plan.trace_file != nullptr ? plan.trace_file : "");
    if (plan.reset_traces) reset_integration_traces();
    console::line();
    console::put(fixed(plan.label, 35));
}

void Loop::end() const { console::line(fmt::A("OK", 2)); }

// Prepares what stays the same over the whole element: coordinates, family, locking option,
// element integrals, block table, mirror choice and gather. It returns false for a family the plan
// leaves out; `v` then holds only its first fields and must not be used for a visit.
bool Loop::enter_element(int32_t ie, Visit& v) {
    using namespace MOD_DATA;
    // The module's element index is set before LOAD_XYZ_ELE and the integrators, which take no
    // element argument.
    IE = ie;
    const ELEM_INFO_TYPE& el = ELEM_INFO(ie);
    v = Visit{};
    v.IE = ie;
    v.element = &el;
    v.n_nodes = el.N_NODES_ELE;
    LOAD_XYZ_ELE();
    v.type = CONNECTIVITY(ie, 1);
    v.family = family_of(v.type);
    if (!visited(plan, v.family)) return false;
    v.lock = family_option(v.family);
    switch (plan.element) {
    case ElementIntegrals::BY_LOCKING:
        // The MITC sets of plates hold nine nodes: no MITC scheme exists for Q16.
        if (v.type == 203 && v.lock == LockOption::MITC)
            element_error(plan.name, ie,
                          "MITC IS NOT AVAILABLE FOR THE 16-NODE PLATE (Q16): USE NONE, REDI OR SELI FOR 2D ELEMENTS");
        element_integrator(v.family, v.lock);
        locking_sets(v.family, v.lock, v.sets);
        break;
    // Only beams and solids have body-force element sets here. A plate passes through with its set
    // pointers null.
    case ElementIntegrals::BODY_FORCE:
        if (v.family == Family::BEAM) {
            FEM_INTEGRATION_1D_BF();
            v.sets.bf_beam = &MOD_FEM_INTEGRALS::BF_1D();
        } else if (v.family == Family::SOLID) {
            FEM_INTEGRATION_3D_BF();
            v.sets.bf_solid = &MOD_FEM_INTEGRALS::BF_3D();
        }
        break;
    case ElementIntegrals::NONE:
    case ElementIntegrals::OWN: break;
    }
    // The section count comes first because both the block table and the mirror test depend on it.
    v.n_sections = plan.solid_once ? loop_sections(v.family, el.N_ELEM_SEC) : el.N_ELEM_SEC;
    table.build(ie, v.n_nodes, v.n_sections,
                std::span<const int32_t>(plan.codes.data(), static_cast<std::size_t>(plan.ncodes)));
    // Needs the family, locking option and section count set above, and must come before
    // gather.begin, which stores the choice for its assembly.
    v.mirror = mirrored(plan, v);
    // Such a plate collects its blocks in the Loop's gather instead of assembling them one by one.
    // The gather works on 3x3 blocks of node pairs, so a plan with other visits or another number
    // of codes stops the run here.
    if (v.family == Family::PLATE && has_fibres(el)) {
        // Plates take no load vectors on the loop, and no coupled fields.
        if (plan.visits != Visits::NODE_PAIRS || plan.ncodes != 3)
            stop_with_message(std::string(" INTERNAL ERROR: ") + plan.name +
                              " VISITS A PLATE ELEMENT WHOSE NODES HAVE FIBRES, WHICH IT CANNOT TAKE");
        gather.begin(ie, table, std::span<const int32_t>(plan.codes.data(), 3), v.mirror);
        v.gather = &gather;
    }
    return true;
}

namespace {

// Two different nodes with equal kind, order and count are treated as one expansion, so their
// section integrals can be shared.
bool same_expansion(const ExpansionNode& a, const ExpansionNode& b) {
    return a.kind == b.kind && a.order == b.order && a.count == b.count;
}

} // namespace

// Tells whether the section integrals of the previous call still serve this visit. Only the last
// key is remembered: the expansion pairs A, A, B, A reuse the second and form the others. The key
// is replaced on every call, so the caller must form the integrals whenever the answer is false.
bool Loop::reuse_section(const Visit& v) {
    const SectionKey key{v.IE, v.ISE, expansion_node(v.I), expansion_node(v.J)};
    // `formed` keeps the first call from matching a key that no integration stands behind.
    const bool same = formed && key.ie == last.ie && key.ise == last.ise && same_expansion(key.i, last.i) &&
                      same_expansion(key.j, last.j);
    last = key;
    formed = true;
    return same;
}

// Sets up one section element for the node pair in `v`. `v.I` and `v.J` must be set already, since
// the reuse test reads their expansions, and enter_element must have filled the element's data.
void Loop::enter_section(int32_t ise, Visit& v) {
    using namespace MOD_DATA;
    v.ISE = ISE = ise;
    LOAD_XYZ_ELE_S();
    // The plan decides whether the material is selected before the section integration or after
    // it, in finish_section.
    if (plan.material == Material::BEFORE_SECTION) select_material(v);
    const bool beam = v.family == Family::BEAM;
    const bool sectioned = beam || v.family == Family::PLATE;
    switch (plan.section) {
    case SectionIntegrals::PLAIN:
        // The family test comes first, so an element without section integrals does not disturb
        // the remembered key.
        if (!sectioned || reuse_section(v)) break;
        if (beam) ORV_INTEGRATION_2D();
        else ORV_INTEGRATION_1D();
        break;
    case SectionIntegrals::WEIGHTED:
        if (!sectioned || reuse_section(v)) break;
        if (beam) ORV_INTEGRATION_2D_I();
        else ORV_INTEGRATION_1D();
        break;
    case SectionIntegrals::BODY_FORCE:
        // Body-force section integrals are formed at every entry, with no reuse test, and for
        // beams only.
        if (beam) ORV_INTEGRATION_2D_BF();
        break;
    case SectionIntegrals::NONE:
    case SectionIntegrals::OWN: break;
    }
    // Runs even when the integration was skipped, so the visit gets its pointers in either case.
    section_sets(v.family, plan.section, v.sets);
}

void Loop::finish_section(Visit& v) {
    if (plan.material == Material::AFTER_SECTION) select_material(v);
    v.blocks_I = table.node_blocks(v.ISE, v.n_nodes, v.I, v.M_I);
    v.blocks_J = table.node_blocks(v.ISE, v.n_nodes, v.J, v.M_J);
}

void Loop::select_material(Visit& v) {
    const std::array<int32_t, 3> key{v.IE, v.I, v.ISE};
    if (key != selected) {
        SELECT_MATERIAL();
        selected = key;
    }
    // Copied even when the selection is reused, because enter_element resets the Visit. The two
    // pointers refer to the module's own data, so a later selection changes what they show.
    v.ILAM = MOD_DATA::ILAM;
    v.C_SEL = &MOD_DATA::C_SEL;
    v.MF_SEL = &MOD_DATA::MF_SEL;
}

namespace {

// Zero means no count has been set, and build_threads() then falls back on the choice made at the
// start.
int g_build_threads = 0;

/// The load additions held for the piece the calling thread visits, and
/// their number of parts.
thread_local std::vector<std::vector<HeldLoad>>* g_loads = nullptr;

/// The part of entry `index` of `target` among `parts` parts of about equal length.
std::size_t load_part(const Array1<double>& target, int32_t index, std::size_t parts) {
    // Cuts the entries into nearly equal runs: with 100 entries and 8 parts, offset 13 gives
    // 104/100 = 1 and offset 99 gives 792/100 = 7. The part depends on the index alone, so
    // additions to one entry always share a part. The lower bound of 1 avoids a division by zero.
    const auto n = static_cast<std::size_t>(std::max<long>(target.size(), 1));
    const auto k = static_cast<std::size_t>(index - target.lbound());
    return std::min(k * parts / n, parts - 1);
}

/// Row-store entries a piece should hold at most, so that a wave holds a few
/// megabytes a thread.
constexpr double kPieceEntries = 131072.0;
/// The entries a piece is laid out to hold, where a test has set them.
double g_piece_entries = 0.0;

double piece_entries() { return g_piece_entries > 0.0 ? g_piece_entries : kPieceEntries; }

/// Elements a piece of a wave holds before any wave has measured them.
constexpr double kFirstPieceElements = 16.0;
/// Pieces of a wave per thread (the threads' loads even out over them) and
/// parts of the rows per thread in the hand-over.
constexpr int kPiecesPerThread = 4;
constexpr int kPartsPerThread = 4;

} // namespace

int build_threads() {
    if (g_build_threads > 0) return g_build_threads;
    // The threads decided at the start: the load of the cores that
    // OMP_DYNAMIC fits the threads to is measured before the first
    // factorisation, which a build must not move (its matrices are the same
    // bits for every count).
    return std::max(1, platform::start_thread_choice().used);
}

// Zero or a negative count returns to the choice made at the start.
void set_build_threads(int threads) { g_build_threads = std::max(threads, 0); }

// Adds at once when the calling thread holds no piece; otherwise it queues the addition in the
// part that owns the entry. The queue keeps the address of `target`, so the array must stay in
// place until the hand-over.
void add_load(Array1<double>& target, int32_t index, double value) {
    double& slot = target(index);
    if (g_loads == nullptr) {
        slot += value;
        return;
    }
    (*g_loads)[load_part(target, index, g_loads->size())].push_back({&target, index, value});
}

// Zero brings back the default size.
void set_piece_entries(std::size_t entries) { g_piece_entries = static_cast<double>(entries); }

// Estimates the matrix or load entries of every element, which sizes the pieces. Two nodes with 9
// terms each on one section element and 3 codes give 18 terms: 9*18*18 = 2916 entries for node
// pairs, 3*18 = 54 otherwise. `units` counts the steps at which an element may be cut, here 2*2*1
// = 4, and 0 keeps it whole.
ElementWeights ElementWeights::of(const Plan& plan, const std::vector<char>& divisible) {
    using namespace MOD_DATA;
    const auto n = static_cast<std::size_t>(std::max(N_ELEM, 0));
    ElementWeights w;
    // Elements the plan does not visit keep weight 1, so pieces still advance over them at little
    // cost.
    w.weight.assign(n, 1.0);
    w.units.assign(n, 0);
    w.before.assign(n + 1, 0.0);
    const bool pairs = plan.visits == Visits::NODE_PAIRS;
    const double codes = std::max(plan.ncodes, 1);
    for (int32_t ie = 1; ie <= N_ELEM; ++ie) {
        const auto k = static_cast<std::size_t>(ie - 1);
        const ELEM_INFO_TYPE& el = ELEM_INFO(ie);
        const Family fam = family_of(CONNECTIVITY(ie, 1));
        if (visited(plan, fam) && el.NODE.allocated() && el.NODE.ubound() >= el.N_NODES_ELE) {
            const bool once = plan.solid_once && fam == Family::SOLID;
            const int32_t sections = plan.solid_once ? loop_sections(fam, el.N_ELEM_SEC) : el.N_ELEM_SEC;
            // The terms of every node on each section element, as the loop
            // counts them (MAX_EXP_INDEX), paired with those of every node.
            double entries = 0.0;
            for (int32_t ise = 1; ise <= sections; ++ise) {
                double terms = 0.0;
                for (int32_t nd = 1; nd <= el.N_NODES_ELE; ++nd) {
                    const NODE_TYPE& node = el.NODE(nd);
                    double m = 0.0;
                    if (node.KIND == 1 || node.KIND == 11) m = node.N_TERMS;
                    else if ((node.KIND == 2 || node.KIND == 12) && node.S_ELEM.allocated() &&
                             node.S_ELEM.ubound() >= ise)
                        m = node.S_ELEM(ise).SEC_NODES;
                    // Where solids are visited once, a node counts for one term at most.
                    terms += once ? std::min(m, 1.0) : m;
                }
                entries += pairs ? codes * codes * terms * terms : codes * terms;
            }
            w.weight[k] = std::max(entries, 1.0);
            // An empty `divisible` lets any element be cut. A plate with fibres stays whole even
            // so, because its gather needs the full element matrix before finish().
            const bool cut = divisible.empty() || divisible[k] != 0;
            if (cut && pairs && !(fam == Family::PLATE && has_fibres(el)))
                w.units[k] = static_cast<int64_t>(el.N_NODES_ELE) * el.N_NODES_ELE * sections;
        }
        // Sum of the weights up to and including this element, so that left() needs no loop.
        w.before[k + 1] = w.before[k] + w.weight[k];
    }
    return w;
}

// Weight still to be visited from `p` on. With weights 10, 20, 30 and a place at unit 1 of 4 in
// element 2, it is 60 - 10 - 5 = 45. Past the last element it is 0.
double ElementWeights::left(Place p) const {
    const auto n = static_cast<int32_t>(weight.size());
    if (p.element > n) return 0.0;
    const auto k = static_cast<std::size_t>(std::max(p.element, 1) - 1);
    double done = 0.0;
    if (p.unit > 0 && units[k] > 0) done = weight[k] * static_cast<double>(p.unit) / static_cast<double>(units[k]);
    return before[weight.size()] - before[k] - done;
}

// The rows are divided once for every wave: 8 threads give 32 parts. More parts than threads lets
// the hand-over even out parts of unequal load.
Waves::Waves(int threads, const ElementWeights& weights)
    : threads_(std::max(threads, 1)), parts_(threads_ * kPartsPerThread), weights_(weights) {
    part_of_row_ = row_parts(parts_);
}

// Lays out the pieces that follow `next`, sized by what the last wave really held. `last` may be
// another Waves, whose measure then serves as the start. The counts are read from the old pieces
// before these are refilled, so their entries must still be there at the call.
std::vector<Piece>& Waves::next_wave(Place next, const Waves* last) {
    const int32_t n_elem = MOD_DATA::N_ELEM;
    // The entries the last wave held, against those expected of it, size
    // this one's pieces.
    if (last == nullptr) last = this;
    else if (per_weight_ == 0.0) per_weight_ = last->per_weight_;
    std::size_t held = 0;
    double expected = 0.0;
    for (const Piece& p : last->pieces_) {
        held += p.entries.count();
        for (const auto& part : p.loads) held += part.size();
        expected += p.weight;
    }
    // A wave that held nothing leaves the earlier ratio in place. As an example, 200000 entries
    // held for a weight of 100000 give 2 per weight, and the default piece then aims at a weight
    // of 65536.
    if (held > 0 && expected > 0.0) per_weight_ = static_cast<double>(held) / expected;
    const int32_t count = threads_ * kPiecesPerThread;
    double target = 0.0;
    if (per_weight_ > 0.0) {
        target = piece_entries() / per_weight_;
    } else {
        // Before any measure: a few elements a piece, no more entries than a
        // measured piece would hold.
        const double first = next.element <= n_elem ? weights_.weight[static_cast<std::size_t>(next.element - 1)] : 1.0;
        target = std::min(kFirstPieceElements * first, piece_entries());
    }
    // A small model still spreads over every thread.
    target = std::max(std::min(target, weights_.left(next) / count), 1.0);
    std::size_t k = 0;
    for (Place at = next; at.element <= n_elem && k < static_cast<std::size_t>(count); ++k) {
        if (k == pieces_.size()) pieces_.emplace_back();
        Piece& p = pieces_[k];
        p.first = at.element;
        p.from = at.unit;
        // -1 means the last element is taken to its end; a cut sets the unit at which the piece
        // stops, and the next piece starts from that same unit.
        p.to = -1;
        p.weight = 0.0;
        // Whole elements up to the target; a divisible one cut where the
        // target falls within it, after at least one unit.
        while (at.element <= n_elem && p.weight < target) {
            const auto e = static_cast<std::size_t>(at.element - 1);
            const int64_t units = weights_.units[e];
            p.last = at.element;
            if (units > 0) {
                const double per_unit = weights_.weight[e] / static_cast<double>(units);
                // Rounds up: an element of weight 100 in 4 units, with a target of 60, gives
                // ceil(60/25) = 3 units and a piece weight of 75. The clamp takes at least one
                // unit and no more than are left.
                const auto wanted = static_cast<int64_t>(std::ceil((target - p.weight) / per_unit));
                const int64_t take = std::clamp<int64_t>(wanted, 1, units - at.unit);
                p.weight += per_unit * static_cast<double>(take);
                at.unit += take;
                if (at.unit < units) {
                    p.to = at.unit;
                    // Leaves `at` inside the element, so the next piece, or the next wave, carries
                    // on there.
                    break;
                }
            } else {
                p.weight += weights_.weight[e];
            }
            at = Place{at.element + 1, 0};
        }
        p.entries.start(part_of_row_, parts_);
        p.loads.resize(static_cast<std::size_t>(parts_));
        for (auto& part : p.loads) part.clear();
        p.traces.clear();
        p.redo = false;
    }
    // Drops pieces beyond those laid out. Once `next` lies past the last element, the wave is
    // empty.
    pieces_.resize(k);
    return pieces_;
}

// Directs the additions and traces of a visit into the piece for as long as the Hold lives. The
// load pointer belongs to the thread, so the Hold must be made and destroyed on the thread that
// visits the piece.
Waves::Hold::Hold(Piece& p) {
    hold_entries(&p.entries);
    hold_integration_traces(&p.traces);
    g_loads = &p.loads;
}

// Goes back to direct additions, not to an earlier hold, so Holds must not be nested on one
// thread.
Waves::Hold::~Hold() {
    hold_entries(nullptr);
    hold_integration_traces(nullptr);
    g_loads = nullptr;
}

// True when no piece is marked for a repeat, which includes an empty wave. next_wave clears the
// marks.
bool Waves::complete() const {
    return std::none_of(pieces_.begin(), pieces_.end(), [](const Piece& p) { return p.redo; });
}

void Waves::write_traces() const {
    for (const Piece& p : pieces_) write_held_traces(p.traces);
}

// Adds one part of the pieces [from, to) in piece order, which is element order. Additions to one
// load entry therefore follow the same sequence whichever thread takes the part.
void Waves::hand_over_part(std::size_t from, std::size_t to, int32_t part) const {
    for (std::size_t k = from; k < to; ++k) {
        add_held_entries(pieces_[k].entries, part);
        for (const HeldLoad& l : pieces_[k].loads[static_cast<std::size_t>(part)]) (*l.target)(l.index) += l.value;
    }
}

// Writes the traces first, in piece order and on the calling thread, then shares the parts among
// the threads. Two threads do not write the same load entry, since each entry belongs to one part.
// `to` is exclusive, and an empty range does nothing.
void Waves::hand_over(std::size_t from, std::size_t to) {
    if (from >= to) return;
    for (std::size_t k = from; k < to; ++k) write_held_traces(pieces_[k].traces);
    team::for_each(threads_, parts_, [&](int64_t part, int) { hand_over_part(from, to, static_cast<int32_t>(part)); });
}

// Builds a Visit from the module's current positions, for code that runs outside a Loop. It
// integrates nothing and selects no material: the integrals, the material and the indices must
// already be those of this position. The block runs, the gather and the mirror flag keep their
// defaults.
Visit visit_at_positions() {
    using namespace MOD_DATA;
    Visit v;
    v.IE = IE;
    v.element = &ELEM_INFO(IE);
    v.n_nodes = v.element->N_NODES_ELE;
    v.type = CONNECTIVITY(IE, 1);
    v.family = family_of(v.type);
    v.lock = family_option(v.family);
    // The full section count, without the cap that a plan may put on solids.
    v.n_sections = v.element->N_ELEM_SEC;
    v.I = I;
    v.J = J;
    v.ISE = ISE;
    v.TAU = TAU;
    v.S = S;
    v.M_I = M_I;
    v.M_J = M_J;
    locking_sets(v.family, v.lock, v.sets);
    section_sets(v.family, SectionIntegrals::PLAIN, v.sets);
    v.ILAM = ILAM;
    v.C_SEL = &C_SEL;
    v.MF_SEL = &MF_SEL;
    return v;
}

} // namespace zuno::builder
