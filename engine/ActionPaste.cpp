// Pasting a picture into the image.
#include "ActionPaste.h"

#include "KsImage.h"

#include <algorithm>
#include <cstring>

// Converting to BGR888 gives the bitmap's own B, G, R byte order, so each row copies straight in;
// when conversion or Create fails, m_source stays null and Apply does nothing.
CActionPaste::CActionPaste(const QImage& source, int x, int y, int width, int height)
    : m_x(x), m_y(y), m_width(width), m_height(height)
{
    const QImage bgr = source.convertToFormat(QImage::Format_BGR888);
    if (bgr.isNull() || !m_source.Create(bgr.width(), bgr.height()))
        return;
    for (int row = 0; row < bgr.height(); ++row)
        std::memcpy(m_source.Row(row), bgr.constScanLine(row), static_cast<size_t>(m_source.Stride()));
}

CActionPaste::CActionPaste(const CActionPaste& other)
    : CAction(), m_source(other.m_source.Clone()), m_x(other.m_x), m_y(other.m_y), m_width(other.m_width),
      m_height(other.m_height)
{
}

void CActionPaste::Apply(const void* /*arg*/)
{
    m_clipped = QRect();
    if (m_source.IsNull() || !MakeDib())
        return;
    const CDib24& dib = m_image->GetDib();
    // Clipping to the smaller of image and bitmap means no row or column past either is written.
    const long long imageWidth = std::min(m_image->GetWidth(), dib.Width());
    const long long imageHeight = std::min(m_image->GetHeight(), dib.Height());
    // In 64 bits: position plus size may pass the int range.
    const long long width = std::min<long long>(m_width, m_source.Width());
    const long long height = std::min<long long>(m_height, m_source.Height());
    // Example: m_x = -10, width 50, imageWidth 30 gives left 0 and right min(40, 30) = 30, and
    // reading starts at source column left - m_x = 10.
    const long long left = std::max<long long>(m_x, 0), top = std::max<long long>(m_y, 0);
    const long long right = std::min(m_x + width, imageWidth), bottom = std::min(m_y + height, imageHeight);
    // Nothing overlaps, so no library edit runs, no undo position is kept, and Revert takes
    // nothing back.
    if (width <= 0 || height <= 0 || right <= left || bottom <= top) {
        m_image->DeleteDib();
        return;
    }
    m_clipped = QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
                      QPoint(static_cast<int>(right - 1), static_cast<int>(bottom - 1)));

    CDib24& target = m_image->GetDib();
    const size_t bytes = static_cast<size_t>(right - left) * 3;
    for (long long y = top; y < bottom; ++y)
        std::memcpy(target.Row(static_cast<int>(y)) + left * 3,
                    m_source.Row(static_cast<int>(y - m_y)) + (left - m_x) * 3, bytes);
    // If the library refuses, LibraryEdit drops the position, and deleting the bitmap afterwards
    // drops the pasted pixels too.
    LibraryEdit([&] { return m_image->ApplyBitmapChanges(0, nullptr); });
    m_image->DeleteDib();
}

void CActionPaste::Revert()
{
    if (RevertLibraryEdits())
        m_image->DeleteDib();
}
