#pragma once
// A run stopped from outside (SIGINT, SIGTERM): the scratch folders it
// registered (the out-of-core factor files) are removed, the run announces
// that it was interrupted, and the process ends with the signal.
//
// The signal handler only records the signal and wakes a watcher thread
// through a pipe (both async-signal-safe). The watcher, an ordinary thread,
// removes the registered folders, calls the stop announcement and then ends
// the process by the signal's default action, so that its parent sees a run
// killed by SIGINT or SIGTERM. A second signal while the first is handled
// ends the process at once. The registered folders are removed at a normal
// exit as well.
#include <functional>
#include <string>
#include <vector>

namespace zuno::interruption {

/// Installs the handlers of SIGINT and SIGTERM and starts the watcher
/// (once per process; later calls do nothing).
void install();

/// Registers a folder of scratch files that goes, with everything in it, when
/// the run is interrupted or the process ends. False (nothing registered)
/// once an interruption is being handled: no new scratch folder may appear.
bool add_scratch_folder(const std::string& path);

/// Removes a registered folder with everything in it now and forgets it.
void remove_scratch_folder(const std::string& path);

/// The announcement of an interrupted run: called on the watcher thread with
/// the signal number and the scratch folders just removed, after their
/// removal and before the process ends. It must not use the run's units or
/// console objects (the run's own thread may be inside them); standard C
/// streams and descriptors of its own are safe.
using StopAnnouncement = std::function<void(int signal, const std::vector<std::string>& removed)>;
void set_stop_announcement(StopAnnouncement announce);

/// The signal that interrupted the run, 0 while none did.
int signal_received();

/// Name of a signal for messages: "SIGINT", "SIGTERM", else "SIGNAL n".
std::string signal_name(int signal);

/// Holds the calling thread while an interruption is being handled (the
/// watcher ends the process); returns at once when none is.
void wait_if_interrupted();

} // namespace zuno::interruption
