/*
 * Builds the widgets of the push settings pages and reads the loosely typed JSON they show. A page
 * calls pushPageFrame once and keeps the returned body layout, which addLoading, addLoadError or
 * rows of switches then fill. clearBody empties that layout between such states, while the header
 * above it stays. The JSON readers never throw on a missing key or a wrong type; they return a
 * fallback, false or an empty text instead.
 */
#include "orvane_push_kit/push_widgets.h"

#include "framework/glyph_icons.h"
#include "framework/navigator.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace orvane_push_kit {

OrvanePushSwitch::OrvanePushSwitch(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// The knob's size follows the widget's height. At 46 by 26 the track is 44 by 20 and the knob 16
// wide, its left edge at 3 when off and at 45 - 16 - 2 = 27 when on.
void OrvanePushSwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    QColor fill = isChecked() ? QColor(0x0D, 0x6E, 0xFD) : QColor(0xCB, 0xD5, 0xE1);
    if (!isEnabled()) fill.setAlpha(110);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = track.height() - 4;
    const qreal x = isChecked() ? track.right() - d - 2 : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

PushSwitchRow::PushSwitchRow(const QString &title, const QString &subtitle, bool on, bool enabled,
                             std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("push-row-title"));
    title_->setWordWrap(true);
    texts->addWidget(title_);
    if (!subtitle.isEmpty()) {
        auto *sub = new QLabel(subtitle, this);
        sub->setObjectName(QStringLiteral("push-row-subtitle"));
        sub->setWordWrap(true);
        sub->setStyleSheet(QStringLiteral("color:#64748B;font-size:12px;"));
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    switch_ = new OrvanePushSwitch(this);
    // Set before the connection below, so the starting state is not reported as a change by the
    // user.
    switch_->setChecked(on);
    switch_->setEnabled(enabled);
    // An empty std::function would throw when called, so without a callback nothing is connected.
    // toggled also fires when code changes the switch later, not just on a click.
    if (onChanged)
        connect(switch_, &QAbstractButton::toggled, this, [onChanged = std::move(onChanged)](bool v) { onChanged(v); });
    row->addWidget(switch_, 0, Qt::AlignVCenter);
}

QString jsonText(const Json &object, const char *key, const QString &fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return fallback;
    return QString::fromStdString(it->get<std::string>());
}

// A missing or non-boolean flag matches neither true nor false, so a caller can tell "explicitly
// off" from "not set" by asking for false.
bool jsonFlagIs(const Json &object, const char *key, bool value) {
    if (!object.is_object()) return false;
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>() == value;
}

QString jsonKey(const Json &entry) {
    if (!entry.is_object()) return {};
    auto it = entry.find("key");
    if (it == entry.end() || it->is_null()) return {};
    // A key that is not a string is taken as its JSON text, so the number 7 gives "7".
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

void clearBody(QVBoxLayout *body) {
    while (QLayoutItem *item = body->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once but deleted on a later turn, since the click being handled may come
            // from a button inside this widget, such as retry.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the item, and deleting it leaves its widget alone; stretches have no
        // widget and end here.
        delete item;
    }
}

void addLoading(QVBoxLayout *body, const QString &name) {
    auto *spinner = new QProgressBar;
    spinner->setObjectName(name);
    // An empty range makes the bar show endless activity instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    body->addStretch(1);
    body->addWidget(spinner, 0, Qt::AlignHCenter);
    body->addStretch(1);
}

void addLoadError(QVBoxLayout *body, const QString &prefix, const QString &message, const QString &retryLabel,
                  QObject *context, std::function<void()> onRetry) {
    // One box holds the text and the button, so clearBody removes both through a single layout
    // item.
    auto *box = new QWidget;
    box->setObjectName(prefix + QStringLiteral("-error"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    auto *text = new QLabel(message, box);
    text->setObjectName(prefix + QStringLiteral("-error-text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(12);
    auto *retry = new QPushButton(retryLabel, box);
    retry->setObjectName(prefix + QStringLiteral("-retry"));
    retry->setProperty("filled", true);
    // Tied to `context`: once that object is destroyed, a click no longer calls onRetry.
    QObject::connect(retry, &QPushButton::clicked, context, std::move(onRetry));
    column->addWidget(retry, 0, Qt::AlignHCenter);
    body->addStretch(1);
    body->addWidget(box);
    body->addStretch(1);
}

// A font sized in pixels reports a point size of -1, so the unit in use is the one that grows: 10
// pt by 4 gives 14 pt, 12 px gives 16 px.
QFont pushGrown(QFont font, int by) {
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() + by);
    else if (font.pixelSize() > 0) font.setPixelSize(font.pixelSize() + by);
    return font;
}

QWidget *pushPageHeader(QWidget *page, QLabel **title) {
    auto *bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("push-header"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("push-back"));
    back->setIcon(framework::glyphIcon(0xe048, page->palette().color(QPalette::WindowText), 20));  // arrow-left
    back->setIconSize(QSize(20, 20));
    back->setFixedSize(40, 40);
    back->setAutoRaise(true);
    QObject::connect(back, &QToolButton::clicked, page, [page] {
        // Pops only while this page is on top, so a second click during its departure cannot pop
        // the page beneath.
        if (framework::Navigator *nav = framework::Navigator::of(page); nav && nav->currentPage() == page) nav->pop();
    });
    row->addWidget(back);
    auto *label = new QLabel(bar);
    label->setObjectName(QStringLiteral("push-title"));
    QFont f = pushGrown(label->font(), 4);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    row->addWidget(label, 1);
    *title = label;
    return bar;
}

// The header sits outside the scroll area and stays in view. `title` must not be null: it receives
// the label, still empty, for the caller to fill.
QVBoxLayout *pushPageFrame(QWidget *page, QLabel **title, const QMargins &margins, int spacing) {
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pushPageHeader(page, title));
    auto *scroll = new QScrollArea(page);
    // Lets the content follow the viewport's width, which the word-wrapped labels need in order to
    // wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(margins);
    body->setSpacing(spacing);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    return body;
}

} // namespace orvane_push_kit
