/*
 * Shows one mail attachment on a page of its own and offers to download, open or share it.
 * Pictures are fetched, decoded and drawn inside the page with zoom and pan; for PDF and office
 * files a PDF copy is fetched, saved locally and handed to the system to open. The page and its
 * download control build their contents on the first polish event, and the first show starts the
 * document load. From then on the load changes the loading, error and local path fields and calls
 * render(), which picks the panel to match. The download control works apart from this and fetches
 * the attachment itself.
 */
#include "ormail_kit/src/widgets/attachment_preview_page.h"
#include "ormail_kit/src/core/api_error.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/attachment_save.h"
#include "ormail_kit/src/core/auth_image.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/html_to_text.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/widgets/attachment_tile.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/guard.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include "platform/share.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace ormail_kit {

namespace {

constexpr double kZoomMin = 1;
constexpr double kZoomMax = 6;

QLabel *centredText(const QString &text, const QString &style, const char *name = nullptr) {
    QLabel *label = plainTextLabel(text, style, name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Works one UTF-16 unit at a time: "März (2).pdf" becomes "M_rz (2).pdf", and a character outside
// the basic plane, being two units, becomes two underscores.
QString sanitisedAttachmentName(const QString &filename) {
    QString name = AttachmentFiles::baseName(filename);
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                          QStringView(u"_.-()[]").contains(c) || (u < 0x80 && c.isSpace());
        if (!keep) c = QChar(u'_');
    }
    return name;
}

// ---- download control

DownloadAction::DownloadAction(qint64 uid, QString folder, MailAttachment attachment, bool labelled, QWidget *parent)
    : QWidget(parent), uid_(uid), folder_(std::move(folder)), attachment_(std::move(attachment)), labelled_(labelled) {
    setObjectName(labelled_ ? QStringLiteral("ormail-preview-download-labelled") : QStringLiteral("ormail-preview-download"));
    box_ = new QHBoxLayout(this);
    box_->setContentsMargins(0, 0, 0, 0);
}

bool DownloadAction::event(QEvent *e) {
    if (e->type() == QEvent::Polish && !built_) {
        built_ = true;
        render();
    }
    return QWidget::event(e);
}

void DownloadAction::render() {
    while (QLayoutItem *item = box_->takeAt(0)) {
        // The clicked button may still be inside its own signal when _run() calls this, so it is
        // deleted later and not at once. The layout item is ours after takeAt() and does not own
        // the widget, hence the separate delete.
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    const L l = L::of(this);
    QPointer<DownloadAction> self(this);
    auto run = [self] {
        if (self) framework::detach(self->_run(), QStringLiteral("mail attachment download"));
    };
    if (labelled_) {
        auto *button = new QPushButton(l.t("download"));
        button->setObjectName(QStringLiteral("ormail-preview-download-button"));
        button->setIcon(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("download"), 18, QTokens::of(this).accent, devicePixelRatioF()))));
        button->setProperty("ormailRole", QStringLiteral("outlined"));
        button->setEnabled(!busy_);
        QObject::connect(button, &QPushButton::clicked, this, run);
        box_->addWidget(button);
        return;
    }
    if (busy_) {
        box_->addWidget(new QBusyRing({}, 20));
        return;
    }
    auto *button = new QIconButton(QStringLiteral("download"), run, l.t("download"), 20, 40);
    button->setObjectName(QStringLiteral("ormail-preview-download-button"));
    box_->addWidget(button);
}

QCoro::Task<void> DownloadAction::_run() {
    // A second start during a download ends here, so one control runs one download at a time.
    if (busy_) co_return;
    busy_ = true;
    render();
    try {
        const QString path = AttachmentFiles::copyPath(uid_, folder_, attachment_, sanitisedAttachmentName(attachment_.filename));
        auto loading = framework::guarded(this, MailApi(AppState::I()).downloadAttachment(uid_, attachment_, folder_, path));
        if (!co_await std::move(loading)) co_return;
        // The control is usable again before the save step, which may take its own time; the catch
        // below still reports a failure in either step.
        busy_ = false;
        render();
        auto saving = saveDownloadedAttachment(this, path, attachment_);
        co_await std::move(saving);
    } catch (...) {
        busy_ = false;
        render();
        toast(this, L::of(this).t("fail_prefix") + errText(this, std::current_exception()), std::nullopt, true);
    }
}

// ---- image

AuthImageView::AuthImageView(QString path, Json query, Fallback fallback, int decodeWidth, QWidget *parent)
    : QWidget(parent), path_(std::move(path)), query_(std::move(query)), fallback_(std::move(fallback)), decodeWidth_(decodeWidth) {
    setObjectName(QStringLiteral("ormail-preview-image"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The fallback stands in from the start and goes away only once a picture has decoded.
    showFallback(true);
    framework::detach(fetch(++run_), QStringLiteral("mail attachment image"));
}

void AuthImageView::setInputs(QString path, Json query) {
    // Equal inputs keep the picture with its zoom and pan and cost no request. For new ones the
    // old picture stays on screen until the new fetch ends.
    if (path == path_ && Api::cacheKey(path, query) == Api::cacheKey(path_, query_)) return;
    path_ = std::move(path);
    query_ = std::move(query);
    framework::detach(fetch(++run_), QStringLiteral("mail attachment image"));
}

QCoro::Task<void> AuthImageView::fetch(quint64 run) {
    QImage decoded;
    try {
        auto fetching = framework::guarded(this, AppState::I().api().bytes(path_, query_));
        const std::optional<QByteArray> bytes = co_await std::move(fetching);
        if (!bytes) co_return;
        // Only the newest run may change the picture: if run 2 answers after run 3 has started, 2
        // != 3 and its result is dropped. The same check in the catch drops a late failure, which
        // would otherwise clear the newer picture.
        if (run != run_) co_return;
        decoded = AuthImage::decode(*bytes, decodeWidth_);
    } catch (const std::exception &) {
        if (run != run_) co_return;
    }
    // A replacement that fails leaves the fallback; one that decodes replaces the picture.
    image_ = decoded;
    zoom_ = 1;
    pan_ = {};
    showFallback(image_.isNull());
    update();
}

void AuthImageView::showFallback(bool on) {
    if (on && !fallbackView_ && fallback_) {
        fallbackView_ = fallback_();
        // A widget takes only one layout, so a fallback that returns after a picture reuses the
        // one made earlier.
        auto *layout = this->layout() ? this->layout() : new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(fallbackView_);
    }
    if (!on && fallbackView_) {
        fallbackView_->deleteLater();
        fallbackView_ = nullptr;
    }
}

void AuthImageView::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, kZoomMin, kZoomMax);
    // clamp returns the bound itself, so the exact comparison holds: at 1 the picture fits and has
    // nothing to pan. One step out from 1 gives 0.8 and ends at 1 again.
    if (zoom_ == kZoomMin) pan_ = {};
    update();
}

void AuthImageView::paintEvent(QPaintEvent *) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF box = size();
    // Fits the picture, smaller ones growing too, then zooms about the centre. A 2000 by 1000
    // picture in a 400 by 400 widget fits at 400 by 200; at zoom 2 it is 800 by 400 and starts at
    // x = -200, y = 0 before the pan.
    QSizeF fit = QSizeF(image_.size()).scaled(box, Qt::KeepAspectRatio);
    fit *= zoom_;
    const QPointF topLeft((box.width() - fit.width()) / 2 + pan_.x(), (box.height() - fit.height()) / 2 + pan_.y());
    p.drawImage(QRectF(topLeft, fit), image_);
}

void AuthImageView::wheelEvent(QWheelEvent *e) {
    if (image_.isNull()) return QWidget::wheelEvent(e);
    setZoom(zoom_ * (e->angleDelta().y() > 0 ? 1.25 : 0.8));
    e->accept();
}

void AuthImageView::mousePressEvent(QMouseEvent *e) { dragFrom_ = e->position(); }

void AuthImageView::mouseMoveEvent(QMouseEvent *e) {
    if (zoom_ <= kZoomMin || !(e->buttons() & Qt::LeftButton)) return;
    pan_ += e->position() - dragFrom_;
    dragFrom_ = e->position();
    // Never further than the zoomed picture reaches.
    const QSizeF fit = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * zoom_;
    // Half the overhang is the limit on each side. For 800 by 400 in a 400 by 400 widget mx is 200
    // and my is 0, so the picture slides sideways by up to 200 and not up or down.
    const double mx = std::max(0.0, (fit.width() - width()) / 2), my = std::max(0.0, (fit.height() - height()) / 2);
    pan_ = QPointF(std::clamp(pan_.x(), -mx, mx), std::clamp(pan_.y(), -my, my));
    update();
}

// ---- page

AttachmentPreviewPage::AttachmentPreviewPage(qint64 uid, QString folder, MailAttachment attachment, QWidget *parent)
    : QWidget(parent), uid_(uid), folder_(std::move(folder)), attachment_(std::move(attachment)) {
    setObjectName(QStringLiteral("ormail-preview"));
    setAutoFillBackground(true);
    // Set once here; the code below tells apart "image", "pdf", "office" and the empty kind, which
    // has no preview.
    kind_ = attachmentPreviewKind(attachment_);
}

QString AttachmentPreviewPage::_msg(const L &l, std::exception_ptr failure) {
    const QString notGenerated = htmlToText(l.t("att_preview_error"));
    try {
        // Rethrown here to find out its type. A null pointer or anything but an ApiError, such as
        // the failed write in _loadDoc(), ends in the general message at the bottom.
        if (failure) std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        switch (e.status) {
        case 0: return l.t("app_offline");
        case 404: return notGenerated;
        case 413: return l.t("app_att_too_large");
        case 415: return htmlToText(l.t("att_preview_none"));
        case 502:
        case 504: return l.t("app_att_converter_down");
        default: return e.message.isEmpty() ? notGenerated : e.message;
        }
    } catch (...) {
    }
    return notGenerated;
}

bool AttachmentPreviewPage::event(QEvent *e) {
    if (e->type() == QEvent::Polish && !built_) build();
    return QWidget::event(e);
}

void AttachmentPreviewPage::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Show events come again when the page is hidden and shown, and must not load or open the
    // document a second time.
    if (started_) return;
    started_ = true;
    // Pictures are loaded by AuthImageView and the empty kind has nothing to load.
    if (kind_ != QLatin1String("pdf") && kind_ != QLatin1String("office")) return;
    // Right after the first frame.
    QPointer<AttachmentPreviewPage> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self) framework::detach(self->_loadDoc(), QStringLiteral("mail attachment preview"));
    }, Qt::QueuedConnection);
}

void AttachmentPreviewPage::build() {
    // Set before the render() at the end, which does nothing while built_ is false.
    built_ = true;
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, t.surface);
    setPalette(pal);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 4, 8, 4);
    row->setSpacing(4);
    QPointer<AttachmentPreviewPage> self(this);
    auto *close = new QIconButton(QStringLiteral("x"), [self] {
        // closing_ swallows further presses while the page slides out.
        if (!self || self->closing_) return;
        self->closing_ = true;
        slideOutThen(self, [self] {
            if (!self) return;
            // Checked after the slide: if another page is on top by then, pop() would take that
            // one away.
            if (auto *nav = framework::Navigator::of(self); nav && nav->currentPage() == self) nav->pop();
        });
    }, l.t("close"));
    close->setObjectName(QStringLiteral("ormail-preview-close"));
    row->addWidget(close);
    auto *title = new ElidedLabel(attachment_.filename);
    title->setObjectName(QStringLiteral("ormail-preview-title"));
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; color: %1;").arg(cssColor(t.ink)));
    row->addWidget(title, 1);
    share_ = new QIconButton(QStringLiteral("external"), [self] {
        if (self) self->_share();
    }, l.t("act_share"));
    share_->setObjectName(QStringLiteral("ormail-preview-share"));
    share_->setVisible(false);
    row->addWidget(share_);
    row->addWidget(new DownloadAction(uid_, folder_, attachment_, false));
    col->addWidget(bar);
    auto *hairline = new QFrame;
    hairline->setFixedHeight(1);
    hairline->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(cssColor(t.line)));
    col->addWidget(hairline);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    col->addLayout(body_, 1);
    render();
}

// Reduces the fields to one state text and swaps the panel only when that text changes. The error
// text is part of it, so a different error brings a new panel, while a repeated call in the same
// state keeps the widget, and a picture its zoom. The share button is refreshed before that test,
// since localPath_ can change while the state stays the same.
void AttachmentPreviewPage::render() {
    if (!built_) return;
    share_->setVisible(!localPath_.isEmpty());
    const L l = L::of(this);
    QString state;
    // Tested first because a picture's loading and failure are handled inside AuthImageView.
    if (kind_ == QLatin1String("image")) state = QStringLiteral("image");
    else if (loading_) state = QStringLiteral("loading");
    else if (!error_.isEmpty()) state = QStringLiteral("error:") + error_;
    else if (kind_.isEmpty()) state = QStringLiteral("none");
    else state = QStringLiteral("doc");
    if (state == shown_ && content_) return;
    shown_ = state;
    if (content_) content_->deleteLater();
    if (state == QLatin1String("image")) {
        QPointer<AttachmentPreviewPage> self(this);
        const QString message = htmlToText(l.t("att_preview_error"));
        content_ = new AuthImageView(QStringLiteral("attachment/%1").arg(uid_), MailApi::attachmentQuery(attachment_, folder_, true),
                                     [self, message]() -> QWidget * { return self ? self->failPanel(message) : new QWidget; });
    } else if (state == QLatin1String("loading")) {
        content_ = loadingPanel();
    } else if (!error_.isEmpty()) {
        content_ = failPanel(error_);
    } else if (state == QLatin1String("none")) {
        content_ = failPanel(htmlToText(l.t("att_preview_none")));
    } else {
        content_ = docPanel();
    }
    body_->addWidget(content_, 1);
}

QWidget *AttachmentPreviewPage::loadingPanel() {
    const L l = L::of(this);
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("ormail-preview-loading"));
    auto *col = new QVBoxLayout(w);
    col->addStretch(1);
    col->addWidget(new QBusyRing({}, 22), 0, Qt::AlignHCenter);
    const QString text = kind_ == QLatin1String("office") ? htmlToText(l.t("att_preview_loading")) : l.t("loading");
    col->addWidget(centredText(text, QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(QTokens::of(this).muted)),
                               "ormail-preview-loading-text"));
    col->addStretch(1);
    return w;
}

QWidget *AttachmentPreviewPage::failPanel(const QString &message) {
    const QTokens &t = QTokens::of(this);
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("ormail-preview-fail"));
    auto *col = new QVBoxLayout(w);
    col->setSpacing(12);
    col->addStretch(1);
    col->addWidget(new QIcon(QStringLiteral("alert"), 40, t.muted), 0, Qt::AlignHCenter);
    col->addWidget(centredText(message, QStringLiteral("color: %1; font-size: 14px;").arg(cssColor(t.ink)), "ormail-preview-message"));
    col->addWidget(new DownloadAction(uid_, folder_, attachment_, true), 0, Qt::AlignHCenter);
    col->addStretch(1);
    return w;
}

// The resting state after the copy was opened elsewhere. The button opens the same local copy
// again without a new fetch.
QWidget *AttachmentPreviewPage::docPanel() {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("ormail-preview-doc"));
    auto *col = new QVBoxLayout(w);
    col->setSpacing(12);
    col->addStretch(1);
    col->addWidget(new QIcon(QStringLiteral("file"), 64, t.muted), 0, Qt::AlignHCenter);
    col->addWidget(centredText(attachment_.filename, QStringLiteral("color: %1; font-size: 14px; font-weight: 600;").arg(cssColor(t.ink))));
    auto *open = new QPushButton(l.t("open"));
    open->setObjectName(QStringLiteral("ormail-preview-open"));
    open->setProperty("ormailRole", QStringLiteral("outlined"));
    QPointer<AttachmentPreviewPage> self(this);
    QObject::connect(open, &QPushButton::clicked, this, [self] {
        if (self && !self->localPath_.isEmpty())
            framework::detach(openLocalFile(self->localPath_), QStringLiteral("mail open preview copy"));
    });
    col->addWidget(open, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return w;
}

// Office "report.docx" gives "report.docx.pdf", as its copy is a PDF; "scan.PDF" of the pdf kind
// keeps its name, since case is ignored.
QString AttachmentPreviewPage::copyName() const {
    const QString name = sanitisedAttachmentName(attachment_.filename);
    // The system opens the copy by its extension: a sender's "invoice.html" must not open in a browser.
    if (kind_ == QLatin1String("office") || !name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) return name + QStringLiteral(".pdf");
    return name;
}

// Fetches, writes, then opens the copy. An exception from any of these steps lands in the catch,
// which ends loading and shows the message from _msg().
QCoro::Task<void> AttachmentPreviewPage::_loadDoc() {
    loading_ = true;
    error_.clear();
    render();
    try {
        const bool office = kind_ == QLatin1String("office");
        QString path = QStringLiteral("attachment/%1").arg(uid_);
        Json query = MailApi::attachmentQuery(attachment_, folder_, true);
        // A PDF is fetched as it is; an office file comes as a PDF from the attachment's preview
        // path.
        if (office) {
            path += QStringLiteral("/preview");
            query = MailApi::attachmentQuery(attachment_, folder_);
        }
        auto fetching = framework::guarded(this, AppState::I().api().bytes(path, query));
        const std::optional<QByteArray> bytes = co_await std::move(fetching);
        if (!bytes) co_return;
        if (bytes->isEmpty()) throw ApiError(0, QStringLiteral("empty"));
        const QString local = AttachmentFiles::copyPath(uid_, folder_, attachment_, copyName(), QStringLiteral("pv_"));
        QSaveFile file(local);
        // QSaveFile writes to a temporary file and replaces the target only on commit(), so a
        // write that breaks off leaves no half file under that name.
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
            throw std::runtime_error("cannot write " + local.toStdString());
        // Set while loading_ is still true: render() keeps the loading panel and only brings out
        // the share button, which stays even if no program opens the copy.
        localPath_ = local;
        render();
        auto opening = framework::guarded(this, openLocalFile(local));
        const std::optional<bool> opened = co_await std::move(opening);
        if (!opened) co_return;
        loading_ = false;
        if (!*opened) error_ = L::of(this).t("app_att_no_app");
        render();
    } catch (...) {
        loading_ = false;
        error_ = _msg(L::of(this), std::current_exception());
        render();
    }
}

void AttachmentPreviewPage::_share() {
    if (localPath_.isEmpty()) return;
    platform::Share &share = platform::Share::I();
    const QRect anchor(share_->mapToGlobal(QPoint(0, 0)), share_->size());
    if (share.available() &&
        share.shareFile(localPath_, QStringLiteral("application/pdf"), attachment_.filename, QString(), anchor))
        return;
    // No share sheet that opens: the save dialog instead, for the copy as it is (a PDF).
    MailAttachment copy = attachment_;
    // Named after what the copy contains: "report.docx" is saved as "report.docx.pdf". A file of
    // the pdf kind already ending in .pdf keeps the sender's spelling, so "März.pdf" is not turned
    // into "M_rz.pdf" here.
    if (copyName() != sanitisedAttachmentName(attachment_.filename)) copy.filename = copyName();
    framework::detach(saveDownloadedAttachment(this, localPath_, copy), QStringLiteral("mail save preview copy"));
}

} // namespace ormail_kit
