#pragma once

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
    DeflateBits(size_t pieceBytes, const StreamSink& sink) : pieceBytes_(pieceBytes), sink_(sink)
    {
        piece_.reserve(pieceBytes);
    }

    // The low `count` bits of `bits`, count at most 32. The bits collect in
    // a word and go out four bytes at a time.
    bool put(uint32_t bits, unsigned count)
    {
        pending_ |= uint64_t{bits} << pendingCount_;
        pendingCount_ += count;
        return pendingCount_ < 32 || putBytes(4);
    }

    // Zero bits up to the next whole byte, and every whole byte out.
    bool padToByte()
    {
        pendingCount_ = (pendingCount_ + 7) / 8 * 8;
        return putBytes(pendingCount_ / 8);
    }

    // Hands on the rest; call after padToByte.
    bool finish() { return piece_.empty() || handOn(); }

private:
    bool putBytes(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i) {
            piece_.push_back(static_cast<uint8_t>(pending_));
            pending_ >>= 8;
            pendingCount_ -= 8;
            if (piece_.size() == pieceBytes_ && !handOn())
                return false;
        }
        return true;
    }

    bool handOn()
    {
        const bool taken = sink_(piece_.data(), piece_.size());
        piece_.clear();
        return taken;
    }

    size_t pieceBytes_;
    const StreamSink& sink_;
    std::vector<uint8_t> piece_;
    uint64_t pending_ = 0;
    unsigned pendingCount_ = 0;
};
