// CClipboardImage: the clipboard's picture for the paste command.
//
// The paste command's update rule runs on every update pass; asking the X
// server which formats the clipboard offers is a round trip to the program
// that owns it, so a flag follows QClipboard::dataChanged instead and the
// rule only reads it.
//
// Another program's picture reaches us encoded (PNG, BMP, ...) and is
// decoded by the toolkit's image reader, which refuses pictures above its
// allocation limit. Building the object sets that limit to the largest
// picture the paste can hold, so whatever the program can paste is decoded.
#pragma once

#include "Dib24.h"

#include <QObject>

class QImage;
class QMimeData;

class CClipboardImage : public QObject {
    Q_OBJECT
public:
    // The reader's limit in megabytes: the largest bitmap, at the 8 bytes a
    // pixel of the widest form a reader commonly decodes into (16 bits a
    // channel with alpha).
    static constexpr int kReaderLimitMB = static_cast<int>((CDib24::kMaxBytes / 3 * 8 >> 20) + 1);

    explicit CClipboardImage(QObject* parent = nullptr);

    enum class Outcome {
        Taken,      // the picture is in the bitmap
        NoImage,    // the clipboard holds no picture
        NoMemory,   // too large to hold, or memory ran out
        Unreadable, // a picture was offered but cannot be decoded
    };
    // The clipboard held a picture when it last changed.
    bool HasImage() const { return m_bHasImage; }
    // The clipboard's picture as a 24-bit bitmap (rows of width * 3 bytes,
    // B, G, R); `out` is untouched unless it was taken.
    Outcome Take(CDib24* out) const;
    // The conversion behind Take, for any picture: false when the picture
    // is empty or the bitmap cannot be had.
    static bool ToDib(const QImage& image, CDib24* out);
    // Why `data`, which offers a picture, gave none.
    static Outcome WhyNoImage(const QMimeData& data);

private:
    void Refresh();

    bool m_bHasImage = false;
};
