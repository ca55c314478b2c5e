#pragma once
// The element-loop driver of every matrix and load builder: element -> node I
// (column side) -> node J (row side) -> section or thickness element ISE ->
// term TAU of node I -> term S of node J, with its prologue (trace line,
// console label, "OK"), the element and section integrators, the material
// selection and the unknown blocks of every (node, term). A builder states
// what it needs in a Plan and supplies its per-visit work as member
// functions; the driver hands every visit over as one Visit value.
//
// How a builder uses the driver (the inertial spin-softening matrix, say):
//
//   struct SpinSoftening {                                  // the builder's scratch and hooks
//       bool pair(const builder::Visit& v) { ... }          // optional, once per (I, J, ISE) after the
//                                                           //   section integrals; false skips its terms
//       void term(const builder::Visit& v) {                // every (TAU, S)
//           K_SOFT_NUC_I(v);                                // reads v.I, v.J, v.TAU, v.S, v.sets, v.ILAM
//           builder::add_nucleus(v, MOD_DATA::K_SFT);       // rows of (J, S), columns of (I, TAU)
//       }
//   };
//   void K_SOFT_MATRIX_I() {
//       builder::Plan plan("K_SOFT_MATRIX_I", "--> K_SOFT MATRIX EVALUATION:", "K_SOFT", "K_SOFT");
//       plan.section = builder::SectionIntegrals::WEIGHTED; // ORV_INTEGRATION_2D_I over beam sections
//       SpinSoftening b;
//       builder::run(plan, b);
//   }
//
// Optional hooks besides pair(): element(const Visit&) once per element after
// its element integrals (tables of the element, checks); element_end(const
// Visit&) once per element after its last term (the blocks still valid, for
// work gathered over the element's pairs); element_integrals
// (Visit&) and section_integrals(Visit&) run where the Plan asks for OWN
// integrals. Load-vector builders visit row nodes only (Visits::ROW_NODES:
// I = 1, term() once per S). Nothing is allocated per term and nothing is
// called through a pointer: the hooks are resolved at compile time.
//
// The section integrals of a pair and the material of a point are formed anew
// only where they can differ from the last ones; the hooks must therefore
// leave the program-wide integral sets and C_SEL, MF_SEL, ILAM alone.
//
// Loop positions live in the Visit. Of the program-wide positions the driver
// keeps IE, I, J and ISE of MOD_DATA current, because the integrators and
// SELECT_MATERIAL read them; the nuclei read the Visit they are handed.
//
// A Plan with `threaded` set visits its elements on the run's threads (see
// run_threaded): the positions, integral sets, nuclei and material selection
// are per thread, each thread works on a copy of the builder, and the row
// store and load vectors receive their additions in element order, so the
// result is the same to the bit for every thread count.
//
// A Plan with `mirror` set has the matrix of each element on which its
// nucleus is symmetric assembled from the upper triangle and that
// triangle's mirror (add_mirrored_entry): symmetric to the bit wherever the
// elements are, whatever rounding the two triangles would have taken.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

#include "integ/body_force_integration.hpp"
#include "integ/integration.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/element_types.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_math.hpp"
#include "mod/mod_orv_integrals.hpp"
#include "mod/plate_fibre.hpp"
#include "mod/row_store.hpp"
#include "support/thread_team.hpp"
#include "support/units.hpp"

namespace zuno::builder {

using Family = ElementFamily;

/// The family of an element type code, from the element-type table.
constexpr Family family_of(int32_t type) { return element_family(type); }

/// The locking option of the family (LOCK_1D, LOCK_2D, LOCK_3D).
LockOption family_option(Family fam);

/// Runs the element integrator of the current element IE: the plain one of
/// the family under NONE, REDI, SELI, the MITC one under MITC, none otherwise.
void element_integrator(Family fam, LockOption opt);

/// Section elements the loop visits: a solid has no expansion, so only its
/// first (point) section element; the others all of them.
int32_t loop_sections(Family fam, int32_t n_elem_sec);

/// Unknown block of one local term of one node on one section element: the
/// first global unknown and the positions (1..10) of the wanted DOF codes.
struct Block {
    int32_t base = 0;
    int32_t pos[4] = {0, 0, 0, 0};
    /// The block's place among the element's (node, term) blocks: the row or
    /// column of its nuclei in the gathered element matrix.
    int32_t local = 0;
    /// A term of a classical node whose tied components are not global
    /// components (SectionTie::ELIMINATED): the element leaves them out.
    bool eliminated = false;
    /// +1, or -1 where the element's term is the global unknowns' with its
    /// sign turned (TAU_INDEX_TYPE::SIGN): what the element adds on the
    /// block's rows or columns goes in with this sign.
    double sign = 1.0;
    /// Global unknown of wanted code number k (0-based in the code list).
    int32_t dof(int k) const { return base + pos[k] - 1; }
};

/// Blocks of every (section element, node, local term) of one element.
struct BlockTable {
    std::vector<int32_t> count;  ///< [(ise-1) nn + (n-1)]: local terms
    std::vector<int32_t> offset; ///< start of the node's blocks in `blocks`
    std::vector<Block> blocks;
    /// Where the terms of each node begin among the element's (node, term)
    /// blocks, node after node, term after term (Block::local indexes
    /// them); one more entry at the end, their count.
    std::vector<int32_t> first_term;

    /// Fills the table of element ie (nn nodes, nse section elements) with
    /// the positions of up to four wanted DOF codes (default: ux, uy, uz).
    /// A wanted code missing from a block's layout stops the run.
    void build(int32_t ie, int32_t nn, int32_t nse, std::span<const int32_t> codes = kDisplacements);
    /// The blocks of node n on section element ise; m receives their count.
    const Block* node_blocks(int32_t ise, int32_t nn, int32_t n, int32_t& m) const;

    static constexpr int32_t kDisplacementCodes[3] = {1, 2, 3};
    static constexpr std::span<const int32_t> kDisplacements{kDisplacementCodes, 3};
};

// ---------------------------------------------------------------------------
// What a builder asks of the loop
// ---------------------------------------------------------------------------

/// Element integrals formed once per element, before its node loops.
enum class ElementIntegrals : int8_t {
    NONE,       ///< none
    BY_LOCKING, ///< FEM_INTEGRATION_1D/_2D/_3D under NONE, REDI, SELI; their _MITC twins under MITC
    BODY_FORCE, ///< FEM_INTEGRATION_1D_BF (beams), FEM_INTEGRATION_3D_BF (solids)
    OWN         ///< the builder's element_integrals(Visit&)
};

/// Section or thickness integrals formed once per node pair and section element.
enum class SectionIntegrals : int8_t {
    NONE,       ///< none
    PLAIN,      ///< ORV_INTEGRATION_2D (beams), ORV_INTEGRATION_1D (plates)
    WEIGHTED,   ///< ORV_INTEGRATION_2D_I (beams), ORV_INTEGRATION_1D (plates)
    BODY_FORCE, ///< ORV_INTEGRATION_2D_BF (beams)
    OWN         ///< the builder's section_integrals(Visit&)
};

/// Whether and when SELECT_MATERIAL runs for each node pair and section element.
enum class Material : int8_t {
    NONE,          ///< not at all
    AFTER_SECTION, ///< after the section integrals
    BEFORE_SECTION ///< before them (integrals that weight by the stresses of the point)
};

/// Which nodes the loop pairs.
enum class Visits : int8_t {
    NODE_PAIRS, ///< every ordered pair (I, J), I outer, and every term pair (TAU, S), TAU outer
    ROW_NODES   ///< node J with I = 1, and every term S of J (load vectors)
};

/// Which elements have their matrix assembled from one triangle and mirrored
/// (see add_nucleus_entries).
enum class Mirror : int8_t {
    NONE,   ///< none: both triangles as the nuclei give them
    ELASTIC ///< those on which the elastic nucleus is symmetric: the elements whose nodes select the
            ///< same laminae, under NONE or REDI, or under SELI where none of those laminae couples a
            ///< reduced strain (seli_reduced_strains) with another
};

/// One builder's use of the loop.
struct Plan {
    const char* name = "";               ///< the builder, as failure messages name it
    const char* label = "";              ///< console label, in its 35-character field
    const char* trace_routine = nullptr; ///< trace line fields; no trace line when null
    const char* trace_file = nullptr;
    bool reset_traces = true; ///< a new build for the integrators' once-per-build trace lines
    ElementIntegrals element = ElementIntegrals::BY_LOCKING;
    SectionIntegrals section = SectionIntegrals::PLAIN;
    Material material = Material::AFTER_SECTION;
    Visits visits = Visits::NODE_PAIRS;
    bool beams = true, plates = true, solids = true; ///< families visited; other types are never visited
    bool solid_once = true;                          ///< a solid: its first section element and first term only
    std::array<int32_t, 4> codes{1, 2, 3, 0};        ///< wanted DOF codes of both sides (Block::pos order)
    int ncodes = 3;
    /// The elements are visited on the run's threads (see run_threaded): the
    /// builder is copied for each thread, its hooks write only its own members
    /// and the per-thread state, and its terms add into the row store alone.
    bool threaded = false;
    /// The elements whose matrix is symmetric: a builder whose nucleus of the
    /// visit (J, I, S, TAU) is, in exact arithmetic, the transpose of that of
    /// (I, J, TAU, S) on them. Rounding would leave the two apart; the loop
    /// assembles such an element's upper triangle alone and mirrors it, so
    /// that the matrix is symmetric to the bit wherever its elements are.
    Mirror mirror = Mirror::NONE;

    Plan() = default;
    Plan(const char* builder, const char* console_label) : name(builder), label(console_label) {}
    /// A builder that writes the trace line of `routine` in `file`.
    Plan(const char* builder, const char* console_label, const char* routine, const char* file)
        : name(builder), label(console_label), trace_routine(routine), trace_file(file) {}
};

/// The integral sets the driver has formed for the current visit; a set it
/// has not formed is null. All point to the program-wide sets.
struct Integrals {
    const MOD_FEM_INTEGRALS::SET_1D* beam = nullptr;
    const MOD_FEM_INTEGRALS::SET_2D* plate = nullptr;
    const MOD_FEM_INTEGRALS::SET_3D* solid = nullptr;
    const MOD_FEM_INTEGRALS::MITC_SET_1D* mitc_beam = nullptr;
    const MOD_FEM_INTEGRALS::MITC_SET_2D* mitc_plate = nullptr;
    const MOD_FEM_INTEGRALS::MITC_SET_3D* mitc_solid = nullptr;
    const MOD_FEM_INTEGRALS::BF_SET_1D* bf_beam = nullptr;
    const MOD_FEM_INTEGRALS::BF_SET_3D* bf_solid = nullptr;
    const MOD_ORV_INTEGRALS::SECTION_SET* section = nullptr;
    const MOD_ORV_INTEGRALS::THICKNESS_SET* thickness = nullptr;
    const MOD_ORV_INTEGRALS::WEIGHTED_SET* weighted = nullptr;
    const MOD_ORV_INTEGRALS::BF_SECTION_SET* bf_section = nullptr;
};

/// One visit of the loop: element, node pair, section element, term pair,
/// the integral sets, the selected material and the unknown blocks.
struct Visit {
    // Element
    int32_t IE = 0;   ///< element, 1..N_ELEM
    int32_t type = 0; ///< its type code
    Family family = Family::OTHER;
    LockOption lock = LockOption::OTHER; ///< locking option of the family
    /// The element's matrix is mirrored (Plan::mirror): its nuclei go in
    /// through add_mirrored_entry.
    bool mirror = false;
    const MOD_DATA::ELEM_INFO_TYPE* element = nullptr;
    int32_t n_nodes = 0;    ///< element nodes
    int32_t n_sections = 0; ///< section elements visited
    // Node pair and section element
    int32_t I = 0;                   ///< element node, column side
    int32_t J = 0;                   ///< element node, row side
    int32_t ISE = 0;                 ///< section or thickness element
    int32_t M_I = 0, M_J = 0;        ///< term counts of I and J on ISE (MAX_EXP_INDEX)
    const Block* blocks_I = nullptr; ///< blocks of node I on ISE, one per local term
    const Block* blocks_J = nullptr;
    // Term pair
    int32_t TAU = 0;            ///< local term of node I
    int32_t S = 0;              ///< local term of node J
    const Block* col = nullptr; ///< block of (I, TAU): the columns
    const Block* row = nullptr; ///< block of (J, S): the rows
    /// The element matrix gathered where the element sees its nodes' terms
    /// from their fibres (null elsewhere: the nuclei go straight to the rows).
    class ElementGather* gather = nullptr;
    // Integrals and material
    Integrals sets;
    int32_t ILAM = 0;                            ///< lamina selected for (IE, I, ISE)
    const Array2<double>* C_SEL = nullptr;       ///< its constitutive matrix (Voigt, 6 x 6)
    const MOD_DATA::MF_RECORD* MF_SEL = nullptr; ///< its multi-field record

    /// The element frame: local components to global ones.
    const MOD_MATH::Mat3& frame() const { return element->ROT_GLB; }
};

/// The element matrix of a plate element some of whose nodes have fibres:
/// the nuclei of the element's terms gathered over its visits, then taken
/// onto the unknowns of its nodes, element value = sum of the sources of
/// fibre::ElementView, and added into the row store once the element's
/// last term is visited.
class ElementGather {
public:
    /// Starts element ie, whose (node, term) blocks `table` counts, with the
    /// positions of the displacement codes in each block.
    /// `mirror`: the element's matrix goes in mirrored (add_mirrored_entry).
    void begin(int32_t ie, const BlockTable& table, std::span<const int32_t> codes, bool mirror);
    /// Adds nucleus K of the rows of element block `row` and the columns of
    /// element block `col`.
    void add(int32_t row, int32_t col, const MOD_MATH::Mat3& K) {
        MOD_MATH::Mat3& k = k_[static_cast<std::size_t>(row) * n_ + static_cast<std::size_t>(col)];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) k.a[a][b] += K.a[a][b];
    }
    /// Takes the gathered matrix onto the nodes' unknowns and adds it into
    /// the open row store.
    void finish();

private:
    int32_t ie_ = 0;
    bool mirror_ = false;
    std::size_t n_ = 0;
    const BlockTable* table_ = nullptr;
    std::vector<Block> terms_; ///< every (node, term) block of the element once, in Block::local order
    std::vector<MOD_MATH::Mat3> k_, kt_, kv_;
    std::vector<fibre::Source> sources_;
};

/// Adds one entry of a mirrored element matrix (Visit::mirror) into the open
/// row store: an entry on the diagonal as it stands, one above it at its place
/// and at the mirror place, one below it not at all (its transpose, above the
/// diagonal, brings it), so that both triangles receive the same values in
/// the same order. A non-finite entry stops wherever it lies, as
/// ASSEMBLY_NUC_ENTRY stops; one whose square is not above 0 is skipped.
inline void add_mirrored_entry(int32_t row, int32_t column, double value) {
    if (row > column && std::isfinite(value)) return;
    ASSEMBLY_NUC_ENTRY(row, column, value);
    if (row < column) ASSEMBLY_NUC_ENTRY(column, row, value);
}

/// The sign with which the nuclei of the visit's term pair go into the
/// global matrix: the product of its row and column blocks' signs.
inline double visit_sign(const Visit& v) { return v.row->sign * v.col->sign; }

/// Adds a 3x3 nucleus (rows: codes of the row block, columns: codes of the
/// column block, both in Plan::codes order), with the sign of the visit's
/// blocks (visit_sign): into the gathered
/// element matrix where the visit has one (Visit::gather), else into the
/// open row store, where an entry whose square is not above 0 is skipped and
/// a non-finite one stops; on a mirrored element (Visit::mirror) through
/// add_mirrored_entry.
inline void add_nucleus_entries(const Visit& v, const MOD_MATH::Mat3& K) {
    if (v.gather != nullptr) [[unlikely]] {
        v.gather->add(v.row->local, v.col->local, K);
        return;
    }
    const double s = visit_sign(v);
    if (v.mirror) {
        for (int a = 0; a < 3; ++a) {
            const int32_t r = v.row->dof(a);
            for (int b = 0; b < 3; ++b) add_mirrored_entry(r, v.col->dof(b), s * K.a[a][b]);
        }
        return;
    }
    for (int a = 0; a < 3; ++a) {
        const int32_t r = v.row->dof(a);
        for (int b = 0; b < 3; ++b) ASSEMBLY_NUC_ENTRY(r, v.col->dof(b), s * K.a[a][b]);
    }
}

/// The nucleus K (global axes) without the components that a classical node
/// ties on the eliminated sides of the visit (Block::eliminated): P_row K P_col,
/// P the projection onto the components the model keeps.
MOD_MATH::Mat3 without_tied_components(const Visit& v, const MOD_MATH::Mat3& K);

/// The load 3-vector f (global axes) of the row block of the visit without
/// the components that a classical node ties, where its block eliminates them.
MOD_MATH::Vec3 without_tied_components(const Visit& v, const MOD_MATH::Vec3& f);

/// Adds a 3x3 nucleus of the visit in global axes into the open row store
/// (add_nucleus_entries), the components that a classical node off the
/// global axes ties left out first.
inline void add_nucleus(const Visit& v, const MOD_MATH::Mat3& K) {
    if (v.row->eliminated || v.col->eliminated) [[unlikely]] {
        add_nucleus_entries(v, without_tied_components(v, K));
        return;
    }
    add_nucleus_entries(v, K);
}

/// The visit that the program-wide positions IE, I, J, ISE, TAU, S describe,
/// with the integral sets of the element's family and locking option and
/// the material as they stand (no unknown blocks): one nucleus call replayed
/// outside a build.
Visit visit_at_positions();

// ---------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------

/// Loop state and steps that do not depend on the builder.
struct Loop {
    const Plan& plan;
    BlockTable table;
    /// The element, section element and pair expansions of the last section
    /// integrals formed: a pair whose expansions match on the same section
    /// element has the same integrals (the PLAIN and WEIGHTED sets depend on
    /// nothing else), so they are not formed again.
    struct SectionKey {
        int32_t ie = 0, ise = 0;
        ExpansionNode i, j;
    } last;
    bool formed = false;
    /// The (element, node I, section element) of the last material selection:
    /// SELECT_MATERIAL depends on nothing else.
    std::array<int32_t, 3> selected{0, 0, 0};

    /// The element matrix of an element that sees its nodes' terms from their fibres.
    ElementGather gather;

    explicit Loop(const Plan& p) : plan(p) {}
    /// Trace line, integrator-trace reset and console label.
    void begin() const;
    /// "OK" that ends the label line.
    void end() const;
    /// Enters element ie: IE, XYZ_ELE, family; false when the Plan does not
    /// visit its family. Otherwise the Plan's element integrals and the
    /// unknown blocks of the element follow.
    bool enter_element(int32_t ie, Visit& v);
    /// Enters section element ise of the pair (v.I, v.J): ISE, XYZ_ELE_S, the
    /// material when it comes first, the Plan's section integrals (unless the
    /// last pair's are the same).
    void enter_section(int32_t ise, Visit& v);
    /// The material when it comes after the section integrals, the term
    /// counts and blocks of I and J.
    void finish_section(Visit& v);
    /// SELECT_MATERIAL for (IE, I, ISE), its results into the visit.
    void select_material(Visit& v);
    /// True when the section integrals of the visit's pair equal the last
    /// ones formed; records the visit's key either way.
    bool reuse_section(const Visit& v);
};

/// Threads of the element loops whose Plan is threaded: the run's threads as
/// decided at its start, or the count set_build_threads set.
int build_threads();
/// Sets the threads of the threaded element loops (tests); 0 restores the run's.
void set_build_threads(int threads);

/// Adds `value` into entry `index` of the load vector `target` (checked as
/// any access): on a helper thread of a threaded loop the addition is held
/// back and made in element order at the hand-over.
void add_load(Array1<double>& target, int32_t index, double value);

/// One load-vector addition held back.
struct HeldLoad {
    Array1<double>* target = nullptr;
    int32_t index = 0;
    double value = 0.0;
};

/// A place in the visits of a loop: unit `unit` of element `element`. The
/// units of an element are its (I, J, ISE) visits, I outer, counted from 0:
/// unit ((I - 1) n_nodes + J - 1) n_sections + ISE - 1.
struct Place {
    int32_t element = 1;
    int64_t unit = 0;
};

/// Consecutive visits of a threaded loop and what they held back: from unit
/// `from` of element `first` to element `last`, whole, or up to (without) its
/// unit `to` where `to` is not below 0. Only a divisible element (see
/// ElementWeights) begins or ends a piece within its visits.
struct Piece {
    int32_t first = 1, last = 0;                ///< elements first .. last
    int64_t from = 0, to = -1;                  ///< the first unit of `first`; the end unit of `last` (below 0: all)
    double weight = 0.0;                        ///< the entries ElementWeights expects of it
    HeldEntries entries;                        ///< their row-store entries, by part of the rows
    std::vector<std::vector<HeldLoad>> loads;   ///< their load-vector additions, by part of the entries
    std::vector<HeldTrace> traces;              ///< their integrator trace lines
    bool redo = false;                          ///< it stopped (a failure or an output): visited again in order
    /// The place after the piece's last visit.
    Place end() const { return to >= 0 ? Place{last, to} : Place{last + 1, 0}; }
};

/// What the wave layout knows of the elements of a threaded loop (index ie -
/// 1): the entries each is expected to add, from its term counts, and the
/// units at which a piece may cut it. A builder that has a
/// `divisible(int32_t ie) const` hook and no element_end hook may have the
/// visits of element ie split over several pieces where the hook says so:
/// each piece then runs the element's own hooks and integrals before its
/// first visit and visits its units in order, so that every entry is the
/// same as in one piece. An element whose nodes have fibres, and the
/// elements of a load-vector loop, are never split.
struct ElementWeights {
    std::vector<double> weight;
    std::vector<int64_t> units; ///< 0: the element is not split
    std::vector<double> before; ///< the weights of the elements before it (one more entry: all)

    /// The weights of the elements the Plan visits; those with `divisible`
    /// set (or every one where it is empty) may be split.
    static ElementWeights of(const Plan& plan, const std::vector<char>& divisible);
    /// The weight of the visits from place `p` to the end of the loop.
    double left(Place p) const;
};

/// Entries a piece of a threaded loop is laid out to hold (tests: a small
/// count splits small elements); 0 restores the default.
void set_piece_entries(std::size_t entries);

/// The pieces of a threaded loop, wave after wave, and their hand-over to
/// the row store in element order.
class Waves {
public:
    Waves(int threads, const ElementWeights& weights);
    /// Lays out the next wave's pieces from place `next` on (none after the
    /// last element); their sizes follow the entries the last wave held: this
    /// one's, or `last`'s where given.
    std::vector<Piece>& next_wave(Place next, const Waves* last = nullptr);
    /// Holds the calling thread's output, row-store entries and trace lines
    /// for piece `p` while it lives.
    class Hold {
    public:
        explicit Hold(Piece& p);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        units::QuietThread quiet_;
    };
    /// Hands the wave's pieces over in element order: the trace lines and
    /// entries of each run of complete pieces (the entries added one part of
    /// the rows a thread), and each piece that stopped visited again by
    /// `redo` on the calling thread.
    template <class Redo>
    void finish(Redo&& redo) {
        std::size_t c = 0;
        while (c < pieces_.size()) {
            std::size_t e = c;
            while (e < pieces_.size() && !pieces_[e].redo) ++e;
            hand_over(c, e);
            if (e < pieces_.size()) redo(pieces_[e++]);
            c = e;
        }
    }
    int threads() const { return threads_; }
    /// True when no piece of the wave stopped.
    bool complete() const;
    /// The parts of the rows the hand-over splits the entries into.
    int32_t parts() const { return parts_; }
    /// The first step of a whole wave's hand-over, on the calling thread:
    /// the pieces' trace lines, in element order.
    void write_traces() const;
    /// The second: the entries and load additions of part `part` of every
    /// piece, in element order. The parts are disjoint: each may run on a
    /// thread of its own, while other threads visit the next wave.
    void hand_over_part(int32_t part) const { hand_over_part(0, pieces_.size(), part); }

private:
    void hand_over(std::size_t from, std::size_t to);
    void hand_over_part(std::size_t from, std::size_t to, int32_t part) const;
    int threads_;
    int32_t parts_;
    const ElementWeights& weights_;
    std::vector<int32_t> part_of_row_;
    std::vector<Piece> pieces_;
    double per_weight_ = 0.0; ///< entries held per entry expected, as the last wave measured it (0: not yet)
};

namespace detail {

/// The visits of element ie (nothing where the Plan skips its family): its
/// units from .. to - 1 (see Place), all of them by default.
template <class Builder>
void visit_element(Loop& loop, Builder& b, Visit& v, int32_t ie, int64_t from = 0,
                   int64_t to = std::numeric_limits<int64_t>::max()) {
    const Plan& plan = loop.plan;
    const bool pairs = plan.visits == Visits::NODE_PAIRS;
    if (!loop.enter_element(ie, v)) return;
    if constexpr (requires { b.element_integrals(v); })
        if (plan.element == ElementIntegrals::OWN) b.element_integrals(v);
    if constexpr (requires { b.element(std::as_const(v)); }) b.element(std::as_const(v));
    // A solid has one point section: one term per node.
    const bool once = plan.solid_once && v.family == Family::SOLID;
    const int64_t units = static_cast<int64_t>(pairs ? v.n_nodes : 1) * v.n_nodes * v.n_sections;
    const bool whole = from <= 0 && to >= units;
    int64_t unit = 0;
    for (int32_t i = 1; i <= (pairs ? v.n_nodes : 1); ++i) {
        v.I = MOD_DATA::I = i;
        for (int32_t j = 1; j <= v.n_nodes; ++j) {
            v.J = MOD_DATA::J = j;
            for (int32_t ise = 1; ise <= v.n_sections; ++ise, ++unit) {
                if (unit < from || unit >= to) [[unlikely]]
                    continue;
                loop.enter_section(ise, v);
                if constexpr (requires { b.section_integrals(v); })
                    if (plan.section == SectionIntegrals::OWN) b.section_integrals(v);
                loop.finish_section(v);
                if constexpr (requires { b.pair(std::as_const(v)); }) {
                    if constexpr (std::is_same_v<decltype(b.pair(std::as_const(v))), bool>) {
                        if (!b.pair(std::as_const(v))) continue;
                    } else {
                        b.pair(std::as_const(v));
                    }
                }
                const int32_t m_i = pairs ? (once && v.M_I > 1 ? 1 : v.M_I) : 1;
                const int32_t m_j = once && v.M_J > 1 ? 1 : v.M_J;
                for (int32_t tau = 1; tau <= m_i; ++tau) {
                    v.TAU = pairs ? tau : 0;
                    v.col = pairs ? v.blocks_I + (tau - 1) : nullptr;
                    for (int32_t s = 1; s <= m_j; ++s) {
                        v.S = s;
                        v.row = v.blocks_J + (s - 1);
                        b.term(std::as_const(v));
                    }
                }
            }
        }
    }
    if (!whole) return; // a piece of a divisible element: the element's end is in no piece's hands
    if (v.gather != nullptr) loop.gather.finish();
    if constexpr (requires { b.element_end(std::as_const(v)); }) b.element_end(std::as_const(v));
}

/// The visits of one piece.
template <class Builder>
void visit_piece(const Plan& plan, Builder& b, const Piece& p) {
    Loop loop(plan);
    Visit v;
    for (int32_t ie = p.first; ie <= p.last; ++ie)
        visit_element(loop, b, v, ie, ie == p.first ? p.from : 0,
                      ie == p.last && p.to >= 0 ? p.to : std::numeric_limits<int64_t>::max());
}

/// The elements of the builder's loop whose visits may be split (see
/// ElementWeights): none without its divisible hook, or with an
/// element_end hook.
template <class Builder>
std::vector<char> divisible_elements(const Builder& b) {
    std::vector<char> cut(static_cast<std::size_t>(std::max(MOD_DATA::N_ELEM, 0)), 0);
    if constexpr (requires { b.divisible(int32_t{1}); } && !requires(const Visit& v) { b.element_end(v); })
        for (int32_t ie = 1; ie <= MOD_DATA::N_ELEM; ++ie) cut[static_cast<std::size_t>(ie - 1)] = b.divisible(ie);
    return cut;
}

} // namespace detail

/// The element loop on `threads` threads with the same matrix (or load
/// vectors) to the bit as on one: each wave's pieces of consecutive elements are visited on the
/// threads, each thread with a copy of the builder and its own per-thread
/// state, the row-store entries, load additions and trace lines of each
/// piece held back in visit order; then the pieces are handed over in element order, each part
/// of the rows on a thread of its own, so that every row receives its
/// entries in the one-thread order. A wave whose pieces all ended is handed
/// over by the same team that visits the next one (its parts are the team's
/// first items), so that no thread waits for the hand-over. A piece that
/// stopped (a failure, or any other output) is visited again on the calling
/// thread after the pieces before it are handed over: its failure is then
/// the one-thread run's, with the same texts, written once.
template <class Builder>
void run_threaded(const Plan& plan, Builder& b, int threads) {
    const ElementWeights weights = ElementWeights::of(plan, detail::divisible_elements(b));
    Waves waves[2] = {Waves(threads, weights), Waves(threads, weights)};
    std::vector<Builder> copies(static_cast<std::size_t>(threads), b);
    const Waves* before = nullptr; // a whole wave visited and not yet handed over
    Place next;
    for (int w = 0;; w = 1 - w) {
        std::vector<Piece>& pieces = waves[w].next_wave(next, before);
        if (pieces.empty()) break;
        const int64_t parts = before != nullptr ? before->parts() : 0;
        if (before != nullptr) before->write_traces();
        team::for_each(threads, parts + static_cast<int64_t>(pieces.size()), [&](int64_t k, int worker) {
            if (k < parts) {
                before->hand_over_part(static_cast<int32_t>(k));
                return;
            }
            Piece& p = pieces[static_cast<std::size_t>(k - parts)];
            Waves::Hold hold(p);
            try {
                detail::visit_piece(plan, copies[static_cast<std::size_t>(worker)], p);
            } catch (...) {
                p.redo = true;
            }
        });
        before = nullptr;
        next = pieces.back().end();
        if (waves[w].complete()) before = &waves[w];
        else waves[w].finish([&](const Piece& p) { detail::visit_piece(plan, b, p); });
    }
    if (before != nullptr) {
        before->write_traces();
        team::for_each(threads, before->parts(),
                       [&](int64_t part, int) { before->hand_over_part(static_cast<int32_t>(part)); });
    }
}

/// Runs the element loop of `plan` with the hooks of builder `b` (see the
/// header comment). The builder's term() does the assembly.
template <class Builder>
void run(const Plan& plan, Builder& b) {
    Loop loop(plan);
    loop.begin();
    bool serial = true;
    if constexpr (std::is_copy_constructible_v<Builder>) {
        const int threads = plan.threaded ? build_threads() : 1;
        if (threads > 1 && MOD_DATA::N_ELEM > 1) {
            run_threaded(plan, b, threads);
            serial = false;
        }
    }
    if (serial) {
        Visit v;
        for (int32_t ie = 1; ie <= MOD_DATA::N_ELEM; ++ie) detail::visit_element(loop, b, v, ie);
    }
    loop.end();
}

} // namespace zuno::builder
