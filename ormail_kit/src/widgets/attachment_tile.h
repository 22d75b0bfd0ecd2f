#pragma once
// The attachments of a message under its body: a count header and a
// wrapping row of tiles. A tile shows the file's kind glyph, name, size and
// scan chip, and offers preview (kinds that can be previewed), download and
// open (the others), and save as (its download button). Before each of them
// the tile consults the scan verdict and asks the user for anything that is
// not "safe"; a dangerous file is never previewed, and its download carries
// the user's acknowledgement (`ack`).
//
// Children for widget tests: the box "ormail-attachments" with its header
// "ormail-attachments-count"; each tile "ormail-att:<part>" with its
// "ormail-att-name", "ormail-att-size", the chip "ormail-scan-chip", the eye
// button "ormail-att-preview" and the download button "att-save-as".

#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/widgets/attachment_scan.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QFrame>
#include <QLabel>

#include <functional>
#include <optional>
#include <vector>

namespace framework {
class Navigator;
}

namespace ormail_kit {

struct QTokens;
class QIconButton;

// One line of plain text, cut with an ellipsis to the width it gets (the whole text as its tooltip).
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QString text, QWidget *parent = nullptr);
    const QString &fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QString full_;
};

// "image", "pdf", "office", or empty (no preview).
QString attachmentPreviewKind(const MailAttachment &attachment);

// The save-as step after a download: the save dialog, then "Saved: {name}"
// with an Open action. Nothing more once `context` is gone or the dialog was
// dismissed; failures to read or write pass on.
QCoro::Task<void> saveDownloadedAttachment(QWidget *context, QString downloadedPath, MailAttachment attachment);

// Pushes `page` on `nav`, sliding in from the right edge (240 ms); what the page popped with.
QCoro::Task<QVariant> _slideRoute(framework::Navigator *nav, QWidget *page);
// Slides `page` back out to the right edge (240 ms), then runs `then` (its pop).
void slideOutThen(QWidget *page, std::function<void()> then);

class AttachmentsBox : public QWidget {
    Q_OBJECT
public:
    AttachmentsBox(qint64 uid, QString folder, std::vector<MailAttachment> attachments, QWidget *parent = nullptr);

protected:
    bool event(QEvent *e) override;

private:
    void build();
    qint64 uid_;
    QString folder_;
    std::vector<MailAttachment> attachments_;
    bool built_ = false;
};

class AttachmentTile : public QFrame {
    Q_OBJECT
public:
    struct Glyph {
        QString icon;
        QColor colour;
    };
    struct Guard {
        bool ack = false;
        bool go = false;
    };

    AttachmentTile(qint64 uid, QString folder, MailAttachment attachment, QWidget *parent = nullptr);
    ~AttachmentTile() override;

    const MailAttachment &attachment() const { return attachment_; }
    bool busy() const { return busy_; }
    double progress() const { return progress_; }
    const std::optional<AttachmentScan> &scan() const { return scan_; }
    // Where this tile writes its downloaded copy.
    QString copyPath() const;

    QSize sizeHint() const override;

    static Glyph _glyph(const MailAttachment &attachment, const QTokens &t);
    // The name of the downloaded copy: no path parts, only ASCII letters and
    // digits, "_", blanks, ".", "-", "(", ")", "[", "]"; "anexo_<uid>" when empty.
    static QString _safeName(const QString &filename, qint64 uid);

    QCoro::Task<Guard> _guard();
    QCoro::Task<void> _download();
    QCoro::Task<void> _saveAs();
    QCoro::Task<void> _preview();

protected:
    bool event(QEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    class Square;
    void build();
    void setScan(AttachmentScan scan);
    void setBusy(bool busy);
    void setProgress(double fraction);
    void restyle();
    QCoro::Task<void> watchScan();
    // Guard, then the download to the copy; the copy's path, none when stopped.
    QCoro::Task<std::optional<QString>> fetchCopy();
    void fail(std::exception_ptr failure);

    qint64 uid_;
    QString folder_;
    MailAttachment attachment_;
    QString kind_;
    bool busy_ = false;
    double progress_ = 0;
    std::optional<AttachmentScan> scan_;
    bool built_ = false;
    Square *square_ = nullptr;
    ScanChip *chip_ = nullptr;
    QIconButton *save_ = nullptr;
};

} // namespace ormail_kit
