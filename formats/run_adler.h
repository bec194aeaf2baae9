#pragma once

#include <cstddef>
#include <cstdint>

// How many bytes from bytes[0] on equal it, eight at a time; size at least 1.
size_t equalRunLength(const uint8_t* bytes, size_t size);

// zlib's Adler-32 worked out a run of equal bytes at a time: a run of count
// bytes of value v adds count * v to the first sum and the closed form
// count * a + v * count (count + 1) / 2 to the second. The sums are reduced
// only every few million bytes, so that a run costs a few multiplications.
class RunAdler {
public:
    explicit RunAdler(uint32_t adler = 1) : a_(adler & 0xFFFF), b_(adler >> 16) {}

    void add(uint8_t value, size_t count)
    {
        while (count > 0) {
            const uint64_t taken = count < reducedEvery - sinceReduced_ ? count : reducedEvery - sinceReduced_;
            b_ += taken * a_ + value * (taken * (taken + 1) / 2);
            a_ += taken * value;
            count -= taken;
            sinceReduced_ += taken;
            if (sinceReduced_ == reducedEvery)
                reduce();
        }
    }

    uint32_t value()
    {
        reduce();
        return static_cast<uint32_t>(b_ << 16 | a_);
    }

private:
    // Over 2^24 bytes after a reduction the sums stay below 2^58.
    static constexpr uint64_t reducedEvery = uint64_t{1} << 24;
    static constexpr uint64_t base = 65521;
    static_assert((base - 1) + reducedEvery * (base - 1 + 255 * reducedEvery) < uint64_t{1} << 58);

    void reduce()
    {
        a_ %= base;
        b_ %= base;
        sinceReduced_ = 0;
    }

    uint64_t a_;
    uint64_t b_;
    uint64_t sinceReduced_ = 0;
};
