/*
 * Builds and shows a notice with an icon, a title, an optional message, a list of points and one
 * button that closes it. showNoticeDialog() picks the narrow or wide form from the window's width,
 * puts a NoticeBody into a sheet or a dialog and waits until that is closed. The body lays
 * everything out in a scroll area that asks for the full height of its contents but may be given
 * less. Return, Enter and Escape are turned into a click, so keyboard and mouse close the notice
 * by the same path.
 */
#include "zelto/widgets/notice_dialog.h"

#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"

#include "framework/navigator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

namespace {

const QColor kBodyText{0x33, 0x41, 0x55};
// What the dialog and sheet cards already put around their contents.
constexpr int kCardInset = 20;

// A rich-text paragraph of `text` with a line height of 1.45.
QString paragraph(const QString &text) {
    // Escaping must come before the line breaks are put in, or the <br> tags would be escaped too
    // and appear as text.
    return QStringLiteral("<div style=\"line-height:145%\">") + text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
           QStringLiteral("</div>");
}

// Always rich text, since the line height is set in the markup; the text itself is escaped by
// paragraph(), so markup in it shows literally.
QLabel *textLabel(const QString &text, qreal pixelSize, const QColor &color, const char *name) {
    auto *label = new QLabel(paragraph(text));
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    QFont f;
    // QFont takes pixel sizes only as whole numbers. 14 is set directly, while 13.5 becomes 13.5 *
    // 72 / 96 = 10.125 points.
    if (pixelSize == int(pixelSize)) f.setPixelSize(int(pixelSize));
    else f.setPointSizeF(pixelSize * 72.0 / 96.0);  // a half pixel size: the same height at 96 dpi
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// The 40-pixel circle of the header with the location glyph.
class NoticeIcon : public QWidget {
public:
    NoticeIcon() {
        setObjectName(QStringLiteral("loc-notice-icon"));
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::kBlueTint);
        p.drawEllipse(rect());
        p.setPen(palette::kPrimaryBright);
        p.setFont(materialFont(22, true));
        p.drawText(rect(), Qt::AlignCenter, NoticeBody::kIcon);
    }
};

// A point's glyph, 18 px in #64748B, lowered by one pixel.
class PointIcon : public QWidget {
public:
    explicit PointIcon(QString icon) : icon_(std::move(icon)) { setFixedSize(18, 19); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette::kSlateLight);
        p.setFont(materialFont(18, true));
        // The widget is 19 high so that the 18-pixel square starting at y = 1 still fits without
        // being clipped.
        p.drawText(QRect(0, 1, 18, 18), Qt::AlignCenter, icon_);
    }

private:
    QString icon_;
};

// Scrolls its contents only when they are taller than the room it gets.
class FittingScroll : public QScrollArea {
public:
    FittingScroll() {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // QScrollArea limits its own hint to a size based on the font, which would make long notices
    // scroll even with room to spare. This asks for the full height instead, computed for the
    // hinted width because wrapped labels grow taller as they get narrower.
    QSize sizeHint() const override {
        if (!widget()) return QScrollArea::sizeHint();
        const QSize s = widget()->sizeHint();
        const int h = widget()->hasHeightForWidth() ? widget()->heightForWidth(s.width()) : s.height();
        return {s.width(), h};
    }
    // Lets the layout squeeze the area below the height of its contents; that is when the vertical
    // scroll bar comes in.
    QSize minimumSizeHint() const override { return {0, 0}; }
};

} // namespace

NoticeBody::NoticeBody(const QString &title, const QString &message, const QString &okLabel,
                       const QList<NoticePoint> &points, bool narrow, QWidget *parent)
    : QWidget(parent), narrow_(narrow) {
    setObjectName(QStringLiteral("loc-notice"));
    if (!narrow) {
        // The limits are meant for the whole card, so its inset on both sides is taken off: the
        // body itself ranges from 280 - 40 = 240 to 520 - 40 = 480. The narrow form takes whatever
        // width it is given.
        setMinimumWidth(280 - 2 * kCardInset);
        setMaximumWidth(520 - 2 * kCardInset);
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new FittingScroll;
    auto *contents = new QWidget;
    contents->setObjectName(QStringLiteral("loc-notice-contents"));
    auto *column = new QVBoxLayout(contents);
    // The same correction for the margins: 24 at the sides becomes 4 on top of the card's 20, the
    // top is 0 when narrow and 4 otherwise, and the bottom is 0.
    column->setContentsMargins(24 - kCardInset, (narrow ? 20 : 24) - kCardInset, 24 - kCardInset, 20 - kCardInset);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new NoticeIcon, 0, Qt::AlignTop);
    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("loc-notice-title"));
    titleLabel->setWordWrap(true);
    titleLabel->setFont(kitFont(17, QFont::DemiBold));
    QPalette tp = titleLabel->palette();
    tp.setColor(QPalette::WindowText, palette::kInk);
    titleLabel->setPalette(tp);
    header->addWidget(titleLabel, 1, Qt::AlignVCenter);
    column->addLayout(header);

    // The gap belongs to the message, so an empty message leaves no hole under the header.
    if (!message.isEmpty()) {
        column->addSpacing(14);
        column->addWidget(textLabel(message, 14, kBodyText, "loc-notice-message"));
    }
    for (const NoticePoint &point : points) {
        column->addSpacing(10);
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("loc-notice-point"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        rowLayout->addWidget(new PointIcon(point.icon), 0, Qt::AlignTop);
        // The stretch of 1 gives the text all the width beside the icon, and the top alignment
        // keeps the icon level with the first line when the text wraps.
        rowLayout->addWidget(textLabel(point.text, 13.5, kBodyText, "loc-notice-point-text"), 1, Qt::AlignTop);
        column->addWidget(row);
    }
    column->addSpacing(20);

    button_ = new QPushButton(okLabel);
    button_->setObjectName(QStringLiteral("loc-notice-ok"));
    button_->setCursor(Qt::PointingHandCursor);
    button_->setMinimumHeight(40);
    // The focus colour is the only sign of keyboard focus here, and the button has the focus from
    // the moment the notice opens.
    button_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                          " padding: 8px 20px; font-weight: 600; }"
                                          "QPushButton:focus { background: %2; }")
                               .arg(palette::kPrimaryBright.name(), palette::kPrimary.name()));
    // Without an alignment the button fills the width of the sheet; in the dialog it keeps its own
    // width at the right edge.
    if (narrow) {
        column->addWidget(button_);
    } else {
        column->addWidget(button_, 0, Qt::AlignRight);
    }
    column->addStretch(1);  // room the contents do not need stays below the button
    connect(button_, &QPushButton::clicked, this, [this] { closeDialog(this); });

    // The contents must have their layout before they are handed over, as QScrollArea requires.
    // From here on the scroll area owns them.
    scroll->setWidget(contents);
    outer->addWidget(scroll);
}

// Receives the keys that the focused child did not accept. Going through click() keeps closing in
// one place, the handler connected in the constructor; all other keys go on to the base class.
void NoticeBody::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:  // the keypad's
    case Qt::Key_Escape:
        button_->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Takes the focus on every show, so the keys above work without a click into the notice first.
void NoticeBody::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    button_->setFocus(Qt::OtherFocusReason);
}

// The texts and points are taken by value because the coroutine lives until the notice is closed.
// context is read only before the wait, and may be null.
QCoro::Task<void> showNoticeDialog(QWidget *context, QString message, QString okLabel, QList<NoticePoint> points,
                                   QString title) {
    const QWidget *window = context ? context->window() : nullptr;
    // Decided once, on opening: resizing the window later does not turn a sheet into a dialog.
    // Without a window to measure, the narrow form is used.
    const bool narrow = !window || window->width() < NoticeBody::kWideFrom;
    DialogOptions options;
    options.barrierDismissible = false;
    // The root navigator comes first; the one around context is only a fallback, and without a
    // context the option stays null.
    options.navigator = framework::Navigator::root();
    if (!options.navigator && context) options.navigator = framework::Navigator::of(context);
    auto *body = new NoticeBody(title, message, okLabel, points, narrow);
    // Guarded, because the body is handed over to the sheet or dialog and the button may no longer
    // exist when the focus is set.
    QPointer<QPushButton> button = body->button();
    // The task is kept and awaited only after the focus is set; awaiting it here would hold that
    // step back until the notice had closed.
    auto shown = narrow ? showAppSheet(body, options) : showAppDialog(body, options);
    if (button) button->setFocus(Qt::OtherFocusReason);  // the page is up: the button takes the keys
    co_await std::move(shown);
}

} // namespace zelto
