#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Takes the next piece of a compressed stream; false stops the compression.
using StreamSink = std::function<bool(const uint8_t* bytes, size_t size)>;

// Deflate's bit order, least significant bit first, packed into bytes that
// are handed to the sink in pieces of pieceBytes, the last one shorter.
class DeflateBits {
public:
    DeflateBits(size_t pieceBytes, const StreamSink& sink) : piece_(pieceBytes), sink_(sink) { assert(pieceBytes > 0); }

    // The `count` bits of `bits`, count at most 32 and no bit set above
    // them. The bits collect in a word and go out four bytes at a time.
    [[nodiscard]] bool put(uint32_t bits, unsigned count)
    {
        assert(count <= 32 && (count == 32 || bits >> count == 0));
        pending_ |= uint64_t{bits} << pendingCount_;
        pendingCount_ += count;
        if (pendingCount_ < 32)
            return true;
        // Near the end of the piece, a byte at a time, handing it on once full.
        if (used_ + 4 >= piece_.size())
            return putBytes(4);
        for (int i = 0; i < 4; ++i)
            piece_[used_++] = static_cast<uint8_t>(pending_ >> 8 * i);
        pending_ >>= 32;
        pendingCount_ -= 32;
        return true;
    }

    // Zero bits up to the next whole byte, and every whole byte out.
    [[nodiscard]] bool padToByte()
    {
        pendingCount_ = (pendingCount_ + 7) / 8 * 8;
        return putBytes(pendingCount_ / 8);
    }

    // Hands on the rest; call after padToByte.
    [[nodiscard]] bool finish()
    {
        assert(pendingCount_ == 0);
        return used_ == 0 || handOn();
    }

private:
    bool putBytes(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i) {
            piece_[used_++] = static_cast<uint8_t>(pending_);
            pending_ >>= 8;
            pendingCount_ -= 8;
            if (used_ == piece_.size() && !handOn())
                return false;
        }
        return true;
    }

    bool handOn()
    {
        const bool taken = sink_(piece_.data(), used_);
        used_ = 0;
        return taken;
    }

    std::vector<uint8_t> piece_;
    size_t used_ = 0;
    const StreamSink& sink_;
    uint64_t pending_ = 0;
    unsigned pendingCount_ = 0;
};
