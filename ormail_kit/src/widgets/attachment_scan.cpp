/*
 * Gets the scan verdict of an attachment, keeps it, shows it and asks the user about it.
 * scanAttachment looks in one table of shared jobs; a job's work is fetchScan, which asks the
 * service, has the reply parsed and turns a failure into a "warn" fallback, so callers get a
 * verdict either way. A finished job stays in the table as the cache, and an identity change
 * empties it. ScanChip draws a verdict, or the checking state while it has none, and
 * showScanDialog builds its question from the same record and reason texts.
 */
#include "ormail_kit/src/widgets/attachment_scan.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/attachment_save.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/shared_job.h"

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <map>

namespace ormail_kit {

namespace {

// An archive of 45 listed members shows 30 lines and then one line that counts the other 15.
constexpr int kListedEntriesMax = 30;
constexpr QRgb kDialogDanger = 0xFFD93025;

// A missing key passes as null and is read as an empty list. A value of another type throws, which
// in fetchScan ends in the fallback and in dropping the job, so that a malformed reply is asked
// for again later.
const Json &listOrNone(const Json &j, const char *key) {
    const Json &v = member(j, key);
    if (!v.is_null() && !v.is_array()) throw FormatError(std::string("\"") + key + "\" is not a list");
    return v;
}

// Floats are cut towards zero (12.9 gives 12); a string, a boolean or null gives 0.
qint64 wholeNumber(const Json &v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number_float()) return qint64(std::trunc(v.get<double>()));
    return 0;
}

using ScanJob = framework::SharedJob<AttachmentScan>;

// Jobs are held by shared_ptr, so clearing the table does not take a job away from a caller that
// still holds it.
struct ScanCache {
    std::map<QString, std::shared_ptr<ScanJob>> jobs;
    bool watching = false;
};

ScanCache &scanCache() {
    static ScanCache c;
    if (!c.watching) {
        // Set before the hook is registered, because the hook calls scanCache() itself and must
        // not register a second one.
        c.watching = true;
        AttachmentFiles::onIdentityChange([] { scanCache().jobs.clear(); });
    }
    // The hook lives as long as the process, as does the static table it clears.
    return c;
}

// The arguments are taken by value because the coroutine goes on after its caller's frame may be
// gone. `own` is weak so that the work does not keep alive the job that runs it.
QCoro::Task<AttachmentScan> fetchScan(QString key, qint64 uid, QString folder, MailAttachment attachment,
                                      std::weak_ptr<ScanJob> own) {
    try {
        GetOptions options;
        options.query = Json{{"folder", folder.toStdString()}, {"part", attachment.part.toStdString()},
                             {"filename", attachment.filename.toStdString()}};
        auto asking = AppState::I().api().get(QStringLiteral("attachment/%1/scan").arg(uid), std::move(options));
        const Json reply = co_await std::move(asking);
        const Json &scan = member(reply, "scan");
        // This return is a normal end, not a throw, so the job stays in the table with the
        // fallback as its answer.
        if (!scan.is_object()) co_return AttachmentScan::fallback();
        co_return AttachmentScan::fromJson(scan);
    } catch (const std::exception &) {
    }
    // Not kept: a later look asks again.
    ScanCache &c = scanCache();
    // The table may have been cleared during the request and the same key taken by a newer job.
    // Comparing with `own` removes the entry only when it is still this job, so a late failure
    // cannot throw out the newer one.
    if (const auto it = c.jobs.find(key); it != c.jobs.end() && it->second == own.lock()) c.jobs.erase(it);
    co_return AttachmentScan::fallback();
}

// `inner` is the mark drawn inside the shield outline. The stroke colour here is only a
// placeholder, as paintEvent hands the drawing to tintedSvg together with the ink.
QString shieldSvg(const char *inner) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"#000\" "
                          "stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
                          "<path d=\"M12 22s8-4 8-10V5l-8-3-8 3v7c0 6 8 10 8 10z\"/>%1</svg>")
        .arg(QString::fromLatin1(inner));
}

QString hourglassSvg() {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"#000\" "
                          "stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
                          "<path d=\"M6 2h12M6 22h12M7 2c0 5 10 7 10 10S7 17 7 22M17 2c0 5-10 7-10 10s10 5 10 10\"/></svg>");
}

} // namespace

// Wrapping is on by default; a caller that wants one clipped line turns it off afterwards, as the
// archive entries in the dialog do.
QLabel *plainTextLabel(const QString &text, const QString &style, const char *objectName) {
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    if (objectName) label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

AttachmentScan AttachmentScan::fromJson(const Json &j) {
    AttachmentScan s;
    const Json &status = member(j, "status");
    // A missing or non-text status counts as "warn", so it leads to a question. An unknown text is
    // kept as it is and still needs confirming, since only "safe" skips that.
    s.status = status.is_string() ? _s(status) : QStringLiteral("warn");
    s.engine = _s(member(j, "engine"));
    // Both lists are checked before either is read. Inside them, items that are not objects are
    // skipped without an error, so the parsed list can be shorter than the one sent.
    const Json &reasons = listOrNone(j, "reasons");
    const Json &entries = listOrNone(j, "entries");
    if (reasons.is_array())
        for (const Json &r : reasons)
            if (r.is_object()) s.reasons.push_back({_s(member(r, "code")), _s(member(r, "detail")), _s(member(r, "where"))});
    if (entries.is_array())
        for (const Json &e : entries)
            if (e.is_object()) s.entries.push_back({_b(member(e, "encrypted")), _s(member(e, "name")), wholeNumber(member(e, "size"))});
    // A missing count becomes 0, which is why the dialog compares it with the length of the list.
    s.entryCount = wholeNumber(member(j, "entryCount"));
    return s;
}

// The status is not set here: it comes from the member's default, "warn".
AttachmentScan AttachmentScan::fallback() {
    AttachmentScan s;
    s.reasons.push_back({QStringLiteral("scan_error"), {}, {}});
    return s;
}

QCoro::Task<AttachmentScan> scanAttachment(qint64 uid, QString folder, MailAttachment attachment) {
    // scanCache() comes first because it registers the clearing hook. followIdentity then runs
    // before the key is built and the table is read, so a change reported during that call clears
    // the table ahead of the lookup.
    ScanCache &c = scanCache();
    AttachmentFiles::followIdentity();
    const QString key = AppState::I().cacheScope() + QLatin1Char('|') + folder + QLatin1Char('|') + QString::number(uid) +
                        QLatin1Char('|') + attachment.part;
    // The job is in the table when its work starts: the work knows which entry is its own.
    auto start = [&] { return fetchScan(key, uid, folder, attachment, std::weak_ptr<ScanJob>(c.jobs[key])); };
    // A key already in the table joins the running or finished job; otherwise `start` supplies the
    // work for a new one.
    std::shared_ptr<ScanJob> job = framework::sharedJobFor<AttachmentScan>(c.jobs, key, start, {}, QStringLiteral("mail attachment scan"));
    typename ScanJob::Waiter waiting(job);
    co_return co_await waiting;
}

void resetScanCacheForTests() { scanCache().jobs.clear(); }

QString scanReasonText(const L &l, const ScanReason &reason) {
    // Matches a pair of brackets with nothing but blanks inside, ASCII or full-width, together
    // with the blanks before it. With an empty detail "Macro ({d})" becomes "Macro ()" and then
    // "Macro".
    static const QRegularExpression emptyParens(QStringLiteral("\\s*[（(]\\s*[）)]"));
    QString t = l.t(QStringLiteral("scanr_") + reason.code);
    t.replace(QLatin1String("{d}"), reason.detail);
    t.replace(emptyParens, QString());
    // Added after the bracket clean-up, so a member called "a().js" keeps its brackets.
    if (!reason.where.isEmpty()) t += QStringLiteral(" — ") + l.t("scan_in") + QStringLiteral(": ") + reason.where;
    return t;
}

// ---- chip

ScanChip::ScanChip(std::optional<AttachmentScan> scan, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), scan_(std::move(scan)), onTap_(std::move(onTap)) {
    // The label is still empty here. It is filled by refresh, which runs on the Polish event or on
    // setScan, whichever comes first.
    setObjectName(QStringLiteral("ormail-scan-chip"));
    setAttribute(Qt::WA_Hover);
}

void ScanChip::setScan(std::optional<AttachmentScan> scan) {
    scan_ = std::move(scan);
    refresh();
}

// An empty function makes the chip passive: it gets the arrow cursor, and clicks go on to the
// parent widget.
void ScanChip::setOnTap(std::function<void()> onTap) {
    onTap_ = std::move(onTap);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// No verdict means checking, the one state without an outline and the one whose fill follows the
// dark theme. A status that is neither "safe" nor "danger" ends in the warning look.
ScanChip::Look ScanChip::lookOf(const std::optional<AttachmentScan> &scan, const QTokens &t) {
    if (!scan)
        return {"scan_checking", t.muted, QColor::fromRgba(t.dark ? 0xFF2A2F36 : 0xFFF1F3F4), std::nullopt, hourglassSvg()};
    if (scan->isSafe())
        return {"scan_safe", QColor::fromRgba(0xFF137333), QColor::fromRgba(0xFFE6F4EA), QColor::fromRgba(0xFFA8DAB5),
                shieldSvg("<path d=\"M9 12l2 2 4-4\"/>")};
    if (scan->isDanger())
        return {"scan_danger", QColor::fromRgba(0xFFB3261E), QColor::fromRgba(0xFFFCE8E6), QColor::fromRgba(0xFFF4B4AE),
                shieldSvg("<path d=\"M12 8v4M12 16h.01\"/>")};
    return {"scan_warn", QColor::fromRgba(0xFF8A5A00), QColor::fromRgba(0xFFFEF7E0), QColor::fromRgba(0xFFF6D77A), helpIconSvg()};
}

// A warning or danger verdict without reasons gives an empty text. For a safe one, engines other
// than "clamav+rules" get the rules text.
QString ScanChip::tipOf(const L &l, const std::optional<AttachmentScan> &scan) {
    if (!scan) return l.t("scan_checking");
    if (scan->isSafe()) return l.t(scan->engine == QLatin1String("clamav+rules") ? "scan_tip_av" : "scan_tip_rules");
    QStringList parts;
    for (const ScanReason &r : scan->reasons) parts << scanReasonText(l, r);
    return parts.join(QStringLiteral(" / "));
}

void ScanChip::refresh() {
    const L l = L::of(this);
    label_ = l.t(lookOf(scan_, QTokens::of(this)).labelKey);
    setToolTip(plainTip(tipOf(l, scan_)));
    // sizeHint measures the label, so the layout has to be told after the label has changed;
    // update() alone would repaint at the old width.
    updateGeometry();
    update();
}

bool ScanChip::event(QEvent *e) {
    if (e->type() == QEvent::Polish) refresh();
    return QWidget::event(e);
}

QSize ScanChip::sizeHint() const {
    QFont f = kitFont(font(), 11, QFont::Bold);
    const QFontMetrics fm(f);
    // Left margin, icon, gap, text and right margin: a label 60 pixels wide gives 8 + 12 + 4 + 60
    // + 8 = 92.
    return {8 + 12 + 4 + fm.horizontalAdvance(label_) + 8, 20};
}

void ScanChip::paintEvent(QPaintEvent *) {
    const Look look = lookOf(scan_, QTokens::of(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the one-pixel outline falls on whole pixels instead of
    // blurring over two. The radius of half the height makes the ends round: at a height of 20 it
    // is 9.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(look.outline ? QPen(*look.outline, 1) : Qt::NoPen);
    p.setBrush(look.fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QImage icon = tintedSvg(look.iconSvg, 12, look.ink, devicePixelRatioF());
    p.drawImage(QRectF(8, (height() - 12) / 2.0, 12, 12), icon);
    p.setPen(look.ink);
    p.setFont(kitFont(font(), 11, QFont::Bold));
    // The text starts at 24, which is 8 + 12 + 4 from sizeHint, and leaves 6 on the right, two
    // less than the hint reserved. These numbers and those in sizeHint must change together, or
    // the label gets cut.
    p.drawText(QRectF(24, 0, width() - 24 - 6, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

void ScanChip::mouseReleaseEvent(QMouseEvent *e) {
    // Qt sends the release to the widget that got the press even when the pointer has left it,
    // hence the test of the position. Without a handler the base class ignores the event and it
    // reaches the parent, so a tile below takes the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) {
        // Called through a copy, because the handler may lead to setOnTap, which replaces onTap_
        // while it is still running.
        auto tap = onTap_;
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

// ---- dialog

QCoro::Task<bool> showScanDialog(QWidget *context, MailAttachment attachment, AttachmentScan scan, bool open) {
    // `context` is used only up to the point where the dialog is run. After the await only the
    // result is touched, so the context may go while the question is open.
    const L l = L::of(context);
    const QTokens t = QTokens::of(context);
    const bool danger = scan.isDanger();
    const QString title = l.t(danger ? "scan_title_danger" : "scan_title_warn");
    QDialog *dialog = kitDialog(context, title, QStringLiteral("ormail-scan-dialog"));
    const QString ink = cssColor(t.ink);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *chip = new ScanChip(scan);
    head->addWidget(chip, 0, Qt::AlignVCenter);
    head->addWidget(plainTextLabel(title, QStringLiteral("color: %1; font-size: 17px; font-weight: 600;").arg(ink), "ormail-scan-title"), 1);
    layout->addLayout(head);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The selectors name the scroll area and the body, so the transparent background does not
    // reach the labels' own styles.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #ormail-scan-body { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("ormail-scan-body"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(plainTextLabel(attachment.filename, QStringLiteral("color: %1; font-weight: 600;").arg(ink), "ormail-scan-name"));
    col->addWidget(plainTextLabel(l.t(danger ? "scan_intro_danger" : "scan_intro_warn"), QStringLiteral("color: %1;").arg(ink)));
    const QString bold = QStringLiteral("color: %1; font-weight: 700;").arg(ink);
    if (!scan.reasons.empty()) {
        col->addWidget(plainTextLabel(l.t("scan_reasons"), bold));
        for (const ScanReason &r : scan.reasons)
            col->addWidget(plainTextLabel(QStringLiteral("• ") + scanReasonText(l, r), QStringLiteral("color: %1;").arg(ink), "ormail-scan-reason"));
    }
    if (!scan.entries.empty()) {
        col->addWidget(plainTextLabel(l.t("scan_contents"), bold));
        auto *box = new QFrame;
        box->setObjectName(QStringLiteral("ormail-scan-contents"));
        box->setStyleSheet(QStringLiteral("#ormail-scan-contents { background: %1; border-radius: 8px; }")
                               .arg(t.dark ? QStringLiteral("#22272E") : QStringLiteral("#F8F9FA")));
        auto *lines = new QVBoxLayout(box);
        lines->setContentsMargins(10, 8, 10, 8);
        lines->setSpacing(2);
        const int listed = int(std::min<size_t>(scan.entries.size(), kListedEntriesMax));
        for (int i = 0; i < listed; ++i) {
            const ScanEntry &e = scan.entries[size_t(i)];
            QString text = e.name;
            if (e.encrypted) text += QStringLiteral(" 🔒 ") + l.t("scan_pw");
            auto *line = plainTextLabel(text, QStringLiteral("color: %1; font-size: 12px;").arg(ink), "ormail-scan-entry");
            // An entry stays on one line, and its ignored width hint keeps a long member name from
            // widening the dialog. The part cut off can be read in the tooltip.
            line->setWordWrap(false);
            line->setMinimumWidth(0);
            line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            line->setToolTip(plainTip(text));
            lines->addWidget(line);
        }
        // The members not shown: of the archive's count, or of the list when it is longer.
        const qint64 more = std::max(scan.entryCount, qint64(scan.entries.size())) - listed;
        // With 45 entries and a count of 100, 30 are listed and 70 remain. With a count of 0 the
        // list's length is used and 15 remain. Twelve entries with a count of 12 leave nothing,
        // and no line is added.
        if (more > 0)
            lines->addWidget(plainTextLabel(l.t("scan_more_files", {{QStringLiteral("n"), QString::number(more)}}),
                                        QStringLiteral("color: %1; font-size: 12px;").arg(cssColor(t.muted)), "ormail-scan-more"));
        col->addWidget(box);
    }
    // Null means that no acknowledgement is asked for; the confirm handler below relies on this.
    QCheckBox *ack = nullptr;
    if (danger) {
        ack = new QCheckBox(l.t("scan_ack"));
        ack->setObjectName(QStringLiteral("ormail-scan-ack"));
        ack->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(ink));
        col->addWidget(ack);
    }
    col->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(l.t("cancel"));
    cancel->setObjectName(QStringLiteral("ormail-scan-cancel"));
    cancel->setFlat(true);
    cancel->setProperty("ormailRole", QStringLiteral("text"));
    auto *yes = new QPushButton(l.t(open ? "scan_open_anyway" : "scan_download_anyway"));
    yes->setObjectName(QStringLiteral("scan-confirm"));
    yes->setFlat(true);
    yes->setProperty("ormailRole", QStringLiteral("text"));
    if (danger) {
        yes->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; } QPushButton:disabled { color: %2; }")
                               .arg(cssColor(QColor::fromRgba(kDialogDanger)), cssColor(t.muted)));
        // The box starts unticked, so the button starts disabled; from then on the toggled signal
        // keeps the two in step, also when the tick is taken away again.
        yes->setEnabled(false);
        QObject::connect(ack, &QCheckBox::toggled, yes, &QPushButton::setEnabled);
    }
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The tick is tested again here, so accepting does not rest on the button's enabled state
    // alone.
    QObject::connect(yes, &QPushButton::clicked, dialog, [dialog, ack] {
        if (!ack || ack->isChecked()) dialog->accept();
    });
    buttons->addWidget(cancel);
    buttons->addWidget(yes);
    layout->addLayout(buttons);
    // Opens at its natural height. The scroll area has the stretch, so a resized dialog gives or
    // takes height there while title and buttons keep theirs.
    dialog->resize(460, dialog->sizeHint().height());
    auto running = runDialog(dialog);
    const bool ok = co_await std::move(running);
    co_return ok;
}

} // namespace ormail_kit
