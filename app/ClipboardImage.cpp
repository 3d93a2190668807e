#include "ClipboardImage.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>

#include <algorithm>
#include <cstring>

namespace {

// Rows converted at a time: a converted copy of the whole picture would
// cost as much memory again as the bitmap.
constexpr int kStripRows = 64;

} // namespace

CClipboardImage::CClipboardImage(QObject* parent) : QObject(parent)
{
    QImageReader::setAllocationLimit(kReaderLimitMB);
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        connect(clipboard, &QClipboard::dataChanged, this, &CClipboardImage::Refresh);
        Refresh();
    }
}

void CClipboardImage::Refresh()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    m_bHasImage = data && data->hasImage();
}

CClipboardImage::Outcome CClipboardImage::Take(CDib24* out) const
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasImage())
        return Outcome::NoImage;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return WhyNoImage(*data);
    return ToDib(image, out) ? Outcome::Taken : Outcome::NoMemory;
}

CClipboardImage::Outcome CClipboardImage::WhyNoImage(const QMimeData& data)
{
    // A picture whose size can be read but that did not decode was refused
    // as too large, or its memory could not be had.
    for (const QString& format : data.formats()) {
        const QList<QByteArray> kinds = QImageReader::imageFormatsForMimeType(format.toLatin1());
        if (kinds.isEmpty())
            continue;
        QByteArray bytes = data.data(format);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, kinds.first());
        if (reader.size().isValid())
            return Outcome::NoMemory;
    }
    return Outcome::Unreadable;
}

bool CClipboardImage::ToDib(const QImage& image, CDib24* out)
{
    if (!out || image.isNull() || image.width() <= 0 || image.height() <= 0)
        return false;
    // Allocate first: CDib24 refuses sizes whose bytes or row offsets do not
    // fit an int, and memory that is not there.
    CDib24 dib;
    if (!dib.Create(image.width(), image.height()))
        return false;
    const size_t rowBytes = static_cast<size_t>(dib.Stride());
    for (int y = 0; y < dib.Height(); y += kStripRows) {
        const int rows = std::min(kStripRows, dib.Height() - y);
        // The strip over the picture's own rows, without a copy.
        QImage strip(image.constScanLine(y), image.width(), rows, image.bytesPerLine(), image.format());
        if (image.colorCount() > 0)
            strip.setColorTable(image.colorTable());
        const QImage bgr = strip.convertToFormat(QImage::Format_BGR888);
        if (bgr.isNull() || bgr.size() != strip.size())
            return false;
        for (int r = 0; r < rows; ++r)
            std::memcpy(dib.Row(y + r), bgr.constScanLine(r), rowBytes);
    }
    *out = std::move(dib);
    return true;
}
