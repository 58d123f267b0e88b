// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstring>

#include "job/data_info.h"

namespace {

// Zeroing the whole struct leaves count at 0 and every segment buffer null, so each test sets only
// what it needs.
data_info EmptyJob() {
    data_info job;
    std::memset(&job, 0, sizeof job);
    return job;
}

// The () value-initialises the bytes to zero; each buffer is released either by FreeFwBuffers or
// by the test's own delete[].
uint8_t* NewBuffer(size_t size) {
    return new uint8_t[size]();
}

}  // namespace

struct FreeCase {
    const char* name;
    int32_t count;
    int buffersAllocated;  // segments 0..n-1 get buffers, the rest stay null
    // The count FreeFwBuffers must leave: 0 after any release, while a negative count stays as it
    // was.
    int32_t countAfter;
};

class FreeFwBuffersTest : public ::testing::TestWithParam<FreeCase> {};

TEST_P(FreeFwBuffersTest, ReleasesSegmentsInUseAndClearsThem) {
    const FreeCase& c = GetParam();
    data_info job = EmptyJob();
    for (int i = 0; i < c.buffersAllocated; ++i) {
        job.segments[i].buffer = NewBuffer(16);
        job.segments[i].length = 16;
    }
    job.count = c.count;

    FreeFwBuffers(&job);

    EXPECT_EQ(job.count, c.countAfter);
    // Only the first count segments, clamped to 0..kMaxSegments, are expected to be released: -3
    // gives 0 and 12 gives kMaxSegments.
    const int released = std::min(std::max(c.count, 0), kMaxSegments);
    for (int i = 0; i < released; ++i) {
        EXPECT_EQ(job.segments[i].buffer, nullptr) << "segment " << i;
    }
    // Anything the job did not count as in use is left alone; free it here so the leak check
    // sees only what FreeFwBuffers missed.
    for (int i = released; i < kMaxSegments; ++i) {
        delete[] job.segments[i].buffer;
    }
}

// TwoWithNullSecond counts a segment whose buffer is null, so FreeFwBuffers must pass over null
// buffers inside the counted range.
INSTANTIATE_TEST_SUITE_P(Jobs, FreeFwBuffersTest,
                         ::testing::Values(FreeCase{"TwoWithNullSecond", 2, 1, 0},
                                           FreeCase{"CountTwelveClampsToTen", 12, 10, 0},
                                           FreeCase{"ZeroReleasesNothing", 0, 3, 0},
                                           FreeCase{"NegativeReleasesNothing", -3, 3, -3},
                                           FreeCase{"FullTable", 10, 10, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FreeFwBuffers, NullJobIsIgnored) {
    FreeFwBuffers(nullptr);
}

// The first release leaves count 0 and the buffer null, so the second finds nothing in use and
// must not delete the same buffer again.
TEST(FreeFwBuffers, SecondReleaseOfTheSameCopyIsHarmless) {
    data_info job = EmptyJob();
    job.segments[0].buffer = NewBuffer(4);
    job.count = 1;
    FreeFwBuffers(&job);
    FreeFwBuffers(&job);
    EXPECT_EQ(job.count, 0);
}
