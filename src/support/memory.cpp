#include "support/memory.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "support/stop.hpp"
#include "support/system_files.hpp"
#include "support/thread_team.hpp"

namespace zuno {

namespace {

/// The figures the last check compared a request with.
AvailableMemory last_available;
bool last_known = false;
/// The folder that stands for "/" when the figures are read (tests).
std::string& memory_root() {
    static std::string* const root = new std::string; // used until the process ends
    return *root;
}

// The figures are read into buffers of the stack and parsed in place: the
// stop of a run that the system refuses memory reads them too.

/// Room for the text of a system file read here.
constexpr std::size_t kFileText = 16384;

/// "`root``path`" in `out`; false when it does not fit.
bool file_path(char* out, std::size_t size, const std::string& root, const char* path) {
    const int made = std::snprintf(out, size, "%s%s", root.c_str(), path);
    return made >= 0 && static_cast<std::size_t>(made) < size;
}

/// The number that follows `key` at the start of a line of `text`, times
/// 1024 when the kB unit follows it; negative when there is none.
double keyed_figure(std::string_view text, std::string_view key) {
    std::size_t at = text.find(key);
    // The key starts a line.
    while (at != std::string_view::npos && at != 0 && text[at - 1] != '\n') at = text.find(key, at + 1);
    if (at == std::string_view::npos) return -1.0;
    char figure[64];
    const std::string_view rest = text.substr(at + key.size(), sizeof figure - 1);
    std::memcpy(figure, rest.data(), rest.size());
    figure[rest.size()] = '\0';
    char* end = nullptr;
    const double value = std::strtod(figure, &end);
    if (end == figure || !(value >= 0.0) || !std::isfinite(value)) return -1.0;
    while (*end == ' ' || *end == '\t') ++end;
    const bool kb =
        end[0] == 'k' && end[1] == 'B' && (end[2] == '\0' || std::isspace(static_cast<unsigned char>(end[2])));
    return kb ? value * 1024.0 : value;
}

/// A byte count of a control-group file ("max" and other words: none,
/// negative).
double cgroup_figure(const char* path) {
    char text[64];
    if (read_file_into(path, text, sizeof text) <= 0) return -1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || !(value >= 0.0) || !std::isfinite(value)) return -1.0;
    return value;
}

/// What one level of the run's memory control group leaves: limit -
/// (usage - inactive_file); negative when the level sets no limit.
double level_room(const char* folder, bool v1) {
    char file[kGroupPathSize + 32];
    std::snprintf(file, sizeof file, "%s%s", folder, v1 ? "/memory.limit_in_bytes" : "/memory.max");
    const double limit = cgroup_figure(file);
    if (limit < 0.0) return -1.0;
    std::snprintf(file, sizeof file, "%s%s", folder, v1 ? "/memory.usage_in_bytes" : "/memory.current");
    double usage = std::max(cgroup_figure(file), 0.0);
    std::snprintf(file, sizeof file, "%s/memory.stat", folder);
    char stat[kFileText];
    const long got = read_file_into(file, stat, sizeof stat);
    const double cache = got > 0 ? keyed_figure(std::string_view(stat, static_cast<std::size_t>(got)),
                                                v1 ? "total_inactive_file " : "inactive_file ")
                                 : -1.0;
    if (cache > 0.0) usage = std::max(usage - cache, 0.0);
    return std::max(limit - usage, 0.0);
}

/// What the memory limits of the run's control group leave, from its own
/// group up to the root: the least of limit - (usage - inactive_file) over
/// the levels that have a limit; negative when none has.
double cgroup_room(const std::string& root) {
    double room = -1.0;
    visit_control_group(
        root.c_str(), "memory",
        [](const char* folder, bool v1, void* context) {
            double& least = *static_cast<double*>(context);
            const double left = level_room(folder, v1);
            if (left >= 0.0 && (least < 0.0 || left < least)) least = left;
            return true;
        },
        &room);
    return room;
}

/// What the address-space limit leaves beside the address space the
/// process takes; negative without a limit.
double address_space_room(const std::string& root) {
    char path[kGroupPathSize];
    char text[kFileText];
    if (!file_path(path, sizeof path, root, "/proc/self/limits")) return -1.0;
    const long got = read_file_into(path, text, sizeof text);
    if (got <= 0) return -1.0;
    constexpr const char* key = "Max address space";
    const char* at = std::strstr(text, key);
    if (at == nullptr) return -1.0;
    const char* soft = at + std::strlen(key);
    while (*soft == ' ' || *soft == '\t') ++soft;
    char* end = nullptr;
    const double limit = std::strtod(soft, &end);
    // "unlimited", or a figure that is not one whole word.
    if (end == soft || (*end != ' ' && *end != '\t') || !(limit >= 0.0) || !std::isfinite(limit)) return -1.0;
    double in_use = 0.0;
    if (file_path(path, sizeof path, root, "/proc/self/status")) {
        const long n = read_file_into(path, text, sizeof text);
        if (n > 0) in_use = std::max(keyed_figure(std::string_view(text, static_cast<std::size_t>(n)), "VmSize:"), 0.0);
    }
    return std::max(limit - in_use, 0.0);
}

} // namespace

double physical_memory_bytes() {
    static const double bytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long size = sysconf(_SC_PAGE_SIZE);
        // Unknown: take the 64-bit address space as the only limit.
        if (pages <= 0 || size <= 0) return 18446744073709551616.0;
        return static_cast<double>(pages) * static_cast<double>(size);
    }();
    return bytes;
}

double mem_available_in(std::string_view meminfo) { return keyed_figure(meminfo, "MemAvailable:"); }

AvailableMemory available_memory_in(const std::string& root) {
    char path[kGroupPathSize];
    char text[kFileText];
    long got = -1;
    if (file_path(path, sizeof path, root, "/proc/meminfo")) got = read_file_into(path, text, sizeof text);
    const double machine = got > 0 ? mem_available_in(std::string_view(text, static_cast<std::size_t>(got))) : -1.0;
    AvailableMemory m{machine >= 0.0 ? std::min(machine, physical_memory_bytes()) : physical_memory_bytes(),
                      MemoryBound::machine};
    const double group = cgroup_room(root);
    if (group >= 0.0 && group < m.bytes) m = {group, MemoryBound::cgroup};
    const double space = address_space_room(root);
    if (space >= 0.0 && space < m.bytes) m = {space, MemoryBound::address_space};
    return m;
}

double address_space_left() { return address_space_room(memory_root()); }

namespace {

/// The thread that frees what free_beside hands it; joined by the next
/// release, a look at the memory available, a refused request or the end
/// of the process.
struct ReleaseThread {
    std::mutex mutex;
    std::thread thread;
    std::atomic<bool> pending{false};
    ~ReleaseThread() { finish_frees_beside(); }
};

ReleaseThread& release_thread() {
    static ReleaseThread r;
    return r;
}

} // namespace

void detail::free_held(std::unique_ptr<HeldStorage> held, bool beside, bool trim) noexcept {
    if (beside) {
        finish_frees_beside();
        ReleaseThread& r = release_thread();
        const std::lock_guard<std::mutex> lock(r.mutex);
        try {
            r.thread = std::thread([h = held.get(), trim] {
                delete h;
                if (trim) malloc_trim(0);
            });
            static_cast<void>(held.release()); // the thread deletes it
            r.pending.store(true, std::memory_order_release);
            return;
        } catch (...) {
            // No thread (refused, or no memory for its start): freed here.
        }
    }
    held.reset();
    if (trim) malloc_trim(0);
}

void finish_frees_beside() {
    ReleaseThread& r = release_thread();
    if (!r.pending.load(std::memory_order_acquire)) return;
    // Joined under the lock: a second caller waits for the same release.
    const std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.thread.joinable() || r.thread.get_id() == std::this_thread::get_id()) return;
    r.thread.join();
    r.pending.store(false, std::memory_order_release);
}

bool frees_beside_pending() { return release_thread().pending.load(std::memory_order_acquire); }

void drop_pages(void* p, std::size_t bytes, int threads) noexcept {
    if (p == nullptr || threads < 2 || bytes < 2 * kDropPageBytes) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (at + page - 1) / page * page;
    const std::uintptr_t last = (at + bytes) / page * page;
    if (last <= first) return;
    const std::uintptr_t span = last - first;
    const auto pieces = static_cast<int64_t>((span + kDropPageBytes - 1) / kDropPageBytes);
    try {
        team::for_each(std::min<int64_t>(threads, pieces), pieces, [&](int64_t k, int) {
            const std::uintptr_t b = first + static_cast<std::uintptr_t>(k) * kDropPageBytes;
            const std::uintptr_t e = std::min(b + kDropPageBytes, last);
            // A refusal leaves the pages to the block's release.
            static_cast<void>(madvise(reinterpret_cast<void*>(b), e - b, MADV_DONTNEED));
        });
    } catch (...) {
        // A team that could not start: the block's release gives the rest back.
    }
}

AvailableMemory available_memory() {
    finish_frees_beside();
    return available_memory_in(memory_root());
}

double available_memory_bytes() { return available_memory().bytes; }

void set_memory_root(std::string root) {
    memory_root() = std::move(root);
    last_known = false;
}

bool exceeds_memory(double bytes) {
    // No request of a few megabytes is worth a look at the kernel's figures.
    if (bytes >= 0.0 && bytes <= 67108864.0) return false;
    last_available = available_memory();
    last_known = true;
    return !(bytes <= last_available.bytes);
}

std::size_t available_memory_text_into(char* out, std::size_t size, const AvailableMemory& m) {
    const char* head = "THE MACHINE HAS ";
    if (m.bound == MemoryBound::cgroup) head = "THE CGROUP MEMORY LIMIT LEAVES ";
    if (m.bound == MemoryBound::address_space) head = "THE ADDRESS-SPACE LIMIT (ulimit -v) LEAVES ";
    const int made = std::snprintf(out, size, "%s%.3G BYTES AVAILABLE", head, m.bytes);
    return made < 0 ? 0 : std::min(static_cast<std::size_t>(made), size > 0 ? size - 1 : 0);
}

std::string available_memory_text(const AvailableMemory& m) {
    char text[128];
    return std::string(text, available_memory_text_into(text, sizeof text, m));
}

std::string available_memory_text() {
    if (!last_known) {
        last_available = available_memory();
        last_known = true;
    }
    return available_memory_text(last_available);
}

std::string bytes_text(double bytes) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3G BYTES", bytes);
    return buf;
}

std::string shape_text(const long* extents, std::size_t rank, std::size_t element_bytes, double& bytes) {
    bytes = static_cast<double>(element_bytes);
    std::string shape;
    for (std::size_t d = 0; d < rank; ++d) {
        bytes *= static_cast<double>(std::max(extents[d], 0L));
        shape += (d ? " x " : "") + std::to_string(extents[d]);
    }
    return shape;
}

void check_arrays_fit(std::initializer_list<ArrayRequest> arrays) {
    double bytes = 0.0;
    std::string names;
    for (const ArrayRequest& a : arrays) {
        double array_bytes = 0.0;
        const std::string shape = shape_text(a.extents.begin(), a.extents.size(), a.element_bytes, array_bytes);
        bytes += array_bytes;
        names += (names.empty() ? "" : ", ") + std::string(a.name) + " (" + shape + ")";
    }
    if (!exceeds_memory(bytes)) return;
    stop_with_message(" NOT ENOUGH MEMORY: arrays " + names + " need " + bytes_text(bytes) + " together, " +
                      available_memory_text());
}

// ---------------------------------------------------------------------------
// A refused allocation
// ---------------------------------------------------------------------------

namespace {

/// Bytes of the request that began the latest run of refusals (0: none).
std::atomic<std::size_t> g_first_refused{0};
/// Whether the run's own check against its cgroup limit refused that request.
std::atomic<bool> g_first_by_guard{false};

/// The reserve the stop of a run refused memory takes its room from.
std::atomic<void*> g_reserve{nullptr};

} // namespace

namespace detail {
std::atomic<bool> refusing{false};
std::atomic<bool> cgroup_watched{false};
std::atomic<bool> cgroup_near{false};
void allocation_refused(std::size_t bytes, bool by_guard) {
    if (refusing.exchange(true, std::memory_order_relaxed)) return;
    g_first_refused.store(bytes, std::memory_order_relaxed);
    g_first_by_guard.store(by_guard, std::memory_order_relaxed);
}
bool within_cgroup_limit(std::size_t bytes) {
    const double room = cgroup_room(memory_root());
    if (room < 0.0) return true;
    const double left = room - static_cast<double>(bytes);
    cgroup_near.store(left < 2.0 * kCgroupMarginBytes, std::memory_order_relaxed);
    return kCgroupMarginBytes <= left;
}
} // namespace detail

bool refusal_explained(double asked, const AvailableMemory& now) { return !(asked + kHeapGrowthBytes <= now.bytes); }

std::size_t refused_request_bytes() { return g_first_refused.load(std::memory_order_relaxed); }

bool refused_below_the_cgroup_limit() { return refused_request_bytes() != 0 && g_first_by_guard.load(); }

void watch_cgroup_limit() {
    const double room = cgroup_room(memory_root());
    detail::cgroup_watched.store(room >= 0.0 && room < physical_memory_bytes());
}

void forget_refused_requests() {
    detail::refusing.store(false, std::memory_order_relaxed);
    g_first_refused.store(0, std::memory_order_relaxed);
    g_first_by_guard.store(false, std::memory_order_relaxed);
}

void keep_stop_reserve() {
    // The stop reads the figures below the root without allocating: the root's text exists by then.
    memory_root();
    if (g_reserve.load() != nullptr) return;
    void* block = ::mmap(nullptr, kStopReserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return;
    void* none = nullptr;
    if (!g_reserve.compare_exchange_strong(none, block)) ::munmap(block, kStopReserveBytes);
}

bool stop_reserve_kept() { return g_reserve.load() != nullptr; }

void release_stop_reserve() {
    if (void* block = g_reserve.exchange(nullptr)) ::munmap(block, kStopReserveBytes);
}

std::string_view refused_memory_text(char* out, std::size_t size) {
    const std::size_t asked = refused_request_bytes();
    const AvailableMemory now = available_memory();
    char left[128];
    available_memory_text_into(left, sizeof left, now);
    int made = 0;
    if (refused_below_the_cgroup_limit()) {
        made = std::snprintf(out, size,
                             " OUT OF MEMORY: THE RUN ASKED FOR %.3G BYTES, BUT %s, OF WHICH IT KEEPS %.3G FOR THE "
                             "LIBRARIES' OWN MEMORY (THE KERNEL ENDS A RUN THAT GOES PAST ITS CGROUP MEMORY LIMIT)",
                             static_cast<double>(asked), left, kCgroupMarginBytes);
    } else if (asked == 0) {
        // A refusal whose size the run does not know: the least room names the limit.
        made = now.bound == MemoryBound::machine
                   ? std::snprintf(out, size, " OUT OF MEMORY: THE RUN NEEDS MORE MEMORY THAN THE MACHINE GIVES IT: %s",
                                   left)
                   : std::snprintf(out, size, " OUT OF MEMORY: THE SYSTEM REFUSED MEMORY THE RUN ASKED FOR: %s", left);
    } else if (refusal_explained(static_cast<double>(asked), now)) {
        // The figures after the refusal: the limit they leave short of the request refused it.
        made = now.bound == MemoryBound::machine
                   ? std::snprintf(out, size,
                                   " OUT OF MEMORY: THE RUN NEEDS MORE MEMORY THAN THE MACHINE GIVES IT: THE SYSTEM "
                                   "REFUSED THE %.3G BYTES IT ASKED FOR: %s",
                                   static_cast<double>(asked), left)
                   : std::snprintf(out, size, " OUT OF MEMORY: THE SYSTEM REFUSED THE %.3G BYTES THE RUN ASKED FOR: %s",
                                   static_cast<double>(asked), left);
    } else {
        made = std::snprintf(out, size,
                             " OUT OF MEMORY: THE SYSTEM REFUSED THE %.3G BYTES THE RUN ASKED FOR THOUGH %s (THE "
                             "KERNEL'S OVERCOMMIT POLICY OR ANOTHER PROCESS TOOK IT)",
                             static_cast<double>(asked), left);
    }
    return {out, made < 0 ? 0 : std::min(static_cast<std::size_t>(made), size > 0 ? size - 1 : 0)};
}

} // namespace zuno
