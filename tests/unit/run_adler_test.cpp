/*
 * Checks that a rolling Adler-32 fed one run of equal bytes at a time matches zlib's adler32 over
 * the same bytes. Each text is cut into runs by equalRunLength, whose count is checked against
 * find_first_not_of, and each run is added as one byte with its count. Three starting values are
 * tried for every text: 1, a large value near the top of both halves, and zlib's checksum of the
 * text's first third.
 */
#include "formats/run_adler.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <zlib.h>

TEST(RunAdler, RunByRunMatchesZlibsAdler32)
{
    // A fixed seed keeps the random texts the same on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const auto bytes = [&](size_t size) {
        std::string text(size, '\0');
        for (char& byte : text)
            byte = char(random());
        return text;
    };
    // Runs of 0 and 255 as a picture row has them, of every length around a
    // word and four words, and runs longer than the Adler-32's modulus and
    // than the stretch between reductions.
    std::string runs;
    for (size_t length = 1; length < 80; ++length)
        runs += std::string(length, length % 2 ? '\xFF' : '\0');
    const std::string cases[] = {
        "a",
        runs,
        std::string(3001, '\xFF'),
        std::string(200000, '\xFF') + std::string(70000, '\x01'),
        std::string((size_t{1} << 24) + 9, '\xFF'),
        std::string((size_t{1} << 24) - 5, '\xFF') + runs + std::string(1000, '\xFF'),
        bytes(1),
        bytes(7),
        bytes(9),
        bytes(4096),
    };
    for (const std::string& text : cases) {
        const auto* data = reinterpret_cast<const uint8_t*>(text.data());
        for (const uint32_t start : {1u, 0xFFF0FFF0u, uint32_t(adler32(1, data, text.size() / 3))}) {
            RunAdler adler(start);
            for (size_t at = 0; at < text.size();) {
                const size_t count = equalRunLength(data + at, text.size() - at);
                const size_t end = text.find_first_not_of(text[at], at);
                // When no other byte follows, the run reaches the end of the text.
                ASSERT_EQ(count, (end == std::string::npos ? text.size() : end) - at) << "run at " << at;
                adler.add(data[at], count);
                at += count;
            }
            EXPECT_EQ(adler.value(), adler32(start, data, text.size())) << text.size() << " bytes from " << start;
        }
    }
}
