#pragma once
// What the heap-room probe (heap_room_probe.cpp) saw of the heaps of its
// process, as it writes it and the heap-room tests read it: one line of
// numbers a case.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>

namespace zuno::test {

/// A read-write mapping of the process: [first, last), or {0, 0}.
struct Mapping {
    std::uintptr_t first = 0, last = 0;
};

/// What a thread of its own saw of its heap: the mapping of its first block
/// (at `probe`) before and after the room was made, the pages of the room
/// that came in, and the mapping once small blocks (the last at
/// `last_block`) filled three quarters of the room.
struct RoomSeen {
    Mapping before, after, filled;
    std::uintptr_t probe = 0, last_block = 0;
    std::size_t resident = 0, room_pages = 0;
};

/// What the first thread saw of the mapping of its block before and after
/// room was asked for there, and a team thread of its own when it asked for
/// no bytes.
struct FirstThreadSeen {
    Mapping before, after, team_before, team_after;
};

/// Writes `m` as two numbers.
inline std::ostream& operator<<(std::ostream& out, const Mapping& m) { return out << m.first << ' ' << m.last; }
/// Reads `m` as written.
inline std::istream& operator>>(std::istream& in, Mapping& m) { return in >> m.first >> m.last; }

/// Writes `s` as one line of numbers.
inline std::ostream& operator<<(std::ostream& out, const RoomSeen& s) {
    return out << s.before << ' ' << s.after << ' ' << s.filled << ' ' << s.probe << ' ' << s.last_block << ' '
               << s.resident << ' ' << s.room_pages << '\n';
}
/// Reads `s` as written.
inline std::istream& operator>>(std::istream& in, RoomSeen& s) {
    return in >> s.before >> s.after >> s.filled >> s.probe >> s.last_block >> s.resident >> s.room_pages;
}

/// Writes `s` as one line of numbers.
inline std::ostream& operator<<(std::ostream& out, const FirstThreadSeen& s) {
    return out << s.before << ' ' << s.after << ' ' << s.team_before << ' ' << s.team_after << '\n';
}
/// Reads `s` as written.
inline std::istream& operator>>(std::istream& in, FirstThreadSeen& s) {
    return in >> s.before >> s.after >> s.team_before >> s.team_after;
}

} // namespace zuno::test
