/*
 * Pins the caret operations that Services supplies by default, the image id counter and the image
 * validity check. The caret tests call through a base reference to a fake that measures 7 pixels
 * per unit, so an expected position is an index times 7. The image tests need no services: one
 * draws ids from several threads at once, the other varies a small valid image one property at a
 * time.
 */
#include "ui/fmx/services.h"

#include "test_support/fmx/fake_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

using namespace ui::fmx;
using test_support::fmx::FakeServices;

TEST(ServicesDefaults, CaretStepsAndPlacementByTextWidth) {
    FakeServices services;  // 7 px per unit; keeps the base caret operations
    Services& base = services;
    const Font font;
    const std::wstring text = L"ab";

    EXPECT_EQ(base.prev_caret_index(font, text, 0), 0u);
    // An index past the end counts as the end: 5 becomes 2, and one step back gives 1.
    EXPECT_EQ(base.prev_caret_index(font, text, 5), 1u);
    EXPECT_EQ(base.next_caret_index(font, text, 2), 2u);
    EXPECT_EQ(base.next_caret_index(font, text, 1), 2u);
    EXPECT_EQ(base.caret_x(font, text, 5, false), 14.0f);
    EXPECT_EQ(base.caret_x(font, text, 1, true), 7.0f);

    // A unit is split at its middle, and the middle itself belongs to the later index: 3.4 gives
    // 0, 3.5 gives 1.
    struct Hit {
        float x;
        size_t index;
    };
    // Midpoints lie at 3.5 and 10.5.
    for (const Hit hit : {Hit{-5, 0}, Hit{3.4f, 0}, Hit{3.5f, 1}, Hit{10.4f, 1}, Hit{10.5f, 2}, Hit{100, 2}}) {
        SCOPED_TRACE(hit.x);
        const CaretPosition at = base.caret_index_at(font, text, hit.x);
        EXPECT_EQ(at.index, hit.index);
        EXPECT_TRUE(at.leading);
    }
    EXPECT_EQ(base.caret_index_at(font, L"", 50).index, 0u);

    const CaretPosition right = base.move_caret(font, text, 1, false, true);
    EXPECT_EQ(right.index, 2u);
    EXPECT_TRUE(right.leading);
    EXPECT_EQ(base.move_caret(font, text, 0, false, false).index, 0u);
    // The last argument is the direction, false being backwards, so 2 becomes 1.
    EXPECT_EQ(base.move_caret_extend(font, text, 2, true, false).index, 1u);
    EXPECT_FALSE(base.is_right_to_left(font, L"\u05D0\u05D1"));
}

TEST(ServicesDefaults, CaretStepsTakeASurrogatePairWhole) {
    FakeServices services;
    Services& base = services;
    const Font font;
    const std::wstring face = L"\U0001F600";
    const std::wstring text = L"a" + face + L"b";  // a, high, low, b
    // Index 2 lies inside the pair. From there a step back goes to 1 and a step forward to 3, so a
    // caret that got inside leaves in one step.
    struct Step {
        size_t from, prev, next;
    };
    for (const Step step : {Step{0, 0, 1}, Step{1, 0, 3}, Step{2, 1, 3}, Step{3, 1, 4}, Step{4, 3, 4}}) {
        SCOPED_TRACE(step.from);
        EXPECT_EQ(base.prev_caret_index(font, text, step.from), step.prev);
        EXPECT_EQ(base.next_caret_index(font, text, step.from), step.next);
    }
    // Lone surrogates step one unit.
    const std::wstring lone = L"a\xD83D" L"b\xDE00";
    EXPECT_EQ(base.prev_caret_index(font, lone, 2), 1u);
    EXPECT_EQ(base.next_caret_index(font, lone, 1), 2u);
    EXPECT_EQ(base.prev_caret_index(font, lone, 4), 3u);
    // The caret is placed before or after the pair, never inside it.
    for (float x : {7.0f, 13.9f}) EXPECT_EQ(base.caret_index_at(font, text, x).index, 1u) << x;
    // The pair spans x 7 to 21, so the answer flips from 1 to 3 at its middle, 14.
    for (float x : {14.0f, 20.0f}) EXPECT_EQ(base.caret_index_at(font, text, x).index, 3u) << x;
    EXPECT_EQ(base.move_caret(font, text, 1, true, true).index, 3u);
}

TEST(ImageIds, AreUniqueAcrossThreadsAndNeverZero) {
    const uint64_t first = detail::next_image_id();
    EXPECT_GE(first, 1u);
    // Consecutive values can be expected only while no other thread draws ids, so this comes
    // before the threads start.
    EXPECT_EQ(detail::next_image_id(), first + 1);

    std::vector<std::vector<uint64_t>> taken(4);
    std::vector<std::thread> threads;
    for (auto& ids : taken) {
        // A thread appends only to its own vector, and the outer vector keeps its size, so the
        // captured references stay valid without a lock.
        threads.emplace_back([&ids] {
            for (int i = 0; i < 2000; ++i) ids.push_back(detail::next_image_id());
        });
    }
    for (auto& thread : threads) thread.join();
    std::vector<uint64_t> all;
    for (const auto& ids : taken) all.insert(all.end(), ids.begin(), ids.end());
    std::sort(all.begin(), all.end());
    // After sorting, equal ids would be neighbours.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_GT(all.front(), first + 1);
}

TEST(ImageValidity, NeedsPositiveSizesAStrideAndTheBytes) {
    // A pixel takes 4 bytes: width 2 needs a stride of at least 8, and 3 such rows need 24 bytes.
    // A longer stride is allowed if the buffer grows with it, as with 12 and 36.
    const auto make = [](int32_t w, int32_t h, int32_t stride, size_t bytes) {
        Image image;
        image.width = w;
        image.height = h;
        image.stride = stride;
        image.pixels.resize(bytes);
        return image;
    };
    EXPECT_TRUE(is_valid(make(2, 3, 8, 24)));
    EXPECT_TRUE(is_valid(make(2, 3, 12, 36)));
    EXPECT_FALSE(is_valid(make(0, 3, 8, 24)));
    EXPECT_FALSE(is_valid(make(2, 0, 8, 24)));
    EXPECT_FALSE(is_valid(make(-5, 3, 8, 24)));
    EXPECT_FALSE(is_valid(make(2, -3, 8, 24))) << "a negative height must not pass the buffer check";
    EXPECT_FALSE(is_valid(make(2, 3, 7, 24)));
    EXPECT_FALSE(is_valid(make(2, 3, 8, 23)));
}

}  // namespace
