// The single-step counter against code of known length: each fixture's
// count inside the fixtures' range is exact, the C++ code around it is
// counted only as outside the range, and a second run counts the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/step_counter.h"

extern "C" {
extern const char velko_fixtures_begin[];
extern const char velko_fixtures_end[];
void velko_fixture_loop(std::uint32_t n);
void velko_fixture_movsb(void* to, const void* from, std::uint32_t n);
void velko_fixture_flags();
void velko_fixture_fstsw();
}

namespace {

bench::CodeRange Fixtures() {
    const auto begin = reinterpret_cast<std::uintptr_t>(velko_fixtures_begin);
    return {begin, static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(velko_fixtures_end) - begin)};
}

struct Copy {
    char to[128];
    char from[128];
    std::uint32_t n;
};

bench::StepCount Count(void (*call)(void*), void* context = nullptr) {
    return bench::CountSteps(call, context, Fixtures());
}

void Loop(void* n) { velko_fixture_loop(*static_cast<std::uint32_t*>(n)); }

TEST(StepCounter, CountsADecJnzLoopExactly) {
    for (std::uint32_t n : {1u, 2u, 10u, 1000u}) {
        const bench::StepCount count = Count(Loop, &n);
        EXPECT_EQ(count.inRange, 2 * n + 2) << "n = " << n;
        EXPECT_GT(count.steps, count.inRange) << "the caller's own instructions lie outside the range";
    }
}

TEST(StepCounter, CountsRepMovsbOncePerByte) {
    for (std::uint32_t n : {0u, 1u, 7u, 100u}) {
        Copy copy{};
        std::memset(copy.from, 'x', sizeof copy.from);
        copy.n = n;
        const bench::StepCount count = Count(
            [](void* c) {
                Copy* copy = static_cast<Copy*>(c);
                velko_fixture_movsb(copy->to, copy->from, copy->n);
            },
            &copy);
        EXPECT_EQ(count.inRange, 9 + (n > 0 ? n : 1)) << "n = " << n;
        EXPECT_EQ(std::strlen(copy.to), n) << "the copy ran under the trap flag";
    }
}

TEST(StepCounter, CountsFlagsSetAgainAndFstswAsTwo) {
    EXPECT_EQ(Count([](void*) { velko_fixture_flags(); }).inRange, 6u);
    EXPECT_EQ(Count([](void*) { velko_fixture_fstsw(); }).inRange, 3u);
}

TEST(StepCounter, RepeatsExactlyAndStopsAtTheReturn) {
    std::uint32_t n = 50;
    const bench::StepCount first = Count(Loop, &n);
    const bench::StepCount second = Count(Loop, &n);
    EXPECT_EQ(first.steps, second.steps);
    EXPECT_EQ(first.inRange, second.inRange);
    // The handler is gone once a count ends, so a trap flag left set would
    // end the program at the next instruction; code run plainly afterwards
    // and another count show it was cleared.
    velko_fixture_loop(n);
    EXPECT_EQ(Count(Loop, &n).steps, first.steps);
}

TEST(StepCounter, ReportsInstructionsByOffset) {
    std::uint32_t n = 5;
    std::vector<std::uint32_t> perOffset;
    const bench::StepCount count = bench::CountSteps(Loop, &n, Fixtures(), &perOffset);
    ASSERT_EQ(perOffset.size(), Fixtures().size);
    const std::size_t loopAt = reinterpret_cast<std::uintptr_t>(&velko_fixture_loop) - Fixtures().begin;
    // mov 4(%esp),%ecx is 4 bytes; dec %ecx is 1: the dec runs n times.
    EXPECT_EQ(perOffset[loopAt], 1u);
    EXPECT_EQ(perOffset[loopAt + 4], n);
    std::uint64_t sum = 0;
    for (std::uint32_t c : perOffset) sum += c;
    EXPECT_EQ(sum, count.inRange);
}

}  // namespace
