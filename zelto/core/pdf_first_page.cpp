#include "zelto/core/pdf_first_page.h"

#include <QImage>
#include <QPdfDocument>
#include <QRgb>
#include <QSize>
#include <QSizeF>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zelto {

namespace {

void pngChunk(QByteArray &out, const char type[4], const char *data, qsizetype size) {
    const auto be32 = [&out](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        out.append(bytes, 4);
    };
    be32(static_cast<quint32>(size));
    const qsizetype from = out.size();
    out.append(type, 4);
    out.append(data, size);
    // The CRC-32 of ISO 3309 over the chunk type and data.
    be32(static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef *>(out.constData() + from), uInt(out.size() - from))));
}

// `raw` deflated as a zlib stream: run lengths only, which on filtered
// image rows is faster than the fastest level and packs them tighter.
QByteArray deflated(const QByteArray &raw) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return {};
    QByteArray out(qsizetype(deflateBound(&z, uLong(raw.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.constData()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return status == Z_STREAM_END ? out : QByteArray();
}

// `image` laid on white, as an 8-bit RGB PNG: rows filtered "Up" and
// deflated. Written here rather than by QImage, whose PNG writer (every row
// filter tried, the default level) takes longer than the render.
QByteArray pngOnWhite(const QImage &image) {
    // QtPdf gives straight alpha, premultiplied here pixel by pixel exactly
    // as converting the image would, without a second image.
    const bool straight = image.format() == QImage::Format_ARGB32;
    const QImage src = straight ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = src.width(), h = src.height();
    const qsizetype stride = 3 * qsizetype(w);
    QByteArray raw(qsizetype(h) * (1 + stride), Qt::Uninitialized);
    std::vector<quint8> above(stride, 0), row(stride);
    char *at = raw.data();
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Premultiplied over white: each channel plus the white left uncovered.
            const QRgb p = straight ? qPremultiply(line[x]) : line[x];
            const int rest = 255 - qAlpha(p);
            row[3 * x] = quint8(qRed(p) + rest);
            row[3 * x + 1] = quint8(qGreen(p) + rest);
            row[3 * x + 2] = quint8(qBlue(p) + rest);
        }
        // Filter "Up": the difference to the row above, zero wherever a page
        // repeats itself downwards, which deflate takes in long cheap runs.
        *at++ = 2;
        for (qsizetype i = 0; i < stride; ++i) *at++ = char(quint8(row[i] - above[i]));
        std::swap(above, row);
    }
    const QByteArray stream = deflated(raw);
    if (stream.isEmpty()) return {};
    char header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = char(quint32(w) >> (24 - 8 * i));
        header[4 + i] = char(quint32(h) >> (24 - 8 * i));
    }
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(stream.size() + 64);
    pngChunk(png, "IHDR", header, sizeof header);
    pngChunk(png, "IDAT", stream.constData(), stream.size());
    pngChunk(png, "IEND", nullptr, 0);
    return png;
}

} // namespace

QByteArray pngOfPageOnWhite(const QImage &page) { return pngOnWhite(page); }

QByteArray renderPdfFirstPage(const QString &path, int width, int minHeight, int maxHeight) {
    QPdfDocument doc;
    if (doc.load(path) != QPdfDocument::Error::None || doc.pageCount() < 1) return {};
    const QSizeF page = doc.pagePointSize(0);
    if (page.width() <= 0 || page.height() <= 0) {
        doc.close();
        return {};
    }
    const int height = std::clamp(int(std::lround(width * page.height() / page.width())), minHeight, maxHeight);
    const QImage rendered = doc.render(0, QSize(width, height));
    doc.close();
    if (rendered.isNull()) return {};
    return pngOnWhite(rendered);
}

} // namespace zelto
