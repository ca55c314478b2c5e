#pragma once
// The input stage: the analysis file and the nine model files of the input
// folder, read in a fixed order into the run options and the model tables.
#include <string>

namespace zuno {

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

/// Name of the node file ("EXP_MESH_") or element file ("EXP_CONN_") of
/// expansion n: the prefix, n in two digits (two asterisks from 100 on), ".dat".
std::string expansion_file_name(const std::string& prefix, int n);

} // namespace zuno
