// StringDecimals called directly on a text in a block of exactly its size, so
// that a read past the text's terminator is a fault under AddressSanitizer:
// every cut the stack copy makes, at both ends of the words it copies, and
// cuts too long for the stack.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "functions/strings.h"
#include "testhost/sim.h"

namespace {

class TextCut : public ::testing::Test {
protected:
    void SetUp() override { host.Reset(); }
    void TearDown() override { EXPECT_EQ(host.Violations(), std::vector<std::string>{}); }

    // The cut of `text` by `decimals`, the text held in a block of its own size.
    static std::string Cut(const std::string& text, std::uint32_t decimals) {
        const std::unique_ptr<char[]> block(new char[text.size() + 1]);
        std::memcpy(block.get(), text.c_str(), text.size() + 1);
        StringCache::Ref ref;
        ref.data = block.get();
        const StringCache::Ref result = StringDecimals(nullptr, ref, decimals);
        return result.data ? result.data : "<null>";
    }

    testhost::Host& host = testhost::Host::Get();
};

TEST_F(TextCut, EveryCutLengthKeepsExactlyItsCharacters) {
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 1; cut <= 300; ++cut) cuts.push_back(cut);
    cuts.push_back(70000);
    for (const std::size_t cut : cuts) {
        // The text ends one or two characters after the cut: the fewest the
        // cut leaves, and one more.
        for (const std::size_t after : {1, 2}) {
            SCOPED_TRACE("cut " + std::to_string(cut) + ", " + std::to_string(after) + " after it");
            std::string digits;
            for (std::size_t i = 0; i < cut + after; ++i) digits += static_cast<char>('0' + i % 10);

            // No decimals: the point is the first character cut off.
            std::string text = digits;
            text[cut] = '.';
            EXPECT_EQ(Cut(text, 0), text.substr(0, cut));

            // Some decimals: the point halfway into the cut, the last kept
            // character the last decimal asked for.
            if (cut >= 2) {
                const std::size_t point = (cut - 1) / 2;
                text = digits;
                text[point] = '.';
                const std::uint32_t decimals = static_cast<std::uint32_t>(cut - point - 1);
                EXPECT_EQ(Cut(text, decimals), text.substr(0, cut));
                // Decimals that reach the text's end keep it whole.
                EXPECT_EQ(Cut(text, decimals + static_cast<std::uint32_t>(after)), text);
            }
        }
    }
}

}  // namespace
