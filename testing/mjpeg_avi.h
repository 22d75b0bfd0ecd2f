#pragma once
// A short video clip made in memory: an AVI file of Motion-JPEG frames (a
// moving colour bar over a gradient), which GStreamer's avidemux and jpegdec
// play. For the real player's tests and the demo server's sample video; no
// encoder program is needed. Header-only.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>

#include <algorithm>

namespace testing_support {

namespace detail {
inline void le32(QByteArray &b, quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}
inline void le16(QByteArray &b, quint16 v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
inline QByteArray chunk(const char *id, const QByteArray &data) {
    QByteArray out(id, 4);
    le32(out, quint32(data.size()));
    out += data;
    if (data.size() % 2) out.append('\0');
    return out;
}
inline QByteArray list(const char *type, const QByteArray &data) {
    QByteArray body(type, 4);
    body += data;
    return chunk("LIST", body);
}
} // namespace detail

// `frames` frames of `width` x `height` at `fps` frames a second.
inline QByteArray mjpegAvi(int frames = 30, int fps = 10, int width = 320, int height = 180) {
    using namespace detail;
    QList<QByteArray> jpegs;
    quint32 largest = 0;
    for (int i = 0; i < frames; ++i) {
        QImage img(width, height, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, width, height);
        g.setColorAt(0, QColor(0x1E, 0x3A, 0x8A));
        g.setColorAt(1, QColor(0x0D, 0x6E, 0xFD));
        p.fillRect(img.rect(), g);
        p.fillRect(QRect((i * width) / frames, 0, width / 8, height), QColor(0xF5, 0x9E, 0x0B));
        p.end();
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG", 80);
        largest = std::max<quint32>(largest, quint32(bytes.size()));
        jpegs << bytes;
    }
    const quint32 usPerFrame = quint32(1000000 / fps);
    QByteArray avih;
    le32(avih, usPerFrame);
    le32(avih, largest * quint32(fps));  // max bytes per second
    le32(avih, 0);                       // padding granularity
    le32(avih, 0x10);                    // AVIF_HASINDEX
    le32(avih, quint32(frames));
    le32(avih, 0);  // initial frames
    le32(avih, 1);  // streams
    le32(avih, largest);
    le32(avih, quint32(width));
    le32(avih, quint32(height));
    for (int i = 0; i < 4; ++i) le32(avih, 0);
    QByteArray strh("vidsMJPG", 8);
    le32(strh, 0);  // flags
    le16(strh, 0);  // priority
    le16(strh, 0);  // language
    le32(strh, 0);  // initial frames
    le32(strh, 1);  // scale
    le32(strh, quint32(fps));  // rate
    le32(strh, 0);  // start
    le32(strh, quint32(frames));
    le32(strh, largest);
    le32(strh, 0xFFFFFFFF);  // quality
    le32(strh, 0);           // sample size
    le16(strh, 0);
    le16(strh, 0);
    le16(strh, quint16(width));
    le16(strh, quint16(height));
    QByteArray strf;
    le32(strf, 40);
    le32(strf, quint32(width));
    le32(strf, quint32(height));
    le16(strf, 1);
    le16(strf, 24);
    strf += QByteArray("MJPG", 4);
    le32(strf, quint32(width * height * 3));
    for (int i = 0; i < 4; ++i) le32(strf, 0);
    const QByteArray hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    QByteArray movi;
    QByteArray idx;
    quint32 offset = 4;  // from the "movi" type
    for (const QByteArray &j : jpegs) {
        const QByteArray c = chunk("00dc", j);
        idx += QByteArray("00dc", 4);
        le32(idx, 0x10);  // key frame
        le32(idx, offset);
        le32(idx, quint32(j.size()));
        offset += quint32(c.size());
        movi += c;
    }
    QByteArray body("AVI ", 4);
    body += hdrl + list("movi", movi) + chunk("idx1", idx);
    return chunk("RIFF", body);
}

} // namespace testing_support
