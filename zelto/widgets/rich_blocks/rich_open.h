#pragma once
// Opening the pictures and files of rich blocks: pictures go to the
// attachment viewer under a clean title; files are routed by MIME type and
// extension to the viewer as a picture, a PDF or a video, else to a page of
// their own (RichFileFallbackScreen) that offers the download and the system's
// opener. Addresses from a payload that name a file of this machine are
// refused with the download failure toast.
// The operations return once the page is pushed.

#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

namespace zelto::rich {

// The title a picture is shown under: separators and control characters
// blanked, white space folded, at most 80 units, ".png" added unless it ends
// in a short extension other than dxf or glb; "image.png" when empty.
QString imageTitle(const QString &text);
// imageTitle of the block's `alt`, or of its `caption` when `alt` is blank.
QString richImageName(const Json &block);
// "image", "pdf", "video" or "fallback".
QString richFileRoute(const QString &mime, const QString &name, const QString &address);
// The lower-cased text after the last "." of the address's path (or of the text).
QString richExt(const QString &text);
// An address that names a file of this machine (file:, a path, a drive, a share).
bool isLocalAddress(const QString &address);

// The file block's values.
struct RichFile {
    QString url, name, mime, previewUrl, downloadUrl;
    qint64 size = 0;
    static RichFile of(const Json &block);
};

// Opens the picture in the attachment viewer; nothing for an empty address.
void openRichImage(QWidget *context, const QString &url, const QString &name);
// Opens the file by its route; nothing when `url` is empty.
void openRichFile(QWidget *context, const Json &block);
// Downloads the file into the downloads folder (the saved notice, or the failure toast).
QCoro::Task<void> downloadRichFile(Json block);

// The page of a file the app cannot preview: its preview or glyph, name,
// size, the notice, "Download" and "Open in another app".
// Object names: "rich-file-fallback", "rich-fallback-download", "rich-fallback-external".
class RichFileFallbackScreen : public QWidget {
    Q_OBJECT
public:
    explicit RichFileFallbackScreen(Json block, QWidget *parent = nullptr);
    const Json &block() const { return block_; }

private:
    Json block_;
};

} // namespace zelto::rich
