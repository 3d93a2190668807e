// Text drawn into the picture: fonts, sizes, placement, effects, the block
// frames, and the whole edit through the real library.
#include "ActionText.h"
#include "DashedLine.h"
#include "Dib24.h"
#include "EngineTest.h"
#include "LocaleManager.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>


#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <utility>

namespace {

// Every byte that ByteSize counts takes the same value, so each pixel starts as a grey with three
// equal channels. Any pixel the drawing touches then shows as a byte other than `grey`.
CDib24 Grey(int width, int height, int grey = 128)
{
    CDib24 dib;
    EXPECT_TRUE(dib.Create(width, height));
    std::memset(dib.Bits(), grey, dib.ByteSize());
    return dib;
}

// The bounding box of the pixels that differ (empty when none).
QRect Changed(const CDib24& a, const CDib24& b)
{
    // A default QRect is null, and each differing pixel joins the box as a 1x1 rect. For example,
    // differences at (2,3) and (5,1) give a box from (2,1) to (5,3), which is 4 wide and 3 high.
    // Rows are read through Row(y), three bytes per pixel, and `b` is taken to be at least as
    // large as `a`.
    QRect box;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (std::memcmp(a.Row(y) + x * 3, b.Row(y) + x * 3, 3) != 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

bool Same(const CDib24& a, const CDib24& b)
{
    // Sizes are compared first, so memcmp reads the same number of bytes from both bitmaps.
    return a.ByteSize() == b.ByteSize() && std::memcmp(a.Bits(), b.Bits(), a.ByteSize()) == 0;
}

// Only the EXIF block, with the text given literally.
TextSettings OneBlock(const QString& text, int scaleSizes = 0)
{
    // Placement 0 is the top left corner in the placement formulas below. With Custom.Use at 0
    // only one block is drawn. A ScaleSizes of 1 makes font size, margin and padding follow the
    // picture size.
    TextSettings s;
    s.ScaleSizes = scaleSizes;
    s.Exif.Template = text;
    s.Exif.Placement = 0;
    s.Custom.Use = 0;
    return s;
}

std::string FcMatch(const QString& name)
{
    std::string out;
    // The format prints only the first family fontconfig picks, with no trailing newline, so the
    // result compares directly with a Qt family name. The name sits inside single quotes on the
    // shell line.
    testjpeg::Run("fc-match -f '%{family[0]}' '" + name.toStdString() + "'", &out);
    return out;
}

TEST(ActionText, FacesResolveAsFontconfigSubstitutes)
{
    if (!testjpeg::HaveTool("fc-match"))
        GTEST_SKIP() << "fc-match missing";
    // The made-up face checks that an unknown name still resolves to the fontconfig fallback and
    // still draws text.
    for (const QString name : {"Arial", "Times New Roman", "Courier New", "No Such Face 7"}) {
        TextSettings s = OneBlock("Face 7");
        s.Exif.Font = name;
        CDib24 dib = Grey(400, 100);
        const CDib24 before = dib.Clone();
        CActionText action;
        action.Draw(dib, nullptr, &s);
        // QFontInfo gives the family Qt actually resolved, not the one asked for, so both sides
        // name the face really used.
        EXPECT_EQ(QFontInfo(action.GetFont()).family().toStdString(), FcMatch(name)) << name.toStdString();
        EXPECT_FALSE(Changed(before, dib).isEmpty()) << name.toStdString();
    }
}

// Plain text asks for weight 200, bold for 800: a face with a light style
// draws plain text with it.
TEST(ActionText, PlainTextIsLightAndBoldIsExtraBold)
{
    for (const int bold : {0, 1}) {
        TextSettings s = OneBlock("Weight");
        s.Exif.Font = QStringLiteral("DejaVu Sans");
        s.Exif.Bold = bold;
        CDib24 dib = Grey(400, 100);
        CActionText action;
        action.Draw(dib, nullptr, &s);
        // The requested weight is checked in both cases. The resolved weight is checked only when
        // the face offers an ExtraLight style, because otherwise Qt falls back to another weight.
        EXPECT_EQ(action.GetFont().weight(), bold ? QFont::ExtraBold : QFont::ExtraLight);
        if (!bold && QFontDatabase::styles(QStringLiteral("DejaVu Sans")).contains(QStringLiteral("ExtraLight"))) {
            EXPECT_EQ(QFontInfo(action.GetFont()).weight(), QFont::ExtraLight);
        }
    }
}

TEST(ActionText, FontCellHeightScalesWithThePicture)
{
    // Expected cell heights for three picture sizes when ScaleSizes is 1, each allowed to be off
    // by one.
    const struct {
        int w, h, cell;
    } cases[] = {{3000, 2000, 53}, {600, 400, 12}, {1600, 1200, 32}};
    for (const auto& c : cases) {
        TextSettings s = OneBlock("Tg", 1);
        CDib24 dib = Grey(c.w, c.h);
        CActionText action;
        action.Draw(dib, nullptr, &s);
        EXPECT_NEAR(action.GetFontHeight(), c.cell, 1) << c.w;
        const QFontMetrics fm(action.GetFont());
        // The reported font height is ascent plus descent and has no leading. The block rectangle
        // adds the scaled padding of 5 above and below it.
        EXPECT_EQ(fm.ascent() + fm.descent(), action.GetFontHeight());
        ASSERT_EQ(action.GetBlockRects().size(), 1u);
        EXPECT_EQ(action.GetBlockRects()[0].height(), action.GetFontHeight() + 2 * CActionText::ScaleSize(5, 1, c.w, c.h));
    }
}

TEST(ActionText, NinePlacementsPutTheBoxWhereTheFormulasSay)
{
    const int W = 1600, H = 1200;
    // Placement p picks a column from p % 3 (left, centre, right) and a row from p / 3 (top,
    // middle, bottom). The margin of 10 and padding of 5 are used unscaled here, and the two-pixel
    // tolerance allows for the gap.
    for (int p = 0; p < 9; ++p) {
        TextSettings s = OneBlock("Ag", 1);
        s.Exif.Placement = p;
        // A half-opaque background changes every pixel of the box, so Changed measures the whole
        // block and not just the glyphs.
        s.Exif.UseBG = 1;
        s.Exif.OpacityBG = 50;
        CDib24 dib = Grey(W, H);
        const CDib24 before = dib.Clone();
        CActionText action;
        action.Draw(dib, nullptr, &s);
        const int fh = action.GetFontHeight();
        // The box width is the text advance, plus padding on both sides, plus one pixel.
        const int bw = QFontMetrics(action.GetFont()).horizontalAdvance("Ag") + 2 * 5 + 1;
        const int bh = fh + 2 * 5;
        int x = 10, y = 10;
        // For p = 4, x = 10 + 800 = 810 and the box's left edge is 810 - bw / 2; y = 10 + (1200 -
        // bh) / 2. For p = 8, x = 1590, the left edge is 1590 - bw and y = 1200 - bh - 10.
        if (p % 3 == 1)
            x += W / 2;
        if (p % 3 == 2)
            x = W - x;
        if (p / 3 == 1)
            y += (H - bh) / 2;
        if (p / 3 == 2)
            y = (H - bh) - y;
        const int left = p % 3 == 0 ? x : p % 3 == 1 ? x - bw / 2 : x - bw;
        const QRect got = Changed(before, dib);
        EXPECT_NEAR(got.left(), left, 2) << p;
        EXPECT_NEAR(got.top(), y, 2) << p;
        EXPECT_NEAR(got.width(), bw, 2) << p;
        EXPECT_NEAR(got.height(), bh, 2) << p;
        ASSERT_EQ(action.GetBlockRects().size(), 1u);
        // The block rectangle the action reports must match the changed pixels exactly.
        EXPECT_EQ(action.GetBlockRects()[0], got) << p;
    }
}

TEST(ActionText, TwoLinesStackTheSameWithCrLfOrLf)
{
    CDib24 crlf = Grey(300, 200), lf = Grey(300, 200);
    CActionText a, b;
    const TextSettings withCr = OneBlock("Ab\r\nCd"), withoutCr = OneBlock("Ab\nCd");
    a.Draw(crlf, nullptr, &withCr);
    b.Draw(lf, nullptr, &withoutCr);
    EXPECT_TRUE(Same(crlf, lf));
    // GetLines is filled by MeasureBlock, so the block is measured again to read the lines the
    // template split into.
    b.MeasureBlock(nullptr, withoutCr.Exif, withoutCr, 0x0409);
    EXPECT_EQ(b.GetLines(), QStringList({"Ab", "Cd"}));
    ASSERT_EQ(a.GetBlockRects().size(), 2u);
    EXPECT_EQ(a.GetBlockRects(), b.GetBlockRects());
    // QRect::bottom() is top + height - 1, so the second line starting at bottom() + 1 means the
    // two lines have no gap and no overlap.
    EXPECT_EQ(a.GetBlockRects()[1].top(), a.GetBlockRects()[0].bottom() + 1);
    EXPECT_EQ(a.GetBlockRects()[1].left(), a.GetBlockRects()[0].left());
}

TEST(ActionText, EmbossAndEngraveMoveChannelsOppositeWays)
{
    CDib24 emboss = Grey(400, 120), engrave = Grey(400, 120);
    const CDib24 grey = emboss.Clone();
    TextSettings s = OneBlock("Relief");
    s.Exif.FontSize = 60;
    // Effect 3 is the raised relief and 4 the sunken one, drawn with the same settings on equal
    // grey bitmaps.
    s.Exif.Effect = 3;
    CActionText().Draw(emboss, nullptr, &s);
    s.Exif.Effect = 4;
    CActionText().Draw(engrave, nullptr, &s);
    int moved = 0;
    for (size_t i = 0; i < grey.ByteSize(); ++i) {
        const int a = emboss.Bits()[i], b = engrave.Bits()[i];
        if (a != 128)
            ++moved;
        // Bytes clipped at 0 or 255 are skipped. Every other byte moves away from 128 by the same
        // amount in opposite directions: if emboss gives 150, engrave must give 106.
        if (a > 0 && a < 255 && b > 0 && b < 255) {
            ASSERT_EQ(a + b, 256) << i;
        }
    }
    // More than 300 changed bytes shows that the relief really drew something.
    EXPECT_GT(moved, 300);

    // Just outside the text every neighbour weighs on one side only: the
    // raised relief lights the left and top edges and darkens the right and
    // bottom ones; the sunken relief the other way round.
    for (const auto& [relief, lit] : {std::pair{&emboss, 1}, {&engrave, -1}}) {
        SCOPED_TRACE(lit > 0 ? "raised" : "sunken");
        const QRect box = Changed(grey, *relief);
        ASSERT_FALSE(box.isEmpty());
        // The lambda walks from (x0, y0) in steps of (dx, dy) while it stays inside the changed
        // box. It looks only at the first byte of each pixel, and every changed byte must lie on
        // the side of 128 that `want` names. At least one pixel on the line must have changed.
        const auto edge = [&](int x0, int y0, int dx, int dy, int want) {
            int changed = 0;
            for (int x = x0, y = y0; box.contains(x, y); x += dx, y += dy) {
                const int v = relief->Row(y)[x * 3];
                if (v != 128) {
                    ++changed;
                    ASSERT_EQ(v > 128 ? 1 : -1, want) << x << "," << y;
                }
            }
            EXPECT_GT(changed, 0);
        };
        // The left column and the top row take the lit side; the right column and the bottom row,
        // next, take the opposite side.
        edge(box.left(), box.top(), 0, 1, lit);
        edge(box.left(), box.top(), 1, 0, lit);
        edge(box.right(), box.top(), 0, 1, -lit);
        edge(box.left(), box.bottom(), 1, 0, -lit);
    }
}

TEST(ActionText, ShadowFallsBelowRightOfTheText)
{
    TextSettings s = OneBlock("Shadow");
    s.Exif.FontSize = 60;
    s.Exif.Effect = 1;
    // White text over a black shadow on grey 128 separates the two cleanly: bytes above 128 belong
    // to the text and bytes below 128 to the shadow.
    s.Exif.Color = 0xFFFFFF;
    s.Exif.ColorSh = 0;
    CDib24 dib = Grey(400, 120);
    CActionText action;
    action.Draw(dib, nullptr, &s);
    QRect light, dark;
    for (int y = 0; y < dib.Height(); ++y)
        for (int x = 0; x < dib.Width(); ++x) {
            const int v = dib.Row(y)[x * 3];
            if (v > 128)
                light |= QRect(x, y, 1, 1);
            else if (v < 128)
                dark |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(light.isEmpty());
    ASSERT_FALSE(dark.isEmpty());
    const int fh = action.GetFontHeight();
    // Requiring an offset of at least 3 keeps the expected shift larger than the one-pixel
    // tolerance. For fh = 60, the shadow sits 5 pixels right (60 / 12) and 4 down (60 / 15).
    ASSERT_GE(fh / 15, 3);
    EXPECT_NEAR(dark.right() - light.right(), fh / 12, 1);
    EXPECT_NEAR(dark.bottom() - light.bottom(), fh / 15, 1);
}

TEST(ActionText, BackgroundBoxIsTheIntegerBlend)
{
    TextSettings s = OneBlock("Box");
    s.Exif.UseBG = 1;
    // The lowest byte of ColorBG is 10, the next 200 and the next 30. A pixel's first byte
    // therefore takes 30, which is why `expected` lists the channels in reverse.
    s.Exif.ColorBG = 10 | (200 << 8) | (30 << 16);
    s.Exif.OpacityBG = 37;
    s.Exif.Opacity = 0; // the text itself falls back to the blended box
    CDib24 dib = Grey(300, 100, 101);
    CActionText action;
    action.Draw(dib, nullptr, &s);
    ASSERT_EQ(action.GetBlockRects().size(), 1u);
    const QRect box = action.GetBlockRects()[0];
    // Integer division truncates. For the first byte, (30 * 37 + 101 * 63) / 100 = 7473 / 100 =
    // 74; the others give 137 and 67.
    const int expected[3] = {(30 * 37 + 101 * 63) / 100, (200 * 37 + 101 * 63) / 100, (10 * 37 + 101 * 63) / 100};
    for (int y = 0; y < dib.Height(); ++y)
        for (int x = 0; x < dib.Width(); ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(dib.Row(y)[x * 3 + k], box.contains(x, y) ? expected[k] : 101) << x << "," << y;
}

TEST(ActionText, OpacityZeroLeavesEveryByte)
{
    // At zero opacity, no effect from 0 to 5 may change a single byte, including shadow, outline
    // and relief.
    for (int effect = 0; effect <= 5; ++effect) {
        TextSettings s = OneBlock("Opacity");
        s.Exif.Effect = effect;
        s.Exif.EffWidth = 2;
        s.Exif.Opacity = 0;
        CDib24 dib = Grey(300, 100);
        const CDib24 before = dib.Clone();
        CActionText().Draw(dib, nullptr, &s);
        EXPECT_TRUE(Same(before, dib)) << effect;
    }
}

TEST(ActionText, OutlineWiderThanThreeDrawsAsThreeMovedByItsInset)
{
    CDib24 three = Grey(300, 100), seven = Grey(300, 100);
    TextSettings s = OneBlock("Out");
    s.Exif.Effect = 2;
    s.Exif.ColorSh = 0xFFFFFF;
    s.Exif.EffWidth = 3;
    CActionText a;
    a.Draw(three, nullptr, &s);
    s.Exif.EffWidth = 7;
    CActionText b;
    b.Draw(seven, nullptr, &s);
    const QRect box3 = a.GetBlockRects()[0], box7 = b.GetBlockRects()[0];
    // Going from width 3 to width 7 grows the box by 4 pixels on each side, which gives 8 in each
    // dimension.
    EXPECT_EQ(box7.size(), box3.size() + QSize(8, 8));
    // Each row of the width-3 box must reappear byte for byte in the width-7 picture, 4 pixels
    // lower and 4 further right.
    for (int y = box3.top(); y <= box3.bottom(); ++y)
        ASSERT_EQ(std::memcmp(three.Row(y) + box3.left() * 3, seven.Row(y + 4) + (box3.left() + 4) * 3,
                              static_cast<size_t>(box3.width()) * 3),
                  0)
            << y;
}

TEST(ActionText, HostileValuesStayInsideTheBitmap)
{
    for (int effect = 0; effect <= 6; ++effect) {
        // The template has three lines, and the empty middle one still counts.
        TextSettings s = OneBlock("Wide\r\n\r\nLines");
        s.ScaleSizes = 1;
        s.Exif.FontSize = INT_MAX;
        s.Exif.Margin = INT_MAX;
        s.Exif.PaddingX = INT_MIN;
        s.Exif.PaddingY = -40;
        s.Exif.Opacity = 1000;
        s.Exif.OpacityBG = -5;
        s.Exif.UseBG = 1;
        s.Exif.Placement = 42;
        s.Exif.Effect = effect;
        s.Exif.EffWidth = INT_MAX;
        // Custom takes every hostile value from Exif, and then gets a negative size, a negative
        // margin and the centre placement as well.
        s.Custom = s.Exif;
        s.Custom.FontSize = -7;
        s.Custom.Margin = -3;
        s.Custom.Placement = 4;
        CDib24 dib = Grey(64, 48);
        CActionText action;
        action.Draw(dib, nullptr, &s);
        // Six rectangles are three lines in each of the two blocks, so the empty line keeps its
        // rectangle even under these values.
        EXPECT_EQ(action.GetBlockRects().size(), 6u) << effect;
        // The font height must not exceed 64, the bitmap's width, however large FontSize is.
        EXPECT_EQ(action.GetFontHeight() <= 64, true) << effect;
    }
}

TEST(ActionText, DateAndTimePlaceholdersExpandAsExiftoolReads)
{
    if (!testjpeg::HaveTool("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    CLocaleManager locales;
    for (const char* name : {"gox_htc-one_gps.jpg", "gox_iphone4s_orient6.jpg"}) {
        const auto path = testjpeg::CorpusFile(name);
        std::string expected;
        // exiftool prints DateTimeOriginal in the same day.month.year hour:minute form that the
        // date and time formats asserted below produce.
        testjpeg::Run("exiftool -s3 -d '%d.%m.%Y %H:%M' -DateTimeOriginal '" + path.string() + "'", &expected);
        // The captured output ends in a line break, which is stripped so the two strings can be
        // compared.
        while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'))
            expected.pop_back();
        CKsImage image(etest::RealLib());
        ASSERT_TRUE(image.Load(etest::Q(path), 1)) << name;
        TextSettings s = OneBlock("%d %t");
        s.LocaleEX = 0x0407;
        // value(0) gives an empty string when the list is empty, so the equality checks below also
        // catch a missing format.
        s.DateFormat = locales.GetDateFormats(0x0407).value(0);
        s.TimeFormat = locales.GetTimeFormats(0x0407).value(0);
        ASSERT_EQ(s.DateFormat, "dd.MM.yyyy");
        ASSERT_EQ(s.TimeFormat, "HH:mm");
        CDib24 expanded = image.GetDib().Clone();
        CActionText action;
        action.Draw(expanded, &image, &s);
        action.MeasureBlock(&image, s.Exif, s, s.LocaleEX);
        ASSERT_EQ(action.GetLines().size(), 1);
        EXPECT_EQ(action.GetLines()[0].toStdString(), expected) << name;

        // Drawing the expanded text literally must give identical pixels, so expanding the
        // placeholders changes nothing but the text.
        s.Exif.Template = action.GetLines()[0];
        CDib24 literal = image.GetDib().Clone();
        CActionText().Draw(literal, &image, &s);
        EXPECT_TRUE(Same(expanded, literal)) << name;
    }
}

// The MCU (column, row) of every block whose coefficients differ.
std::vector<QPoint> ChangedMcus(const std::vector<short>& a, const std::vector<short>& b,
                                const testjpeg::Coefficients& layout, int mcuWidth, int mcuHeight)
{
    std::vector<QPoint> mcus;
    // Both counts round up. A width of 1001 with 16-pixel MCUs gives 63 columns; a height of 667
    // gives 42 rows.
    const int mcusX = (layout.width + mcuWidth - 1) / mcuWidth;
    const int mcusY = (layout.height + mcuHeight - 1) / mcuHeight;
    size_t offset = 0;
    // Each component's blocks follow the previous component's, in rows of c.h * mcusX blocks of 64
    // coefficients. Block (col, r) belongs to MCU (col / c.h, r / c.v).
    for (const auto& c : layout.components) {
        const int cols = c.h * mcusX, rows = c.v * mcusY;
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < cols; ++col, offset += 64)
                if (std::memcmp(&a[offset], &b[offset], 64 * sizeof(short)) != 0)
                    mcus.emplace_back(col / c.h, r / c.v);
    }
    // After the walk, the offset must land exactly on the end of the dump, which confirms that the
    // layout and the coefficient vector agree.
    EXPECT_EQ(offset, a.size());
    return mcus;
}

TextSettings PhotoSettings()
{
    // Two blocks: the Exif one with a background, and the Custom one centred (placement 4) with
    // effect 3 at size 60.
    TextSettings s;
    s.Exif.Template = "Pixmend %d";
    s.Exif.UseBG = 1;
    s.Custom.Use = 1;
    s.Custom.Template = "Text on a photo";
    s.Custom.Placement = 4;
    s.Custom.Effect = 3;
    s.Custom.FontSize = 60;
    return s;
}

TEST(ActionText, ApplyReencodesOnlyTheBoxMcusAndUndoRestoresThem)
{
    const auto path = testjpeg::CorpusFile("syn_420_1001x667.jpg");
    etest::ScopedTempFolder temp;
    CKsImage image(etest::RealLib());
    ASSERT_TRUE(image.Load(etest::Q(path), 0));
    const std::vector<short> before = etest::Coefficients(image);
    const testjpeg::Coefficients layout = testjpeg::ReadCoefficients(testjpeg::ReadFile(path));
    ASSERT_TRUE(layout.ok);
    IKestrel* lib = image.GetLibraryObject();
    const int mw = lib->GetMcuWidth(), mh = lib->GetMcuHeight();

    auto* action = new CActionText(PhotoSettings());
    ASSERT_TRUE(image.GetUndoMan()->AddAction(action));
    // Adding the action through the undo manager applies it, and that must take exactly one
    // library edit.
    EXPECT_EQ(action->GetLibraryEditCount(), 1);
    const std::vector<short> after = etest::Coefficients(image);
    const std::vector<QPoint> mcus = ChangedMcus(before, after, layout, mw, mh);
    EXPECT_GT(mcus.size(), 20u);
    // Every MCU whose coefficients changed must meet one of the block rectangles, so the
    // re-encoding stays inside the text boxes.
    for (const QPoint& m : mcus) {
        const QRect mcu(m.x() * mw, m.y() * mh, mw, mh);
        bool meets = false;
        for (const QRect& r : action->GetBlockRects())
            meets = meets || r.intersects(mcu);
        ASSERT_TRUE(meets) << m.x() << "," << m.y();
    }

    const auto saved = temp.path() / "text.jpg";
    ASSERT_TRUE(image.Save(etest::Q(saved)));
    const testjpeg::Pixels original = testjpeg::Decode(testjpeg::ReadFile(path));
    const testjpeg::Pixels edited = testjpeg::Decode(testjpeg::ReadFile(saved));
    ASSERT_EQ(edited.width, original.width);
    // The centre block shows; the top left corner, far from both blocks, is untouched.
    const QRect centre = action->GetBlockRects().back();
    int64_t diff = 0;
    for (int y = centre.top(); y <= centre.bottom(); ++y)
        for (int x = centre.left(); x <= centre.right(); ++x)
            for (int k = 0; k < 3; ++k)
                diff += std::abs(edited.row(y)[x * 3 + k] - original.row(y)[x * 3 + k]);
    // The summed channel difference must exceed a quarter per pixel of the box, so the text is
    // visibly there after saving and decoding.
    EXPECT_GT(diff, int64_t(centre.width()) * centre.height() / 4);
    // The top left 64 by 64 pixels must decode identically, three bytes per pixel.
    for (int y = 0; y < 64; ++y)
        ASSERT_EQ(std::memcmp(edited.row(y), original.row(y), 64 * 3), 0);

    // Undo must restore every coefficient exactly.
    image.GetUndoMan()->Undo();
    EXPECT_EQ(etest::Coefficients(image), before);
}

TEST(ActionText, ApplyWithoutAPictureMakesNoEdit)
{
    CKsImage image(etest::RealLib());
    CActionText action(PhotoSettings());
    // No picture was loaded, so Do finds no bitmap and must leave the image without one and make
    // no edit.
    action.Do(&image, 0, nullptr, nullptr);
    EXPECT_EQ(action.GetLibraryEditCount(), 0);
    EXPECT_FALSE(image.HasDib());
    EXPECT_EQ(action.GetName(), "Text");
    // A clone must carry the settings over, and here the Custom template is checked.
    std::unique_ptr<IAction> copy(action.Clone());
    EXPECT_EQ(static_cast<CActionText*>(copy.get())->GetSettings().Custom.Template, "Text on a photo");
}

TEST(ActionText, BlockFramesMarchOrShowAnEtchedEdge)
{
    CDib24 dib = Grey(200, 100);
    CActionText action;
    const TextSettings s = OneBlock("Frame");
    action.Draw(dib, nullptr, &s);
    ASSERT_EQ(action.GetBlockRects().size(), 1u);
    const QRect r = action.GetBlockRects()[0];
    // Zoom 2x, moved by (3, 4): the frame of the scaled rectangle.
    const QRect scaled(r.left() * 2 + 3, r.top() * 2 + 4, r.width() * 2, r.height() * 2);
    // The same call is compared with phases 6, 5 and 4 in turn, so each draw of the marching frame
    // must move its dash phase down by one.
    for (int phase : {6, 5, 4}) {
        QImage got(420, 220, QImage::Format_RGB32), want(420, 220, QImage::Format_RGB32);
        got.fill(Qt::red);
        want.fill(Qt::red);
        QPainter pg(&got), pw(&want);
        action.DrawBlockFrames(pg, 3, 4, 512, 1);
        DrawDashedFrame(pw, scaled.left(), scaled.top(), scaled.left() + scaled.width(),
                        scaled.top() + scaled.height(), phase, QRect(-1, -1, 422, 222));
        pg.end();
        pw.end();
        EXPECT_EQ(got, want) << phase;
    }
    QImage etched(420, 220, QImage::Format_RGB32);
    etched.fill(Qt::red);
    QPainter p(&etched);
    // With 0 as the last argument the frame is etched: grey at the outer top left, white one pixel
    // inside it and at the bottom right, and the centre left unfilled.
    action.DrawBlockFrames(p, 3, 4, 512, 0);
    p.end();
    EXPECT_EQ(etched.pixelColor(scaled.topLeft()), QColor(160, 160, 160));
    EXPECT_EQ(etched.pixelColor(scaled.topLeft() + QPoint(1, 1)), QColor(Qt::white));
    EXPECT_EQ(etched.pixelColor(scaled.bottomRight()), QColor(Qt::white));
    EXPECT_EQ(etched.pixelColor(scaled.center()), QColor(Qt::red));
}

TEST(ActionText, WritesTheEffectsPicture)
{
    const auto path = testjpeg::CorpusFile("syn_420_1001x667.jpg");
    CKsImage image(etest::RealLib());
    ASSERT_TRUE(image.Load(etest::Q(path), 1));
    CDib24 dib = image.GetDib().Clone();
    const char* names[] = {"none", "shadow", "outline", "emboss", "engrave", "relief"};
    // Nine blocks go onto one bitmap, one per placement. Effects cycle through p % 6, the shadow
    // colour alternates between black and white, only the centre has a background, and only
    // placement 8 is partly transparent.
    for (int p = 0; p < 9; ++p) {
        TextSettings s = OneBlock(QString("Placement %1\r\n%2").arg(p).arg(names[p % 6]), 1);
        s.Exif.Placement = p;
        s.Exif.Effect = p % 6;
        s.Exif.EffWidth = 2;
        s.Exif.ColorSh = 0xFFFFFF * (p % 2);
        s.Exif.UseBG = p == 4;
        s.Exif.Opacity = p == 8 ? 60 : 100;
        CActionText().Draw(dib, &image, &s);
    }
    QDir().mkpath(PIXMEND_ARTIFACTS_DIR);
    // The view is cut to the picture's width and height before saving the PNG.
    EXPECT_TRUE(dib.View().copy(0, 0, image.GetWidth(), image.GetHeight()).save(PIXMEND_ARTIFACTS_DIR "/text-effects.png"));
}

} // namespace
