// Matrix and vector dumps into WORK and the time-load amplitude table.
#include <string>
#include <string_view>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_newmark.hpp"
#include "mod/mod_postprocessing.hpp"
#include "post/postprocessing.hpp"
#include "support/format.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

/// Lines are gathered and handed to the unit in pieces of about this size.
constexpr std::size_t kChunk = 1 << 20;

/// Opens `unit` on folder SEP name (replacing the file) and checks the open.
std::string open_result(int unit, std::string_view folder, std::string_view name, std::string_view routine) {
    std::string path(folder);
    path += MOD_MANAGEMENT::SEP;
    path += name;
    MOD_MANAGEMENT::IOS = units::open_write(unit, path, units::Status::Replace);
    CHECK("postprocessing", routine, "OPEN", path);
    return path;
}

void flush_to(int unit, std::string& buf) {
    units::write(unit, buf);
    buf.clear();
}

/// `file` with the tag of the current static pass before its extension.
std::string tagged(std::string_view file) {
    const std::string& tag = MOD_POSTPROCESSING::STATIC_FILE_TAG;
    std::string name(file);
    const std::size_t dot = name.rfind('.');
    name.insert(dot == std::string::npos ? name.size() : dot, tag);
    return name;
}

/// One line per stored entry: row, column, value.
void dump_matrix(const MOD_MATRICES::CRS_MATRIX& m, int unit, std::string_view file, std::string_view routine) {
    TRACE(routine, "postprocessing", false);
    if (!m.built()) {
        // A matrix this analysis never assembled has nothing to show.
        WARNING("WARNING: THE MATRIX " + m.NAME + " WAS NOT BUILT BY THIS ANALYSIS: " + std::string(file) +
                " IS NOT WRITTEN");
        return;
    }
    open_result(unit, "WORK", tagged(file), routine);
    std::string buf;
    const int32_t n = MOD_DATA::N_DOF;
    for (int32_t i = 1; i <= n; ++i) {
        for (int32_t k = m.ROW_P(i); k <= m.ROW_P(i + 1) - 1; ++k) {
            fmt::put_list(buf, {i, m.COL(k), m.VAL(k)});
            buf += '\n';
        }
        if (buf.size() >= kChunk) flush_to(unit, buf);
    }
    flush_to(unit, buf);
    units::close(unit);
}

/// One line per entry: index, value.
void dump_vector(const Array1<double>& v, int unit, std::string_view file, std::string_view routine) {
    TRACE(routine, "postprocessing", false);
    open_result(unit, "WORK", tagged(file), routine);
    std::string buf;
    const int32_t n = MOD_DATA::N_DOF;
    for (int32_t i = 1; i <= n; ++i) {
        fmt::put_list(buf, {i, v(i)});
        buf += '\n';
        if (buf.size() >= kChunk) flush_to(unit, buf);
    }
    flush_to(unit, buf);
    units::close(unit);
}

} // namespace

void WRITE_KMAT() { dump_matrix(MOD_MATRICES::K_MAT, 9001, "K_MAT.dat", "WRITE_KMAT"); }
void WRITE_MMAT() { dump_matrix(MOD_MATRICES::M_MAT, 9002, "M_MAT.dat", "WRITE_MMAT"); }
void WRITE_KSTIFF() { dump_matrix(MOD_MATRICES::K_STI, 9003, "K_STIFF.dat", "WRITE_KSTIFF"); }
void WRITE_DMAT() { dump_matrix(MOD_MATRICES::D_ROT, 9006, "D_MAT.dat", "WRITE_DMAT"); }
void WRITE_KAST() { dump_matrix(MOD_MATRICES::K_AST, 9004, "K_AST.dat", "WRITE_KAST"); }
void WRITE_DAST() { dump_matrix(MOD_MATRICES::D_AST, 9005, "D_AST.dat", "WRITE_DAST"); }
void WRITE_FORCE() { dump_vector(MOD_DATA::FORCES, 9011, "FORCES.dat", "WRITE_FORCE"); }
void WRITE_UNKNOWN() { dump_vector(MOD_DATA::UNKNOWNS, 9012, "UNKNOWN.dat", "WRITE_UNKNOWN"); }

void LOAD_AMPLITUDE() {
    TRACE("LOAD_AMPLITUDE", "postprocessing", false);
    constexpr int unit = 67;
    open_result(unit, "DYNAMIC", "TIME_LOAD_AMPLITUDE.dat", "LOAD_AMPLITUDE");
    std::string buf = fmt::format("(A10,A12,A12)", "T_STEP", "TIME", "AMPLITUDE");
    buf += '\n';
    for (int32_t i = 1; i <= MOD_NEWMARK::nstep + 1; ++i) {
        fmt::put_I(buf, i, 10);
        fmt::put_F(buf, MOD_NEWMARK::TIMES(i), 12, 6);
        fmt::put_F(buf, MOD_NEWMARK::F_AMP(i), 12, 6);
        buf += '\n';
    }
    flush_to(unit, buf);
    units::close(unit);
}

} // namespace zuno
