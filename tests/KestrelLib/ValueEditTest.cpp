// Levels and grayscale: values, store streams, undo and refusals.
#include "KestrelTest.h"

#include <algorithm>

using namespace testjpeg;
using ktest::CoefValues;
using ktest::ImageRef;
using ktest::MemoryUndoStore;

namespace {

// Encodes a three-channel pattern at quality 80, with luma sampled 2 x 2 and both chroma planes 1
// x 1, so one MCU covers 16 x 16 pixels. For example, 100 x 60 pads to 112 x 64, which gives a 14
// x 8 luma grid and 7 x 4 chroma grids. The grayscale test compares against a second call with the
// same arguments, so equal arguments must give equal bytes.
std::vector<uint8_t> Ycc420(int width, int height, unsigned seed = 3)
{
    return Encode(MakePattern(width, height, 3, seed), Sampled(80, {{2, 2}, {1, 1}, {1, 1}}));
}

// Block count of one component: the grid's coefficient count divided by the 64 coefficients each
// block holds. It uses EXPECT rather than ASSERT because gtest's ASSERT macros only compile in
// functions that return void.
size_t BlocksOf(IKestrel* k, int component)
{
    ComponentGrid g;
    EXPECT_TRUE(static_cast<CDllImage*>(k)->GetComponentGrid(component, &g));
    return g.count() / 64;
}

} // namespace

// One AdjustLevels call. s0..s2 are the shifts passed in, and e0..e2 are the DC change each should
// cause, about 10.2 per step in these cases: 10 gives 102, -37 gives -377 and 100 gives 1020.
struct LevelsCase {
    int s0, s1, s2;
    int e0, e1, e2; // expected DC offsets per component (before clamping)
};

class Levels : public ::testing::TestWithParam<LevelsCase> {};

// Only the first value of each 64-value block, the DC, may move, and it is compared after clamping
// to [-2304, 2286]. Every AC value must come back unchanged.
TEST_P(Levels, ShiftsDcOnlyAndUndoes)
{
    const LevelsCase& c = GetParam();
    ImageRef k;
    ASSERT_EQ(ktest::LoadBytes(k.p, Ycc420(100, 60)), 1);
    const std::vector<short> before = CoefValues(k.p);
    MemoryUndoStore store;
    k->SetUndoStore(&store);
    ASSERT_EQ(k->AdjustLevels(c.s0, c.s1, c.s2), 1);

    const std::vector<short> after = CoefValues(k.p);
    const int offsets[3] = {c.e0, c.e1, c.e2};
    std::vector<int> expectedWrites;
    for (int comp = 0; comp < 3; ++comp) {
        ComponentGrid g;
        ASSERT_TRUE(k.impl()->GetComponentGrid(comp, &g));
        // Each component with a nonzero shift is written to the store once, two bytes per block,
        // which is one old DC value each. The 14 x 8 luma grid gives 112 blocks, so a 224-byte
        // write; a component left at 0 adds no write.
        if (offsets[comp] != 0)
            expectedWrites.push_back(static_cast<int>(g.count() / 64 * 2));
        for (size_t i = 0; i < g.count(); ++i) {
            const size_t at = g.offset + i;
            const int want = i % 64 == 0 ? std::clamp(before[at] + offsets[comp], -2304, 2286) : before[at];
            ASSERT_EQ(after[at], want) << "component " << comp << " value " << i;
        }
    }
    // The store records write sizes in order, so this also checks that components are written in
    // component order.
    EXPECT_EQ(store.writes, expectedWrites);

    // Undo must restore every coefficient and read back exactly the bytes written, leaving the
    // read position at the end of the stream.
    EXPECT_EQ(k->Undo(), 1);
    EXPECT_EQ(CoefValues(k.p), before);
    EXPECT_EQ(store.readPos, store.bytes.size());
    // store is declared after k and is therefore destroyed first; detaching it keeps k from
    // holding a pointer to a dead store.
    k->SetUndoStore(nullptr);
}

// The last case passes ±250 and expects the same ±1020 as ±100, so shifts are held to ±100 before
// scaling. The all-zero case expects no write at all.
INSTANTIATE_TEST_SUITE_P(Shifts, Levels,
    ::testing::Values(LevelsCase{10, 0, 0, 102, 0, 0},      // brightness only
                      LevelsCase{0, 0, 0, 0, 0, 0},         // nothing written
                      LevelsCase{1, -37, 100, 10, -377, 1020},
                      LevelsCase{250, -250, 0, 1020, -1020, 0})); // clamped to +-100

// Block 0 at 2200 plus 1020 is 3220, held at 2286, while block 1 (data[64]) at -2200 plus 1020
// becomes -1180. Two shifts of -100 then take it to -2200 and -3220, held at -2304, so the lower
// limit lies 18 further from zero than the upper one.
TEST(Levels, DcClampsToItsAsymmetricRange)
{
    ImageRef k;
    ASSERT_EQ(ktest::LoadBytes(k.p, Ycc420(32, 32)), 1);
    short* data;
    int count;
    // The returned array is the image's live data: the test writes into it and later reads the
    // edits' effects there.
    k->GetCoefficients(&data, &count);
    data[0] = 2200;
    data[64] = -2200;
    ASSERT_EQ(k->AdjustLevels(100, 0, 0), 1);
    EXPECT_EQ(data[0], 2286);
    EXPECT_EQ(data[64], -1180);
    ASSERT_EQ(k->AdjustLevels(-100, 0, 0), 1);
    ASSERT_EQ(k->AdjustLevels(-100, 0, 0), 1);
    EXPECT_EQ(data[64], -2304);
}

// A one-component image has no chroma to shift, so (0, 50, 50) changes nothing, while -20 moves
// the DC by -204.
TEST(Levels, GrayscaleUsesOnlyTheFirstShift)
{
    Pixels px = MakePattern(40, 24, 1);
    EncodeParams ep;
    ep.inColorSpace = JCS_GRAYSCALE;
    ImageRef k;
    ASSERT_EQ(ktest::LoadBytes(k.p, Encode(px, ep)), 1);
    const std::vector<short> before = CoefValues(k.p);
    ASSERT_EQ(k->AdjustLevels(0, 50, 50), 1);
    EXPECT_EQ(CoefValues(k.p), before);
    ASSERT_EQ(k->AdjustLevels(-20, 0, 0), 1);
    EXPECT_EQ(CoefValues(k.p)[0], std::clamp(before[0] - 204, -2304, 2286));
}

// Without a store the edit still succeeds and still counts as an undo step. The first Undo returns
// 1 yet leaves the edited values, and the second finds nothing to undo.
TEST(Levels, NoStoreUndoKeepsTheEdit)
{
    ImageRef k;
    ASSERT_EQ(ktest::LoadBytes(k.p, Ycc420(32, 32)), 1);
    ASSERT_EQ(k->AdjustLevels(10, 0, 0), 1);
    const std::vector<short> edited = CoefValues(k.p);
    EXPECT_EQ(k->Undo(), 1);
    EXPECT_EQ(CoefValues(k.p), edited);
    EXPECT_EQ(k->Undo(), 0);
}

// Colour spaces the value edits refuse: nothing changes, nothing is written.
TEST(ValueEdits, RefusalsLeaveImageAndStoreAlone)
{
    // in is the encoder's input space and jpeg is the space written to the file. canLevels and
    // canGray are the expected answers of the Can... queries and of the edits themselves.
    struct Case {
        J_COLOR_SPACE in, jpeg;
        int canLevels, canGray;
    };
    // Only the grayscale file accepts levels, and no case accepts the grayscale conversion.
    for (const Case c : {Case{JCS_RGB, JCS_RGB, 0, 0}, Case{JCS_CMYK, JCS_CMYK, 0, 0}, Case{JCS_CMYK, JCS_YCCK, 0, 0},
                         Case{JCS_GRAYSCALE, JCS_GRAYSCALE, 1, 0}}) {
        EncodeParams ep;
        ep.inColorSpace = c.in;
        ep.jpegColorSpace = c.jpeg;
        // Input channel count: one for grayscale, four for CMYK, three otherwise.
        const int channels = c.in == JCS_GRAYSCALE ? 1 : c.in == JCS_CMYK ? 4 : 3;
        ImageRef k;
        ASSERT_EQ(ktest::LoadBytes(k.p, Encode(MakePattern(24, 16, channels), ep)), 1);
        const std::vector<short> before = CoefValues(k.p);
        MemoryUndoStore store;
        k->SetUndoStore(&store);
        EXPECT_EQ(k->CanAdjustLevels(), c.canLevels) << c.jpeg;
        EXPECT_EQ(k->CanConvertToGrayscale(), c.canGray) << c.jpeg;
        EXPECT_EQ(k->AdjustLevels(5, 5, 5), c.canLevels) << c.jpeg;
        // The grayscale case does shift its DC values, so the unchanged check applies only to
        // refusals. mid then holds whatever levels left, for the grayscale check below.
        if (!c.canLevels) {
            EXPECT_EQ(CoefValues(k.p), before) << c.jpeg;
        }
        const std::vector<short> mid = CoefValues(k.p);
        const size_t written = store.bytes.size();
        // A refused conversion must leave both the coefficients and the store's byte count as they
        // were.
        EXPECT_EQ(k->ConvertToGrayscale(), 0) << c.jpeg;
        EXPECT_EQ(CoefValues(k.p), mid) << c.jpeg;
        EXPECT_EQ(store.bytes.size(), written) << c.jpeg;
        k->SetUndoStore(nullptr);
    }

    // An image with nothing loaded refuses both edits.
    ImageRef empty;
    EXPECT_EQ(empty->AdjustLevels(1, 1, 1), 0);
    EXPECT_EQ(empty->ConvertToGrayscale(), 0);
}

// A 100-pixel width needs ceil(100 / 8) = 13 block columns, so the conversion drops the 14th luma
// column, which only the 16-pixel MCU needed. The MCU becomes 8 x 8 and the padded width becomes
// 104.
TEST(Grayscale, KeepsLumaGridAndUndoesExactly)
{
    ImageRef k;
    ASSERT_EQ(ktest::LoadBytes(k.p, Ycc420(100, 60)), 1);
    const std::vector<short> before = CoefValues(k.p);
    const size_t yBlocks = BlocksOf(k.p, 0), cBlocks = BlocksOf(k.p, 1);
    ASSERT_EQ(yBlocks, 14u * 8u);
    MemoryUndoStore store;
    k->SetUndoStore(&store);
    ASSERT_EQ(k->ConvertToGrayscale(), 1);

    // 13 x 8 luma blocks cut out of the 14 x 8 padded grid.
    EXPECT_EQ(k->IsGrayscale(), 1);
    EXPECT_EQ(k->GetMcuWidth(), 8);
    EXPECT_EQ(k->GetMcuHeight(), 8);
    EXPECT_EQ(k->GetWidth(), 100);
    EXPECT_EQ(k.impl()->m_paddedWidth, 104);
    EXPECT_EQ(k.impl()->m_paddedHeight, 64);
    const std::vector<short> gray = CoefValues(k.p);
    ASSERT_EQ(gray.size(), 13u * 8u * 64u);
    // Each of the 8 gray rows of 13 blocks must equal the first 13 blocks of the matching 14-block
    // colour row.
    for (int r = 0; r < 8; ++r)
        EXPECT_TRUE(std::equal(gray.begin() + r * 13 * 64, gray.begin() + (r + 1) * 13 * 64,
                               before.begin() + r * 14 * 64))
            << "row " << r;
    const jpeg_component_info& y = k.impl()->m_decoder.comp_info[0];
    EXPECT_EQ(y.width_in_blocks, 13u);
    EXPECT_EQ(y.height_in_blocks, 8u);
    // LayoutCount must match the new coefficient count, showing the layout was rebuilt together
    // with the data.
    EXPECT_EQ(k.impl()->LayoutCount(), static_cast<long long>(gray.size()));
    EXPECT_EQ(k->CanConvertToGrayscale(), 0);
    EXPECT_EQ(k->CanAdjustLevels(), 1);

    // Descriptions, Cb and Cr whole, then the dropped luma column.
    ASSERT_EQ(store.writes.size(), 4u);
    // Each chroma plane is saved whole at 128 bytes per block (64 two-byte values), so 7 x 4 = 28
    // blocks make 3584 bytes. The dropped luma column is 8 blocks, or 1024 bytes; the size of
    // write 0 is not checked.
    EXPECT_EQ(store.writes[1], static_cast<int>(cBlocks * 128));
    EXPECT_EQ(store.writes[2], static_cast<int>(cBlocks * 128));
    EXPECT_EQ(store.writes[3], 8 * 128);

    // Undo must restore the sampling (h factor 2, MCU 16 wide, padded width 112), the component
    // ids and every coefficient, matching a fresh libjpeg read. width_in_blocks stays 13 because
    // libjpeg sizes it from the image width, ceil(100 x 2 / 16), not from the padded grid.
    EXPECT_EQ(k->Undo(), 1);
    EXPECT_EQ(CoefValues(k.p), before);
    EXPECT_EQ(k->IsGrayscale(), 0);
    EXPECT_EQ(k->GetMcuWidth(), 16);
    EXPECT_EQ(k.impl()->m_paddedWidth, 112);
    EXPECT_EQ(k.impl()->m_decoder.comp_info[0].h_samp_factor, 2);
    EXPECT_EQ(k.impl()->m_decoder.comp_info[1].component_id, 2);
    EXPECT_EQ(k.impl()->m_decoder.comp_info[0].width_in_blocks, 13u);
    EXPECT_TRUE(ktest::MatchesLibjpeg(k.p, ReadCoefficients(Ycc420(100, 60))));
    k->SetUndoStore(nullptr);
}

// The decoder's component info is edited after loading so that luma uses table slot 1; the
// conversion must keep that slot.
TEST(Grayscale, LumaKeepsItsQuantisationTable)
{
    ImageRef k;
    ASSERT_EQ(ktest::LoadBytes(k.p, Ycc420(32, 32)), 1);
    // A file whose luma uses table slot 1.
    k.impl()->m_decoder.comp_info[0].quant_tbl_no = 1;
    ASSERT_EQ(k->ConvertToGrayscale(), 1);
    EXPECT_EQ(k.impl()->m_decoder.comp_info[0].quant_tbl_no, 1);
}

// Here Cb is sampled 2 x 2, finer than luma at 1 x 1. Both the query and the edit refuse, and
// nothing reaches the store.
TEST(Grayscale, RefusesWhenLumaIsNotTheFinestComponent)
{
    ImageRef k;
    ASSERT_EQ(ktest::LoadBytes(k.p, Encode(MakePattern(40, 40), Sampled(80, {{1, 1}, {2, 2}, {1, 1}}))), 1);
    const std::vector<short> before = CoefValues(k.p);
    MemoryUndoStore store;
    k->SetUndoStore(&store);
    EXPECT_EQ(k->CanConvertToGrayscale(), 0);
    EXPECT_EQ(k->ConvertToGrayscale(), 0);
    EXPECT_EQ(CoefValues(k.p), before);
    EXPECT_TRUE(store.bytes.empty());
    k->SetUndoStore(nullptr);
}

// A store that refuses the undo data, all of it or only its last write,
// refuses the edit (grayscale and levels) with the image untouched; one that
// loses it on the way back refuses the undo and leaves the grayscale image.
TEST(Grayscale, FailingStoreStillGivesAConsistentImage)
{
    // failWrites fails every store write, failLastWrite fails only the last write a conversion of
    // this file makes, and failReads fails reads during undo. The 1001 x 667 file pads to 1008 x
    // 672, which is 126 x 84 luma blocks, exactly ceil(1001 / 8) x ceil(667 / 8). So no luma
    // column is dropped, and its last write is a chroma plane.
    struct Case {
        const char* name;
        std::vector<uint8_t> jpeg;
        bool failWrites, failLastWrite, failReads;
    };
    const Case cases[] = {
        {"writes fail", Ycc420(40, 24), true, false, false},
        {"the dropped luma padding is not written", Ycc420(100, 60), false, true, false},
        {"the last chroma plane is not written", ReadFile(CorpusFile("syn_420_1001x667.jpg")), false, true, false},
        {"reads fail", Ycc420(40, 24), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageRef k;
        ASSERT_EQ(ktest::LoadBytes(k.p, c.jpeg), 1);
        const std::vector<short> before = CoefValues(k.p);
        MemoryUndoStore store;
        // A dry run on a second copy of the file counts the writes a conversion makes. failWriteAt
        // is set to the index of the last one, and the dry run's record is cleared before the real
        // image uses the store.
        if (c.failLastWrite) {
            ImageRef counted;
            ASSERT_EQ(ktest::LoadBytes(counted.p, c.jpeg), 1);
            counted->SetUndoStore(&store);
            ASSERT_EQ(counted->ConvertToGrayscale(), 1);
            counted->SetUndoStore(nullptr);
            store.failWriteAt = static_cast<int>(store.writes.size()) - 1;
            store.bytes.clear();
            store.writes.clear();
        }
        store.failWrites = c.failWrites;
        store.failReads = c.failReads;
        k->SetUndoStore(&store);
        // A failed write must refuse the conversion entirely: the image stays colour with
        // unchanged coefficients, no undo step exists, and it still matches libjpeg. With every
        // write failing, levels is refused as well.
        if (!c.failReads) {
            EXPECT_EQ(k->ConvertToGrayscale(), 0);
            EXPECT_EQ(k->IsGrayscale(), 0);
            EXPECT_EQ(CoefValues(k.p), before);
            EXPECT_EQ(k->Undo(), 0);
            if (c.failWrites) {
                EXPECT_EQ(k->AdjustLevels(10, -10, 20), 0);
            }
            EXPECT_EQ(CoefValues(k.p), before);
            EXPECT_TRUE(ktest::MatchesLibjpeg(k.p, ReadCoefficients(c.jpeg)));
            k->SetUndoStore(nullptr);
            continue;
        }
        // A store that fails only on reading still lets the conversion through. The undo then
        // fails and must leave the gray image with its layout matching its coefficient count.
        ASSERT_EQ(k->ConvertToGrayscale(), 1);
        const std::vector<short> gray = CoefValues(k.p);
        EXPECT_EQ(k->Undo(), 0);
        EXPECT_EQ(k->IsGrayscale(), 1);
        EXPECT_EQ(CoefValues(k.p), gray);
        EXPECT_EQ(k.impl()->LayoutCount(), static_cast<long long>(gray.size()));
        k->SetUndoStore(nullptr);
    }
}

TEST(ValueEdits, EditsUndoNewestFirst)
{
    // Levels shifts the padding blocks too; the grayscale undo must bring
    // them back as levels left them.
    ImageRef k;
    // 48 x 40 pads to 48 x 48 in 16-pixel MCUs, so the sixth luma block row lies wholly in
    // padding. The conversion drops that row, since ceil(40 / 8) = 5.
    ASSERT_EQ(ktest::LoadBytes(k.p, Ycc420(48, 40)), 1);
    const std::vector<short> original = CoefValues(k.p);
    // One store per edit, as the program's undo file gives each step its own span.
    MemoryUndoStore s1, s2, s3;
    k->SetUndoStore(&s1);
    ASSERT_EQ(k->AdjustLevels(-30, 12, 7), 1);
    const std::vector<short> leveled = CoefValues(k.p);
    k->SetUndoStore(&s2);
    ASSERT_EQ(k->ConvertToGrayscale(), 1);
    k->SetUndoStore(&s3);
    ASSERT_EQ(k->AdjustLevels(40, 0, 0), 1);
    // Two undos take back the last shift and then the conversion, which must give the first
    // shift's values exactly, padding row included. The third undo restores the original, and a
    // fourth finds no step.
    EXPECT_EQ(k->Undo(), 1);
    EXPECT_EQ(k->Undo(), 1);
    EXPECT_EQ(CoefValues(k.p), leveled);
    EXPECT_EQ(k->Undo(), 1);
    EXPECT_EQ(CoefValues(k.p), original);
    EXPECT_EQ(k->Undo(), 0);
    k->SetUndoStore(nullptr);
}

// Grayscale after crops and quarter turns: the luma grid of the edited image,
// cut to ceil(width / 8) x ceil(height / 8) blocks, saved and read back
// unsheared.
struct GrayAfter {
    // what names the case in failure messages; sampling lists each component's horizontal and
    // vertical factors.
    const char* what;
    std::vector<std::pair<int, int>> sampling;
    int crop[4]; // left, top, right, bottom; right 0 = no crop
    int turn;    // 0 none, 1 left, 2 right
};

class GrayscaleAfterGeometry : public ::testing::TestWithParam<GrayAfter> {};

// The crop and the turn each get their own store, so both steps remain undoable in the unwinding
// at the end.
TEST_P(GrayscaleAfterGeometry, KeepsWidthWithoutShear)
{
    const GrayAfter& p = GetParam();
    ImageRef k;
    ASSERT_EQ(ktest::LoadBytes(k.p, Encode(MakePattern(64, 48, 3, 11), Sampled(85, p.sampling))), 1);
    const std::vector<short> original = CoefValues(k.p);
    MemoryUndoStore cropStore, turnStore;
    if (p.crop[2]) {
        k->SetUndoStore(&cropStore);
        ASSERT_EQ(k->Crop(p.crop[0], p.crop[1], p.crop[2], p.crop[3]), 1);
    }
    k->SetUndoStore(&turnStore);
    if (p.turn == 1) {
        ASSERT_EQ(k->RotateLeft(1), 1);
    } else if (p.turn == 2) {
        ASSERT_EQ(k->RotateRight(1), 1);
    }
    const int width = k->GetWidth(), height = k->GetHeight();
    const std::vector<short> colour = CoefValues(k.p);
    ComponentGrid luma;
    ASSERT_TRUE(k.impl()->GetComponentGrid(0, &luma));

    MemoryUndoStore store;
    k->SetUndoStore(&store);
    ASSERT_EQ(k->ConvertToGrayscale(), 1);
    EXPECT_EQ(k->GetWidth(), width);
    EXPECT_EQ(k->GetHeight(), height);
    // Blocks the gray image keeps in each direction: for example, 17 pixels give (17 + 7) / 8 = 3
    // columns.
    const int cols = (width + 7) / 8, rows = (height + 7) / 8;
    const std::vector<short> gray = CoefValues(k.p);
    ASSERT_EQ(gray.size(), static_cast<size_t>(cols) * rows * 64);
    // Colour luma rows are luma.blocksPerRow blocks apart, which can exceed cols, so each gray row
    // is matched against the start of its colour row.
    for (int r = 0; r < rows; ++r)
        ASSERT_TRUE(std::equal(gray.begin() + r * cols * 64, gray.begin() + (r + 1) * cols * 64,
                               colour.begin() + r * luma.blocksPerRow * 64))
            << p.what << ": block row " << r;

    // Saved and loaded again, the file holds the same blocks at the same size.
    const int size = k->GetEncodedSize();
    ASSERT_GT(size, 0) << p.what;
    // The buffer is sized to exactly the encoded size reported just before the save.
    std::vector<uint8_t> file(static_cast<size_t>(size));
    ASSERT_EQ(k->SaveMemory(file.data(), size), 1) << p.what;
    ImageRef back;
    ASSERT_EQ(ktest::LoadBytes(back.p, file), 1) << p.what;
    EXPECT_EQ(back->IsGrayscale(), 1);
    EXPECT_EQ(back->GetWidth(), width);
    EXPECT_EQ(back->GetHeight(), height);
    EXPECT_EQ(CoefValues(back.p), gray) << p.what;

    EXPECT_EQ(k->Undo(), 1);
    EXPECT_EQ(CoefValues(k.p), colour) << p.what;
    // The MCU width comes back as 8 pixels per luma horizontal factor: 16 for 4:2:0 and 4:2:2, 8
    // for 4:4:0.
    EXPECT_EQ(k->GetMcuWidth(), 8 * k.impl()->m_decoder.comp_info[0].h_samp_factor);
    // Blocks the crop kept beyond the new width come back too: undoing the
    // crop shows them again.
    while (k->Undo()) {
    }
    // Undo returns 0 once no step is left, so the loop above stops after taking back the turn and
    // the crop.
    EXPECT_EQ(CoefValues(k.p), original) << p.what;
    k->SetUndoStore(nullptr);
}

// All cases start from 64 x 48 at quality 85. The first keeps columns 16 to 33, 17 pixels wide,
// and the last keeps 9 rows, which is 2 block rows.
INSTANTIATE_TEST_SUITE_P(Edits, GrayscaleAfterGeometry,
    ::testing::Values(GrayAfter{"crop to 17 wide", {{2, 2}, {1, 1}, {1, 1}}, {16, 0, 33, 48}, 0},
                      GrayAfter{"crop 17 wide at 0", {{2, 2}, {1, 1}, {1, 1}}, {0, 5, 17, 40}, 0},
                      GrayAfter{"turn left of 4:2:2", {{2, 1}, {1, 1}, {1, 1}}, {0, 0, 0, 0}, 1},
                      GrayAfter{"crop then turn right", {{2, 2}, {1, 1}, {1, 1}}, {0, 0, 41, 23}, 2},
                      GrayAfter{"4:4:0 crop 9 high", {{1, 2}, {1, 1}, {1, 1}}, {0, 0, 30, 9}, 0}));
