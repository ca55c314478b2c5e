#pragma once
// The CPU limit of the run's control group.

namespace zuno::platform {

/// The CPU limit of the run's control group read from the files below
/// `root` ("" for the system itself), in cores of processor time: the least,
/// from the run's own group up to the root, of quota / period (cgroup v2
/// cpu.max, v1 cpu.cfs_quota_us and cpu.cfs_period_us); 0 where no level
/// sets one. Plain system calls and the C library only.
double cpu_limit_cores_in(const char* root);

} // namespace zuno::platform
