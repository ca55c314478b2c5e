// The tasks a run may start as its pids control group tells them: the least
// room of the levels from its own group up to the root, in cgroup v1 and v2.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/task_limits.hpp"
#include "test_util.hpp"

namespace {

using zuno::platform::pids_room_in;
using zuno::platform::TaskBound;
using zuno::platform::TaskRoom;

// A level's room is its pids.max less its pids.current. In the v2 case the run's own group leaves
// 100 - 1 = 99 but its parent 64 - 61 = 3, so 3 is expected, along with the parent's limit of 64.
TEST(TaskRoom, IsTheLeastRoomOfTheLevelsOfThePidsGroup) {
    struct Case {
        const char* what;
        // Paths are relative to the fake root, hence no leading slash. A level whose files a case
        // leaves out, such as the top of the hierarchy, must not bound the room.
        std::map<std::string, std::string> files;
        // The room, what bounds it and the pids.max of the binding level; {} is expected where no
        // level sets a limit.
        TaskRoom room;
    };
    const Case cases[] = {
        {"v1: the job's own limit",
         {{"proc/self/cgroup", "8:pids:/job/step\n4:memory:/job\n"},
          {"sys/fs/cgroup/pids/job/step/pids.max", "6\n"},
          {"sys/fs/cgroup/pids/job/step/pids.current", "1\n"},
          {"sys/fs/cgroup/pids/job/pids.max", "max\n"},
          {"sys/fs/cgroup/pids/job/pids.current", "40\n"}},
         {5, TaskBound::cgroup, 6}},
        {"v2: the parent's limit, nearly spent by other tasks, binds",
         {{"proc/self/cgroup", "0::/box/run\n"},
          {"sys/fs/cgroup/box/run/pids.max", "100\n"},
          {"sys/fs/cgroup/box/run/pids.current", "1\n"},
          {"sys/fs/cgroup/box/pids.max", "64\n"},
          {"sys/fs/cgroup/box/pids.current", "61\n"}},
         {3, TaskBound::cgroup, 64}},
        {"more tasks than the limit (moved in): no room, not less",
         {{"proc/self/cgroup", "0::/c\n"},
          {"sys/fs/cgroup/c/pids.max", "2\n"},
          {"sys/fs/cgroup/c/pids.current", "5\n"}},
         {0, TaskBound::cgroup, 2}},
        {"no level sets a limit", {{"proc/self/cgroup", "0::/c\n"}, {"sys/fs/cgroup/c/pids.max", "max\n"}}, {}},
        {"no pids controller named", {{"proc/self/cgroup", "4:memory:/job\n"}}, {}},
    };
    for (const Case& c : cases) {
        // Each case gets a system of its own, so the limits of one case can't bound the next.
        const zuno::test::FakeSystem system(c.files);
        EXPECT_EQ(pids_room_in(system.root().c_str()), c.room) << c.what;
    }
}

} // namespace
