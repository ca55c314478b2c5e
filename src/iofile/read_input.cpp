#include "iofile/read_input.hpp"

#include "iofile/input_values.hpp"
#include "iofile/report_files.hpp"
#include "mod/element_types.hpp"
#include "mod/mod_aero.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "support/format.hpp"
#include "support/list_reader.hpp"
#include "support/memory.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zuno {

using namespace MOD_MANAGEMENT;
using namespace MOD_DATA;

namespace {

constexpr const char* kFile = "read_input";

/// " (RECORD k)": the position of a record among the records of its file.
std::string at_record(int k) { return " (RECORD " + std::to_string(k) + ")"; }

/// The destinations of a record's values and their names in diagnoses, kept
/// from one record to the next.
struct Fields {
    std::vector<ListItem> items;
    std::vector<const char*> names;
    void clear() {
        items.clear();
        names.clear();
    }
    void add(ListItem item, const char* name) {
        items.push_back(item);
        names.push_back(name);
    }
};

/// Reads the values of one record into `fields` and stops as read_values does.
void read_record(TextInput& in, const ReadSource& at, const ReadPlace& place, const Fields& fields) {
    read_values(in, at, place, fields.items, fields.names);
}

/// "<word> n" for n from 1 to 27 (`word` one of the few fixed ones), as a
/// text that lives for the run (the readers run on one thread).
const char* numbered(const char* word, int n) {
    static std::map<std::string, std::array<std::string, 27>> names;
    auto& row = names[word];
    std::string& name = row[static_cast<std::size_t>(n - 1)];
    if (name.empty()) name = std::string(word) + " " + std::to_string(n);
    return name.c_str();
}

/// Stops the run through CHECK with status 1: a value the program cannot work with.
[[noreturn]] void reject(const char* routine, const char* action, const std::string& object) {
    IOS = 1;
    CHECK(kFile, routine, action, object);
    stop_run(object); // not reached: CHECK stops on a non-zero status
}

/// Three accepted spellings of one keyword.
using Spellings = std::array<const char*, 3>;

bool matches(std::string_view field, const Spellings& s) { return keyword_matches(field, {s[0], s[1], s[2]}); }

/// The element type of a CONNECTIVITY.dat tag, accepted all upper case or
/// all lower case: the beam, plate and solid types; null for any other field.
const ElementType* connectivity_type(std::string_view field) {
    static const auto kLower = [] {
        std::array<std::string, ELEMENT_TYPES.size()> lower;
        for (std::size_t i = 0; i < ELEMENT_TYPES.size(); ++i)
            for (const char* c = ELEMENT_TYPES[i].tag; *c != '\0'; ++c)
                lower[i] += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        return lower;
    }();
    for (std::size_t i = 0; i < ELEMENT_TYPES.size(); ++i) {
        const ElementType& t = ELEMENT_TYPES[i];
        if (t.family != ElementFamily::OTHER && keyword_matches(field, {t.tag, kLower[i].c_str()})) return &t;
    }
    return nullptr;
}

/// The element type of a tag of an expansion mesh, accepted upper case only:
/// the line and plate types and the section point; null for any other field.
const ElementType* section_type(std::string_view field) {
    for (const ElementType& t : ELEMENT_TYPES)
        if (t.family != ElementFamily::SOLID && keyword_matches(field, {t.tag})) return &t;
    return nullptr;
}

/// The tags of the element types with shape functions that `file_takes`
/// selects, in the order of the type table: "B2, B3, B4, ...".
std::string supported_tags(bool (*file_takes)(const ElementType&)) {
    std::string list;
    for (const ElementType& t : ELEMENT_TYPES)
        if (t.shape_functions && file_takes(t)) list += (list.empty() ? "" : ", ") + std::string(t.tag);
    return list;
}

/// Stops at a record whose keyword (field `name`, read on line `line`)
/// matches no spelling, naming the file, the record, the field, the keyword
/// as written and the keywords the file accepts: a record passed over would
/// drop what it asks for, and the rest of its line would be taken for further
/// records.
[[noreturn]] void reject_unknown_keyword(const ReadSource& at, const ReadPlace& place, const char* name,
                                         std::string_view field, long line, const std::string& keywords) {
    reject_value(at, place, name, rtrim(field), "IS UNKNOWN", line, "; " + keywords);
}

/// A text value read into this many characters: its first 40 as a stop
/// shows them, and one more to tell a longer one; the first characters of
/// it are what a fixed-length field keeps.
constexpr int kWrittenText = 41;

/// The line on which item `item` of the last free-format read of `in` stood,
/// or the line the read ended on for an item that took no value.
long item_line(const TextInput& in, std::size_t item) {
    const long line = in.value_line(item);
    return line != 0 ? line : in.line_number();
}

/// Why a count of records cannot lie below 0.
constexpr const char* kNegativeRecords = "A COUNT OF RECORDS CANNOT BE NEGATIVE";

/// A declared count, read on line `line`, must be one the file can hold: 0 or
/// more (a negative count would silently stand for no records), and no more
/// records than the lines after the count (every record starts on a line of
/// its own). It is checked before anything is allocated for it.
void check_count(const TextInput& in, const char* routine, const std::string& file, const std::string& label,
                 int32_t count, long line) {
    check_count_at_least(kFile, routine, file, label, count, 0, line, kNegativeRecords);
    const long room = in.records_left();
    if (count > room)
        reject(routine, "READING",
               file + ": " + label + " " + std::to_string(count) + " EXCEEDS THE " + std::to_string(room) +
                   " RECORDS THE FILE CAN HOLD (LINE " + std::to_string(line) + ")");
}

/// Steps 1 to 4 of the model-file frame: open `file` on unit 50, read the count
/// from line 1, pass over line 2, and check the count against the file.
TextInput& open_model_file(const char* routine, const char* file, const char* count_label, int32_t& count) {
    TextInput& in = units::in(50);
    IOS = in.open(input_path(file));
    CHECK(kFile, routine, "OPEN", file);
    count = 0;
    read_count(in, {kFile, routine, file}, count_label, count);
    const long line = in.line_number();
    IOS = in.skip_line(); // line 2 may hold anything, or be missing when the count is 0
    check_count(in, routine, file, count_label, count, line);
    return in;
}

/// A number that addresses a row of a table: it must lie in 1 to `rows`. The
/// stop names the record, and line `line` where it is known (not 0).
void check_row(const char* routine, const std::string& file, const std::string& what, double value, int32_t rows,
               int record, long line = 0) {
    if (value >= 1.0 && value < static_cast<double>(rows) + 1.0) return;
    reject(routine, "READING",
           file + ": " + what + " " + number_text(value) + " OUTSIDE 1 TO " + std::to_string(std::max(rows, 0)) +
               (line != 0 ? where_text({file, record}, line) : at_record(record)));
}

/// The post nodes of result-mesh request `r` (every section of every element
/// cut by the request's subdivisions of its family) must be countable in 32
/// bits and their fields must fit in the machine's memory; the request is
/// record `record`, its keyword on line `line`.
void check_result_mesh_size(int r, int record, long line) {
    const double v = POST_3D(r, 12);
    const double nodes = (v == 27.0 || v == 20.0) ? 27.0 : v == 8.0 ? 8.0 : 0.0;
    if (nodes == 0.0) return; // such a request builds no mesh
    double sub_elements = 0.0;
    for (int e = 1; e <= N_ELEM; ++e) {
        const int family = element_family_number(CONNECTIVITY(e, 1));
        const int32_t x = CONNECTIVITY(e, 30);
        // An element whose expansion is no mesh stops at the reference check.
        if (family == 0 || x < 1 || x > N_EXP) continue;
        const int c = 3 * family;
        const double cuts = std::trunc(POST_3D(r, c)) * std::trunc(POST_3D(r, c + 1)) * std::trunc(POST_3D(r, c + 2));
        sub_elements += cuts * std::max(EXPANSION(x).N_ELEM_SEC, 0);
    }
    const double post_nodes = sub_elements * nodes;
    const double bytes = post_nodes * 60.0 * 8.0;
    if (post_nodes > 2147483647.0)
        reject("READ_POST", "READING",
               "POSTPROCESSING.dat: RESULT-MESH REQUEST " + std::to_string(r) + " NEEDS " + number_text(post_nodes) +
                   " POST NODES, MORE THAN 2147483647" + where_text({"POSTPROCESSING.dat", record}, line));
    if (exceeds_memory(bytes))
        reject("READ_POST", "READING",
               "POSTPROCESSING.dat: RESULT-MESH REQUEST " + std::to_string(r) + ": ITS " + number_text(post_nodes) +
                   " POST NODES NEED " + bytes_text(bytes) + ", " + available_memory_text() +
                   where_text({"POSTPROCESSING.dat", record}, line));
}

} // namespace

void check_count_at_least(const char* check_file, const char* routine, const std::string& file,
                          const std::string& label, long long value, long long least, long line,
                          const std::string& why) {
    if (value >= least) return;
    IOS = 1;
    CHECK(check_file, routine, "READING",
          file + ": " + label + " " + std::to_string(value) + " BELOW " + std::to_string(least) + " (LINE " +
              std::to_string(line) + "): " + why);
}

std::string number_text(double v, bool capitals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, capitals ? "%.10G" : "%.10g", v);
    return buf;
}

// ---------------------------------------------------------------------------
// Input sequence and analysis file
// ---------------------------------------------------------------------------

void READ_INPUT() {
    TRACE("READ_INPUT", kFile);
    console::line();
    console::put(pad_right("--> INPUT FILES READING:", 35));
    READ_ANALYSIS();
    READ_NODES();
    READ_CONNECTIVITY();
    READ_MATERIALS();
    READ_LAMINATIONS();
    READ_EXPANSIONS();
    READ_BC();
    READ_BC_CED();
    READ_POST();
    READ_VERSORS();
    CHECK_REFERENCES();
    CHECK_EXPANSION_KINDS();
    READ_AERO();
    console::line("OK");
}

void CHECK_REFERENCES() {
    constexpr const char* kRoutine = "CHECK_REFERENCES";
    // Elements: nodes are rows of NODES.dat, the expansion a mesh that was
    // read, the versor of a beam or plate a row of VERSORS.dat.
    for (int j = 1; j <= N_ELEM; ++j) {
        const int32_t code = CONNECTIVITY(j, 1);
        for (int n = 1; n <= element_nodes(code); ++n)
            check_row(kRoutine, "CONNECTIVITY.dat", "NODE", CONNECTIVITY(j, 2 + n), N_NODES, j);
        check_row(kRoutine, "CONNECTIVITY.dat", "EXPANSION ID", CONNECTIVITY(j, 30), N_EXP, j);
        if (is_beam_type(code) || is_plate_type(code))
            check_row(kRoutine, "CONNECTIVITY.dat", "VERSOR", CONNECTIVITY(j, 29), N_VRS, j);
    }
    // Laminas take a row of MATERIAL.dat.
    for (int k = 1; k <= N_LAM; ++k) check_row(kRoutine, "LAMINATION.dat", "MATERIAL ID", LAMINATIONS(k, 3), N_MAT, k);
    // Section elements: a row of LAMINATION.dat and rows of their mesh file.
    for (int x = 1; x <= std::max(N_EXP, 0); ++x) {
        const EXPANSION_RECORD& e = EXPANSION(x);
        const std::string conn_name = expansion_file_name("EXP_CONN_", x);
        for (int j = 1; j <= e.N_ELEM_SEC; ++j) {
            check_row(kRoutine, conn_name, "LAMINATION", e.EXP_CONN(j, 3), N_LAM, j);
            for (int t = 1; t <= element_nodes(e.EXP_CONN(j, 2)); ++t)
                check_row(kRoutine, conn_name, "SECTION NODE", e.EXP_CONN(j, 3 + t), e.N_NODES_SEC, j);
        }
    }
}

namespace {

/// The expansion mesh an element family needs: the section elements it
/// integrates over, and whether the mesh must be a single point.
struct MeshKind {
    const char* family; ///< "BEAM", "PLATE", "SOLID"
    ElementShape shape; ///< reference cell of the accepted section elements
    bool one_node;      ///< the mesh is one point
    const char* needs;  ///< what the stop says the family needs
};

/// The mesh kind of element type `code`; null outside the three families.
const MeshKind* mesh_kind(int32_t code) {
    static const MeshKind kBeam{"BEAM", ElementShape::QUADRILATERAL, false,
                                "A BEAM NEEDS A CROSS-SECTION MESH OF Q4, Q9 OR Q16 ELEMENTS"};
    static const MeshKind kPlate{"PLATE", ElementShape::LINE, false,
                                 "A PLATE NEEDS A THICKNESS MESH OF B2, B3 OR B4 ELEMENTS"};
    static const MeshKind kSolid{"SOLID", ElementShape::POINT, true, "A SOLID NEEDS A ONE-NODE MESH OF ONE S1 ELEMENT"};
    switch (element_family(code)) {
    case ElementFamily::BEAM: return &kBeam;
    case ElementFamily::PLATE: return &kPlate;
    case ElementFamily::SOLID: return &kSolid;
    case ElementFamily::OTHER: break;
    }
    return nullptr;
}

} // namespace

void CHECK_EXPANSION_KINDS() {
    constexpr const char* kRoutine = "CHECK_EXPANSION_KINDS";
    // A beam integrates over the quadrilaterals of a cross-section, a plate
    // over the line elements of a thickness, a solid takes the lamina of one
    // point: any other section element adds no stiffness and its nodes would
    // carry unknowns that nothing holds.
    for (int j = 1; j <= N_ELEM; ++j) {
        const int32_t code = CONNECTIVITY(j, 1);
        const MeshKind* kind = mesh_kind(code);
        if (kind == nullptr) continue;
        const int32_t x = CONNECTIVITY(j, 30);
        const EXPANSION_RECORD& e = EXPANSION(x);
        const std::string head = "CONNECTIVITY.dat: " + element_type_tag(code) + " " + kind->family + " ELEMENT" +
                                 at_record(j) + " TAKES EXPANSION " + fmt::I(x, 2, 2) + ", BUT ";
        const std::string tail = std::string(": ") + kind->needs;
        if (e.N_ELEM_SEC < 1)
            reject(kRoutine, "READING", head + expansion_file_name("EXP_CONN_", x) + " HOLDS NO ELEMENT" + tail);
        for (int s = 1; s <= e.N_ELEM_SEC; ++s) {
            const int32_t t = e.EXP_CONN(s, 2);
            if (element_type(t) == nullptr || element_shape(t) != kind->shape)
                reject(kRoutine, "READING",
                       head + expansion_file_name("EXP_CONN_", x) + " HOLDS AN ELEMENT OF TYPE " + element_type_tag(t) +
                           at_record(s) + tail);
        }
        if (kind->one_node && e.N_NODES_SEC != 1)
            reject(kRoutine, "READING",
                   head + expansion_file_name("EXP_MESH_", x) + " HOLDS " + std::to_string(e.N_NODES_SEC) + " NODES" +
                       tail);
        // A solid takes the lamina of its point's first element: a second
        // element on the same point would be passed over.
        if (kind->one_node && e.N_ELEM_SEC > 1)
            reject(kRoutine, "READING",
                   head + expansion_file_name("EXP_CONN_", x) + " HOLDS A SECOND ELEMENT" + at_record(2) + tail);
    }
}

void READ_ANALYSIS() {
    constexpr const char* kRoutine = "READ_ANALYSIS";
    TRACE(kRoutine, kFile);
    TextInput& in = units::in(50);
    IOS = in.open(input_path("ANALYSIS.dat"));
    CHECK(kFile, kRoutine, "OPEN", "ANALYSIS.dat");
    const ReadSource at{kFile, kRoutine, "ANALYSIS.dat"};
    read_count(in, at, "ANALYSIS TYPE", ANALYSIS_TYPE);
    IOS = in.skip_line();
    read_count(in, at, "SOLVER", SOLVER_CODE);
    IOS = in.skip_line();
    read_values(in, at, {"MODES NUMBER"}, {{N_MODES, "N. MODES"}});
    // Every analysis reads the count; those that compute modes check it against the model.
    check_count_at_least(kFile, kRoutine, "ANALYSIS.dat", "N. MODES", N_MODES, 0, in.line_number(),
                         "A COUNT OF MODES CANNOT BE NEGATIVE");
    IOS = in.skip_line();
    // Each option is checked at its read, in the order of the lines; only its
    // first four characters count (MITCX is MITC), the stop shows it as written.
    struct Option {
        const char* name;
        std::string* value;
    };
    const std::array<Option, 3> options = {
        {{"1D LOCKING OPTION", &LOCK_1D}, {"2D LOCKING OPTION", &LOCK_2D}, {"3D LOCKING OPTION", &LOCK_3D}}};
    std::string written;
    for (const Option& o : options) {
        written = *o.value; // a slash keeps the option as it was
        read_values(in, at, {"ANALYSIS.dat"}, {{as_text(written, kWrittenText), o.name}});
        *o.value = written.substr(0, 4);
        // An option outside the accepted spellings would silently drop the
        // stiffness of a whole element family later on.
        if (!keyword_matches(*o.value, {"NONE", "None", "none", "REDI", "Redi", "redi", "SELI", "Seli", "seli", "MITC",
                                        "Mitc", "mitc"}))
            reject_value(at, {"ANALYSIS.dat"}, o.name, rtrim(written), "IS UNKNOWN", in.line_number(),
                         "; THE OPTIONS ARE NONE, REDI, SELI, MITC, EACH ALSO CAPITALISED OR IN LOWER CASE");
    }
    in.close();
}

// ---------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------

void READ_NODES() {
    constexpr const char* kRoutine = "READ_NODES";
    TRACE(kRoutine, kFile);
    TextInput& in = open_model_file(kRoutine, "NODES.dat", "N. STRUCT NODES", N_NODES);
    STRUCT_NODES.allocate(N_NODES, 6);

    struct Kinematics {
        Spellings spellings;
        int code;
        bool keeps_value;
    };
    // Matching order: TE, TEM, LE, LEM, LG, LGM, MS, MSM.
    static const Kinematics kKinds[] = {
        {{"TE", "te", "Te"}, 1, true},      {{"TEM", "tem", "Tem"}, 11, true}, {{"LE", "le", "Le"}, 2, false},
        {{"LEM", "lem", "Lem"}, 12, false}, {{"LG", "lg", "Lg"}, 3, true},     {{"LGM", "lgm", "Lgm"}, 13, true},
        {{"MS", "ms", "Ms"}, 4, true},      {{"MSM", "msm", "Msm"}, 14, true},
    };

    // The record values live from one record to the next: a value that a record
    // does not supply (a slash, an empty value) keeps the previous record's.
    // The order is a whole number, written 2 or 2.0 (files have long written
    // reals there); the kinematics count by their first four characters.
    int32_t id = 0;
    double x = 0.0, y = 0.0, z = 0.0, value = 0.0;
    std::string written(kWrittenText, ' ');
    const std::array<ListItem, 6> items = {id, x, y, z, as_text(written, kWrittenText), as_whole(value)};
    static constexpr std::array<const char*, 6> kFields = {"ID", "X", "Y", "Z", "KINEMATICS", "ORDER"};
    constexpr std::size_t kKinematicsItem = 5;
    const ReadSource at{kFile, kRoutine, "NODES.dat"};
    // Taylor orders below -1 run as the lowest Taylor order, not as a
    // classical model: said once, at the first such node.
    int below = 0, below_record = 0;
    long below_line = 0;
    double below_value = 0.0;
    for (int k = 1; k <= N_NODES; ++k) {
        read_values(in, at, {"STRUCT NODES", k}, items, kFields);
        STRUCT_NODES(k, 1) = id;
        STRUCT_NODES(k, 2) = x;
        STRUCT_NODES(k, 3) = y;
        STRUCT_NODES(k, 4) = z;

        const std::string key = written.substr(0, 4);
        const Kinematics* kind = nullptr;
        for (const auto& kk : kKinds)
            if (matches(key, kk.spellings)) {
                kind = &kk;
                break;
            }
        const ReadPlace place{"NODES.dat", k};
        const long line = item_line(in, kKinematicsItem);
        if (kind == nullptr)
            reject_unknown_keyword(at, place, "KINEMATICS", written, line,
                                   "THE KINEMATICS ARE TE AND LE, EACH ALSO CAPITALISED OR IN LOWER CASE "
                                   "(TEM, LEM, LG, LGM, MS, MSM ARE NOT SUPPORTED)");
        // Only Taylor (1) and Lagrange (2) nodes get unknowns and matrices.
        if (kind->code != 1 && kind->code != 2)
            reject_value(at, place, "KINEMATICS", rtrim(written), "IS NOT SUPPORTED", line,
                         "; THE KINEMATICS ARE TE AND LE, EACH ALSO CAPITALISED OR IN LOWER CASE");
        STRUCT_NODES(k, 5) = kind->code;
        if (kind->keeps_value) STRUCT_NODES(k, 6) = value;
        if (kind->code == 1 && value < -1.0 && below++ == 0) {
            below_record = k;
            below_line = item_line(in, kKinematicsItem + 1);
            below_value = value;
        }
    }
    in.close();
    if (below > 0)
        WARNING("WARNING: NODES.dat: ORDER " + std::to_string(static_cast<long long>(below_value)) + " BELOW -1 (RECORD " +
                std::to_string(below_record) + ", LINE " + std::to_string(below_line) + "; " +
                std::to_string(below) +
                " TE NODE(S) IN ALL): SUCH A NODE RUNS AS THE LOWEST TAYLOR ORDER WITH THE FULL MATERIAL "
                "STIFFNESS, NOT AS A CLASSICAL MODEL (ORDER -1 OR 0)");
}

// ---------------------------------------------------------------------------
// Connectivity
// ---------------------------------------------------------------------------

void READ_CONNECTIVITY() {
    constexpr const char* kRoutine = "READ_CONNECTIVITY";
    TRACE(kRoutine, kFile);
    TextInput& in = open_model_file(kRoutine, "CONNECTIVITY.dat", "N. ELEMENTS", N_ELEM);
    CONNECTIVITY.allocate(N_ELEM, 30);
    N_EXP = 0;

    std::string field(3, ' ');
    Fields fields;
    const ReadSource at{kFile, kRoutine, "CONNECTIVITY.dat"};
    static const std::string kTypes =
        "THE ELEMENT TYPES ARE " +
        supported_tags([](const ElementType& t) { return t.family != ElementFamily::OTHER; }) +
        ", EACH ALSO IN LOWER CASE";
    for (int j = 1; j <= N_ELEM; ++j) {
        read_keyword_field(in, at, {"Element data", j}, field, 3, "ELEMENT TYPE");
        const long line = in.line_number();
        const ElementType* tag = connectivity_type(field);
        if (tag == nullptr) reject_unknown_keyword(at, {"ELEMENT TYPE", j}, "ELEMENT TYPE", field, line, kTypes);
        if (!tag->shape_functions)
            reject_value(at, {"ELEMENT TYPE", j}, "ELEMENT TYPE", rtrim(field), "IS NOT SUPPORTED", line,
                         "; " + kTypes);
        CONNECTIVITY(j, 1) = tag->code;

        // Label, node numbers, versor number (beams and plates), expansion id.
        fields.clear();
        fields.add(CONNECTIVITY(j, 2), "LABEL");
        for (int n = 1; n <= tag->nodes; ++n) fields.add(CONNECTIVITY(j, 2 + n), numbered("NODE", n));
        if (tag->family != ElementFamily::SOLID) fields.add(CONNECTIVITY(j, 29), "VERSOR");
        fields.add(CONNECTIVITY(j, 30), "EXPANSION ID");
        read_record(in, at, {"ELEMENT VALUES" + at_record(j), j}, fields);

        if (CONNECTIVITY(j, 30) > 99)
            reject(kRoutine, "READING",
                   "CONNECTIVITY.dat: EXPANSION ID " + std::to_string(CONNECTIVITY(j, 30)) + " ABOVE 99" +
                       where_text({"CONNECTIVITY.dat", j}, item_line(in, fields.items.size())) +
                       ": THE EXPANSION FILES CARRY THEIR NUMBER IN TWO DIGITS");
        if (CONNECTIVITY(j, 30) > N_EXP) N_EXP = CONNECTIVITY(j, 30);
    }
    in.close();
}

// ---------------------------------------------------------------------------
// Materials
// ---------------------------------------------------------------------------

void READ_MATERIALS() {
    constexpr const char* kRoutine = "READ_MATERIALS";
    TRACE(kRoutine, kFile);
    TextInput& in = units::in(50);
    IOS = in.open(input_path("MATERIAL.dat"));
    CHECK(kFile, kRoutine, "OPEN", "MATERIAL.dat");
    N_MAT = 0;
    int32_t n_cards = 0;
    const ReadSource at{kFile, kRoutine, "MATERIAL.dat"};
    read_values(in, at, {"N. MATERIALS"}, {{N_MAT, "N. MATERIALS"}, {n_cards, "N. CARDS"}});
    const long line = in.line_number();
    IOS = in.skip_line();
    check_count_at_least(kFile, kRoutine, "MATERIAL.dat", "N. MATERIALS", N_MAT, 0, line,
                         "A COUNT OF MATERIALS CANNOT BE NEGATIVE");
    check_count(in, kRoutine, "MATERIAL.dat", "N. CARDS", n_cards, line);
    // Every material needs its mechanical card: more materials than cards
    // cannot all be defined.
    if (N_MAT > std::max(n_cards, 0))
        reject(kRoutine, "READING",
               "MATERIAL.dat: N. MATERIALS " + std::to_string(N_MAT) + " EXCEEDS THE " +
                   std::to_string(std::max(n_cards, 0)) + " CARDS OF THE FILE (LINE " + std::to_string(line) + ")");
    MATERIALS.allocate(N_MAT, 101);
    MAT_FLAG.allocate(N_MAT, 5);

    enum Flag { kNone = 0, kMechanical = 1, kElectric = 2, kThermal = 3, kMagnetic = 4, kMoisture = 5 };
    struct Card {
        const char* key;
        int values;
        int flag;
        int first_column;         // columns first_column .. first_column + values - 1 (elastic cards: special)
        const char* const* names; // the names of the values; null: VALUE 1, VALUE 2, ...
    };
    static constexpr const char* kIsotropic[] = {"E", "NU", "RHO"};
    static constexpr const char* kOrthotropic[] = {"EY",   "EX",  "EZ",  "NUYX", "NUYZ",
                                                   "NUXZ", "GXY", "GXZ", "GYZ",  "RHO"};
    // Comparison order of the keyword field.
    static const Card kCards[] = {
        {"ISO-M", 3, kMechanical, 0, kIsotropic}, {"ORT-M", 10, kMechanical, 0, kOrthotropic},
        {"T-EXP", 6, kThermal, 13, nullptr},      {"T-SPC", 1, kThermal, 101, nullptr},
        {"T-CON", 9, kThermal, 19, nullptr},      {"Z-EXP", 18, kElectric, 28, nullptr},
        {"Z-PRM", 9, kElectric, 46, nullptr},     {"M-EXP", 18, kMagnetic, 55, nullptr},
        {"M-PRM", 9, kMagnetic, 73, nullptr},     {"H-EXP", 6, kMoisture, 82, nullptr},
        {"H-DIF", 9, kMoisture, 88, nullptr},     {"PIROE", 1, kNone, 97, nullptr},
        {"PIROM", 1, kNone, 98, nullptr},         {"PZ-MG", 1, kNone, 99, nullptr},
        {"MZ-PZ", 1, kNone, 100, nullptr},
    };

    static const std::string kKeywords = [] {
        std::string list = "THE KEYWORDS ARE ";
        for (const Card& c : kCards) list += std::string(c.key) + ", ";
        return list + "UPPER CASE ONLY";
    }();

    std::string field(5, ' ');
    int32_t id = 0; // a card without an id keeps the previous card's
    std::array<double, 18> v{};
    Fields fields;
    for (int k = 1; k <= n_cards; ++k) {
        // Every keyword fills the field: a shorter line holds none.
        read_keyword_field(in, at, {"MATERIAL TYPE", k}, field, 5, "KEYWORD");
        const Card* card = nullptr;
        for (const auto& c : kCards)
            if (keyword_matches(field, {c.key})) {
                card = &c;
                break;
            }
        if (card == nullptr)
            reject_unknown_keyword(at, {"MATERIAL TYPE", k}, "KEYWORD", field, in.line_number(), kKeywords);

        v.fill(0.0); // values a card leaves out are 0
        fields.clear();
        fields.add(id, "ID");
        for (int i = 0; i < card->values; ++i)
            fields.add(v[static_cast<std::size_t>(i)],
                       card->names != nullptr ? card->names[i] : numbered("VALUE", i + 1));
        read_record(in, at, {std::string(card->key) + " CARD" + at_record(k), k}, fields);
        if (id < 1 || id > N_MAT)
            reject(kRoutine, "READING",
                   "MATERIAL.dat: ID " + std::to_string(id) + " OUTSIDE 1 TO " + std::to_string(N_MAT) +
                       where_text({"MATERIAL.dat", k}, item_line(in, 1)));

        if (card->flag != kNone) MAT_FLAG(id, card->flag) = 1;
        const std::string key = card->key;
        if (key == "ISO-M") {
            const double e = v[0], nu = v[1], rho = v[2];
            const double g = e / ((nu + 1.0) * 2.0);
            MATERIALS(id, 1) = id;
            MATERIALS(id, 2) = id;
            for (int c = 3; c <= 5; ++c) MATERIALS(id, c) = e;
            for (int c = 6; c <= 8; ++c) MATERIALS(id, c) = nu;
            for (int c = 9; c <= 11; ++c) MATERIALS(id, c) = g;
            MATERIALS(id, 12) = rho;
        } else if (key == "ORT-M") {
            MATERIALS(id, 1) = id;
            MATERIALS(id, 2) = id;
            MATERIALS(id, 4) = v[0]; // the first two moduli go in reverse column order
            MATERIALS(id, 3) = v[1];
            MATERIALS(id, 5) = v[2];
            for (int i = 4; i <= 10; ++i) MATERIALS(id, 2 + i) = v[static_cast<std::size_t>(i - 1)];
        } else {
            for (int i = 0; i < card->values; ++i)
                MATERIALS(id, card->first_column + i) = v[static_cast<std::size_t>(i)];
        }
    }
    in.close();
}

// ---------------------------------------------------------------------------
// Laminations
// ---------------------------------------------------------------------------

void READ_LAMINATIONS() {
    constexpr const char* kRoutine = "READ_LAMINATIONS";
    TRACE(kRoutine, kFile);
    TextInput& in = open_model_file(kRoutine, "LAMINATION.dat", "N. LAMINATION", N_LAM);
    LAMINATIONS.allocate(N_LAM, 6);

    struct LamType {
        const char* upper;
        const char* lower;
        int code;
        int angles;
    };
    static const LamType kTypes[] = {
        {"LAM0", "lam0", 0, 0}, {"LAM1", "lam1", 1, 1}, {"LAM2", "lam2", 2, 2},
        {"LAM3", "lam3", 3, 3}, {"LAMV", "lamv", 4, 3},
    };

    std::string field(4, ' ');
    Fields fields;
    const ReadSource at{kFile, kRoutine, "LAMINATION.dat"};
    for (int k = 1; k <= N_LAM; ++k) {
        // Every keyword fills the field: a shorter line holds none.
        read_keyword_field(in, at, {"LAMINATION TYPE", k}, field, 4, "KEYWORD");
        const LamType* type = nullptr;
        for (const auto& t : kTypes)
            if (keyword_matches(field, {t.upper, t.lower})) {
                type = &t;
                break;
            }
        if (type == nullptr)
            reject_unknown_keyword(at, {"LAMINATION TYPE", k}, "KEYWORD", field, in.line_number(),
                                   "THE KEYWORDS ARE LAM0, LAM1, LAM2, LAM3, LAMV, EACH ALSO IN LOWER CASE");
        LAMINATIONS(k, 2) = type->code;
        // The ids are whole numbers, written 1 or 1.0 (files have long
        // written reals there).
        fields.clear();
        fields.add(as_whole(LAMINATIONS(k, 1)), "ID");
        fields.add(as_whole(LAMINATIONS(k, 3)), "MATERIAL ID");
        for (int a = 0; a < type->angles; ++a) fields.add(LAMINATIONS(k, 4 + a), numbered("ANGLE", a + 1));
        read_record(in, at, {type->upper, k}, fields);
        const double lamina = LAMINATIONS(k, 1);
        if (lamina < 1.0 || lamina > N_LAM)
            reject(kRoutine, "READING",
                   "LAMINATION.dat: ID " + number_text(lamina) + " OUTSIDE 1 TO " + std::to_string(N_LAM) +
                       where_text({"LAMINATION.dat", k}, item_line(in, 1)));
    }
    in.close();
}

// ---------------------------------------------------------------------------
// Expansion meshes
// ---------------------------------------------------------------------------

std::string expansion_file_name(const std::string& prefix, int n) { return prefix + fmt::I(n, 2, 2) + ".dat"; }

void READ_EXPANSIONS() {
    constexpr const char* kRoutine = "READ_EXPANSIONS";
    TRACE(kRoutine, kFile);
    EXPANSION.allocate(std::max<int32_t>(N_EXP, 0));
    if (N_EXP <= 0) return;
    // Expansion numbers have two digits in the file names.
    if (N_EXP > 99) reject(kRoutine, "READING", "N. EXPANSIONS " + std::to_string(N_EXP) + " ABOVE 99");

    std::string field(3, ' ');
    Fields fields;
    static constexpr std::array<const char*, 4> kNodeFields = {"NUMBER", "X", "Y", "Z"};
    static const std::string kTags =
        "THE TAGS ARE " + supported_tags([](const ElementType& t) { return t.family != ElementFamily::SOLID; }) +
        ", UPPER CASE ONLY";
    for (int n = 1; n <= N_EXP; ++n) {
        const std::string conn_name = expansion_file_name("EXP_CONN_", n);
        const std::string mesh_name = expansion_file_name("EXP_MESH_", n);
        TextInput& ec = units::in(50);
        TextInput& nc = units::in(51);
        IOS = ec.open(input_path(conn_name));
        CHECK(kFile, kRoutine, "OPEN", conn_name);
        IOS = nc.open(input_path(mesh_name));
        CHECK(kFile, kRoutine, "OPEN", mesh_name);

        EXPANSION_RECORD& x = EXPANSION(n);
        const ReadSource mesh{kFile, kRoutine, mesh_name};
        const ReadSource conn{kFile, kRoutine, conn_name};
        read_count(nc, mesh, "N. NODES SEC", x.N_NODES_SEC);
        read_count(ec, conn, "N.ELEMENTS SEC", x.N_ELEM_SEC);
        const long mesh_line = nc.line_number(), conn_line = ec.line_number();
        IOS = nc.skip_line();
        IOS = ec.skip_line();
        check_count(nc, kRoutine, mesh_name, "N. NODES SEC", x.N_NODES_SEC, mesh_line);
        check_count(ec, kRoutine, conn_name, "N.ELEMENTS SEC", x.N_ELEM_SEC, conn_line);
        x.EXP_NODES.allocate(x.N_NODES_SEC, 4);
        x.EXP_CONN.allocate(x.N_ELEM_SEC, 19);

        // The node number is a whole number, written 3 or 3.0.
        for (int j = 1; j <= x.N_NODES_SEC; ++j) {
            const std::array<ListItem, 4> values = {as_whole(x.EXP_NODES(j, 1)), x.EXP_NODES(j, 2), x.EXP_NODES(j, 3),
                                                    x.EXP_NODES(j, 4)};
            read_values(nc, mesh, {.object = "SECTION NODE", .record = j, .action = "READ"}, values, kNodeFields);
        }
        for (int j = 1; j <= x.N_ELEM_SEC; ++j) {
            const std::string position = fmt::I(j, 3);
            const std::string object = "SECTION ELEMENT" + position;
            const ReadPlace place{.object = object, .record = j, .action = "READ"};
            read_keyword_field(ec, conn, place, field, 3, "TAG");
            const ElementType* tag = section_type(field);
            if (tag == nullptr) reject_unknown_keyword(conn, place, "TAG", field, ec.line_number(), kTags);
            if (!tag->shape_functions)
                reject_value(conn, place, "TAG", rtrim(field), "IS NOT SUPPORTED", ec.line_number(), "; " + kTags);
            x.EXP_CONN(j, 2) = tag->code;
            fields.clear();
            fields.add(x.EXP_CONN(j, 1), "NUMBER");
            fields.add(x.EXP_CONN(j, 3), "LAMINATION");
            for (int t = 1; t <= tag->nodes; ++t) fields.add(x.EXP_CONN(j, 3 + t), numbered("NODE", t));
            // A plate element is a piece of a cross-section; a line or the
            // point, a thickness.
            const std::string values =
                (tag->family == ElementFamily::PLATE ? "SECTION ELEMENT" : "THICKNESS ELEMENT") + position;
            read_record(ec, conn, {.object = values, .record = j, .action = "READ"}, fields);
        }
        ec.close();
        nc.close();
    }
}

// ---------------------------------------------------------------------------
// Boundary conditions
// ---------------------------------------------------------------------------

namespace {

/// Where the values of a BC record land.
enum class BcGeometry { Point, Line, Plane, None };
enum class BcPayload { Tokens, Three, One, SupportMatrix, TCost, TDisk, TLinr };

struct BcKind {
    Spellings spellings;
    const char* name;
    int code;
    BcGeometry geometry;
    BcPayload payload;
    /// nullptr for a kind that some analysis applies; for one that none
    /// applies, what the stop says after the record: why, and what to give instead.
    const char* unapplied;
};

// No analysis of the program carries temperature, electric-potential or
// moisture unknowns: the records that act on them find nothing to act on.
constexpr const char* kNoTemperature =
    ": IT ACTS ON TEMPERATURE UNKNOWNS, WHICH NO ANALYSIS HAS; A TEMPERATURE FIELD FOR THERMAL STRESSES IS GIVEN BY "
    "T-COST, T-LINR OR T-DISK (ANALYSES 167 AND 199)";
constexpr const char* kNoPotential = ": IT ACTS ON ELECTRIC-POTENTIAL UNKNOWNS, WHICH NO ANALYSIS HAS";
constexpr const char* kNoMoisture = ": IT ACTS ON MOISTURE UNKNOWNS, WHICH NO ANALYSIS HAS";

// Matching order of the keyword field. F-LINE rows carry 14, a code of their
// own: the moment code 12 would have them applied as point moments.
const BcKind kBcKinds[] = {
    {{"D-POINT", "D-point", "d-point"}, "D-POINT", 1, BcGeometry::Point, BcPayload::Tokens, nullptr},
    {{"D-LINE", "D-line", "d-line"},
     "D-LINE",
     2,
     BcGeometry::Line,
     BcPayload::Tokens,
     "; USE D-POINT RECORDS AT THE NODES OF THE LINE INSTEAD"},
    {{"D-PLANE", "D-plane", "d-plane"}, "D-PLANE", 3, BcGeometry::Plane, BcPayload::Tokens, nullptr},
    {{"SIM-SUP", "Sim-sup", "sim-sup"}, "SIM-SUP", 4, BcGeometry::Point, BcPayload::Tokens, nullptr},
    {{"SUP-CED", "Sup-ced", "sup-ced"}, "SUP-CED", 5, BcGeometry::Point, BcPayload::SupportMatrix, nullptr},
    {{"F-POINT", "F-point", "f-point"}, "F-POINT", 11, BcGeometry::Point, BcPayload::Three, nullptr},
    {{"M-POINT", "M-point", "m-point"}, "M-POINT", 12, BcGeometry::Point, BcPayload::Three, nullptr},
    {{"F-LINE", "F-line", "f-line"},
     "F-LINE",
     14,
     BcGeometry::Line,
     BcPayload::Three,
     "; USE F-POINT RECORDS AT THE NODES OF THE LINE INSTEAD"},
    {{"F-PLANE", "F-plane", "f-plane"},
     "F-PLANE",
     13,
     BcGeometry::Plane,
     BcPayload::Three,
     "; USE F-POINT RECORDS AT THE NODES OF THE PLANE INSTEAD"},
    {{"T-POINT", "T-point", "t-point"}, "T-POINT", 21, BcGeometry::Point, BcPayload::One, kNoTemperature},
    {{"T-LINE", "T-line", "t-line"}, "T-LINE", 22, BcGeometry::Line, BcPayload::One, kNoTemperature},
    {{"T-PLANE", "T-plane", "t-plane"}, "T-PLANE", 23, BcGeometry::Plane, BcPayload::One, kNoTemperature},
    {{"V-POINT", "V-point", "v-point"}, "V-POINT", 31, BcGeometry::Point, BcPayload::One, kNoPotential},
    {{"V-LINE", "V-line", "v-line"}, "V-LINE", 32, BcGeometry::Line, BcPayload::One, kNoPotential},
    {{"V-PLANE", "V-plane", "v-plane"}, "V-PLANE", 33, BcGeometry::Plane, BcPayload::One, kNoPotential},
    {{"D-EFECT", "D-efect", "d_efect"}, "D-EFECT", 41, BcGeometry::Point, BcPayload::Three, nullptr},
    {{"H-PLANE", "H-plane", "h-plane"}, "H-PLANE", 43, BcGeometry::Plane, BcPayload::One, kNoMoisture},
    {{"T-COST", "T-Cost", "t-cost"}, "T-COST", 46, BcGeometry::None, BcPayload::TCost, nullptr},
    {{"T-DISK", "T-disk", "t-disk"}, "T-DISK", 47, BcGeometry::None, BcPayload::TDisk, nullptr},
    {{"T-LINR", "T-Linr", "t-linr"}, "T-LINR", 48, BcGeometry::None, BcPayload::TLinr, nullptr},
};

/// The keywords of the kinds that some analysis applies, for the stop on an
/// unknown keyword.
std::string applied_bc_keywords() {
    std::string list;
    for (const auto& b : kBcKinds)
        if (b.unapplied == nullptr) list += (list.empty() ? "" : ", ") + std::string(b.name);
    return list;
}

/// The value of a direction token: the whole token read as a real (blanks
/// ignored, a decimal point or exponent honoured, digits alone a whole number).
/// Returns false for a token that holds no number.
bool token_value(const std::string& token, double& value) {
    if (token.find_first_not_of(" \t") == std::string::npos) return false;
    return read_fixed_real(token, static_cast<int>(token.size()), value) == 0;
}

} // namespace

void READ_BC() {
    constexpr const char* kRoutine = "READ_BC";
    TRACE(kRoutine, kFile);
    TextInput& in = open_model_file(kRoutine, "BC.dat", "N. BC", N_BC);
    BC.allocate(N_BC, 14);

    std::string field(7, ' ');
    std::array<std::string, 3> token;
    int32_t label = 0;
    Fields fields;
    const ReadSource at{kFile, kRoutine, "BC.dat"};
    static constexpr std::array<const char*, 6> kLine = {"X1", "Y1", "Z1", "X2", "Y2", "Z2"};
    static constexpr std::array<const char*, 4> kPlane = {"A", "B", "C", "D"};
    static constexpr std::array<const char*, 3> kPoint = {"X", "Y", "Z"};
    static constexpr std::array<const char*, 3> kTokens = {"TX", "TY", "TZ"};
    static constexpr std::array<const char*, 3> kForces = {"FX", "FY", "FZ"};
    static constexpr std::array<const char*, 3> kMoments = {"MX", "MY", "MZ"};
    static constexpr std::array<const char*, 9> kSpring = {"K11", "K12", "K13", "K21", "K22",
                                                           "K23", "K31", "K32", "K33"};
    static constexpr std::array<const char*, 4> kDisk = {"T0", "UNUSED VALUE", "RI", "RO"};
    static constexpr std::array<const char*, 4> kLinear = {"TA", "TB", "ZA", "ZB"};
    for (int k = 1; k <= N_BC; ++k) {
        // A six-letter keyword may end its line.
        read_keyword_field(in, at, {"BC.dat", k}, field, 7, "KEYWORD", ShortField::BlankFilled);
        const long line = in.line_number();
        const BcKind* kind = nullptr;
        for (const auto& b : kBcKinds)
            if (matches(field, b.spellings)) {
                kind = &b;
                break;
            }
        // A record that is passed over would leave the model without the
        // constraint or load it asks for.
        if (kind == nullptr)
            reject_unknown_keyword(at, {"BC.dat", k}, "KEYWORD", field, line,
                                   "THE KEYWORDS ARE " + applied_bc_keywords() +
                                       ", EACH ALSO CAPITALISED OR IN LOWER CASE (d_efect FOR D-EFECT)");
        if (kind->unapplied != nullptr)
            reject(kRoutine, "READING",
                   "BC.dat: " + std::string(kind->name) + " IS NOT APPLIED BY ANY ANALYSIS" +
                       where_text({"BC.dat", k}, line) + kind->unapplied);
        if (kind->payload == BcPayload::TCost) T_COST_FLAG = true;
        if (kind->payload == BcPayload::TDisk) T_DISK_FLAG = true;
        if (kind->payload == BcPayload::TLinr) T_LINR_FLAG = true;
        BC(k, 1) = kind->code;

        fields.clear();
        fields.add(label, "LABEL"); // read and stored nowhere
        std::span<const char* const> geometry;
        if (kind->geometry == BcGeometry::Point) geometry = kPoint;
        if (kind->geometry == BcGeometry::Line) geometry = kLine;
        if (kind->geometry == BcGeometry::Plane) geometry = kPlane;
        for (std::size_t i = 0; i < geometry.size(); ++i) fields.add(BC(k, 2 + static_cast<int>(i)), geometry[i]);
        switch (kind->payload) {
        case BcPayload::Tokens:
            for (std::size_t d = 0; d < token.size(); ++d) {
                token[d].assign(30, ' ');
                fields.add(as_text(token[d], 30), kTokens[d]);
            }
            break;
        case BcPayload::Three:
            for (int c = 9; c <= 11; ++c)
                fields.add(BC(k, c), (kind->code == 12 ? kMoments : kForces)[static_cast<std::size_t>(c - 9)]);
            break;
        case BcPayload::One: fields.add(BC(k, 9), "VALUE"); break;
        case BcPayload::SupportMatrix:
            for (int c = 5; c <= 13; ++c) fields.add(BC(k, c), kSpring[static_cast<std::size_t>(c - 5)]);
            break;
        case BcPayload::TCost: fields.add(T_LOAD_PAR(1), "T"); break;
        case BcPayload::TDisk:
            for (int s = 1; s <= 4; ++s) fields.add(T_LOAD_PAR(s), kDisk[static_cast<std::size_t>(s - 1)]);
            break;
        case BcPayload::TLinr:
            for (int s = 5; s <= 8; ++s) fields.add(T_LOAD_PAR(s), kLinear[static_cast<std::size_t>(s - 5)]);
            break;
        }
        const std::string values = std::string(kind->name) + " VALUES" + at_record(k);
        read_record(in, at, {values, k}, fields);
        // The profiles divide by these differences: equal values give no
        // temperature field. The second of the two is the record's last value.
        const long last_line = item_line(in, fields.items.size());
        if (kind->payload == BcPayload::TDisk && T_LOAD_PAR(3) == T_LOAD_PAR(4))
            reject(kRoutine, "READING",
                   "BC.dat: T-DISK RO " + number_text(T_LOAD_PAR(4)) + " EQUALS RI" +
                       where_text({"BC.dat", k}, last_line) +
                       ": WITH EQUAL INNER AND OUTER RADII THE TEMPERATURE PROFILE IS UNDEFINED");
        if (kind->payload == BcPayload::TLinr && T_LOAD_PAR(7) == T_LOAD_PAR(8))
            reject(kRoutine, "READING",
                   "BC.dat: T-LINR ZB " + number_text(T_LOAD_PAR(8)) + " EQUALS ZA" +
                       where_text({"BC.dat", k}, last_line) +
                       ": WITH THE TWO TEMPERATURES AT ONE HEIGHT THE GRADIENT IS UNDEFINED");

        if (kind->payload == BcPayload::Tokens) {
            // "N" leaves a direction free; any other token is the imposed
            // value. The three tokens are the record's last three values.
            for (int d = 1; d <= 3; ++d) {
                const std::size_t slot = static_cast<std::size_t>(d - 1);
                const std::string& t = token[slot];
                if (keyword_matches(t, {"N"})) {
                    BC(k, 8 + d) = 0.0;
                    BC(k, 11 + d) = 0.0;
                    continue;
                }
                double value = 0.0;
                if (!token_value(t, value))
                    reject_value(at, {values, k}, kTokens[slot], rtrim(t), "IS NEITHER N NOR A NUMBER",
                                 item_line(in, fields.items.size() - 3 + static_cast<std::size_t>(d)));
                BC(k, 8 + d) = value;
                BC(k, 11 + d) = 1.0;
            }
        }
    }
    in.close();
}

// ---------------------------------------------------------------------------
// Compliant supports
// ---------------------------------------------------------------------------

void READ_BC_CED() {
    constexpr const char* kRoutine = "READ_BC_CED";
    TRACE(kRoutine, kFile);
    TextInput& in = open_model_file(kRoutine, "BC_CED.dat", "N. BC", N_BCC);
    BCC.allocate(N_BCC, 23);

    std::string field(7, ' ');
    int32_t label = 0;
    Fields fields;
    const ReadSource at{kFile, kRoutine, "BC_CED.dat"};
    static constexpr std::array<const char*, 12> kValues = {"X",   "Y",   "Z",   "C11", "C12", "C13",
                                                            "C21", "C22", "C23", "C31", "C32", "C33"};
    for (int k = 1; k <= N_BCC; ++k) {
        read_keyword_field(in, at, {"BC_CED.dat", k}, field, 7, "KEYWORD", ShortField::BlankFilled);
        const char* name = nullptr;
        int code = 0;
        if (keyword_matches(field, {"DSUPCED", "Dsupced", "dsupced"})) {
            name = "DSUPCED";
            code = 2;
        } else if (keyword_matches(field, {"KSUPCED", "Ksupced", "ksupced"})) {
            name = "KSUPCED";
            code = 1;
        } else {
            // A support passed over would leave the model without its spring or damper.
            reject_unknown_keyword(at, {"BC_CED.dat", k}, "KEYWORD", field, in.line_number(),
                                   "THE KEYWORDS ARE KSUPCED AND DSUPCED, EACH ALSO CAPITALISED OR IN LOWER CASE");
        }
        BCC(k, 1) = code;
        fields.clear();
        fields.add(label, "LABEL"); // read and stored nowhere
        for (int c = 2; c <= 13; ++c) fields.add(BCC(k, c), kValues[static_cast<std::size_t>(c - 2)]);
        read_record(in, at, {std::string(name) + " VALUES" + at_record(k), k}, fields);
    }
    in.close();
}

// ---------------------------------------------------------------------------
// Post-processing requests
// ---------------------------------------------------------------------------

void READ_POST() {
    constexpr const char* kRoutine = "READ_POST";
    TRACE(kRoutine, kFile);
    KMAT_FLAG = MMAT_FLAG = DMAT_FLAG = FRCE_FLAG = UNKN_FLAG = ENRG_FLAG = false;
    TextInput& in = open_model_file(kRoutine, "POSTPROCESSING.dat", "N. POST", N_POST);
    POST_3D.allocate(15, 12);
    POST_POINTS.allocate(N_POST, 4);
    N_POST_3D = 0;
    N_POST_POINTS = 0;

    struct Dump {
        const char* key;
        bool* flag;
    };
    const Dump kDumps[] = {{"KMAT", &KMAT_FLAG}, {"MMAT", &MMAT_FLAG}, {"DMAT", &DMAT_FLAG},
                           {"FRCE", &FRCE_FLAG}, {"UNKN", &UNKN_FLAG}, {"ENRG", &ENRG_FLAG}};
    constexpr const char* kKeywords =
        "THE KEYWORDS ARE PARA, GMSH, PNT (EACH ALSO CAPITALISED OR IN LOWER CASE), KMAT, "
        "MMAT, DMAT, FRCE, UNKN, ENRG (UPPER CASE ONLY)";
    // Probe points are filed once all are known: their numbers must run 1 to
    // their count. A number is a whole number, written 1 or 1.0.
    struct Point {
        std::array<double, 4> v;
        int record;
        long line; // of the number
    };
    std::vector<Point> points;

    std::string field(4, ' ');
    std::string written;
    Fields fields;
    const ReadSource at{kFile, kRoutine, "POSTPROCESSING.dat"};
    static constexpr std::array<const char*, 9> kCuts = {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"};
    static constexpr std::array<const char*, 4> kPoint = {"NUMBER", "X", "Y", "Z"};
    for (int k = 1; k <= N_POST; ++k) {
        // A three-letter keyword may end its line.
        read_keyword_field(in, at, {"POSTPROCESSING.dat", k}, field, 4, "KEYWORD", ShortField::BlankFilled);
        const long line = in.line_number();

        int format = 0;
        if (keyword_matches(field, {"PARA", "Para", "para"})) format = 1;
        if (keyword_matches(field, {"GMSH", "Gmsh", "gmsh"})) format = 2;
        if (format != 0) {
            const int r = N_POST_3D + 1;
            if (r > 15)
                reject(kRoutine, "READING",
                       "POSTPROCESSING.dat: RESULT-MESH REQUEST " + std::to_string(r) + " ABOVE 15" +
                           where_text({"POSTPROCESSING.dat", k}, line) + ": A RUN WRITES AT MOST 15 RESULT MESHES");
            POST_3D(r, 1) = format;
            // The frame counts by its first four characters (GLOBAL is GLOB).
            written.assign(kWrittenText, ' ');
            fields.clear();
            fields.add(POST_3D(r, 12), "NODES");
            fields.add(as_text(written, kWrittenText), "FRAME");
            for (int c = 3; c <= 11; ++c) fields.add(POST_3D(r, c), kCuts[static_cast<std::size_t>(c - 3)]);
            const std::string values = (format == 1 ? "PARA" : "GMSH") + std::string(" VALUES") + at_record(k);
            read_record(in, at, {values, k}, fields);
            const std::string frame = written.substr(0, 4);
            if (keyword_matches(frame, {"LOC", "Loc", "loc"})) POST_3D(r, 2) = 1;
            else if (keyword_matches(frame, {"GLB", "Glb", "glb"})) POST_3D(r, 2) = 2;
            // Any other token would give the element axes without a word.
            else
                reject_unknown_keyword(at, {values, k}, "FRAME", written, item_line(in, 2),
                                       "THE FRAMES ARE GLB (GLOBAL AXES) AND LOC (ELEMENT AXES), EACH ALSO "
                                       "CAPITALISED OR IN LOWER CASE; ONLY THE FIRST FOUR CHARACTERS COUNT");
            // Columns 3 to 11 hold the cut counts c1 to c9.
            for (int c = 3; c <= 11; ++c)
                if (POST_3D(r, c) < 1)
                    reject(kRoutine, "READING",
                           "POSTPROCESSING.dat: RESULT-MESH SUBDIVISIONS c" + std::to_string(c - 2) + " " +
                               std::to_string(POST_3D(r, c)) + " BELOW 1" +
                               where_text({"POSTPROCESSING.dat", k}, item_line(in, static_cast<std::size_t>(c))));
            check_result_mesh_size(r, k, line);
            N_POST_3D = r;
            continue;
        }

        const Dump* dump = nullptr;
        for (const auto& d : kDumps)
            if (keyword_matches(field, {d.key})) {
                dump = &d;
                break;
            }
        if (dump != nullptr) {
            *dump->flag = true;
            IOS = in.skip_line(); // the rest of the line is passed over
            continue;
        }

        if (keyword_matches(field, {"PNT", "Pnt", "pnt"})) {
            Point p{{0.0, 0.0, 0.0, 0.0}, k, 0};
            const std::array<ListItem, 4> values = {as_whole(p.v[0]), p.v[1], p.v[2], p.v[3]};
            read_values(in, at, {"PNT VALUES" + at_record(k), k}, values, kPoint);
            p.line = item_line(in, 1);
            points.push_back(p);
            ++N_POST_POINTS;
            continue;
        }

        reject_unknown_keyword(at, {"POSTPROCESSING.dat", k}, "KEYWORD", field, line, kKeywords);
    }
    in.close();

    // Point number p fills row p; the points are evaluated as rows 1 to their
    // count, so every row must be named once.
    std::vector<int> filled_by(static_cast<std::size_t>(N_POST_POINTS) + 1, 0);
    for (const auto& p : points) {
        const double number = p.v[0];
        const std::string where = where_text({"POSTPROCESSING.dat", p.record}, p.line);
        if (!(number >= 1.0 && number <= N_POST_POINTS))
            reject(kRoutine, "READING",
                   "POSTPROCESSING.dat: PROBE POINT NUMBER " + number_text(number) + " OUTSIDE 1 TO " +
                       std::to_string(N_POST_POINTS) + where);
        const auto row = static_cast<std::size_t>(number);
        if (filled_by[row] != 0)
            reject(kRoutine, "READING",
                   "POSTPROCESSING.dat: PROBE POINT NUMBER " + number_text(number) + " ALREADY GIVEN BY RECORD " +
                       std::to_string(filled_by[row]) + where);
        filled_by[row] = p.record;
        for (int c = 1; c <= 4; ++c) POST_POINTS(static_cast<int>(row), c) = p.v[static_cast<std::size_t>(c - 1)];
    }
}

// ---------------------------------------------------------------------------
// Versors
// ---------------------------------------------------------------------------

void READ_VERSORS() {
    constexpr const char* kRoutine = "READ_VERSORS";
    TRACE(kRoutine, kFile);
    TextInput& in = open_model_file(kRoutine, "VERSORS.dat", "N. VRS", N_VRS);
    VERSOR.allocate(N_VRS, 4);

    std::string field(6, ' ');
    const ReadSource at{kFile, kRoutine, "VERSORS.dat"};
    static constexpr std::array<const char*, 4> kValues = {"ID", "X", "Y", "Z"};
    for (int k = 1; k <= N_VRS; ++k) {
        read_keyword_field(in, at, {"VERSORS.dat", k}, field, 6, "KEYWORD", ShortField::BlankFilled);
        if (!keyword_matches(field, {"VERSOR", "Versor", "versor"}))
            reject_unknown_keyword(at, {"VERSORS.dat", k}, "KEYWORD", field, in.line_number(),
                                   "THE KEYWORD IS VERSOR, ALSO CAPITALISED OR IN LOWER CASE");
        // The id is a whole number, written 3 or 3.0.
        const std::array<ListItem, 4> values = {as_whole(VERSOR(k, 1)), VERSOR(k, 2), VERSOR(k, 3), VERSOR(k, 4)};
        read_values(in, at, {"VERSOR VALUES" + at_record(k), k}, values, kValues);
        // A zero direction leaves the element frame undefined.
        if (VERSOR(k, 2) == 0.0 && VERSOR(k, 3) == 0.0 && VERSOR(k, 4) == 0.0)
            reject(kRoutine, "READING",
                   "VERSORS.dat: VERSOR " + number_text(VERSOR(k, 2)) + " " + number_text(VERSOR(k, 3)) + " " +
                       number_text(VERSOR(k, 4)) + " IS A ZERO DIRECTION" +
                       where_text({"VERSORS.dat", k}, item_line(in, values.size())) +
                       ": IT LEAVES THE FRAME OF EVERY ELEMENT THAT TAKES IT UNDEFINED");
    }
    in.close();
}

// ---------------------------------------------------------------------------
// Aerodynamic records
// ---------------------------------------------------------------------------

namespace {

/// The fields of an AERO.dat record, in their order.
constexpr std::array<const char*, 7> kAeroFields = {"ELEMENT", "SUB-ELEMENT", "FLAG", "C1", "C2", "C3", "C4"};

/// Reads the seven values of the record on `line`, line `line_number` of the
/// file (a record takes one line of its own); a record that lacks a value or
/// holds a malformed one stops the run naming the field, the value, the
/// record and the line.
void read_aero_values(const std::string& line, long line_number, int record, int32_t& element, int32_t& sub,
                      int32_t& flag, std::array<double, 4>& c) {
    const std::array<ListItem, 7> all = {element, sub, flag, c[0], c[1], c[2], c[3]};
    TextInput in;
    in.open_text(line + "\n", "AERO.dat", line_number); // one line, an empty one too
    read_values(in, {kFile, "READ_AERO", "AERO.dat"},
                {.object = "AERO.dat",
                 .record = record,
                 .line_end = "A RECORD HOLDS ELEMENT, SUB-ELEMENT, FLAG, C1, C2, C3, C4 ON ONE LINE"},
                all, kAeroFields);
}

} // namespace

void READ_AERO() {
    constexpr const char* kRoutine = "READ_AERO";
    constexpr const char* kName = "AERO.dat";
    MOD_AERO::reset();
    if (ANALYSIS_TYPE != 503) return;
    // The file is optional: without it no section element is loaded. A file
    // that exists but cannot be read stops at its open.
    std::error_code ec;
    if (!std::filesystem::exists(input_path(kName), ec) && !ec) return;
    TRACE(kRoutine, kFile);
    // The frame of the model files, the file named in every diagnosis.
    TextInput& in = units::in(50);
    IOS = in.open(input_path(kName));
    CHECK(kFile, kRoutine, "OPEN", kName);
    int32_t count = 0;
    read_values(in, {kFile, kRoutine, kName}, {"AERO.dat: N. AERO RECORDS"}, {{count, "N. AERO RECORDS"}});
    const long count_line = in.line_number();
    IOS = in.skip_line();
    check_count(in, kRoutine, kName, "N. AERO RECORDS", count, count_line);
    MOD_AERO::ELE.allocate(std::max(N_ELEM, 0));

    std::map<std::pair<int32_t, int32_t>, int> given; // (element, sub-element) -> its record
    std::string line;
    for (int k = 1; k <= count; ++k) {
        // The count was checked against the lines of the file: one is left for every record.
        IOS = in.read_line(line);
        CHECK(kFile, kRoutine, "READING",
              std::string(kName) + ": ELEMENT MISSING: THE FILE ENDS AFTER LINE " + std::to_string(in.line_number()) +
                  at_record(k));
        int32_t element = 0, sub = 0, flag = 0;
        std::array<double, 4> c{};
        read_aero_values(line, in.line_number(), k, element, sub, flag, c);

        const std::string where = where_text({kName, k}, in.line_number()); // a record stands on its own line
        check_row(kRoutine, kName, "ELEMENT", element, N_ELEM, k, in.line_number());
        const int32_t code = CONNECTIVITY(element, 1);
        const bool solid = is_solid_type(code);
        if (is_plate_type(code))
            reject(kRoutine, "READING",
                   std::string(kName) + ": ELEMENT " + std::to_string(element) +
                       " IS A PLATE: PLATES TAKE NO AERODYNAMIC TERMS" + where);
        // A solid has one section element, the point of its expansion.
        const int32_t n_sec = solid ? 1 : std::max(EXPANSION(CONNECTIVITY(element, 30)).N_ELEM_SEC, 0);
        if (sub < 1 || sub > n_sec)
            reject(kRoutine, "READING",
                   std::string(kName) + ": SUB-ELEMENT " + std::to_string(sub) + " OUTSIDE 1 TO " +
                       std::to_string(n_sec) + ", THE SECTION ELEMENTS OF ELEMENT " + std::to_string(element) + where);
        if (flag != 0 && flag != 1)
            reject(kRoutine, "READING",
                   std::string(kName) + ": FLAG " + std::to_string(flag) + " IS NEITHER 0 NOR 1" + where);
        const auto [at, fresh] = given.try_emplace({element, sub}, k);
        if (!fresh)
            reject(kRoutine, "READING",
                   std::string(kName) + ": ELEMENT " + std::to_string(element) + " SUB-ELEMENT " + std::to_string(sub) +
                       " ALREADY GIVEN BY RECORD " + std::to_string(at->second) + where);
        if (solid && flag == 1 && (c[0] != 0.0 || c[1] != 0.0 || c[2] != 0.0 || c[3] != 0.0))
            WARNING(std::string(kName) + " RECORD " + std::to_string(k) + ": ELEMENT " + std::to_string(element) +
                    " IS A SOLID: ITS EDGE COEFFICIENTS ARE NOT USED");

        auto& records = MOD_AERO::ELE(element).S_ELE;
        if (!records.allocated()) records.allocate(n_sec);
        records(sub).LOADED = flag == 1;
        records(sub).EDGE_COEF = c;
        records(sub).RECORD = k;
    }
    in.close();
}

} // namespace zuno
