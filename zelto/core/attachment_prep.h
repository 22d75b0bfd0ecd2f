#pragma once
// Preparing files for the outbox: the attachment class of a file and its size
// limit, the too-large text, the MIME guess with its video and audio
// corrections, the photo policy (a large JPEG is reduced in a worker), and a
// copy that never leaves a half-written file under the target name. The photo
// policy itself (preparePhotoUpload) lives in photo_prep.h.

#include "zelto/core/photo_prep.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zelto {

// One file to send, as the composer gives it.
struct OutgoingAttachment {
    QString path;
    QString name;         // blank: the path's file name
    QString caption;      // the text sent with the file
    bool temporary = false;  // a temporary file of the application, deleted once copied
    QList<int> waveform;  // voice-note bars
    qint64 durationMs = 0;
};

// "video", "audio", "apk", "image" or "file".
QString attachmentClassOf(const QString &name, const QString &mime);

constexpr qint64 kVideoOriginalLimitBytes = 524288000;  // until the media policy says otherwise
// The byte limit of a class; `videoLimit` for video.
qint64 attachmentLimitBytes(const QString &cls, qint64 videoLimit = kVideoOriginalLimitBytes);
// "File too large. Files can be up to 10 MB." in the current language.
QString tooLargeText(const QString &cls, qint64 limitBytes);

// The MIME type of a file name by its extension, or none when unknown.
std::optional<QString> mimeForName(const QString &name);
// The MIME type sent for a file of class `cls`: a video without a video type
// becomes "video/quicktime" (.mov) or "video/mp4", an audio file without an
// audio type "audio/mp4"; others stay.
QString correctedMime(const QString &cls, const QString &name, const QString &mime);
// "image", "audio" or "video" by the MIME type's prefix, else "file".
QString attachmentKindOf(const QString &mime);

// Copies `source` to `target` through a temporary name in the same folder,
// replacing an earlier `target`; false (and nothing left behind) on failure.
bool copyFileSafely(const QString &source, const QString &target);

} // namespace zelto
