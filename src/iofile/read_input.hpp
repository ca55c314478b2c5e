#pragma once
// The input stage: the analysis file and the nine model files of the input
// folder, read in a fixed order into the run options and the model tables.
#include <cstdint>
#include <initializer_list>
#include <string>

namespace zuno {

class TextInput;

/// Reads the analysis file and the nine model files, in their fixed order,
/// between the progress label "--> INPUT FILES READING:" and "OK".
void READ_INPUT();
/// Reads ANALYSIS.dat into the run options.
void READ_ANALYSIS();
/// Reads NODES.dat into STRUCT_NODES.
void READ_NODES();
/// Reads CONNECTIVITY.dat into CONNECTIVITY and sets N_EXP.
void READ_CONNECTIVITY();
/// Reads MATERIAL.dat into MATERIALS and MAT_FLAG.
void READ_MATERIALS();
/// Reads LAMINATION.dat into LAMINATIONS.
void READ_LAMINATIONS();
/// Reads the node and element files of expansions 1 to N_EXP into EXPANSION.
void READ_EXPANSIONS();
/// Reads BC.dat into BC and the temperature-load settings.
void READ_BC();
/// Reads BC_CED.dat into BCC.
void READ_BC_CED();
/// Reads POSTPROCESSING.dat into POST_3D, the dump flags and POST_POINTS.
void READ_POST();
/// Reads VERSORS.dat into VERSOR.
void READ_VERSORS();
/// Checks that every number addressing a row of another table does so: element
/// nodes, expansions and versors, the materials of laminas, the laminas and
/// section nodes of section elements; a stray one stops the run through CHECK
/// naming the file, the record and the value.
void CHECK_REFERENCES();
/// Checks that every element takes the kind of expansion mesh its family
/// integrates over: a beam a cross-section of Q4, Q9, Q16 elements, a plate a
/// thickness of B2, B3, B4 elements, a solid one S1 element on one node; any
/// other stops the run through CHECK naming the element, its expansion and
/// the mesh it needs.
void CHECK_EXPANSION_KINDS();

/// Reads AERO.dat, when the folder holds it and the analysis is 503, into the
/// aerodynamic records MOD_AERO::ELE (one per listed element and section
/// element); without it, or in any other analysis, no element is loaded.
/// Needs the model tables and their references checked.
void READ_AERO();

/// A real as a short text for messages: up to 10 significant digits; the
/// exponent letter and INF/NAN in capitals when `capitals`.
std::string number_text(double v, bool capitals = false);

/// Stops the run through CHECK (file text `check_file`, routine `routine`,
/// action "READING") when the count `value`, read on line `line` of input
/// file `file` under the name `label`, lies below `least`; the object names
/// the file, the count, its value and line, and says `why`.
void check_count_at_least(const char* check_file, const char* routine, const std::string& file,
                          const std::string& label, long long value, long long least, long line,
                          const std::string& why);

/// Where the counts of an input file are read: the file and routine texts of
/// the reader's CHECK calls, and the input file as its diagnoses name it.
struct CountSource {
    const char* check_file;
    const char* routine;
    std::string file;
};

/// One whole number of a count read: its destination and its name in diagnoses.
struct CountItem {
    int32_t& value;
    std::string label;
};

/// Reads `counts` by one free-format read of `in` (status to IOS) and stops
/// the run through CHECK (action "READING") when the read fails: a value that
/// is not a whole number, one beyond 32 bits, or the end of the file before
/// it. The object keeps `object` and adds what failed, naming the file, the
/// count, its value as written and its line, as the lower-bound stops of
/// check_count_at_least do: "N. BC: BC.dat: N. BC "2.5" IS NOT A WHOLE NUMBER
/// (LINE 1)"; an `object` that this text begins with ("AERO.dat: N. AERO
/// RECORDS") is not written twice.
void read_counts(TextInput& in, const CountSource& at, const std::string& object,
                 std::initializer_list<CountItem> counts);
/// The same for one count named `label`, which is its object as well.
void read_count(TextInput& in, const CountSource& at, const std::string& label, int32_t& value);

/// Name of the node file ("EXP_MESH_") or element file ("EXP_CONN_") of
/// expansion n: the prefix, n in two digits (two asterisks from 100 on), ".dat".
std::string expansion_file_name(const std::string& prefix, int n);

} // namespace zuno
