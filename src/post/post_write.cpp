// Result mesh writers GMSH_WRITE_27, GMSH_WRITE_8, PARA_WRITE_20 and
// PARA_WRITE_8. Every list and field block of a file is one pass of the same
// walk over the post mesh: elements, their sections, the post sub-elements of
// a section, the post nodes of a sub-element in storage order. The post node
// number (slot 30) follows that walk, so row n of every node block belongs to
// post node n. The walk is listed once per file; the lines of a block are
// formatted in chunks on the run's threads and written in walk order.
#include "post/post_write.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "iofile/report_files.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_postprocessing.hpp"
#include "platform/thread_setup.hpp"
#include "support/format.hpp"
#include "support/stop.hpp"
#include "support/thread_team.hpp"
#include "support/units.hpp"

namespace zuno {

namespace post_format {

void put_coordinate(std::string& out, double v) {
    const std::size_t n0 = out.size();
    fmt::put_F(out, v, 15, 9);
    if (out[n0] == ' ') return;
    out.resize(n0);
    fmt::put_E(out, v, 15, 7);
    if (std::isfinite(v) && out.find('E', n0) == std::string::npos) {
        out.resize(n0);
        fmt::put_E(out, v, 15, 6, 3);
    }
}

void put_value(std::string& out, double v) { fmt::put_E_table(out, v, 24, 9); }

void put_int(std::string& out, long long v, int w) {
    const std::size_t n0 = out.size();
    fmt::put_I(out, v, w);
    if (out[n0] == ' ') return;
    const bool touches = n0 > 0 && out[n0 - 1] != ' ' && out[n0 - 1] != '\n';
    out.resize(n0);
    if (touches) out += ' ';
    fmt::put_I(out, v, 0);
}

long long truncate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return 9200000000000000000LL;
    if (v <= -9.2e18) return -9200000000000000000LL;
    return static_cast<long long>(v); // toward zero
}

namespace {

/// The chunks of a block being formatted on a team and written in order by
/// the calling thread. Chunk c is formatted into slot c % slots; the slot is
/// free again once chunk c is written, so the block holds `slots` chunks at
/// most whatever its size. Every field is guarded by `m`; a slot's text
/// belongs to the thread that claimed its chunk until that thread marks it
/// ready, then to the writer until it is written.
struct ChunkRing {
    int64_t count = 0;  ///< lines of the block
    int64_t chunks = 0; ///< chunks of the block
    int64_t slots = 0;  ///< chunks held at most
    std::vector<std::string> text;
    std::vector<int64_t> ready; ///< the chunk whose text a slot holds complete, or -1
    std::mutex m;
    std::condition_variable writer_cv; ///< the chunk the writer waits for is ready, or a failure
    std::condition_variable claim_cv;  ///< a slot was freed, the last chunk was claimed, or a stop
    int64_t next = 0;    ///< the next chunk to claim
    int64_t written = 0; ///< the chunks written
    bool stop = false;   ///< a failure: nobody claims another chunk
    int64_t failed_chunk = std::numeric_limits<int64_t>::max();
    std::exception_ptr failure; ///< the exception of the lowest chunk that failed

    /// A chunk whose slot is free to claim, with `m` held.
    bool claimable() const { return next < chunks && next < written + slots; }
};

constexpr int64_t kChunkLines = 2048; ///< lines a chunk

/// The lines of chunk c of a block of `count` lines, into `out`.
void chunk_lines(std::string& out, int64_t c, int64_t count, const LineWriter& line) {
    out.clear();
    const int64_t end = std::min(count, (c + 1) * kChunkLines);
    for (int64_t i = c * kChunkLines; i < end; ++i) line(out, i);
}

/// Formats chunk c into its slot and marks it ready; an exception stops the
/// ring. Called without `m` held.
void format_chunk(ChunkRing& r, int64_t c, const LineWriter& line) {
    const std::size_t s = static_cast<std::size_t>(c % r.slots);
    try {
        chunk_lines(r.text[s], c, r.count, line);
    } catch (...) {
        const std::lock_guard<std::mutex> hold(r.m);
        if (c < r.failed_chunk) {
            r.failed_chunk = c;
            r.failure = std::current_exception();
        }
        r.stop = true;
        r.writer_cv.notify_one();
        r.claim_cv.notify_all();
        return;
    }
    const std::lock_guard<std::mutex> hold(r.m);
    r.ready[s] = c;
    if (c == r.written) r.writer_cv.notify_one();
}

/// A formatting thread: claims the next chunk whose slot is free and formats
/// it, until every chunk is claimed or the ring stops.
void format_chunks(ChunkRing& r, const LineWriter& line) {
    for (;;) {
        int64_t c = 0;
        {
            std::unique_lock lock(r.m);
            r.claim_cv.wait(lock, [&] { return r.stop || r.next >= r.chunks || r.claimable(); });
            if (r.stop || r.next >= r.chunks) return;
            c = r.next++;
            if (r.next == r.chunks) r.claim_cv.notify_all(); // the others end
        }
        format_chunk(r, c, line);
    }
}

/// The calling thread: writes each chunk as soon as it and those before it
/// are ready, and formats the next chunk when none is ready to write. A
/// failed write stops the ring before it reaches the caller.
void write_chunks(ChunkRing& r, int unit, const LineWriter& line) {
    std::unique_lock lock(r.m);
    while (r.written < r.chunks && !r.stop) {
        const std::size_t s = static_cast<std::size_t>(r.written % r.slots);
        if (r.ready[s] == r.written) {
            lock.unlock();
            try {
                units::write(unit, r.text[s]);
            } catch (...) {
                lock.lock();
                r.stop = true;
                r.claim_cv.notify_all();
                throw;
            }
            lock.lock();
            r.ready[s] = -1;
            ++r.written;
            r.claim_cv.notify_one(); // the slot is free
        } else if (r.claimable()) {
            const int64_t c = r.next++;
            if (r.next == r.chunks) r.claim_cv.notify_all();
            lock.unlock();
            format_chunk(r, c, line);
            lock.lock();
        } else {
            r.writer_cv.wait(lock);
        }
    }
    r.stop = true; // any thread still waiting for a slot ends
    r.claim_cv.notify_all();
}

} // namespace

void write_lines(int unit, std::string& pending, int64_t count, const LineWriter& line, int threads) {
    if (!pending.empty()) {
        units::write(unit, pending);
        pending.clear();
    }
    if (count <= 0) return;
    const int64_t chunks = (count + kChunkLines - 1) / kChunkLines;
    if (threads < 1) threads = platform::run_thread_choice().used;
    const int team_size = static_cast<int>(std::min<int64_t>(threads, chunks));
    if (team_size <= 1) {
        std::string out;
        for (int64_t c = 0; c < chunks; ++c) {
            chunk_lines(out, c, count, line);
            units::write(unit, out);
        }
        return;
    }
    // Four chunks a thread: a thread that finishes a chunk finds a free slot
    // while the writer catches up.
    ChunkRing r;
    r.count = count;
    r.chunks = chunks;
    r.slots = std::min<int64_t>(chunks, 4 * static_cast<int64_t>(team_size));
    r.text.resize(static_cast<std::size_t>(r.slots));
    r.ready.assign(static_cast<std::size_t>(r.slots), -1);
    team::run_together(team_size, [&](int worker) {
        if (worker == 0) write_chunks(r, unit, line);
        else format_chunks(r, line);
    });
    if (r.failure) std::rethrow_exception(r.failure);
}

} // namespace post_format

double VON_MISES(double xx, double yy, double zz, double xz, double yz, double xy) {
    double s = (xx - yy) * (xx - yy) + (yy - zz) * (yy - zz);
    s = s + (zz - xx) * (zz - xx);
    double t = xz * xz + yz * yz;
    t = t + xy * xy;
    t = t * 6.0;
    return std::sqrt((s + t) * 0.5);
}

std::string RESULT_MESH_FILE_NAME(std::string_view kind, std::string_view ext) {
    using namespace MOD_POSTPROCESSING;
    std::string folder = "STATIC";
    bool step_form = false;
    int32_t step = 0;
    switch (MOD_MANAGEMENT::ANALYSIS_TYPE) {
    case 104:
    case 117:
    case 118:
    case 124: folder = "DYNAMIC", step_form = true, step = TIME_STEP_CUR; break;
    case 106:
    case 107:
    case 109:
    case 126:
    case 127: folder = "DYNAMIC", step_form = true, step = FREQ_STEP_CUR; break;
    case 108: step_form = true, step = NL_STEP_CUR; break;
    default: break;
    }
    std::string name = folder;
    name += MOD_MANAGEMENT::SEP;
    name += "RESULTS_";
    name += kind;
    name += '_';
    if (I_POST_3D >= 0 && I_POST_3D <= 9) name += '0';
    name += std::to_string(I_POST_3D);
    if (step_form) {
        name += '_';
        if (step >= 0 && step <= 9999) fmt::put_I(name, step, 4, 4);
        else name += std::to_string(step);
    } else {
        name += STATIC_FILE_TAG;
    }
    name += ext;
    return name;
}

namespace {

using MOD_POSTPROCESSING::ELEM_P;
using post_format::put_coordinate;
using post_format::put_int;
using post_format::put_value;
using post_format::truncate;
namespace slot = MOD_POSTPROCESSING::slot;

// Cell node orders: local node i of a cell is post node k = order[i] of its
// sub-element (k = 1 + 9a + 3b + c for 27 nodes, 1 + 4a + 2b + c for 8, a, b,
// c the places along the natural coordinates 1, 2, 3).
constexpr std::array<int, 27> GMSH_HEX27_ORDER = {1,  7,  9,  3,  19, 25, 27, 21, 4,  2,  10, 8,  16, 6,
                                                  18, 12, 22, 20, 26, 24, 5,  13, 11, 17, 15, 23, 14};
constexpr std::array<int, 8> GMSH_HEX8_ORDER = {1, 5, 7, 3, 2, 6, 8, 4};
constexpr std::array<int, 20> VTK_HEX20_ORDER = {1,  19, 25, 7,  3,  21, 27, 9,  10, 22,
                                                 16, 4,  12, 24, 18, 6,  2,  20, 26, 8};
constexpr std::array<int, 8> VTK_HEX8_ORDER = {1, 5, 7, 3, 2, 6, 8, 4};

/// What a node block writes per node.
enum class Value { Vector, Field, VonMises, Identifier };

struct Block {
    const char* name; ///< Gmsh: the whole name line; VTK: the array name
    Value kind;
    int field; ///< first field slot read
};

// Gmsh views, in file order.
constexpr Block kGmshViews[] = {
    {"\"Displacements\"", Value::Vector, slot::DISP},
    {"\"Sigma XX\"", Value::Field, slot::SIGMA + 0},
    {"\"Sigma YY\"", Value::Field, slot::SIGMA + 1},
    {"\"Sigma ZZ\"", Value::Field, slot::SIGMA + 2},
    {"\"Sigma XZ\"", Value::Field, slot::SIGMA + 3},
    {"\"Sigma YZ\"", Value::Field, slot::SIGMA + 4},
    {"\"Sigma XY\"", Value::Field, slot::SIGMA + 5},
    {"\"Von Mises\"", Value::VonMises, slot::SIGMA},
    {"\"Epsilon XX\"", Value::Field, slot::EPS + 0},
    {"\"Epsilon YY\"", Value::Field, slot::EPS + 1},
    {"\"Epsilon ZZ\"", Value::Field, slot::EPS + 2},
    {"\"Epsilon XZ\"", Value::Field, slot::EPS + 3},
    {"\"Epsilon YZ\"", Value::Field, slot::EPS + 4},
    {"\"Epsilon YX\"", Value::Field, slot::EPS + 5},
    {"\"Temperature [C]\"", Value::Field, slot::TEMP},
    {"\"Voltage [V]\"", Value::Field, slot::VOLT},
    {" \" Hygro\"", Value::Field, slot::HYGRO},
    {"\"Material ID\"", Value::Identifier, slot::MAT_ID},
    {"\"Lamination ID\"", Value::Identifier, slot::LAM_ID},
    {"\"Elem. Dimension\"", Value::Identifier, slot::ELEM_DIM},
    {"\"DOF set\"", Value::Identifier, slot::DOF_SET},
};

// VTK scalar arrays (after the displacement vector), in file order: the two
// writers differ in their last five arrays.
constexpr Block kVtkScalars20[] = {
    {"Sigma_XX", Value::Field, slot::SIGMA + 0}, {"Sigma_YY", Value::Field, slot::SIGMA + 1},
    {"Sigma_ZZ", Value::Field, slot::SIGMA + 2}, {"Sigma_XZ", Value::Field, slot::SIGMA + 3},
    {"Sigma_YZ", Value::Field, slot::SIGMA + 4}, {"Sigma_XY", Value::Field, slot::SIGMA + 5},
    {"VonMises", Value::VonMises, slot::SIGMA},  {"Epsilon_XX", Value::Field, slot::EPS + 0},
    {"Epsilon_YY", Value::Field, slot::EPS + 1}, {"Epsilon_ZZ", Value::Field, slot::EPS + 2},
    {"Epsilon_XZ", Value::Field, slot::EPS + 3}, {"Epsilon_YZ", Value::Field, slot::EPS + 4},
    {"Epsilon_XY", Value::Field, slot::EPS + 5}, {"TEMPERATURE_[C]", Value::Field, slot::TEMP},
    {"VOLTAGE[V]", Value::Field, slot::VOLT},    {"Elem.Dimension", Value::Field, slot::ELEM_DIM},
    {"ID_LAM", Value::Field, slot::LAM_ID},      {"ID_MAT", Value::Field, slot::MAT_ID},
    {"DOF_SET", Value::Field, slot::DOF_SET},    {"HYGRO", Value::Field, slot::HYGRO},
};
constexpr Block kVtkScalars8[] = {
    {"Sigma_XX", Value::Field, slot::SIGMA + 0},      {"Sigma_YY", Value::Field, slot::SIGMA + 1},
    {"Sigma_ZZ", Value::Field, slot::SIGMA + 2},      {"Sigma_XZ", Value::Field, slot::SIGMA + 3},
    {"Sigma_YZ", Value::Field, slot::SIGMA + 4},      {"Sigma_XY", Value::Field, slot::SIGMA + 5},
    {"VonMises", Value::VonMises, slot::SIGMA},       {"Epsilon_XX", Value::Field, slot::EPS + 0},
    {"Epsilon_YY", Value::Field, slot::EPS + 1},      {"Epsilon_ZZ", Value::Field, slot::EPS + 2},
    {"Epsilon_XZ", Value::Field, slot::EPS + 3},      {"Epsilon_YZ", Value::Field, slot::EPS + 4},
    {"Epsilon_XY", Value::Field, slot::EPS + 5},      {"TEMPERATURE_[C]", Value::Field, slot::TEMP},
    {"VOLTAGE[V]", Value::Field, slot::VOLT},         {"HYGRO", Value::Field, slot::HYGRO},
    {"Elem.Dimension", Value::Field, slot::ELEM_DIM}, {"ID_LAM", Value::Field, slot::LAM_ID},
    {"ID_MAT", Value::Field, slot::MAT_ID},           {"DOF_SET", Value::Field, slot::DOF_SET},
};

/// One writer: its names, node count per sub-element, cell type and node order.
struct Writer {
    const char* routine;    ///< routine name (failure messages)
    const char* trace_name; ///< routine text of the trace line
    const char* kind;       ///< "GMSH" or "PARA"
    const char* ext;        ///< ".msh" or ".vtk"
    int nodes;              ///< post nodes per sub-element: 27 or 8
    int cell_type;          ///< MSH element type or VTK cell type
    std::span<const int> order;
    std::span<const Block> scalars; ///< VTK scalar arrays in file order
};

/// The result file being written: lines are collected in a buffer that is
/// handed to the unit in large pieces.
class ResultFile {
public:
    explicit ResultFile(const Writer& w) {
        name_ = RESULT_MESH_FILE_NAME(w.kind, w.ext);
        MOD_MANAGEMENT::IOS = units::open_write(kUnitResultMesh, name_, units::Status::Replace);
        CHECK("postprocessing", w.routine, "OPEN", name_);
        buf_.reserve(kChunk + 4096);
    }
    ~ResultFile() { units::close_unchecked(kUnitResultMesh); }
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    std::string& buf() { return buf_; }
    /// Ends the current line.
    void end_line() {
        buf_ += '\n';
        if (buf_.size() >= kChunk) flush();
    }
    /// One whole line of text.
    void line(std::string_view text) {
        buf_ += text;
        end_line();
    }
    /// A free-format record of one 32-bit integer: right-aligned in 12 columns.
    void list_count(int32_t n) {
        fmt::put_list(buf_, {n});
        end_line();
    }
    void flush() {
        if (buf_.empty()) return;
        units::write(kUnitResultMesh, buf_);
        buf_.clear();
    }
    /// Writes what is left and closes the file.
    void finish() {
        flush();
        units::close(kUnitResultMesh);
    }

private:
    static constexpr std::size_t kChunk = std::size_t(1) << 20;
    std::string name_;
    std::string buf_;
};

/// One post sub-element: its section's SUB_NODES and its row j there.
struct SubElement {
    const zuno::Array3<double>* sub;
    long j;
};

/// The post sub-elements in walk order. The walk keeps its element and
/// section in IE_P and ISEC_P, and stops the run at a section whose
/// sub-elements do not hold the writer's node count.
std::vector<SubElement> sub_elements(const Writer& w) {
    using namespace MOD_POSTPROCESSING;
    std::vector<SubElement> all;
    const long n_elem = ELEM_P.allocated() ? ELEM_P.size(1) : 0;
    for (IE_P = 1; IE_P <= n_elem; ++IE_P) {
        const auto& sec = ELEM_P(IE_P).SEC;
        const long n_sec = sec.allocated() ? sec.size(1) : 0;
        for (ISEC_P = 1; ISEC_P <= n_sec; ++ISEC_P) {
            const auto& sub = sec(ISEC_P).SUB_NODES;
            if (!sub.allocated() || sub.size(1) < 1) continue;
            if (sub.size(2) != w.nodes) {
                stop_with_message(std::string("  ") + w.routine + ": element " + std::to_string(IE_P) + ", section " +
                                  std::to_string(ISEC_P) + " holds " + std::to_string(sub.size(2)) +
                                  " nodes per post sub-element, the file needs " + std::to_string(w.nodes));
            }
            const long n = sub.size(1);
            for (long j = 1; j <= n; ++j) all.push_back({&sub, j});
        }
    }
    return all;
}

using Sub = zuno::Array3<double>;

/// The blocks of one result file, one line per post node or per post
/// sub-element, in walk order.
class Lines {
public:
    Lines(const Writer& w, ResultFile& file) : w_(w), file_(file), subs_(sub_elements(w)) {}

    /// One line per post node: put(out, SUB_NODES, j, k, node number from 1).
    template <class Put>
    void per_node(Put&& put) {
        const int nodes = w_.nodes;
        post_format::write_lines(kUnitResultMesh, file_.buf(), static_cast<int64_t>(subs_.size()) * nodes,
                                 [&](std::string& out, int64_t i) {
                                     const SubElement& s = subs_[static_cast<std::size_t>(i / nodes)];
                                     put(out, *s.sub, s.j, static_cast<int>(i % nodes) + 1, i + 1);
                                     out += '\n';
                                 });
    }
    /// One line per post sub-element: put(out, SUB_NODES, j, cell number from 1).
    template <class Put>
    void per_cell(Put&& put) {
        post_format::write_lines(kUnitResultMesh, file_.buf(), static_cast<int64_t>(subs_.size()),
                                 [&](std::string& out, int64_t c) {
                                     const SubElement& s = subs_[static_cast<std::size_t>(c)];
                                     put(out, *s.sub, s.j, c + 1);
                                     out += '\n';
                                 });
    }

private:
    const Writer& w_;
    ResultFile& file_;
    std::vector<SubElement> subs_;
};

/// The value of a one-component block at node (j, k).
double block_value(const Block& b, const Sub& sub, long j, int k) {
    if (b.kind == Value::VonMises) {
        const int f = b.field;
        return VON_MISES(sub(j, k, f), sub(j, k, f + 1), sub(j, k, f + 2), sub(j, k, f + 3), sub(j, k, f + 4),
                         sub(j, k, f + 5));
    }
    return sub(j, k, b.field);
}

/// The three coordinates of node (j, k).
void put_position(std::string& out, const Sub& sub, long j, int k) {
    put_coordinate(out, sub(j, k, slot::X));
    put_coordinate(out, sub(j, k, slot::X + 1));
    put_coordinate(out, sub(j, k, slot::X + 2));
}

/// The three components of node (j, k) from field slot f on.
void put_vector(std::string& out, const Sub& sub, long j, int k, int f) {
    put_value(out, sub(j, k, f));
    put_value(out, sub(j, k, f + 1));
    put_value(out, sub(j, k, f + 2));
}

// ---------------------------------------------------------------------------
// Gmsh
// ---------------------------------------------------------------------------

void gmsh_write(const Writer& w) {
    using namespace MOD_POSTPROCESSING;
    TRACE(w.trace_name, "postprocessing", false);
    ResultFile file(w);

    file.line("$MeshFormat");
    file.line("2.2 0 8");
    file.line("$EndMeshFormat");

    file.line("$Nodes");
    file.list_count(N_NODES_P);
    Lines lines(w, file);
    lines.per_node([](std::string& out, const Sub& sub, long j, int k, int64_t node) {
        put_int(out, node, 9);
        put_position(out, sub, j, k);
    });
    file.line("$EndNodes");

    file.line("$Elements");
    file.list_count(N_ELEM_P);
    lines.per_cell([&](std::string& out, const Sub& sub, long j, int64_t cell) {
        put_int(out, cell, 9);
        put_int(out, w.cell_type, 9);
        put_int(out, 0, 9);
        for (int k : w.order) put_int(out, truncate(sub(j, k, slot::NUMBER)), 9);
    });
    file.line("$EndElements");

    for (const Block& b : kGmshViews) {
        file.line("$NodeData");
        file.line(" 1");
        file.line(b.name);
        file.line(" 1");
        file.line(" 0.0");
        file.line(" 3");
        file.line(" 0");
        file.line(b.kind == Value::Vector ? " 3" : " 1");
        file.list_count(N_NODES_P);
        lines.per_node([&](std::string& out, const Sub& sub, long j, int k, int64_t node) {
            put_int(out, node, 9);
            switch (b.kind) {
            case Value::Vector: put_vector(out, sub, j, k, b.field); break;
            case Value::Identifier: put_int(out, truncate(sub(j, k, b.field)), 9); break;
            default: put_value(out, block_value(b, sub, j, k)); break;
            }
        });
        file.line("$EndNodeData");
    }
    file.finish();
}

// ---------------------------------------------------------------------------
// VTK
// ---------------------------------------------------------------------------

void para_write(const Writer& w) {
    using namespace MOD_POSTPROCESSING;
    TRACE(w.trace_name, "postprocessing", false);
    ResultFile file(w);
    std::string& out = file.buf();

    file.line("# vtk DataFile Version 2.0");
    file.line("  Generated by ZUNO - Quendor");
    file.line("ASCII");
    file.line("DATASET UNSTRUCTURED_GRID");
    out += "POINTS ";
    put_int(out, N_NODES_P, 8);
    out += " double";
    file.end_line();
    Lines lines(w, file);
    lines.per_node([](std::string& o, const Sub& sub, long j, int k, int64_t) { put_position(o, sub, j, k); });

    const int cell_nodes = static_cast<int>(w.order.size());
    file.line("         ");
    out += " CELLS";
    put_int(out, N_ELEM_P, 8);
    put_int(out, static_cast<long long>(cell_nodes + 1) * static_cast<long long>(N_ELEM_P), 8);
    file.end_line();
    lines.per_cell([&](std::string& o, const Sub& sub, long j, int64_t) {
        put_int(o, cell_nodes, 9);
        for (int k : w.order) put_int(o, truncate(sub(j, k, slot::NUMBER)) - 1, 9);
    });

    file.line("         ");
    out += "  CELL_TYPES ";
    put_int(out, N_ELEM_P, 8);
    file.end_line();
    const std::string type_row = std::to_string(w.cell_type);
    for (int32_t c = 1; c <= N_ELEM_P; ++c) file.line(type_row);

    out += "POINT_DATA ";
    put_int(out, N_NODES_P, 8);
    file.end_line();
    file.line("VECTORS Displacements double");
    lines.per_node(
        [](std::string& o, const Sub& sub, long j, int k, int64_t) { put_vector(o, sub, j, k, slot::DISP); });

    for (const Block& b : w.scalars) {
        out += " SCALARS ";
        out += b.name;
        out += " double 1";
        file.end_line();
        file.line(" LOOKUP_TABLE default");
        lines.per_node(
            [&](std::string& o, const Sub& sub, long j, int k, int64_t) { put_value(o, block_value(b, sub, j, k)); });
    }
    file.finish();
}

} // namespace

void GMSH_WRITE_27() {
    static const Writer w{"GMSH_WRITE_27", "GMSH_WRITE", "GMSH", ".msh", 27, 12, GMSH_HEX27_ORDER, {}};
    gmsh_write(w);
}

void GMSH_WRITE_8() {
    static const Writer w{"GMSH_WRITE_8", "GMSH_WRITE", "GMSH", ".msh", 8, 5, GMSH_HEX8_ORDER, {}};
    gmsh_write(w);
}

void PARA_WRITE_20() {
    static const Writer w{"PARA_WRITE_20", "PARA_WRITE", "PARA", ".vtk", 27, 25, VTK_HEX20_ORDER, kVtkScalars20};
    para_write(w);
}

void PARA_WRITE_8() {
    static const Writer w{"PARA_WRITE_8", "PARA_WRITE_8", "PARA", ".vtk", 8, 12, VTK_HEX8_ORDER, kVtkScalars8};
    para_write(w);
}

} // namespace zuno
