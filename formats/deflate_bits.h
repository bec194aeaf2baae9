#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Deflate's bit order, least significant bit first, packed into the bytes of
// a stream it holds until finish() hands them over.
class DeflateBits {
public:
    // The most bits one put may add: fewer than 32 wait in the 64-bit word
    // between puts, and a put that fills 32 sends four bytes out.
    static constexpr unsigned room = 32;

    // `count` bits, a width fixed where they are written, no bit set above
    // them.
    template <unsigned count>
    void put(uint32_t bits)
    {
        static_assert(count >= 1 && count <= room, "more bits than one put has room for");
        add(bits, count);
    }

    // A code whose length is known only at run time, at most `room` bits
    // (deflate_block.cpp states its longest), no bit set above them.
    void putCode(uint32_t bits, unsigned count)
    {
        assert(count <= room);
        add(bits, count);
    }

    // Zero bits up to the next whole byte, and every whole byte out.
    void padToByte()
    {
        pendingCount_ = (pendingCount_ + 7) / 8 * 8;
        for (; pendingCount_ > 0; pendingCount_ -= 8, pending_ >>= 8)
            bytes_.push_back(static_cast<uint8_t>(pending_));
    }

    // How many whole bytes the stream holds so far.
    size_t byteCount() const { return bytes_.size() + pendingCount_ / 8; }

    // The stream; call after padToByte.
    std::vector<uint8_t> finish() &&
    {
        assert(pendingCount_ == 0);
        return std::move(bytes_);
    }

private:
    void add(uint32_t bits, unsigned count)
    {
        assert(count == 32 || bits >> count == 0);
        pending_ |= uint64_t{bits} << pendingCount_;
        pendingCount_ += count;
        if (pendingCount_ < 32)
            return;
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<uint8_t>(pending_ >> 8 * i));
        pending_ >>= 32;
        pendingCount_ -= 32;
    }

    std::vector<uint8_t> bytes_;
    uint64_t pending_ = 0;
    unsigned pendingCount_ = 0;
};
