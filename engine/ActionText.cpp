// Text drawn into the picture. Each line of a block gets its own box: the
// widest line plus the margin and the effect's room on every side. In a box
// the steps are: background, effect, text, then the opacity blend of every
// pixel the drawing changed against the pixels as they were (after the
// background). Only the part of a box inside the bitmap is read or written.
#include "ActionText.h"

#include "ColorRef.h"
#include "DashedLine.h"
#include "FontHeight.h"
#include "Dib24.h"
#include "KsImage.h"
#include "TextUtil.h"
#include "platform/Bstr.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Box coordinates stay well inside the int range so that sums never wrap.
constexpr int64_t kCoordLimit = int64_t(1) << 29;

// Keeps a coordinate within plus or minus 2^29, so a sum or difference of two clamped values stays
// within plus or minus 2^30 and still fits an int.
int64_t ClampCoord(int64_t v)
{
    return std::clamp<int64_t>(v, -kCoordLimit, kCoordLimit);
}

// A negative margin, padding or effect width counts as zero.
int NonNegative(int v)
{
    return std::max(v, 0);
}

// Opacities are percentages: 150 becomes 100 and -5 becomes 0.
int Percent(int v)
{
    return std::clamp(v, 0, 100);
}

// The relief adds a signed offset to a channel, so the sum can fall below 0 or rise above 255
// before it is clamped here.
BYTE ClampByte(int v)
{
    return static_cast<BYTE>(std::clamp(v, 0, 255));
}

// Placements 0 to 8 form a 3×3 grid, with the column from p % 3 (left, centre, right) and the row
// from p / 3 (top, middle, bottom); for example, 5 is the right column of the middle row. Any
// other value falls back to 0, the top left.
int Placement(const TextStyle& style)
{
    return style.Placement >= 0 && style.Placement <= 8 ? style.Placement : 0;
}

// The font whose ascent + descent comes closest to `cell` from below.
QFont MakeFont(const TextStyle& style, int cell)
{
    // An empty font name falls back to Arial.
    QFont font(style.Font.isEmpty() ? QStringLiteral("Arial") : style.Font);
    // The weight is one of two fixed values: ExtraBold when Bold is set and ExtraLight otherwise.
    font.setWeight(style.Bold ? QFont::ExtraBold : QFont::ExtraLight);
    font.setItalic(style.Italic != 0);
    font.setStyleStrategy(QFont::PreferAntialias);
    SetFontCellHeight(font, cell);
    return font;
}

} // namespace

// Returns an empty string when there is no image or the image has no library object. Otherwise the
// template and both formats are passed to the library as CBstr values built from UTF-16.
QString CActionText::ExpandExifText(CKsImage* image, const QString& text, const TextSettings& settings, LCID locale)
{
    IKestrel* lib = image ? image->GetLibraryObject() : nullptr;
    if (!lib)
        return QString();
    // The view points into the QString's own UTF-16 buffer, so it is valid only while that string
    // is alive and unchanged; each view is handed to a CBstr straight away.
    auto u16 = [](const QString& s) {
        return std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
    };
    CBstr templ(u16(text));
    CBstr date(u16(settings.DateFormat));
    CBstr time(u16(settings.TimeFormat));
    const char16_t* result =
        lib->FormatExifText(templ, settings.UseFileTime, locale, date, time, settings.FractionsOfSeconds);
    // The library's text lives only until its next call: copy it now.
    return result ? QString::fromUtf16(result) : QString();
}

// With scaleSizes set, a size is taken as relative to a 1200-pixel short side: 48 on a 3000×2000
// image gives 48 * 2000 / 1200 = 80. The 64-bit product cannot wrap for int inputs, and the result
// is clamped to the int range.
int CActionText::ScaleSize(int64_t v, int scaleSizes, int width, int height)
{
    if (scaleSizes)
        v = v * std::min(width, height) / 1200;
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// Gives the room reserved on each side of the text for its effect. It reads m_fontHeight, so it
// must run after MeasureBlock has set that value for the same style.
int CActionText::GetEffectExtent(const TextStyle& style) const
{
    switch (style.Effect) {
    case 0: return 0;
    // A shadow gets a twenty-fourth of the font height, at least 1: a height of 48 gives 2.
    case 1: return std::max(m_fontHeight / 24, 1);
    // The two relief kernels reach only one pixel beyond the glyphs.
    case 3:
    case 4: return 1;
    default: return NonNegative(style.EffWidth);
    }
}

// Rebuilds m_lines, m_font and m_fontHeight, which Render and RenderLine use afterwards, and
// returns the block's total height.
int CActionText::MeasureBlock(CKsImage* image, const TextStyle& style, const TextSettings& settings, LCID locale)
{
    m_lines.clear();
    // An unused block still leaves m_lines empty, so no stale lines remain.
    if (!style.Use)
        return 0;
    // Including 12 keeps the clamp's upper bound at or above its lower bound of 12 even for a tiny
    // or empty picture.
    const int64_t largest = std::max({m_width, m_height, 12});
    // For example, a font size of 48 scaled to 80 lies inside [12, 3000] on a 3000×2000 picture
    // and is used as is.
    const int cell = static_cast<int>(std::clamp<int64_t>(ScaleSize(style.FontSize), 12, largest));
    m_font = MakeFont(style, cell);
    // The height is read back from the font rather than taken from cell, because the font set up
    // for a cell need not match it exactly.
    m_fontHeight = FontCellHeight(m_font);

    // Lines end at LF; a CR in front of it belongs to the line break.
    const QStringList raw = style.Template.split(u'\n');
    // "a\r\nb" gives "a" and "b". A CR at the end of the last piece has no LF after it, so it
    // stays part of the text.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QString line = raw[i];
        if (i + 1 < raw.size() && line.endsWith(u'\r'))
            line.chop(1);
        // Without a library the template shows as written.
        const bool expand = image && image->GetLibraryObject();
        m_lines.append(expand ? ExpandExifText(image, line, settings, locale) : line);
    }

    // Margin and effect room come on both sides: margin 5 with a shadow extent of 2 gives room 14,
    // so each non-empty line adds m_fontHeight + 14.
    const int64_t room = 2 * (int64_t(ScaleSize(NonNegative(style.Margin))) + GetEffectExtent(style));
    int64_t height = 0;
    // Empty lines add no height, matching the zero-size boxes Render gives them.
    for (const QString& line : std::as_const(m_lines))
        if (!line.isEmpty())
            height += m_fontHeight + room;
    // The height is summed in 64 bits and capped at INT_MAX.
    return static_cast<int>(std::min<int64_t>(height, INT_MAX));
}

// With no settings passed, the object's own m_settings are used.
void CActionText::Draw(CDib24& target, CKsImage* image, const TextSettings* settings, int /*flag*/)
{
    if (!settings)
        settings = &m_settings;
    m_blockRects.clear();
    // Layout uses the image's own size when it is loaded and the target bitmap's size otherwise.
    const bool loaded = image && image->IsLoaded();
    m_width = loaded ? image->GetWidth() : target.Width();
    m_height = loaded ? image->GetHeight() : target.Height();
    m_scaleSizes = settings->ScaleSizes;
    // Both blocks append to m_blockRects, which is cleared once above. The Custom block is drawn
    // second, so where the two overlap it lies on top of the Exif block.
    DrawBlock(target, image, settings->Exif, *settings, settings->LocaleEX);
    DrawBlock(target, image, settings->Custom, *settings, settings->LocaleCT);
}

void CActionText::DrawBlock(CDib24& target, CKsImage* image, const TextStyle& style, const TextSettings& settings,
                            LCID locale)
{
    // The block is measured before Use is checked, so an unused block still clears m_lines.
    const int64_t h = MeasureBlock(image, style, settings, locale);
    if (!style.Use)
        return;
    // x becomes the anchor that Render reads by column: the box's left edge, its centre or its
    // right edge. y is always the top.
    const int p = Placement(style);
    int64_t x = ScaleSize(NonNegative(style.PaddingX));
    int64_t y = ScaleSize(NonNegative(style.PaddingY));
    // On a 3000×2000 picture with padding 10 and a block height of 100, placement 8 gives x = 2990
    // and y = 2000 - 100 - 10 = 1890.
    if (p % 3 == 1)
        x += m_width / 2;
    else if (p % 3 == 2)
        x = m_width - x;
    if (p / 3 == 1)
        y += (m_height - h) / 2;
    else if (p / 3 == 2)
        y = (m_height - h) - y;
    // A block wider or taller than the picture starts at 0 rather than at a negative position.
    x = std::max<int64_t>(x, 0);
    y = std::max<int64_t>(y, 0);
    Render(target, static_cast<int>(ClampCoord(x)), static_cast<int>(ClampCoord(y)), style,
           ScaleSize(NonNegative(style.Margin)));
}

// Every non-empty line's box has the same width, taken from the widest line. The line's text is
// placed inside its box on the left, in the centre or on the right, by the placement's column.
// Boxes stack downward from y.
void CActionText::Render(CDib24& target, int x, int y, const TextStyle& style, int margin)
{
    const QFontMetrics fm(m_font);
    int64_t maxW = 0;
    for (const QString& line : std::as_const(m_lines))
        if (!line.isEmpty())
            maxW = std::max<int64_t>(maxW, fm.horizontalAdvance(line));
    const int64_t e = GetEffectExtent(style);
    const int64_t inset = int64_t(NonNegative(margin)) + e;
    const int column = Placement(style) % 3;

    int64_t top = y;
    for (const QString& line : std::as_const(m_lines)) {
        const int64_t cx = line.isEmpty() ? 0 : fm.horizontalAdvance(line);
        const int64_t cy = line.isEmpty() ? 0 : m_fontHeight;
        // With a widest line of 200 and an inset of 7, each box is 200 + 14 + 1 = 215 pixels wide.
        const int64_t bw = line.isEmpty() ? 0 : maxW + 2 * inset + 1;
        const int64_t bh = line.isEmpty() ? 0 : cy + 2 * inset;
        // With the centre column, x = 1500 and bw = 215, the box starts at 1500 - 107 = 1393.
        const int64_t left = column == 0 ? x : column == 1 ? x - bw / 2 : x - bw;
        // Continuing that example, a 150-wide line starts its text at 1393 + 7 + (200 - 150) / 2 =
        // 1425.
        const int64_t tx = left + inset + (column == 0 ? 0 : column == 1 ? (maxW - cx) / 2 : maxW - cx);
        const int64_t ty = top + inset;
        // Corners are clamped before the width and height are formed, so every value fits the
        // QRect's ints.
        const int64_t l = ClampCoord(left), t = ClampCoord(top);
        const QRect box(static_cast<int>(l), static_cast<int>(t), static_cast<int>(ClampCoord(l + bw) - l),
                        static_cast<int>(ClampCoord(t + bh) - t));
        // Empty lines still record a zero-size box here, so m_blockRects holds one entry per line
        // of each block.
        m_blockRects.push_back(box);
        if (!box.isEmpty())
            RenderLine(target, box, line, tx, ty, style);
        // An empty line adds no height, so the next line's box starts right below the previous
        // one.
        top = ClampCoord(top + bh);
    }
}

void CActionText::RenderLine(CDib24& target, const QRect& box, const QString& line, int64_t tx, int64_t ty,
                             const TextStyle& style)
{
    // Only the part of the box inside the bitmap is touched. A box lying wholly outside draws
    // nothing.
    const QRect clip = box & QRect(0, 0, target.Width(), target.Height());
    if (clip.isEmpty())
        return;
    const size_t rowBytes = static_cast<size_t>(clip.width()) * 3;
    // This gives the first byte of the clipped area in a given row. The bitmap stores pixels as
    // blue, green, red, which is why the colours below are split in that order.
    auto pixels = [&](int row) { return target.Row(clip.top() + row) + static_cast<size_t>(clip.left()) * 3; };

    // Background blend: with opacity 48, a channel of 255 over 0 gives 255 * 48 / 100 = 122.
    if (style.UseBG) {
        const int op = Percent(style.OpacityBG);
        const QRgb bg = QRgbFromColorRef(style.ColorBG);
        const int bgr[3] = {qBlue(bg), qGreen(bg), qRed(bg)};
        for (int row = 0; row < clip.height(); ++row) {
            BYTE* p = pixels(row);
            for (size_t i = 0; i < rowBytes; ++i)
                p[i] = static_cast<BYTE>((bgr[i % 3] * op + p[i] * (100 - op)) / 100);
        }
    }
    // The snapshot is taken after the background, so the final opacity blend fades only the effect
    // and the text, not the background.
    std::vector<BYTE> saved(rowBytes * static_cast<size_t>(clip.height()));
    for (int row = 0; row < clip.height(); ++row)
        std::memcpy(saved.data() + rowBytes * static_cast<size_t>(row), pixels(row), rowBytes);

    const int ascent = QFontMetrics(m_font).ascent();
    auto at = [](int64_t v) { return static_cast<int>(ClampCoord(v)); };
    // Effects 3 to 5 replace the text drawing entirely with the relief. Effect values outside 0 to
    // 5 draw nothing at all.
    if (style.Effect >= 3 && style.Effect <= 5) {
        Relief(target, box, clip, line, tx, ty, style);
    } else if (style.Effect >= 0 && style.Effect <= 2) {
        // The QImage wraps the bitmap's own bytes, so the painter writes directly into the target.
        QImage view = target.View();
        QPainter p(&view);
        // Drawing is limited to the visible part of the box, so glyph parts that reach past the
        // box are not drawn.
        p.setClipRect(clip);
        p.setFont(m_font);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (style.Effect == 1) {
            p.setPen(FromColorRef(style.ColorSh));
            // drawText takes the baseline, hence the added ascent. The shadow sits a twelfth of
            // the font height to the right and a fifteenth below: a height of 48 gives 4 and 3.
            p.drawText(at(tx + m_fontHeight / 12), at(ty + m_fontHeight / 15 + ascent), line);
        } else if (style.Effect == 2) {
            // The outline stamps the text at every offset up to t in each direction, with t at
            // most 3: a width of 1 gives 9 stamps and a width of 3 gives 49.
            const int t = std::min(NonNegative(style.EffWidth), 3);
            p.setPen(FromColorRef(style.ColorSh));
            for (int dy = -t; dy <= t; ++dy)
                for (int dx = -t; dx <= t; ++dx)
                    p.drawText(at(tx + dx), at(ty + dy + ascent), line);
        }
        p.setPen(FromColorRef(style.Color));
        p.drawText(at(tx), at(ty + ascent), line);
    }

    // At 100 the drawn pixels stay as they are. Otherwise only pixels the drawing changed are
    // blended: at opacity 67, a saved 0 drawn as 255 becomes 255 * 67 / 100 = 170.
    const int op = Percent(style.Opacity);
    if (op == 100)
        return;
    for (int row = 0; row < clip.height(); ++row) {
        BYTE* p = pixels(row);
        const BYTE* s = saved.data() + rowBytes * static_cast<size_t>(row);
        for (size_t i = 0; i < rowBytes; i += 3) {
            // A pixel identical to its snapshot in all three bytes is left alone, so untouched
            // background keeps its exact value.
            if (p[i] == s[i] && p[i + 1] == s[i + 1] && p[i + 2] == s[i + 2])
                continue;
            for (size_t k = i; k < i + 3; ++k)
                p[k] = static_cast<BYTE>((s[k] * (100 - op) + p[k] * op) / 100);
        }
    }
}

// Draws the line white on black into a mask. A 3×3 diagonal kernel over the mask's green channel
// then brightens or darkens the target pixels, and effect 5 also blends in the text colour.
void CActionText::Relief(CDib24& target, const QRect& box, const QRect& clip, const QString& line, int64_t tx,
                         int64_t ty, const TextStyle& style)
{
    // The mask covers the visible part of the box and the kernel's border.
    const QRect area = box & QRect(-1, -1, target.Width() + 2, target.Height() + 2);
    // The mask covers only the box limited to the bitmap plus a one-pixel border, not the whole
    // box.
    QImage mask(area.size(), QImage::Format_RGB32);
    // An empty area gives a null image, as does a failed allocation; nothing is drawn then.
    if (mask.isNull())
        return;
    mask.fill(Qt::black);
    {
        QPainter p(&mask);
        p.setFont(m_font);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::white);
        p.drawText(static_cast<int>(ClampCoord(tx - area.left())),
                   static_cast<int>(ClampCoord(ty - area.top() + QFontMetrics(m_font).ascent())), line);
    }
    // The mask's green values over the visible part and a one-pixel
    // border, 0 wherever the mask does not reach.
    const int gw = clip.width() + 2, gh = clip.height() + 2;
    // Grid row 0 and column 0 lie one pixel above and to the left of the clip.
    std::vector<uint8_t> g(static_cast<size_t>(gw) * static_cast<size_t>(gh), 0);
    for (int y = 0; y < gh; ++y) {
        // Maps a grid row to a mask row. Rows outside the mask stay 0 and act as background for
        // the kernel.
        const int my = clip.top() - 1 + y - area.top();
        if (my < 0 || my >= area.height())
            continue;
        const QRgb* row = reinterpret_cast<const QRgb*>(mask.constScanLine(my));
        for (int x = 0; x < gw; ++x) {
            const int mx = clip.left() - 1 + x - area.left();
            if (mx >= 0 && mx < area.width())
                g[static_cast<size_t>(y) * gw + x] = static_cast<uint8_t>(qGreen(row[mx]));
        }
    }
    // Engrave weights (1, 1, 0), (1, 0, -1), (0, -1, -1) from the top row;
    // emboss and the coloured relief use the negated kernel.
    const int sign = style.Effect == 4 ? 1 : -1;
    const QRgb colour = QRgbFromColorRef(style.Color);
    const int bgr[3] = {qBlue(colour), qGreen(colour), qRed(colour)};
    for (int y = 0; y < clip.height(); ++y) {
        BYTE* p = target.Row(clip.top() + y) + static_cast<size_t>(clip.left()) * 3;
        // The +1 lets index x - 1 reach the border column at grid column 0.
        const uint8_t* above = g.data() + static_cast<size_t>(y) * gw + 1;
        const uint8_t* here = above + gw;
        const uint8_t* below = here + gw;
        for (int x = 0; x < clip.width(); ++x, p += 3) {
            // With the row above and the current row fully covered and the row below empty, the
            // sum is 255 + 255 + 255 - 255 - 0 - 0 = 510. With sign -1 this gives c = -510 / 4 =
            // -127.
            const int sum = above[x - 1] + above[x] + here[x - 1] - here[x + 1] - below[x] - below[x + 1];
            // A flat area, fully covered or fully empty, sums to 0 and is left unchanged.
            const int c = sign * sum / 4;
            // Effects 3 and 4 shift all three channels by the same c.
            if (style.Effect != 5) {
                if (c != 0)
                    for (int k = 0; k < 3; ++k)
                        p[k] = ClampByte(p[k] + c);
                continue;
            }
            // Effect 5 blends by squared coverage. Full coverage (255) gives the text colour plus
            // c, while coverage 128 gives f2 = 16384, about a quarter of the colour over three
            // quarters of the pixel.
            const int f2 = here[x] * here[x];
            for (int k = 0; k < 3; ++k)
                p[k] = ClampByte(p[k] * (65025 - f2) / 65025 + (bgr[k] + c) * f2 / 65025);
        }
    }
}

// Each recorded box has both corners scaled through ScalePoint with zoom and 256 and then shifted
// by (dx, dy).
void CActionText::DrawBlockFrames(QPainter& dc, int dx, int dy, int zoom, int runningAnts)
{
    for (const QRect& r : m_blockRects) {
        QPoint tl, br;
        ScalePoint(&tl, r.left(), r.top(), zoom, 256);
        ScalePoint(&br, r.left() + r.width(), r.top() + r.height(), zoom, 256);
        // The exclusive bottom-right corner is moved in by one pixel, so the rectangle's width and
        // height equal the scaled span.
        DrawBlockFrame(dc, QRect(tl + QPoint(dx, dy), br + QPoint(dx, dy) - QPoint(1, 1)), runningAnts);
    }
}

// Draws either an etched edge or a dashed frame. Each call, of either kind, steps m_framePhase.
void CActionText::DrawBlockFrame(QPainter& dc, const QRect& rect, int runningAnts)
{
    const int right = rect.left() + rect.width();
    const int bottom = rect.top() + rect.height();
    if (!runningAnts) {
        DrawEtchedEdge(dc, rect.left(), rect.top(), right, bottom);
    } else {
        const QPaintDevice* device = dc.device();
        // Dashes are clipped to the device plus a one-pixel border. Without a device, the clip is
        // the ±2^29 square.
        const QRect clip = device ? QRect(-1, -1, device->width() + 2, device->height() + 2)
                                  : QRect(-int(kCoordLimit), -int(kCoordLimit), int(2 * kCoordLimit), int(2 * kCoordLimit));
        DrawDashedFrame(dc, rect.left(), rect.top(), right, bottom, m_framePhase, clip);
    }
    // The phase runs 6, 5, …, 0, -1 and then back to 6, which is eight steps.
    m_framePhase = m_framePhase <= -1 ? 6 : m_framePhase - 1;
}

// Needs an image and a successful MakeDib. It draws into the image's bitmap with the stored
// settings, hands the change to the library, then deletes the bitmap.
void CActionText::Apply(const void* /*arg*/)
{
    if (!m_image || !MakeDib())
        return;
    Draw(m_image->GetDib(), m_image, &m_settings, 1);
    LibraryEdit([&] { return m_image->ApplyBitmapChanges(0, nullptr); });
    m_image->DeleteDib();
}

// The bitmap is deleted only when undoing the library edits reports success.
void CActionText::Revert()
{
    if (RevertLibraryEdits() && m_image)
        m_image->DeleteDib();
}
