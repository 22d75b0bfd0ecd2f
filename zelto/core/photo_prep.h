#pragma once
// Making photos smaller before they are sent: a large JPEG is decoded upright,
// brought down to 1600 px on its longer side and encoded again at the first
// quality of a short ladder that gives a smaller file of at most 4 MiB. The
// user's own file is never written; when nothing qualifies (or anything goes
// wrong) the caller sends the file as it is. The image work runs in a worker.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <array>
#include <optional>

namespace zelto {

constexpr qint64 kPhotoReduceAbove = 524288;          // bytes; a JPEG must be strictly larger
constexpr int kPhotoMaxSide = 1600;                   // px, the longer side after reduction
constexpr qint64 kPhotoReducedMaxBytes = 4194304;     // the largest reduced file accepted
constexpr std::array<int, 5> kPhotoQualities = {88, 80, 72, 64, 56};

// True for "image/jpeg" above kPhotoReduceAbove bytes and for "image/heic" and
// "image/heif" of any size.
bool shouldReducePhoto(const QString &mime, qint64 sizeBytes);

// The JPEG decoded upright (its orientation tag applied), at most 1600 px on
// its longer side (area averaging), encoded at the first quality of the ladder
// whose result is smaller than `jpeg` and at most 4 MiB; none when the bytes do
// not decode, are cut short, or no quality qualifies. Safe in any thread.
std::optional<QByteArray> reducePortableJpeg(const QByteArray &jpeg);

// The reduced copy of `source` written to `target` and that path, or none when
// the source is to be sent unchanged: no reduction applies (HEIC and HEIF stay
// as they are), `target` is the source itself or already exists, or the
// reduction fails or does not pay. Nothing is left at `target` when none is
// answered (an existing target is never touched). A source whose length
// cannot be read (it does not exist) fails with std::runtime_error.
QCoro::Task<std::optional<QString>> preparePhotoUpload(QString source, QString target, QString mime);

} // namespace zelto
