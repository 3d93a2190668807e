// Shared helpers for the library tests.
#pragma once

#include "DllImage.h"
#include "TestJpeg.h"
#include "platform/Bstr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ktest {

// One library object, released with the holder.
struct ImageRef {
    // Stays null unless CreateKestrelObject sets it, and the destructor releases only a non-null
    // object.
    IKestrel* p = nullptr;
    ImageRef() { CreateKestrelObject(&p); }
    ~ImageRef()
    {
        if (p)
            p->Release();
    }
    ImageRef(const ImageRef&) = delete;
    ImageRef& operator=(const ImageRef&) = delete;
    IKestrel* operator->() const { return p; }
    // A static downcast with no check, valid only while p points at a CDllImage; it lets tests
    // read members such as m_path.
    CDllImage* impl() const { return static_cast<CDllImage*>(p); }
};

inline int LoadBytes(IKestrel* k, const std::vector<uint8_t>& bytes, int headerOnly = 0)
{
    // The byte count is narrowed to int for LoadMemory.
    return k->LoadMemory(bytes.data(), static_cast<int>(bytes.size()), headerOnly);
}

inline int LoadPath(IKestrel* k, const std::filesystem::path& path, int headerOnly = 0)
{
    // The path is passed to LoadFile as UTF-16 in a CBstr.
    CBstr p(testjpeg::ToU16(path.string()));
    return k->LoadFile(p, headerOnly);
}

// A copy of the object's coefficient array.
inline std::vector<short> CoefValues(IKestrel* k)
{
    short* data = nullptr;
    int count = 0;
    k->GetCoefficients(&data, &count);
    // An object with no coefficient data gives an empty vector rather than a failure.
    return data ? std::vector<short>(data, data + count) : std::vector<short>();
}

// Checks that the object's coefficient image equals libjpeg's quantised
// coefficients times their steps, with zero padding.
inline ::testing::AssertionResult MatchesLibjpeg(IKestrel* k, const testjpeg::Coefficients& ref)
{
    auto* img = static_cast<CDllImage*>(k);
    short* data = nullptr;
    int count = 0;
    k->GetCoefficients(&data, &count);
    if (!data)
        return ::testing::AssertionFailure() << "no coefficients";
    // Sums each component's grid count, so the object's total count must equal the sum of all
    // grids, padding included.
    long long expected = 0;
    for (size_t c = 0; c < ref.components.size(); ++c) {
        ComponentGrid g;
        if (!img->GetComponentGrid(static_cast<int>(c), &g))
            return ::testing::AssertionFailure() << "no grid for component " << c;
        expected += static_cast<long long>(g.count());
        const auto& comp = ref.components[c];
        for (int r = 0; r < g.blockRows; ++r)
            for (int b = 0; b < g.blocksPerRow; ++b) {
                // Blocks lie row by row, 64 values each: with blocksPerRow 5, block (1,2) starts 7
                // * 64 = 448 values past the grid's offset.
                const short* blk = data + g.offset + (static_cast<size_t>(r) * g.blocksPerRow + b) * 64;
                // Blocks past the coded height or width are padding and must hold zeros.
                const bool coded = r < comp.heightInBlocks && b < comp.widthInBlocks;
                for (int i = 0; i < 64; ++i) {
                    // The stored value is libjpeg's quantised coefficient times its quantisation
                    // step.
                    const int want = coded ? comp.block(r, b)[i] * comp.quant[i] : 0;
                    if (blk[i] != want)
                        return ::testing::AssertionFailure() << "component " << c << " block (" << r << "," << b
                                                             << ") value " << i << ": " << blk[i] << " != " << want;
                }
            }
    }
    if (expected != count)
        return ::testing::AssertionFailure() << "count " << count << " != " << expected;
    return ::testing::AssertionSuccess();
}

// An IUndoStore over memory that can be told to fail (small images' writes need no allocation).
class MemoryUndoStore : public IUndoStore {
public:
    MemoryUndoStore() { bytes.reserve(1 << 20), writes.reserve(1 << 12); }
    int Write(const void* data, int size) override
    {
        // Returns 0 for failure and 1 for success; with failWriteAt 2, writes 0 and 1 are kept and
        // every later write fails, storing nothing.
        if (failWrites || size < 0 || (failWriteAt >= 0 && static_cast<int>(writes.size()) >= failWriteAt))
            return 0;
        const auto* b = static_cast<const uint8_t*>(data);
        try {
            // If this insert throws, the call fails and writes is left unchanged.
            bytes.insert(bytes.end(), b, b + size);
            writes.push_back(size);
            return 1;
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    int Read(void* data, int size) override
    {
        // A read past the stored bytes fails; reads counts only the reads that succeed, which is
        // what failReadAt is compared with.
        if (failReads || size < 0 || readPos + static_cast<size_t>(size) > bytes.size()
            || (failReadAt >= 0 && reads >= failReadAt))
            return 0;
        ++reads;
        std::copy(bytes.begin() + static_cast<long>(readPos), bytes.begin() + static_cast<long>(readPos + size),
                  static_cast<uint8_t*>(data));
        readPos += static_cast<size_t>(size);
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::vector<int> writes;
    size_t readPos = 0;
    bool failWrites = false;
    int failWriteAt = -1; // this write call (counted from 0) and the ones after it fail
    bool failReads = false;
    int failReadAt = -1; // this read call (counted from 0) and the ones after it fail
    int reads = 0;
    void Rewind() { readPos = 0, reads = 0, failReadAt = -1; } // for another undo
};

} // namespace ktest
