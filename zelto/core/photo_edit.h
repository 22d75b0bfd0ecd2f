#pragma once
// Photo edits before sending: turning a photo by quarter turns and cropping it
// to fractions of its upright size, written as a new JPEG in the temporary
// folder. The decoding and encoding run in a worker thread. Also the shared
// way to read a local picture: upright by its orientation tag, at a reduced
// width, within QImageReader's allocation limit.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace zelto {

// Left, top, right and bottom edges as fractions of the width or height.
using CropFractions = std::array<double, 4>;

inline constexpr int kPhotoEditMaxSide = 2560;
inline constexpr int kPhotoEditQuality = 92;

// True exactly for "image/jpeg", "image/png" and "image/webp".
bool isEditablePhoto(const QString &mime);

// The pixels a crop keeps of a picture `size` big: each fraction clamped to
// 0..1 and multiplied by the width or height, rounded, at least 1 px wide and
// high; none when that is not smaller than the picture in either direction.
std::optional<QRect> cropPixels(QSize size, const CropFractions &crop);

// The picture's size upright (its orientation tag applied), read from the
// header without decoding; invalid when the file is no readable picture.
QSize uprightImageSize(const QString &path);

// Decodes `path` upright, scaled down (never up) so that it is at most
// `maxWidth` wide and, when given, `maxHeight` high (0: no limit). A null image
// when the file cannot be decoded, is larger than the allocation limit allows,
// or is cut short. Safe in any thread.
QImage readPicture(const QString &path, int maxWidth = 0, int maxHeight = 0);
// The same in a worker thread.
QCoro::Task<QImage> readPictureAsync(QString path, int maxWidth = 0, int maxHeight = 0);

// The folder edited photos are written to; the app's temporary folder
// unless set (an empty text restores it).
QString photoEditDirectory();
void setPhotoEditDirectory(const QString &dir);

// Synchronous body of editPhoto (safe in any thread): writes
// "zelto-edit-<stamp>.jpg" in `dir` (the next free stamp when taken) and
// answers its path, or none when the photo cannot be decoded; throws
// std::runtime_error when the new file cannot be written.
std::optional<QString> editPhotoNow(const QString &path, const std::optional<CropFractions> &crop, int quarterTurns,
                                    const QString &dir, std::int64_t stamp);

// In a worker: decodes `path`, turns it upright, limits its longer side to
// 2560 px, rotates it clockwise by `quarterTurns` (modulo 4), crops it, and
// writes it as a JPEG of quality 92 to a new "zelto-edit-<microseconds>.jpg"
// in photoEditDirectory(). Answers the new path, or none when the photo cannot
// be decoded; a write failure reaches the caller as std::runtime_error.
QCoro::Task<std::optional<QString>> editPhoto(QString path, std::optional<CropFractions> crop, int quarterTurns);

} // namespace zelto
