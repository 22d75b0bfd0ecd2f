/*
 * Builds the small widgets and colours shared by the wiki's screens. Colours are read from the
 * palette of a widget passed in, so they follow its theme. The larger builders return widgets
 * without a parent, which the caller must place in a layout or give an owner. Clickable frames
 * deliver their signal through the event loop, so a handler can clear the layout that holds the
 * frame.
 */
#include "orvane_wiki/ui_parts.h"

#include "framework/navigator.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane_wiki::parts {

using framework::glyphFont;
using framework::glyphText;

char32_t tabGlyph(const QString &tab) {
    if (tab == u"start") return glyph::kFlag;
    if (tab == u"screens") return glyph::kDashboard;
    if (tab == u"faq") return glyph::kQuiz;
    if (tab == u"problems") return glyph::kWrench;
    return glyph::kMegaphone;
}

// These helpers read the palette at the moment of the call, so a colour stored in a label or style
// sheet does not follow a later theme change. `w` must not be null.
QColor primary(const QWidget *w) { return w->palette().color(QPalette::Highlight); }
QColor muted(const QWidget *w) { return w->palette().color(QPalette::PlaceholderText); }
QColor surfaceContainer(const QWidget *w) { return w->palette().color(QPalette::AlternateBase); }
QColor outline(const QWidget *w) { return w->palette().color(QPalette::Mid); }
// Lightness runs from 0 to 255, so a window colour in the darker half counts as dark.
bool isDark(const QWidget *w) { return w->palette().color(QPalette::Window).lightness() < 128; }

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

QString cssColor(const QColor &c) {
    // The alpha is written on the 0 to 255 scale: an opacity of 0.08 comes out as 20.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Deletes at once, not on the next event loop turn, so it must not run inside a signal from one of
// the widgets being removed.
void clearLayout(QWidget *w) {
    QLayout *old = w->layout();
    if (!old) return;
    while (QLayoutItem *item = old->takeAt(0)) {
        // Taking the item out first leaves the layout with no reference to the deleted widget. For
        // a spacer widget() is null, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    // A widget accepts a new layout only once the old one is gone.
    delete old;
}

QLabel *iconLabel(char32_t glyph, int px, const QColor &color, QWidget *parent) {
    QLabel *label = framework::glyphLabel(glyph, px, parent);
    // Changes a copy of the label's palette, so its other colours stay as they were.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QLabel *textLabel(const QString &text, int px, int weight, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    styleTextLabel(label, px, weight, color);
    return label;
}

// Starts from the label's present font, so the family is kept and only size and weight change.
void styleTextLabel(QLabel *label, int px, int weight, const QColor &color) {
    QFont font = label->font();
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setWordWrap(true);
    // Markup in the text is shown as typed. A caller that wants rich text must change the format
    // after this call.
    label->setTextFormat(Qt::PlainText);
    // The default colour argument is invalid, which leaves the label with its inherited text
    // colour.
    if (color.isValid()) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, color);
        label->setPalette(p);
    }
}

QString spaced(const QString &plain, int lineHeightPercent) {
    // Escaping comes before the line breaks are turned into tags; the other way round the tags
    // would be escaped and shown as text.
    QString html = plain.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // The text is inserted last, so a percent sign with a digit inside it is not taken for a
    // placeholder.
    return QStringLiteral("<div style=\"line-height:%1%\">%2</div>").arg(lineHeightPercent).arg(html);
}

ClickFrame::ClickFrame(QWidget *parent) : QFrame(parent) {
    setCursor(Qt::PointingHandCursor);
    // Lets the frame take focus by Tab as well as by click; without focus the key handler would
    // get no events.
    setFocusPolicy(Qt::StrongFocus);
}

void ClickFrame::mousePressEvent(QMouseEvent *e) {
    // Pressing another button clears the mark, so the release that follows is no click.
    pressed_ = e->button() == Qt::LeftButton;
    // Accepting keeps the press from also reaching a parent widget.
    e->accept();
}

void ClickFrame::mouseReleaseEvent(QMouseEvent *e) {
    // Both press and release must be of the left button, and the release must fall inside, so
    // dragging out of the frame cancels the click.
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    e->accept();
    // Queued: a handler may rebuild the view that holds this frame.
    if (click) QMetaObject::invokeMethod(this, &ClickFrame::clicked, Qt::QueuedConnection);
}

void ClickFrame::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        // Queued like the mouse click. If the frame is deleted first, Qt drops the pending call.
        QMetaObject::invokeMethod(this, &ClickFrame::clicked, Qt::QueuedConnection);
        return;
    }
    QFrame::keyPressEvent(e);
}

QWidget *appBar(const QString &title, QWidget *page) {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("orvane_wiki_app_bar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 12, 6);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("orvane_wiki_back"));
    back->setIcon(glyphIcon(glyph::kArrowLeft, page->palette().color(QPalette::WindowText), 20));
    back->setIconSize(QSize(20, 20));
    back->setAutoRaise(true);
    back->setFixedSize(40, 40);
    // `page` is the context object, so the connection ends with the page and the captured pointer
    // is not used after it. The check on the current page keeps a repeated click from popping a
    // different one.
    QObject::connect(back, &QToolButton::clicked, page, [page] {
        if (framework::Navigator *nav = framework::Navigator::of(page); nav && nav->currentPage() == page) nav->pop();
    });
    row->addWidget(back);
    row->addWidget(textLabel(title, 20, 700), 1);
    return bar;
}

QWidget *banner(char32_t glyph, const QString &text, const QString &objectName) {
    auto *box = new QFrame;
    box->setObjectName(objectName);
    // The name doubles as the style sheet's id selector, which limits the background to the box
    // and spares its labels. It must therefore be a valid identifier, without spaces.
    box->setStyleSheet(QStringLiteral("#%1 { background: palette(alternate-base); border-radius: 10px; }").arg(objectName));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    // The box has no parent yet, so this is the default text colour and not that of the page it
    // will join.
    row->addWidget(iconLabel(glyph, 18, box->palette().color(QPalette::WindowText)), 0, Qt::AlignTop);
    row->addWidget(textLabel(text, 13, 400), 1);
    return box;
}

QWidget *note(char32_t glyph, const QString &text, QWidget *reference) {
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("orvane_wiki_note"));
    // The new box has no parent to inherit from, so the primary colour comes from `reference`.
    const QColor tint = withAlpha(primary(reference), 0.08);
    box->setStyleSheet(QStringLiteral("#orvane_wiki_note { background: %1; border-radius: 10px; }").arg(cssColor(tint)));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(iconLabel(glyph, 20, primary(reference)), 0, Qt::AlignTop);
    QLabel *label = textLabel(QString(), 14, 400);
    // textLabel() set plain text; without this switch the tags from spaced() would appear on
    // screen.
    label->setTextFormat(Qt::RichText);
    label->setText(spaced(text, 140));
    row->addWidget(label, 1, Qt::AlignTop);
    return box;
}

QWidget *errorView(const WikiStrings &s, std::function<void()> retry) {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("orvane_wiki_error"));
    auto *column = new QVBoxLayout(view);
    // This stretch and the one at the end share the spare height and keep the content in the
    // middle.
    column->addStretch(1);
    column->addWidget(iconLabel(glyph::kCloudOff, 48, muted(view)), 0, Qt::AlignHCenter);
    QLabel *text = textLabel(s.t(QStringLiteral("error")), 15, 500);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *button = new QPushButton(s.t(QStringLiteral("retry")), view);
    button->setObjectName(QStringLiteral("orvane_wiki_retry"));
    // With `view` as the context object, the retry callback is disconnected when the view is
    // deleted.
    QObject::connect(button, &QPushButton::clicked, view, std::move(retry));
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

QWidget *progress() {
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("orvane_wiki_progress"));
    // An empty range makes the bar show a moving busy state instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 6);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("orvane_wiki_busy"));
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(bar, 0, Qt::AlignCenter);
    column->addStretch(1);
    return box;
}

QWidget *centred(QWidget *content, int maxWidth) {
    auto *outer = new QWidget;
    auto *row = new QHBoxLayout(outer);
    row->setContentsMargins(0, 0, 0, 0);
    content->setMaximumWidth(maxWidth);
    row->addStretch(1);
    // The large stretch factor gives the content nearly all the width until it reaches its
    // maximum; the rest is then split between the sides. With a maximum of 760 in a 1000 pixel
    // row, each side gets about 120.
    row->addWidget(content, 1000);
    row->addStretch(1);
    return outer;
}

} // namespace orvane_wiki::parts
