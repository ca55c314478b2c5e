#pragma once
// A run stopped from outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE): the
// scratch folders it registered (the out-of-core factor files) are removed,
// the run announces that it was interrupted, and the process ends with the
// signal.
//
// The five signals are blocked in the program's earliest initialiser, before
// any shared library can start a thread, so that every thread of the process
// (the BLAS's and the OpenMP run time's pools included) inherits the mask:
// no handler of the program's or of a library's ever runs for them. The mask
// set there is the program's own, whatever the process inherited: the five
// blocked and every other signal open (a launcher that blocked signals hands
// its mask to the program it starts). One
// watcher thread takes them with sigwaitinfo; it removes the registered
// folders, calls the stop announcement and then ends the process by the
// signal's default action, so that its parent sees a run killed by that
// signal. A signal sent to one thread alone (tgkill) stays pending on that
// thread, where no other thread's sigwaitinfo takes it: the watcher looks at
// the pending signals of every thread of the process (their status in /proc)
// whenever 0.2 s pass without a signal of the process, and takes such a one
// as its own; a thread of a team that ends hands its own on first. Further
// signals while the first is handled wait, blocked, for its clean-up (GNU
// timeout and batch schedulers send several); only SIGKILL ends the process
// at once. The registered folders are removed at a normal
// exit as well. A signal the process was started ignoring (in the background
// of a shell without job control, under nohup) stays ignored.
//
// SIGPIPE from a write to a closed pipe is directed at the writing thread
// and stays pending there: the console, where such a write fails (EPIPE),
// hands it on to the watcher at once (forward_pipe_signal). A result file
// that is a pipe nobody reads any more stops the run as every failed write
// of a result file does, with its diagnosis, and its write takes its
// SIGPIPE away (discard_pipe_signal); a SIGPIPE that stays pending on one
// thread through two looks of the watcher was sent to it. Each look sees
// every thread: a SIGPIPE left on one thread hides no other signal pending
// on another. Where a wait of the watcher for a signal fails, it sleeps the
// look's time instead, and its look takes the process's own signals too.
//
// Where the task limit of the process leaves no room for the watcher's
// thread, the signals stay blocked and the run takes them itself at its
// progress points: every console line (poll). A signal that comes while the
// run works without a line (a long factorisation) or waits for console input
// then ends it at its next line.
//
// Crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGABRT) are no interruption and
// keep their default action.
//
// What the announcement may write follows the run's record: nothing of the
// working folder's report files before the run holds the folder, and nothing
// at all once the run has closed them (its record is complete).
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

namespace zuno::interruption {

/// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
/// closed, so that no pipe or file of the run takes their place (a closed
/// standard input then reads as no console input). Called first of all.
void open_closed_standard_descriptors();

/// Sets the calling thread's signal mask to SIGINT, SIGTERM, SIGHUP, SIGQUIT
/// and SIGPIPE blocked and every other signal open, whatever mask it
/// inherited, after noting which of the five the process was started
/// ignoring. Called once, first of all in the process (the executable's
/// earliest initialiser, while the process has one thread); plain system
/// calls only.
void block_at_start();

/// Starts the watcher of SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (those
/// the process was not started ignoring), after opening the closed standard
/// descriptors and, where block_at_start did not run, setting the calling
/// thread's mask as it does (once per process; later calls do nothing).
void install();

/// False where install() could start no watcher (the task limit of the
/// process left no room for its thread): the run then takes the signals
/// itself, at its progress points.
bool watched();

/// A progress point of a run without a watcher: takes an interrupting signal
/// that is pending (for the process or the calling thread) as the watcher
/// would, and so ends the process; nothing where the watcher runs, and
/// nothing while the calling thread holds an AnnouncementHold. The console
/// calls it at every line.
void poll();

/// Where a thread ends: hands an interrupting signal sent to it alone (and
/// pending there, where it would go with the thread) on to the process,
/// whose watcher takes it. Nothing before install().
void hand_on_pending();

/// Where a write to a result file failed on a pipe whose reader is gone:
/// takes away the SIGPIPE that the write left pending on the calling thread,
/// which is no interruption (the run stops on the failed write).
void discard_pipe_signal();

/// Where a write to the console failed: hands a SIGPIPE that the write left
/// pending on the calling thread on to the watcher (nothing when none is
/// pending, or when the process was started ignoring SIGPIPE).
void forward_pipe_signal();

/// Registers a folder of scratch files that goes, with everything in it, when
/// the run is interrupted or the process ends. False (nothing registered)
/// once an interruption is being handled: no new scratch folder may appear.
bool add_scratch_folder(const std::string& path);

/// Removes a registered folder with everything in it now and forgets it.
void remove_scratch_folder(const std::string& path);

/// How far the run's record (the report files of its working folder) is.
enum class Record {
    NotHeld, ///< the run does not hold the working folder: its files are another run's
    Held,    ///< the run holds the folder: an interruption writes its diagnosis there
    Closed   ///< the run closed its report files: a signal only ends the process
};
/// Sets the run's record; waits while an interruption is being announced
/// (for ever: the watcher ends the process). A record closed after a signal
/// came stays as it was: that run was interrupted, and is announced so.
void set_record(Record record);
/// The run's record as last set.
Record record();

/// Keeps an interruption's announcement waiting while it lives: the run
/// opens its report files under it, so that an interruption never finds them
/// half made. Waits itself while an announcement is being made (for ever).
class AnnouncementHold {
public:
    AnnouncementHold();
    ~AnnouncementHold();
    AnnouncementHold(const AnnouncementHold&) = delete;
    AnnouncementHold& operator=(const AnnouncementHold&) = delete;
};

/// The announcement of an interrupted run: called on the watcher thread with
/// the signal number, the scratch folders just removed and whether the run
/// holds its working folder (Record::Held), after their removal and before
/// the process ends; not called once the run's record is Closed. It must not
/// use the run's units or console objects (the run's own thread may be inside
/// them); descriptors of its own and plain writes to 1 and 2 are safe.
using StopAnnouncement = std::function<void(int signal, const std::vector<std::string>& removed, bool held)>;
void set_stop_announcement(StopAnnouncement announce);

/// The signal that interrupted the run, 0 while none did.
int signal_received();

/// Name of a signal for messages: "SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT",
/// "SIGPIPE", else "SIGNAL n".
std::string signal_name(int signal);

/// Holds the calling thread while an interruption is being handled (the
/// watcher ends the process); returns at once when none is.
void wait_if_interrupted();

/// Test seam: while `failing`, every wait of the watcher for a signal fails
/// as sigtimedwait would with an error of its own.
void fail_signal_waits(bool failing);

namespace detail {
/// The signals whose arrival interrupts the run.
inline constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
/// Takes the interrupting signal `s` (the first one only: a further one
/// stays pending, blocked, until the clean-up ends the process): removes
/// the scratch folders, announces the stop and ends the process by `s`.
[[noreturn]] void take(int s);
/// The watcher of the interrupting signals of `set`: takes the first that
/// comes, for the process or for one of its threads; never returns.
[[noreturn]] void watch(sigset_t set);
/// Makes the registry of scratch folders, and the removal of its folders
/// at the process's normal end, before the watcher can use it.
void open_scratch_folders();
/// Closes the registry (no folder is added any more) and removes every
/// registered folder with everything in it; the folders removed.
std::vector<std::string> close_scratch_folders();
} // namespace detail

} // namespace zuno::interruption
