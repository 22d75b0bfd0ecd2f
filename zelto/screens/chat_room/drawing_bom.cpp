/*
 * Opens a drawing link's page in the system browser by way of a ticket, and provides the button
 * that starts it. A click launches openDrawingBomOrToast as a detached task, which awaits
 * openDrawingBomAuthenticated and turns whatever it throws into one toast. The button's size
 * functions and its painting share the same padding and text flags, so the measured wrapping
 * matches what is drawn.
 */
#include "zelto/screens/chat_room/drawing_bom.h"

#include "zelto/core/browser_ticket.h"
#include "zelto/core/drawing_bom.h"
#include "zelto/core/nav.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QPainter>

#include <algorithm>

namespace zelto {

namespace {

constexpr int kBomPadX = 14;
constexpr int kBomPadY = 8;
constexpr int kBomTextFlags = Qt::AlignCenter | Qt::TextWordWrap;

} // namespace

QCoro::Task<void> openDrawingBomAuthenticated(QString address) {
    const QString target = drawingBomTicketTarget(address);
    // Both local checks run before the request, so a bad link or a missing login costs no network
    // call.
    if (target.isEmpty()) throw DrawingBomError("Invalid drawing action");
    if (Session::I().token().isEmpty()) throw DrawingBomError("Login required");
    auto call = requestBrowserTicket(target);
    const Json reply = co_await std::move(call);
    // find is called only on an object. A reply of another shape, or a "url" that is absent or not
    // a string, yields an empty address and leaves the decision to acceptedBrowserTicket.
    const auto it = reply.is_object() ? reply.find("url") : reply.end();
    const QString url = it != reply.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    const auto entry = acceptedBrowserTicket(url);
    if (!entry) throw DrawingBomError("Invalid browser ticket");
    auto opening = Nav::openExternal(entry->toString(QUrl::FullyEncoded));
    co_await std::move(opening);
}

QCoro::Task<void> openDrawingBomOrToast(QString address) {
    try {
        auto opening = openDrawingBomAuthenticated(std::move(address));
        co_await std::move(opening);
    } catch (...) {
        toast(zelto::tr("Não foi possível abrir o desenho. Confira sua conexão e entre novamente.",
                        "図面を開けませんでした。接続とログイン状態をご確認ください。",
                        "Could not open the drawing. Check your connection and sign in again."));
    }
}

DrawingBomActionButton::DrawingBomActionButton(QString address, QString label, QColor colour, QWidget *parent)
    : QAbstractButton(parent), address_(std::move(address)), colour_(colour) {
    setObjectName(QStringLiteral("drawing-bom-button"));
    setText(label);
    setFont(kitFont(14, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setMaximumWidth(kMaxWidth);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The address is passed by value into the coroutine, so the running task doesn't depend on the
    // button's copy.
    connect(this, &QAbstractButton::clicked, this, [this] { framework::detach(openDrawingBomOrToast(address_), QStringLiteral("drawing list")); });
}

QRect DrawingBomActionButton::labelBox(int width) const {
    // The huge height lets the text wrap freely, and the lower bound of 1 keeps the width positive
    // when the button is narrower than its padding.
    const QRect room(0, 0, std::max(1, width - 2 * kBomPadX), 100000);
    return fontMetrics().boundingRect(room, kBomTextFlags, text());
}

QSize DrawingBomActionButton::sizeHint() const {
    // A label 100 px wide asks for 130; one of 400 is capped at 280 and wraps within 252.
    const int width = std::min(kMaxWidth, fontMetrics().horizontalAdvance(text()) + 2 * kBomPadX + 2);
    return {width, heightForWidth(width)};
}

QSize DrawingBomActionButton::minimumSizeHint() const { return {std::min(kMaxWidth, 2 * kBomPadX + 24), kMinHeight}; }

int DrawingBomActionButton::heightForWidth(int width) const {
    // An 18 px label plus padding makes 34, raised to 44; a 36 px one gives 52.
    return std::max(kMinHeight, labelBox(std::min(width, kMaxWidth)).height() + 2 * kBomPadY);
}

void DrawingBomActionButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour_;
    // Pressed is tested first because a pressed button is normally under the mouse as well.
    fill.setAlphaF(isDown() ? 0.16 : underMouse() ? 0.08 : 0.0);
    p.setPen(QPen(colour_, 1));
    p.setBrush(fill);
    // The half-pixel inset keeps the whole 1 px border inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setPen(colour_);
    p.setFont(font());
    p.drawText(rect().adjusted(kBomPadX, kBomPadY, -kBomPadX, -kBomPadY), kBomTextFlags, text());
}

} // namespace zelto
