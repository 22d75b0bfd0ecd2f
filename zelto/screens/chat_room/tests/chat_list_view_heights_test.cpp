/*
 * Checks ChatRowHeights, which keeps row heights newest first and answers how much lies below a
 * row and which row is at a distance. Each step is applied both to it and to a pair of plain
 * vectors, and expectSame then compares every row and the sums around it. One test walks through
 * chosen steps, the other through a long repeatable run of random ones.
 */
#include "zelto/screens/chat_room/chat_list_view_heights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace zelto::test {
namespace {

// The plain model of the rows: newest first, sums taken one by one.
struct PlainRows {
    std::vector<qreal> h;
    std::vector<bool> measured;
};

void expectSame(const ChatRowHeights &rows, const PlainRows &plain) {
    ASSERT_EQ(rows.size(), int(plain.h.size()));
    const int n = rows.size();
    // below[r] is the sum of the rows before r, with the total as an extra last entry: heights 64,
    // 46, 64 give 0, 64, 110, 174.
    std::vector<qreal> below(size_t(n) + 1, 0);
    for (int r = 0; r < n; ++r) below[size_t(r) + 1] = below[size_t(r)] + plain.h[size_t(r)];
    // The last row starting at or before d wins. With those sums 63.75 is row 0, 64 is row 1, and
    // 174 or more is n, one past the last row. Where rows of height 0 share a start, the one after
    // them is found. A negative distance gives -1.
    const auto plainRowAt = [&](qreal d) {
        if (d < 0) return -1;
        int best = 0;
        for (int r = 0; r <= n; ++r)
            if (below[size_t(r)] <= d) best = r;
        return best;
    };
    EXPECT_EQ(rows.total(), below[size_t(n)]);
    std::vector<qreal> probes = {-1, 0, rows.total(), rows.total() + 5};
    for (int r = 0; r < n; ++r) {
        EXPECT_EQ(rows.height(r), plain.h[size_t(r)]) << "row " << r;
        EXPECT_EQ(rows.measured(r), plain.measured[size_t(r)]) << "row " << r;
        EXPECT_EQ(rows.below(r), below[size_t(r)]) << "row " << r;
        const qreal b = below[size_t(r)];
        // Looks at each row's start, its middle and just before it, where an answer that is off by
        // one would show.
        probes.insert(probes.end(), {b, b + plain.h[size_t(r)] / 2, b - 0.25});
    }
    for (qreal d : probes) EXPECT_EQ(rows.rowAtDistance(d), plainRowAt(d)) << "distance " << d;
}

// Heights on a quarter-pixel grid add up exactly, so sums taken in any order agree.
TEST(ChatRowHeightsTest, EveryStepAgreesWithPlainSums) {
    ChatRowHeights rows;
    PlainRows plain;
    // Returns a step to run later, so the heights are captured by value. The callback gets the
    // row's number in the whole list: with first = 6, row 8 reads hs[2]. New rows start
    // unmeasured.
    const auto insert = [&](int first, std::vector<qreal> hs) {
        return [&rows, &plain, first, hs] {
            rows.insert(first, int(hs.size()), [&](int row) { return hs[size_t(row - first)]; });
            plain.h.insert(plain.h.begin() + first, hs.begin(), hs.end());
            plain.measured.insert(plain.measured.begin() + first, hs.size(), false);
        };
    };
    // Both ends are included, hence the + 1 for erase().
    const auto remove = [&](int first, int last) {
        return [&rows, &plain, first, last] {
            rows.remove(first, last);
            plain.h.erase(plain.h.begin() + first, plain.h.begin() + last + 1);
            plain.measured.erase(plain.measured.begin() + first, plain.measured.begin() + last + 1);
        };
    };
    const auto measure = [&](int row, qreal h) {
        return [&rows, &plain, row, h] {
            rows.set(row, h, true);
            plain.h[size_t(row)] = h;
            plain.measured[size_t(row)] = true;
        };
    };
    struct Step {
        const char *name;
        std::function<void()> run;
    };
    // The row numbers rely on the steps before. There are 11 rows after the older page, 12 after
    // the middle one, 28 after the seventeen newer ones, then 22, 21 and 0. Setting row 2 to 0
    // puts it beside row 1, which came in with height 0.
    const Step steps[] = {
        {"empty", [] {}},
        {"first rows", insert(0, {64, 46, 64})},
        {"one newer row", insert(0, {30.5})},
        {"two newer rows at once", insert(0, {12.25, 0})},
        {"older page at the oldest end", insert(6, {64, 64, 46, 64, 64})},
        {"a row in the middle", insert(3, {99.75})},
        {"the newest row measured", measure(0, 57.5)},
        {"an old row measured", measure(10, 20)},
        {"a measured row measured again", measure(0, 61)},
        {"zero-height rows side by side", measure(2, 0)},
        {"the newest row removed", remove(0, 0)},
        {"newer rows across a power of two", insert(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17})},
        {"rows removed from the middle", remove(4, 9)},
        {"the oldest row removed", remove(21, 21)},
        {"every row removed", remove(0, 20)},
        {"rows again after none", insert(0, {8, 16})},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        expectSame(rows, plain);
    }

    // Replaces the two rows left over, and their measured marks must go with them.
    rows.reset(5, [](int row) { return qreal(row * 10); });
    plain.h = {0, 10, 20, 30, 40};
    plain.measured.assign(5, false);
    expectSame(rows, plain);
}

TEST(ChatRowHeightsTest, ALongRunOfRandomStepsAgreesWithPlainSums) {
    std::uint32_t seed = 2026;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    ChatRowHeights rows;
    PlainRows plain;
    for (int step = 0; step < 400; ++step) {
        const int n = rows.size();
        const std::uint32_t what = next(10);
        // Of ten draws, 0 to 3 insert at the newest end, 4 anywhere including the oldest end, 5 to
        // 7 measure, 8 removes the newest and 9 removes anywhere. An empty list always inserts, as
        // the other branches need a row.
        if (what < 5 || n == 0) {  // mostly newer rows, as a live room gets them
            const int first = what < 4 || n == 0 ? 0 : int(next(std::uint32_t(n) + 1));
            const int count = 1 + int(next(3));
            std::vector<qreal> hs;
            // Quarter steps from 0 to 99.75 keep the sums exact.
            for (int i = 0; i < count; ++i) hs.push_back(qreal(next(400)) / 4);
            rows.insert(first, count, [&](int row) { return hs[size_t(row - first)]; });
            plain.h.insert(plain.h.begin() + first, hs.begin(), hs.end());
            plain.measured.insert(plain.measured.begin() + first, hs.size(), false);
        } else if (what < 8) {
            const int row = int(next(std::uint32_t(n)));
            const qreal h = qreal(next(400)) / 4;
            rows.set(row, h, true);
            plain.h[size_t(row)] = h;
            plain.measured[size_t(row)] = true;
        } else {
            const int first = what == 8 ? 0 : int(next(std::uint32_t(n)));
            // Removes one or two rows, cut at the oldest row.
            const int last = std::min(n - 1, first + int(next(2)));
            rows.remove(first, last);
            plain.h.erase(plain.h.begin() + first, plain.h.begin() + last + 1);
            plain.measured.erase(plain.measured.begin() + first, plain.measured.begin() + last + 1);
        }
        ASSERT_NO_FATAL_FAILURE(expectSame(rows, plain)) << "step " << step;
        // A fatal failure has already left the test above; this also stops after plain EXPECT
        // failures, so the first bad step is the one reported.
        if (HasFailure()) return;
    }
}

} // namespace
} // namespace zelto::test
