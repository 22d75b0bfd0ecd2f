/*
 * Shows a mail's attachments as a wrapping row of tiles and carries out what the user asks of
 * them: preview, save or open. Each tile asks for its scan verdict when it is made, and the
 * actions wait for that verdict, with a dialog where it needs confirming. fetchCopy then downloads
 * a local copy, which goes to the system's opener, the share sheet or the save dialog, while a
 * preview is pushed on the navigator with a slide. The tile's verdict, busy flag and progress are
 * its shared state, and restyle passes them to the child widgets. Awaits that may outlast the tile
 * are guarded: an empty result means it is gone and its members must not be touched.
 */
#include "ormail_kit/src/widgets/attachment_tile.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/attachment_save.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/widgets/attachment_preview_page.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/clock.h"
#include "framework/flow_layout.h"
#include "framework/guard.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include "platform/share.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace ormail_kit {

namespace {

constexpr int kTileMinWidth = 190;
constexpr int kTileMaxWidth = 280;
constexpr int kTileWidth = 260;  // what a tile asks for within its bounds
constexpr int kSquare = 40;
constexpr int kTileGap = 10;
constexpr QRgb kGlyphImage = 0xFF188038;
constexpr QRgb kGlyphPdf = 0xFFD93025;
constexpr QRgb kDangerBorder = 0xFFF4B4AE;
constexpr framework::Duration kSlide{240};

// Only the last part counts, in lower case: "Report.PDF" gives "pdf" and "a.tar.gz" gives "gz". A
// name ending in a dot, or with more than eight characters after it, gives an empty string.
QString extensionOf(const QString &filename) {
    static const QRegularExpression ext(QStringLiteral("\\.([a-z0-9]{1,8})\\z"));
    const QRegularExpressionMatch m = ext.match(filename.toLower());
    return m.hasMatch() ? m.captured(1) : QString();
}

// The cubic curve (0.2, 0.7) (0.3, 1.0) at time fraction `t`.
double slideCurve(double t) {
    const double x1 = 0.2, y1 = 0.7, x2 = 0.3, y2 = 1.0;
    // One coordinate of a cubic curve that runs from 0 to 1, with `a` and `b` as the coordinates
    // of its two inner points.
    auto bez = [](double a, double b, double s) { return 3 * a * s * (1 - s) * (1 - s) + 3 * b * s * s * (1 - s) + s * s * s; };
    double lo = 0, hi = 1, s = t;
    // The curve gives time and place both as functions of `s`, so `s` has to be found for the time
    // `t` first. Time grows with `s`, so halving the range 30 times brings it within about a
    // billionth. For s = 0.5 the time is 0.3125 and the place 0.7625: after a third of the time,
    // three quarters of the way are done.
    for (int i = 0; i < 30; ++i) {
        s = (lo + hi) / 2;
        if (bez(x1, x2, s) < t) lo = s;
        else hi = s;
    }
    return bez(y1, y2, s);
}

} // namespace

// The kind glyph on its weak accent square, or the progress ring while busy.
class AttachmentTile::Square : public QWidget {
public:
    explicit Square(Glyph glyph) : glyph_(std::move(glyph)), spin_(std::make_unique<framework::Timer>()) {
        setFixedSize(kSquare, kSquare);
        spin_->setCallback([this] {
            // Twelve steps of 30 degrees make one turn.
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }
    void setState(bool busy, double progress) {
        busy_ = busy;
        progress_ = progress;
        // The ring turns only while no fraction is known. The first positive fraction stops the
        // timer, and from then on each new value repaints the arc.
        if (busy_ && progress_ <= 0) spin_->start(framework::Duration(80), true);
        else spin_->stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const QTokens &t = QTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentWeak);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        if (!busy_) {
            const QImage icon = iconImage(glyph_.icon, 22, glyph_.colour, devicePixelRatioF());
            p.drawImage(QRectF((width() - 22) / 2.0, (height() - 22) / 2.0, 22, 22), icon);
            return;
        }
        QPen pen(t.accent, 2.6);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF ring = QRectF(rect()).adjusted(10, 10, -10, -10);
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc so
        // starts at the top and a negative span runs clockwise: a fraction of 0.25 gives -1440, a
        // quarter turn. The cap covers more bytes received than announced. Without a fraction, a
        // 270 degree arc is drawn whose start moves clockwise with the angle.
        if (progress_ > 0) p.drawArc(ring, 90 * 16, -int(std::lround(360 * 16 * std::min(1.0, progress_))));
        else p.drawArc(ring, -angle_ * 16, 270 * 16);
    }

private:
    Glyph glyph_;
    bool busy_ = false;
    double progress_ = 0;
    int angle_ = 0;
    std::unique_ptr<framework::Timer> spin_;
};

ElidedLabel::ElidedLabel(QString text, QWidget *parent) : QLabel(parent), full_(std::move(text)) {
    setTextFormat(Qt::PlainText);
    setMinimumWidth(0);
    // With its width hint ignored, the label can be made narrower than its text, so a long file
    // name does not push the buttons out of the tile.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(full_);
    setText(full_);
}

void ElidedLabel::resizeEvent(QResizeEvent *e) {
    QLabel::resizeEvent(e);
    // Shortened from full_ and not from the current text, so the name comes back when the label
    // widens. As the layout ignores the width hint, the new text does not change the width again.
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
}

// A known hint from the service wins over the type and the name. An empty result means no preview:
// the tile then has no eye button and a click downloads the file.
QString attachmentPreviewKind(const MailAttachment &a) {
    const QString hint = a.previewKind.toLower();
    if (hint == QLatin1String("image") || hint == QLatin1String("pdf") || hint == QLatin1String("office")) return hint;
    // Parameters are cut off and case is evened out: "image/PNG; name=x" is compared as
    // "image/png".
    const QString mime = a.mimeType.section(QLatin1Char(';'), 0, 0).toLower().trimmed();
    const QString ext = extensionOf(a.filename);
    // Type or extension is enough, and PDF is tested first: a file sent as application/pdf but
    // named "x.docx" is a PDF here. Office files are recognised by extension alone.
    if (mime == QLatin1String("application/pdf") || ext == QLatin1String("pdf")) return QStringLiteral("pdf");
    static const QRegularExpression imageMime(QStringLiteral("^image/(bmp|gif|jpeg|png|webp)\\z"));
    static const QRegularExpression imageExt(QStringLiteral("^(bmp|gif|jpe?g|png|webp)\\z"));
    if (imageMime.match(mime).hasMatch() || imageExt.match(ext).hasMatch()) return QStringLiteral("image");
    static const QRegularExpression officeExt(QStringLiteral("^(docx?|xlsx?|pptx?|odt|ods|odp|rtf)\\z"));
    if (officeExt.match(ext).hasMatch()) return QStringLiteral("office");
    return {};
}

// An exception from saving is not caught here but passes to the caller; _download and _saveAs
// catch it and show it.
QCoro::Task<void> saveDownloadedAttachment(QWidget *context, QString downloadedPath, MailAttachment attachment) {
    const L l = L::of(context);
    const QString proposed = attachment.filename.isEmpty() ? AttachmentFiles::baseName(downloadedPath) : attachment.filename;
    auto saving = framework::guarded(context, AttachmentSave::saveAs(l.t("q5_att_save_title"), proposed, downloadedPath));
    const std::optional<AttachmentSaveResult> result = co_await std::move(saving);
    // Covers both a context that is gone and a user who cancelled; neither gets a message.
    if (!result || result->kind == AttachmentSaveKind::cancelled) co_return;
    // The user may have typed another name in the save dialog, so for a saved file the name is
    // taken from where it went. For the other kinds it is derived from the attachment's own name.
    const QString shown = result->kind == AttachmentSaveKind::savedFile
                              ? AttachmentFiles::baseName(QUrl(*result->uri).toLocalFile())
                              : AttachmentSave::fileSystemName(attachment.filename);
    // The toast's action can run long after this coroutine has ended, so it holds its own copies
    // of the result and the path and no pointer to the context.
    const AttachmentSaveResult saved = *result;
    toast(context, l.t("q5_att_saved", {{QStringLiteral("name"), shown}}), l.t("q5_att_open"), false, [saved, downloadedPath] {
        framework::detach(AttachmentSave::openSaved(saved, downloadedPath), QStringLiteral("mail open saved attachment"));
    });
}

namespace {

// Moves a page between the right edge and its place along the slide curve,
// on the clock; owned by the page, gone when done.
class Slide : public QObject {
public:
    // As a child of the page, a slide goes with it; if the page is destroyed on the way, `done` is
    // not called.
    Slide(QWidget *page, bool in, std::function<void()> done)
        : QObject(page), page_(page), in_(in), done_(std::move(done)), start_(framework::Clock::I().now()) {
        timer_.setCallback([this] { step(); });
        // The navigator's layout puts the page back in place whenever it lays out: hold it where the slide is.
        page_->installEventFilter(this);
        // The first step runs before the timer starts, so that an incoming page is already at the
        // right edge and does not flash in its final place.
        step();
        timer_.start(framework::Duration(16), true);
    }

protected:
    // The move made here raises another Move event, but by then the position is the wanted one, so
    // it stops there. Returning false lets the page handle its own events as well.
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == page_ && (e->type() == QEvent::Move || e->type() == QEvent::Resize) && page_->x() != wantedX())
            page_->move(wantedX(), page_->y());
        return false;
    }

private:
    // A page 800 wide with a quarter in view stands at x = 600.
    int wantedX() const { return int(std::lround(page_->width() * (1 - shown_))); }
    void step() {
        const auto passed = std::chrono::duration_cast<framework::Duration>(framework::Clock::I().now() - start_);
        const double t = std::min(1.0, double(passed.count()) / double(kSlide.count()));
        // Leaving uses the same curve turned round in value, so both directions start fast and
        // settle slowly.
        shown_ = in_ ? slideCurve(t) : 1 - slideCurve(t);
        page_->move(wantedX(), page_->y());
        if (t < 1) return;
        timer_.stop();
        page_->removeEventFilter(this);
        // `done` may delete the page and with it this object, so it is moved to a local and called
        // last, with no member touched afterwards. deleteLater is used because this code runs
        // inside the callback of timer_, a member that must not be destroyed yet.
        std::function<void()> done = std::move(done_);
        deleteLater();
        if (done) done();
    }
    QWidget *page_;
    bool in_;
    double shown_ = 0;  // the part of the page's width in view
    std::function<void()> done_;
    framework::TimePoint start_;
    framework::Timer timer_;
};

} // namespace

QCoro::Task<QVariant> _slideRoute(framework::Navigator *nav, QWidget *page) {
    // The push has to come before the slide, because the slide takes over the position that the
    // navigator gives the page. The task is awaited later and supplies the result of the route.
    auto pushing = nav->push(page);
    // On the stack now: in from the right edge.
    new Slide(page, true, {});
    const QVariant result = co_await std::move(pushing);
    co_return result;
}

// `then` runs once the page is wholly past the right edge, so removing the page belongs there.
void slideOutThen(QWidget *page, std::function<void()> then) { new Slide(page, false, std::move(then)); }

// ---- box

AttachmentsBox::AttachmentsBox(qint64 uid, QString folder, std::vector<MailAttachment> attachments, QWidget *parent)
    : QWidget(parent), uid_(uid), folder_(std::move(folder)), attachments_(std::move(attachments)) {
    setObjectName(QStringLiteral("ormail-attachments"));
    // With no attachments the box takes no height, and build adds no children.
    if (attachments_.empty()) setFixedHeight(0);
}

bool AttachmentsBox::event(QEvent *e) {
    // The flag keeps a second Polish event from building the contents twice.
    if (e->type() == QEvent::Polish && !built_) build();
    return QWidget::event(e);
}

void AttachmentsBox::build() {
    built_ = true;
    if (attachments_.empty()) return;
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 4, 0, 0);
    col->setSpacing(8);
    const int n = int(attachments_.size());
    auto *head = new QLabel(QString::number(n) + QLatin1Char(' ') + l.t(n == 1 ? "att_one" : "att_many"));
    head->setObjectName(QStringLiteral("ormail-attachments-count"));
    head->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600; color: %1;").arg(cssColor(t.muted)));
    col->addWidget(head);
    auto *wrap = new QWidget;
    auto *row = new framework::FlowLayout(wrap, kTileGap);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The number of rows depends on the width, so the column has to ask for the height that
    // belongs to the width it gives; a fixed height hint would cut off wrapped tiles.
    policy.setHeightForWidth(true);
    wrap->setSizePolicy(policy);
    for (const MailAttachment &a : attachments_) row->addWidget(new AttachmentTile(uid_, folder_, a));
    col->addWidget(wrap);
}

// ---- tile

AttachmentTile::AttachmentTile(qint64 uid, QString folder, MailAttachment attachment, QWidget *parent)
    : QFrame(parent), uid_(uid), folder_(std::move(folder)), attachment_(std::move(attachment)) {
    setObjectName(QStringLiteral("ormail-att:") + attachment_.part);
    kind_ = attachmentPreviewKind(attachment_);
    setMinimumWidth(kTileMinWidth);
    setMaximumWidth(kTileMaxWidth);
    setCursor(Qt::PointingHandCursor);
    // Started before the children exist. A verdict that arrives early is only stored in scan_,
    // since restyle does nothing until build has run, and build then shows it.
    framework::detach(watchScan(), QStringLiteral("mail attachment scan"));
}

AttachmentTile::~AttachmentTile() = default;

// The width does not depend on the name's length, so tiles ask for equal widths; the height comes
// from the contents.
QSize AttachmentTile::sizeHint() const { return {kTileWidth, QFrame::sizeHint().height()}; }

QString AttachmentTile::copyPath() const {
    return AttachmentFiles::copyPath(uid_, folder_, attachment_, _safeName(attachment_.filename, uid_));
}

AttachmentTile::Glyph AttachmentTile::_glyph(const MailAttachment &a, const QTokens &t) {
    // The previewable kinds are settled first, so the extensions below matter only for files
    // without a preview.
    const QString kind = attachmentPreviewKind(a);
    if (kind == QLatin1String("image")) return {QStringLiteral("eye"), QColor::fromRgba(kGlyphImage)};
    if (kind == QLatin1String("pdf")) return {QStringLiteral("file"), QColor::fromRgba(kGlyphPdf)};
    if (kind == QLatin1String("office")) return {QStringLiteral("file"), t.accent};
    const QString ext = extensionOf(a.filename);
    static const QStringList archives{QStringLiteral("zip"), QStringLiteral("rar"), QStringLiteral("7z"),
                                      QStringLiteral("gz"), QStringLiteral("tar")};
    if (archives.contains(ext)) return {QStringLiteral("archive"), t.muted};
    if (ext == QLatin1String("ics")) return {QStringLiteral("calendar"), t.accent};
    if (ext == QLatin1String("html") || ext == QLatin1String("htm")) return {QStringLiteral("globe"), t.muted};
    if (ext == QLatin1String("eml") || ext == QLatin1String("msg")) return {QStringLiteral("mail"), t.muted};
    return {QStringLiteral("paperclip"), t.muted};
}

// Each character outside the allowed set becomes one "_", so "Ação.pdf" turns into "A__o.pdf". If
// nothing is left, the uid makes the name, for example "anexo_42".
QString AttachmentTile::_safeName(const QString &filename, qint64 uid) {
    const QString name = sanitisedAttachmentName(AttachmentFiles::baseName(filename).trimmed());
    return name.isEmpty() ? QStringLiteral("anexo_") + QString::number(uid) : name;
}

bool AttachmentTile::event(QEvent *e) {
    if (e->type() == QEvent::Polish && !built_) build();
    return QFrame::event(e);
}

void AttachmentTile::build() {
    built_ = true;
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    const bool previewable = !kind_.isEmpty();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 8, 10);
    row->setSpacing(10);
    square_ = new Square(_glyph(attachment_, t));
    row->addWidget(square_, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *name = new ElidedLabel(attachment_.filename);
    name->setObjectName(QStringLiteral("ormail-att-name"));
    name->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600; color: %1; border: none;").arg(cssColor(t.ink)));
    texts->addWidget(name);
    QString size = humanBytes(attachment_.size);
    if (previewable) size += QStringLiteral(" · ") + l.t("att_open_preview");
    auto *sizeLabel = new ElidedLabel(size);
    sizeLabel->setObjectName(QStringLiteral("ormail-att-size"));
    sizeLabel->setStyleSheet(QStringLiteral("font-size: 12px; color: %1; border: none;").arg(cssColor(t.muted)));
    texts->addWidget(sizeLabel);
    chip_ = new ScanChip(scan_);
    texts->addWidget(chip_, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);
    // The button callbacks hold a guarded pointer, which turns null when the tile is destroyed.
    QPointer<AttachmentTile> self(this);
    if (previewable) {
        auto *eye = new QIconButton(QStringLiteral("eye"), [self] {
            if (self) framework::detach(self->_preview(), QStringLiteral("mail attachment preview"));
        }, l.t("rd_view_online"), 18, 32);
        eye->setObjectName(QStringLiteral("ormail-att-preview"));
        row->addWidget(eye, 0, Qt::AlignVCenter);
    }
    save_ = new QIconButton(QStringLiteral("download"), [self] {
        if (self) framework::detach(self->_saveAs(), QStringLiteral("mail attachment save"));
    }, l.t("q5_att_save_title"), 18, 32);
    save_->setObjectName(QStringLiteral("att-save-as"));
    row->addWidget(save_, 0, Qt::AlignVCenter);
    // Applies the verdict and the busy state that may have been set before the children were
    // there.
    restyle();
}

void AttachmentTile::restyle() {
    if (!built_) return;
    const QTokens &t = QTokens::of(this);
    const QColor border = scan_ && scan_->isDanger() ? QColor::fromRgba(kDangerBorder) : t.lineStrong;
    // In a type selector Qt writes the "::" of a namespace as "--". Naming the class keeps the
    // border and background off the labels and buttons inside.
    setStyleSheet(QStringLiteral("ormail_kit--AttachmentTile { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(cssColor(t.card), cssColor(border)));
    QPointer<AttachmentTile> self(this);
    chip_->setScan(scan_);
    // Only a verdict that needs confirming makes the chip a button of its own, leading through the
    // dialog to saving. In the other states it has no handler and its clicks fall through to the
    // tile.
    chip_->setOnTap(scan_ && scan_->needsConfirm() ? std::function<void()>([self] {
        if (self) framework::detach(self->_saveAs(), QStringLiteral("mail attachment save"));
    })
                                                   : std::function<void()>());
    square_->setState(busy_, progress_);
    save_->setEnabled(!busy_);
}

void AttachmentTile::setScan(AttachmentScan scan) {
    scan_ = std::move(scan);
    restyle();
}

void AttachmentTile::setBusy(bool busy) {
    busy_ = busy;
    // Clearing the old fraction makes the ring of a new download start by turning. When busy ends
    // the value may stay, as the square draws its glyph then.
    if (busy) progress_ = 0;
    restyle();
}

void AttachmentTile::setProgress(double fraction) {
    progress_ = fraction;
    // Updates the ring alone, as progress reports can be frequent and a full restyle would set the
    // style sheet each time.
    if (square_) square_->setState(busy_, progress_);
}

QCoro::Task<void> AttachmentTile::watchScan() {
    auto asking = framework::guarded(this, scanAttachment(uid_, folder_, attachment_));
    const std::optional<AttachmentScan> scan = co_await std::move(asking);
    if (!scan) co_return;  // gone
    // An action may have stored the verdict while this waited, so it is not set again. The
    // fallback is stored like any other verdict: this tile then keeps the warning and does not ask
    // again.
    if (!scan_) setScan(*scan);
}

// Gives `go` when the download may proceed, and `ack` only when the user has confirmed a danger
// verdict; fetchCopy passes `ack` on with the download. A declined dialog and a tile that is gone
// both give the empty Guard.
QCoro::Task<AttachmentTile::Guard> AttachmentTile::_guard() {
    std::optional<AttachmentScan> scan = scan_;
    if (!scan) {
        auto asking = framework::guarded(this, scanAttachment(uid_, folder_, attachment_));
        const std::optional<AttachmentScan> got = co_await std::move(asking);
        if (!got) co_return Guard{};
        scan = *got;
        if (!scan_) setScan(*scan);
    }
    if (!scan->needsConfirm()) co_return Guard{false, true};
    auto asking = framework::guarded(this, showScanDialog(this, attachment_, *scan, false));
    const std::optional<bool> ok = co_await std::move(asking);
    if (!ok || !*ok) co_return Guard{};
    co_return Guard{scan->isDanger(), true};
}

QCoro::Task<std::optional<QString>> AttachmentTile::fetchCopy() {
    // Tested here and again after the guard, because the wait for a verdict or dialog lets a
    // second tap come through while busy_ is still false.
    if (busy_) co_return std::nullopt;
    auto guarding = _guard();
    const Guard g = co_await std::move(guarding);
    // Not `go`: the user declined, or the tile is gone (touch nothing then).
    if (!g.go || busy_) co_return std::nullopt;
    setBusy(true);
    const QString path = copyPath();
    QPointer<AttachmentTile> self(this);
    platform::ProgressFn progress = [self](qint64 received, qint64 total) {
        // With an unknown total no fraction is set and the ring goes on turning. 512 of 2048 bytes
        // give 0.25.
        if (self && total > 0) self->setProgress(double(received) / double(total));
    };
    auto loading = framework::guarded(this, MailApi(AppState::I()).downloadAttachment(uid_, attachment_, folder_, path, g.ack,
                                                                                     std::move(progress)));
    // The busy state is cleared here only on success. A failed download throws past this point, so
    // the caller must catch it and call fail, which clears it; otherwise the tile would stay busy.
    if (!co_await std::move(loading)) co_return std::nullopt;
    setBusy(false);
    co_return path;
}

void AttachmentTile::fail(std::exception_ptr failure) {
    // Comes first so that the tile can be used again whatever happens with the message.
    setBusy(false);
    toast(this, L::of(this).t("fail_prefix") + errText(this, failure), std::nullopt, true);
}

QCoro::Task<void> AttachmentTile::_download() {
    try {
        auto fetching = fetchCopy();
        const std::optional<QString> path = co_await std::move(fetching);
        if (!path) co_return;
        // Tries three ways in turn: the system's opener, then the share sheet, then the save
        // dialog. The copy is already local, so none of them downloads it again.
        auto opening = framework::guarded(this, openLocalFile(*path));
        const std::optional<bool> opened = co_await std::move(opening);
        if (!opened) co_return;
        const L l = L::of(this);
        if (*opened) {
            toast(this, l.t("app_attachment_saved"));
            co_return;
        }
        toast(this, l.t("app_att_no_app"));
        platform::Share &share = platform::Share::I();
        // The tile's rectangle in screen coordinates, given to the share sheet as its anchor.
        const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
        if (share.available() && share.shareFile(*path, attachment_.mimeType, attachment_.filename, QString(), anchor))
            co_return;
        // No share sheet that opens: offer to save the copy instead.
        auto saving = saveDownloadedAttachment(this, *path, attachment_);
        co_await std::move(saving);
    } catch (...) {
        fail(std::current_exception());
    }
}

QCoro::Task<void> AttachmentTile::_saveAs() {
    try {
        auto fetching = fetchCopy();
        const std::optional<QString> path = co_await std::move(fetching);
        if (!path) co_return;
        auto saving = saveDownloadedAttachment(this, *path, attachment_);
        // Awaited inside the try, so a failure while saving reaches fail just as one while
        // downloading does.
        co_await std::move(saving);
    } catch (...) {
        fail(std::current_exception());
    }
}

QCoro::Task<void> AttachmentTile::_preview() {
    std::optional<AttachmentScan> scan = scan_;
    if (!scan) {
        auto asking = framework::guarded(this, scanAttachment(uid_, folder_, attachment_));
        scan = co_await std::move(asking);
        if (!scan) co_return;
    }
    // A dangerous file is not previewed. Saving takes over, and its guard shows the dialog with
    // the acknowledgement, so no question is asked here as well.
    if (scan->isDanger()) {
        auto saving = _saveAs();
        co_await std::move(saving);
        co_return;
    }
    if (scan->needsConfirm()) {
        // The last argument picks the "open" wording, where _guard asks with the download wording.
        auto asking = framework::guarded(this, showScanDialog(this, attachment_, *scan, true));
        const std::optional<bool> ok = co_await std::move(asking);
        if (!ok || !*ok) co_return;
    }
    // Looked up after the awaits, since the tile may have been moved to another place in the
    // widget tree meanwhile.
    framework::Navigator *nav = framework::Navigator::of(this);
    if (!nav) co_return;
    auto pushing = _slideRoute(nav, new AttachmentPreviewPage(uid_, folder_, attachment_));
    // Nothing of the tile is used after this, so the wait needs no guard even if the page outlives
    // the tile.
    co_await std::move(pushing);
}

void AttachmentTile::mouseReleaseEvent(QMouseEvent *e) {
    // Only a left release inside the tile counts; dragging off before letting go cancels the
    // click.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return QFrame::mouseReleaseEvent(e);
    if (kind_.isEmpty()) {
        // A tap during a running download is dropped, whereas a preview may start while the tile
        // is busy, because the page receives its own copy of the attachment's details.
        if (!busy_) framework::detach(_download(), QStringLiteral("mail attachment download"));
    } else {
        framework::detach(_preview(), QStringLiteral("mail attachment preview"));
    }
}

} // namespace ormail_kit
