#pragma once
// The process image replaced by the running image itself, and the process's
// name.

namespace zuno::platform {

/// Replaces the process image by the running image itself (through a
/// descriptor of /proc/self/exe: never a file found by name, which an
/// upgrade may have replaced or removed) with `argv` and `env`; returns only
/// where it could not, errno saying why. Plain system calls only.
void exec_running_image(char** argv, char** env);

/// Names the process after the base name of `argv[0]`, the name it was
/// started by (the first 15 characters: what `pgrep -x` and `ps` show).
void name_process(char** argv);

} // namespace zuno::platform
