#pragma once
// The card of a file attached to a message (any file not shown as a picture,
// video, voice note or drawing): a preview area with the kind's glyph and
// colour, or a thumbnail of a PDF's first page; the name; the extension and
// size; the scan chip; and a download button. Opening and downloading a file
// the scan marked "warn" or "danger" first ask through the scan dialog.
//
// The message list paints the card of every row with paintAttachmentCard
// from its look (no widget); the AttachmentCard widget uses the same painter.
//
// Children for widget tests: the card is named "attachment-card".

#include "zelto/core/attachment_download.h"
#include "zelto/core/attachment_scan.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QRectF>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QFont;
class QPainter;

namespace zelto {

inline constexpr qreal kAttachmentCardWidth = 240;
inline constexpr qint64 kAttachmentThumbMaxBytes = 20971520;  // 20 MiB

struct FileKind {
    enum class Kind { Pdf, Spreadsheet, Text, Presentation, Archive, Video, Audio, Other } kind = Kind::Other;
    char32_t glyph = 0;
    QRgb color = 0;
    bool operator==(const FileKind &) const = default;
};

// The card's derived values, kept apart from the view so tests read them as tables.
struct AttachmentFacts {
    // `name`, else "file" in the current language.
    static QString fileName(const QString &name);
    // The extension of `name` (or, without name, of `url` before its "?"),
    // lower-cased; empty without a dot, after a final dot and beyond 5 characters.
    static QString ext(const QString &name, const QString &url);
    static bool isPdf(const QString &ext, const QString &mime);
    // A PDF thumbnail is wanted: auto-download, not dangerous, a PDF, an
    // address, at most 20 MiB (0 passes).
    static bool previewable(bool autoDownload, const std::optional<AttachmentScan> &scan, const QString &ext,
                            const QString &mime, const QString &url, qint64 size);
    static FileKind kindOf(const QString &ext, const QString &mime);
    // "PDF · 2.4 MB": the upper-cased extension and the size above 0, joined.
    static QString metaLine(const QString &ext, qint64 size);
};

// What the card shows; the painter and the hit test read it.
struct AttachmentCardLook {
    QRectF box;            // the whole card, 240 wide
    bool isMine = false;
    QString fileName;
    QString ext;
    QString meta;
    FileKind kind;
    bool previewable = false;  // the plain preview area is 132 high, else 92
    QImage thumb;              // the PDF's first page, or null
    std::optional<AttachmentScan> scan;
    bool busy = false;
    bool canDownload = true;   // an address to download
    qreal spinTurn = 0;
};

// A file name on at most two lines of `width`, the second cut with an ellipsis.
QStringList attachmentNameLines(const QString &text, const QFont &font, qreal width);

// The card's height for its look at `box.width()`.
qreal attachmentCardHeight(const AttachmentCardLook &look);
void paintAttachmentCard(QPainter &p, const AttachmentCardLook &look);
// The download button's place in the card.
QRectF attachmentDownloadRect(const AttachmentCardLook &look);

// The PDF thumbnail of `url` for the painted list: the image once the cache
// has it, else null (and the thumbnail is asked for once).
QImage attachmentThumbFor(const QString &url, const QString &name, qint64 size);

class AttachmentCard : public QWidget {
    Q_OBJECT
public:
    struct Config {
        bool autoDownload = false;
        std::optional<AttachmentScan> scan;
        QString url;  // the address, or the local path while there is none
        QString name;
        QString mime;
        qint64 size = 0;
        bool isMine = false;
        std::function<void()> onOpen;  // none: not tappable
    };

    explicit AttachmentCard(Config config, QWidget *parent = nullptr);
    ~AttachmentCard() override;
    void setConfig(Config config);
    const Config &config() const { return config_; }
    AttachmentCardLook look() const;
    bool busy() const { return busy_; }
    bool thumbWanted() const { return thumbWanted_; }

    // Whether the user may go on: the scan dialog for "warn" and "danger".
    QCoro::Task<bool> guard();
    QCoro::Task<void> open();
    // Downloads into the downloads folder (nothing while busy).
    QCoro::Task<void> save();

    QSize sizeHint() const override;

    // What downloads (AttachmentDownload::download unless a test replaced it).
    static std::function<QCoro::Task<QString>(AttachmentRef)> &download();
    // The scan dialog; the chat room installs it. Unset, a risky file is not opened.
    static std::function<QCoro::Task<bool>(QWidget *, QString, AttachmentScan)> &scanDialog();
    // The thumbnail job (AttachmentFiles::pdfThumb unless a test replaced it).
    static std::function<QCoro::Task<std::optional<QString>>(QString, QString, qint64)> &pdfThumb();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void startThumb();
    AttachmentRef ref() const;

    Config config_;
    bool busy_ = false;
    bool thumbWanted_ = false;
    QImage thumb_;
    QString thumbKey_;
    bool thumbAuto_ = false;
    quint64 thumbGeneration_ = 0;
};

} // namespace zelto
