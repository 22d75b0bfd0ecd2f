#pragma once
// The mail service's virus-scan verdict of an attachment: the record and its
// parse, the fetch shared by every caller of one attachment and cached for
// the signed-in mailbox, the chip that shows it and the dialog that asks the
// user before a file that could not be verified, or looks dangerous, is
// downloaded or opened.
//
// The cache is keyed by the mailbox (the state's cache scope), the folder,
// the uid and the part, and forgets everything when the mail identity
// changes (sign-out, wipe, switch of mailbox, new sign-in): a verdict of one
// mailbox never stands for a file of another.
//
// Children for widget tests: the dialog "ormail-scan-dialog" with its
// "ormail-scan-ack" box, "scan-confirm" button and "ormail-scan-cancel";
// its lines "ormail-scan-reason" and "ormail-scan-entry", the last line
// "ormail-scan-more" and the contents box "ormail-scan-contents".

#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/core/models.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace ormail_kit {

class L;
struct QTokens;

struct ScanReason {
    QString code;
    QString detail;
    QString where;  // the archive member it was found in; empty for the file itself
};

struct ScanEntry {
    bool encrypted = false;
    QString name;
    qint64 size = 0;
};

struct AttachmentScan {
    QString status = QStringLiteral("warn");
    QString engine;
    std::vector<ScanReason> reasons;
    std::vector<ScanEntry> entries;  // the listed members of an archive
    qint64 entryCount = 0;           // members in all, may exceed the listed ones

    // The user confirms first for every verdict but "safe": a status the
    // kit does not know is asked about as a warning.
    bool needsConfirm() const { return !isSafe(); }
    bool isDanger() const { return status == QLatin1String("danger"); }
    bool isSafe() const { return status == QLatin1String("safe"); }

    // Throws FormatError when `reasons` or `entries` is present but not a list.
    static AttachmentScan fromJson(const Json &j);
    // "warn" with the one reason `scan_error`: no verdict could be had.
    static AttachmentScan fallback();
};

// The verdict of one attachment (never fails: the fallback when none could be
// had). Callers of one attachment share one request; an answer without a
// verdict is kept, a failed request is not.
QCoro::Task<AttachmentScan> scanAttachment(qint64 uid, QString folder, MailAttachment attachment);
// Forgets every verdict (tests; the identity watch does it by itself).
void resetScanCacheForTests();

// A wrapping label of plain text (names and server texts are never markup).
QLabel *plainTextLabel(const QString &text, const QString &style, const char *objectName = nullptr);

// The display text of one reason.
QString scanReasonText(const L &l, const ScanReason &reason);

// A small pill for a verdict, or the checking state while there is none.
class ScanChip : public QWidget {
    Q_OBJECT
public:
    explicit ScanChip(std::optional<AttachmentScan> scan = {}, std::function<void()> onTap = {}, QWidget *parent = nullptr);
    void setScan(std::optional<AttachmentScan> scan);
    void setOnTap(std::function<void()> onTap);
    const QString &label() const { return label_; }
    QSize sizeHint() const override;

    struct Look {
        const char *labelKey;
        QColor ink, fill;
        std::optional<QColor> outline;
        QString iconSvg;
    };
    static Look lookOf(const std::optional<AttachmentScan> &scan, const QTokens &t);
    // The tooltip: the label while checking; for a safe verdict who checked
    // it; otherwise the reasons joined with " / ".
    static QString tipOf(const L &l, const std::optional<AttachmentScan> &scan);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    bool event(QEvent *e) override;

private:
    void refresh();
    std::optional<AttachmentScan> scan_;
    std::function<void()> onTap_;
    QString label_;
};

// Asks before a file with a warning or danger verdict is opened (`open`:
// "Open anyway") or downloaded ("Download anyway"); true only when the user
// pressed the confirm button, which for danger needs the acknowledgement
// ticked. Check the caller is still there after awaiting.
QCoro::Task<bool> showScanDialog(QWidget *context, MailAttachment attachment, AttachmentScan scan, bool open);

} // namespace ormail_kit
