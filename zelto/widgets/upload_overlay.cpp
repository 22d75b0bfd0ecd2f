/*
 * Turns a message and the engine's two upload maps into one small state, then paints that state or
 * acts on a tap. uploadOverlayStateOf() decides kind, tooltip and key without side effects, and
 * paintUploadOverlay() draws from the state alone, so it needs no widget. The widget works its
 * state out again in refresh() when its message or either map changes. A tap leads to a retry or
 * to confirmCancelUpload(), which cancels only after a clear yes.
 */
#include "zelto/widgets/upload_overlay.h"

#include "zelto/core/chat_controller.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/confirm_dialog.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace zelto {

bool uploadOverlayShows(const Message &m) { return m.id <= 0 && (m.isPending() || m.isFailed()); }

// A failure wins over a phase still on record for the same message. Otherwise a phase entry means
// uploading and no entry means queued. Whether the message should carry an overlay at all is not
// checked here: a sent message would come out as queued, so ask uploadOverlayShows() first.
UploadOverlayState uploadOverlayStateOf(const Message &m, const QMap<QString, QString> &phases,
                                        const QMap<QString, double> &progress) {
    UploadOverlayState s;
    if (m.isFailed()) {
        s.kind = UploadOverlayState::Kind::Failed;
        // An error text made only of spaces counts as none and gives way to the general text.
        s.tooltip = !m.lastSendError.trimmed().isEmpty()
                        ? m.lastSendError
                        : zelto::tr("Não enviado · toque para tentar de novo", "未送信・タップして再試行", "Not sent · tap to retry");
        s.key = QStringLiteral("upload-retry-") + m.clientMsgId;
        return s;
    }
    if (phases.contains(m.clientMsgId)) {
        s.kind = UploadOverlayState::Kind::Uploading;
        // A phase without a progress entry gives 0, which the painter shows as a turning ring
        // instead of a share.
        s.progress = std::clamp(progress.value(m.clientMsgId, 0.0), 0.0, 1.0);
        s.tooltip = zelto::tr("Toque para cancelar o envio", "タップで送信をキャンセル", "Tap to cancel sending");
        s.key = QStringLiteral("upload-progress-") + m.clientMsgId;
        return s;
    }
    s.kind = UploadOverlayState::Kind::Queued;
    s.tooltip = zelto::tr("Na fila · toque para cancelar", "送信待ち・タップでキャンセル", "Queued · tap to cancel");
    s.key = QStringLiteral("upload-queued-") + m.clientMsgId;
    return s;
}

QString uploadPercentText(const UploadOverlayState &s, qreal d) {
    // Progress 0.43 gives "43%" on a circle of 54 and nothing on one of 47.
    if (s.kind != UploadOverlayState::Kind::Uploading || s.progress <= 0 || d < 48) return {};
    return QString::number(static_cast<int>(std::round(s.progress * 100))) + u'%';
}

void paintUploadOverlay(QPainter &p, const QRectF &circle, const UploadOverlayState &s, qreal spinTurn) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal d = circle.width();
    const QPointF c = circle.center();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, s.kind == UploadOverlayState::Kind::Failed ? 153 : 140));
    p.drawEllipse(circle);
    // Leaves the painter with a white pen and the icon font, so text drawn afterwards has to set
    // its own font.
    auto glyph = [&](char32_t code, qreal size, QPointF at) {
        p.setPen(Qt::white);
        p.setFont(lucideFont(size));
        p.drawText(QRectF(at.x() - size, at.y() - size / 2, 2 * size, size), Qt::AlignCenter, lucideGlyph(code));
    };
    switch (s.kind) {
    case UploadOverlayState::Kind::Failed: glyph(kGlyphRetry, 0.4 * d, c); break;
    case UploadOverlayState::Kind::Queued: glyph(kGlyphWaiting, 0.38 * d, c); break;
    case UploadOverlayState::Kind::Uploading: {
        // A circle of 54 gets a ring of 46, which keeps the 3-wide stroke inside the dark disc.
        const qreal rd = d - 8;
        const QRectF ring(c.x() - rd / 2, c.y() - rd / 2, rd, rd);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 61), 3));
        p.drawEllipse(ring);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::FlatCap));
        // Angles count in sixteenths of a degree, counter-clockwise from three o'clock: 90 * 16 is
        // the top, and a negative span runs clockwise. Progress 0.25 spans -1440, a quarter of the
        // ring. Without progress, a fixed quarter starts spinTurn of a turn past the top.
        if (s.progress > 0) p.drawArc(ring, 90 * 16, -static_cast<int>(std::round(s.progress * 360 * 16)));
        else p.drawArc(ring, static_cast<int>(90 * 16 - spinTurn * 360 * 16), -90 * 16);
        const QString percent = uploadPercentText(s, d);
        if (percent.isEmpty()) {
            glyph(kGlyphCancel, 0.3 * d, c);
        } else {
            // Moved up by a tenth of the circle to make room for the percentage, whose box begins
            // just under the centre.
            glyph(kGlyphCancel, 0.3 * d, c - QPointF(0, 0.1 * d));
            QFont f;
            f.setPixelSize(std::max(8, qRound(d * 0.19)));
            f.setWeight(QFont::DemiBold);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRectF(c.x() - d / 2, c.y() + 0.06 * d, d, 0.22 * d), Qt::AlignCenter, percent);
        }
        break;
    }
    }
    p.restore();
}

// The message is taken by value because the coroutine goes on after the caller's own copy may be
// gone. The context is used only before the wait, so that widget may go while the dialog is open.
QCoro::Task<bool> confirmCancelUpload(QWidget *context, Message message) {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("upload-cancel-dialog"));
    body->setFixedWidth(340);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(zelto::tr("Cancelar o envio?", "送信をキャンセルしますか？", "Cancel sending?"));
    title->setObjectName(QStringLiteral("upload-cancel-title"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600; color: %1;").arg(palette::kInk.name()));
    auto *text = new QLabel(zelto::tr("Só este item sai da fila. Os outros continuam sendo enviados.",
                                      "この項目だけを取り消します。ほかの項目は送信を続けます。",
                                      "Only this item is removed. The others keep sending."));
    text->setObjectName(QStringLiteral("upload-cancel-body"));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kInk.name()));
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(text);
    layout->addSpacing(16);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *keep = new QPushButton(zelto::tr("Continuar enviando", "送信を続ける", "Keep sending"));
    keep->setObjectName(QStringLiteral("upload-cancel-keep"));
    keep->setProperty("variant", QStringLiteral("text"));
    auto *cancel = new QPushButton(zelto::tr("Cancelar envio", "送信をキャンセル", "Cancel sending"));
    cancel->setObjectName(QStringLiteral("upload-cancel-confirm"));
    cancel->setProperty("filled", true);
    cancel->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none; border-radius: 8px; "
                                         "padding: 10px 16px; font-weight: 600; }")
                              .arg(QColor::fromRgba(kConfirmFill).name()));
    QObject::connect(keep, &QPushButton::clicked, keep, [keep] { closeDialog(keep, false); });
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeDialog(cancel, true); });
    buttons->addWidget(keep);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    DialogOptions options;
    if (context) options.navigator = framework::Navigator::of(context);
    auto shown = showAppDialog(body, options);
    const QVariant result = co_await std::move(shown);
    // Whatever is not a plain true, such as an answer that holds no bool, leaves the upload
    // running.
    if (!(result.typeId() == QMetaType::Bool && result.toBool())) co_return false;
    ChatController::I().cancelUpload(message.clientMsgId);
    co_return true;
}

UploadOverlay::UploadOverlay(Message message, std::function<void()> retry, qreal diameter, QWidget *parent)
    : QWidget(parent), message_(std::move(message)), retry_(std::move(retry)), diameter_(diameter) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(qRound(diameter), qRound(diameter));
    setAttribute(Qt::WA_TranslucentBackground);
    spinner_.setCallback([this] {
        // A step of 0.05 every 40 ms makes one full turn in 0.8 s.
        spin_ = std::fmod(spin_ + 0.05, 1.0);
        update();
    });
    ChatController &engine = ChatController::I();
    // The value passed in is ignored, because the state depends on both maps and refresh() reads
    // them together.
    engine.uploadStates.listen(this, [this](const auto &) { refresh(); });
    engine.uploadProgress.listen(this, [this](const auto &) { refresh(); });
    // Gives the widget its state, name and tooltip before the first paint.
    refresh();
}

void UploadOverlay::setMessage(const Message &message) {
    if (message == message_) return;
    message_ = message;
    refresh();
}

void UploadOverlay::refresh() {
    ChatController &engine = ChatController::I();
    const UploadOverlayState next = uploadOverlayStateOf(message_, engine.uploadStates.value(), engine.uploadProgress.value());
    const bool spins = next.kind == UploadOverlayState::Kind::Uploading && next.progress <= 0;
    // Started only when idle: refresh() runs on each report from the engine, and starting again
    // each time could keep putting off the next step. This comes before the early return below, so
    // the timer is right even when the state is unchanged.
    if (spins && !spinner_.isActive()) spinner_.start(framework::Duration{40}, true);
    if (!spins) spinner_.stop();
    // The maps cover all uploads, so a report about another message usually ends here without a
    // repaint. The empty name marks the first call, which has to go through.
    if (next == state_ && !objectName().isEmpty()) return;
    state_ = next;
    setObjectName(state_.key);
    setToolTip(state_.tooltip);
    setAccessibleName(state_.tooltip);
    update();
}

QSize UploadOverlay::sizeHint() const { return QSize(qRound(diameter_), qRound(diameter_)); }

void UploadOverlay::tap() {
    if (state_.kind == UploadOverlayState::Kind::Failed) {
        if (retry_) retry_();
        else framework::detach(ChatController::I().retryNow(), QStringLiteral("retry"));
        return;
    }
    // Queued and uploading share this path; the dialog decides, and the overlay changes only when
    // the engine reports back.
    framework::detach(confirmCancelUpload(this, message_), QStringLiteral("cancel upload"));
}

void UploadOverlay::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintUploadOverlay(p, QRectF(rect()), state_, spin_);
}

void UploadOverlay::mouseReleaseEvent(QMouseEvent *event) {
    // Letting go outside the circle calls the tap off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

UploadKeepAlive &UploadKeepAlive::I() {
    // Created at first use and not deleted, so the reference stays valid until the process ends.
    static UploadKeepAlive *instance = new UploadKeepAlive();
    return *instance;
}

QCoro::Task<void> UploadKeepAlive::didChangeAppLifecycleState(Qt::ApplicationState) { co_return; }

} // namespace zelto
