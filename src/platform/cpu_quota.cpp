// The CPU limit of the run's control group, in cores of processor time.
#include "platform/cpu_quota.hpp"

#include <cstdio>

#include "support/system_files.hpp"

namespace zuno::platform {

namespace {

// Keeps in context, a double the caller sets to 0, the smallest limit met so far; a folder whose
// files cannot be read or set no limit leaves it as it was.
bool least_quota(const char* folder, bool v1, void* context) {
    double& least = *static_cast<double*>(context);
    char file[kGroupPathSize + 32], text[128];
    double quota = -1.0, period = 0.0;
    // v2: "max 100000" or "150000 100000"; v1: a quota of -1 sets none.
    if (v1) {
        std::snprintf(file, sizeof file, "%s/cpu.cfs_quota_us", folder);
        if (read_file_into(file, text, sizeof text) > 0) quota = leading_figure(text, nullptr);
        std::snprintf(file, sizeof file, "%s/cpu.cfs_period_us", folder);
        if (read_file_into(file, text, sizeof text) > 0) period = leading_figure(text, nullptr);
    } else {
        std::snprintf(file, sizeof file, "%s/cpu.max", folder);
        if (read_file_into(file, text, sizeof text) > 0) {
            const char* rest = nullptr;
            quota = leading_figure(text, &rest);
            if (quota >= 0.0) period = leading_figure(rest, nullptr);
        }
    }
    if (quota > 0.0 && period > 0.0) {
        // 150000 over 100000 is 1.5 cores; a later folder with 2 leaves that, one with 0.5
        // replaces it.
        const double cores = quota / period;
        if (least == 0.0 || cores < least) least = cores;
    }
    return true;
}

} // namespace

// The tightest limit among the visited groups is the result; 0 means that none was found, not that
// no core may be used.
double cpu_limit_cores_in(const char* root) {
    double least = 0.0;
    visit_control_group(root, "cpu", least_quota, &least);
    return least;
}

} // namespace zuno::platform
