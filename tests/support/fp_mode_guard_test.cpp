// A run switches on flush-to-zero for the whole thread; every test starts
// from the default floating-point mode so tests do not depend on their order.
#include <gtest/gtest.h>

#include "platform/fpu.hpp"

namespace {

class FpModeGuard : public ::testing::EmptyTestEventListener {
    unsigned saved_ = 0;
    void OnTestStart(const ::testing::TestInfo&) override { saved_ = zuno::platform::fp_mode(); }
    void OnTestEnd(const ::testing::TestInfo&) override { zuno::platform::set_fp_mode(saved_); }
};

const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FpModeGuard);
    return true;
}();

} // namespace

TEST(FpMode, FlushToZeroIsSwitchedOnAndOff) {
    const unsigned before = zuno::platform::fp_mode();
    volatile double tiny = 1e-310;
    zuno::platform::enable_flush_to_zero();
    volatile double flushed = tiny * 1.0;
    EXPECT_EQ(flushed, 0.0);
    zuno::platform::set_fp_mode(before);
    volatile double kept = tiny * 1.0;
    EXPECT_NE(kept, 0.0);
    (void)kRegistered;
}
