/*
 * Builds a column of language rows and paints them. The constructor resolves the codes into
 * entries, makes one row for each and ties the clicks to a shared pick action. A click only
 * reports the code; the selection moves when the host calls setSelected, which tells each row
 * whether it is the chosen one, and a row that changes fades its tint and asks for a new layout.
 */
#include "orvane_lang_picker/list.h"

#include "orvane_lang_picker/flags.h"
#include "orvane_lang_picker/languages.h"

#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace orvane_lang_picker {

namespace {

constexpr int kMinRowHeight = 52;
constexpr int kPadX = 14;
constexpr int kPadY = 10;
constexpr int kGap = 14;
constexpr int kRowRadius = 10;
constexpr int kCheckSize = 20;

// The selected name is heavier and so wider; measuring and painting both go through here to stay
// in step.
QFont nameFont(const QFont &base, bool selected) {
    QFont f = base;
    f.setPixelSize(16);
    f.setWeight(selected ? QFont::ExtraBold : QFont::DemiBold);
    return f;
}

} // namespace

OrvaneLangList::Row::Row(const QString &code, const QString &name, const QString &flagCode, double flagSize,
                         bool selected, QWidget *parent)
    : QAbstractButton(parent), code_(code), flag_(new OrvaneFlag(flagCode, flagSize, this)) {
    setObjectName(QStringLiteral("lang-") + code);
    setText(name);
    setAccessibleName(name);
    setCheckable(true);
    setChecked(selected);
    // Jumps instead of animating, so a row that starts selected has its full tint at the first
    // paint.
    tint_.jumpTo(selected ? 1 : 0);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The flag is a child widget and would otherwise receive the presses that land on it; now they
    // reach the row.
    flag_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Room for the check mark is counted even when the row is not selected. The height stays at 52
// until the tallest content passes 32, since 10 is added above and below.
QSize OrvaneLangList::Row::sizeHint() const {
    const QFontMetrics fm(nameFont(font(), isChecked()));
    const int content = std::max({flag_->height(), fm.height(), kCheckSize});
    const int width = kPadX + flag_->width() + kGap + fm.horizontalAdvance(text()) + kGap + kCheckSize + kPadX;
    return {width, std::max(kMinRowHeight, content + 2 * kPadY)};
}

void OrvaneLangList::Row::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::Highlight);
    const QColor onSurface = palette().color(QPalette::WindowText);
    QPainterPath surface;
    surface.addRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
    if (tint_.value() > 0) {
        QColor tint = primary;
        // The tint's strength follows the animation: halfway through, the alpha is 0.05. The focus
        // colour is laid over it separately.
        tint.setAlphaF(0.10 * tint_.value());
        p.fillPath(surface, tint);
    }
    if (hasFocus()) {
        QColor focus = primary;
        focus.setAlphaF(0.18);
        p.fillPath(surface, focus);
    }
    const int mid = height() / 2;

    const int nameLeft = kPadX + flag_->width() + kGap;
    // Only a checked row gives up room for the mark. At a width of 300 with a flag size of 26, the
    // name starts at 56 and has 230 pixels, or 196 when checked.
    const int nameRight = width() - kPadX - (isChecked() ? kCheckSize + kGap : 0);
    p.setFont(nameFont(font(), isChecked()));
    p.setPen(isChecked() ? primary : onSurface);
    const QRect nameBox(nameLeft, 0, std::max(0, nameRight - nameLeft), height());
    p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, nameBox.width()));

    if (isChecked()) {
        // A check mark in a 20 by 20 box at the right.
        const QRectF box(width() - kPadX - kCheckSize, mid - kCheckSize / 2.0, kCheckSize, kCheckSize);
        paintTick(p, box, primary, 2.2);
    }
}

void OrvaneLangList::Row::setSelected(bool selected) {
    // An unchanged row returns here, so its running fade is not restarted.
    if (selected == isChecked()) return;
    setChecked(selected);
    tint_.animateTo(selected ? 1 : 0, kTintChange);
    // The font weight has changed, and the size hint with it.
    updateGeometry();
    update();
}

void OrvaneLangList::Row::resizeEvent(QResizeEvent *event) {
    QAbstractButton::resizeEvent(event);
    flag_->move(kPadX, height() / 2 - flag_->height() / 2);
}

OrvaneLangList::OrvaneLangList(Options options, QWidget *parent)
    : QWidget(parent), autofocus_(options.autofocusSelected) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(8, 0, 8, 0);
    box->setSpacing(2);  // rows are inset 1 above and below
    // Moves the action out of options into one copy that the rows' handlers share.
    const auto onPick = std::make_shared<std::function<void(const QString &)>>(std::move(options.onPick));
    for (const OrvaneLanguage &entry : orvaneLanguages(options.codes)) {
        const bool selected = entry.code == options.selected;
        // contains() is asked first, so a label given as empty still replaces the table's name.
        const QString name = options.labels.contains(entry.code) ? options.labels.value(entry.code) : entry.nativeName;
        auto *row = new Row(entry.code, name, entry.flagCode, options.flagSize, selected, this);
        // An empty action makes a click do nothing. The code is captured by value because entry
        // ends with the loop pass.
        connect(row, &QAbstractButton::clicked, row, [onPick, code = entry.code] {
            if (*onPick) (*onPick)(code);
        });
        box->addWidget(row);
        rows_ << row;
    }
}

void OrvaneLangList::setSelected(const QString &code) {
    // Goes through all rows, so the earlier selection is cleared in the same pass.
    for (Row *row : rows_) row->setSelected(row->code() == code);
}

void OrvaneLangList::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Focus is taken at the first show alone; showing the list again leaves it where the user put
    // it. The attempt counts even if no row is selected.
    if (!autofocus_ || focused_) return;
    focused_ = true;
    for (Row *row : rows_)
        if (row->selected()) row->setFocus(Qt::OtherFocusReason);
}

} // namespace orvane_lang_picker
