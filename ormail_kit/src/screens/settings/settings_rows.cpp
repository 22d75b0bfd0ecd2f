/*
 * Builds and paints the rows, fields, cards and sheets that settings pages are assembled from.
 * NavRow paints its own text and measures it with the same wrapping helper, while RadioRow and
 * SwitchRow share one card layout and one card painter. The rows report a tap through a callback
 * and leave their displayed value alone, so the caller has to rebuild them with the new value;
 * discard() and clear() remove the old widgets without deleting a running sender. Sheets and web
 * addresses are handled by coroutines that recheck their widget after waiting.
 */
#include "ormail_kit/src/screens/settings/settings_rows.h"

#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/html_to_text.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/kit_sheet.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "platform/launcher.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace ormail_kit::settings_rows {

// Any exception from the token lookup becomes an empty result, so the paint events can fall back
// to fixed or palette colours. An exception must not travel out of an event handler into Qt's
// event loop.
std::optional<QTokens> tokensOf(const QWidget *w) {
    try {
        return QTokens::of(w);
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

// A label in the secondary text colour, taken when it is first shown.
class MutedLabel : public QLabel {
public:
    explicit MutedLabel(const QString &text, QWidget *parent = nullptr) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }

protected:
    // A label is usually built before it has a parent, so the constructor could not find the theme
    // yet. The lookup repeats on each show; outside a kit view the palette stays as it was.
    void showEvent(QShowEvent *e) override {
        if (const auto t = tokensOf(this)) {
            QPalette p = palette();
            p.setColor(QPalette::WindowText, t->muted);
            setPalette(p);
        }
        QLabel::showEvent(e);
    }
};

// Moves `w` into a new box whose top margin is the gap. The box has no parent until the caller
// adds it to a layout.
QWidget *gapped(QWidget *w, int gapAbove) {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, gapAbove, 0, 0);
    col->setSpacing(0);
    col->addWidget(w);
    return box;
}

// `text` in at most `lines` lines of `width`, the last cut with an ellipsis.
QStringList wrapped(const QString &text, const QFont &font, int width, int lines) {
    QStringList out;
    // An empty list tells NavRow that there is no subtitle, which also covers a row too narrow for
    // text.
    if (text.isEmpty() || width <= 0) return out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QFontMetrics fm(font);
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width has to be set before the line's length is read, because it decides where the
        // line breaks.
        line.setLineWidth(width);
        // On the last allowed line the whole remaining text is taken, not just what fits, so that
        // elidedText can mark the cut. With `lines` at 2, the second pass takes everything after
        // the first line; a remainder that fits stays whole. `lines` must be at least 1.
        if (out.size() == lines - 1) {
            out << fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

QFont scaled(QFont f, double px, int weight) { return kitFont(std::move(f), px, weight); }

} // namespace

QLabel *mutedLabel(const QString &text) { return new MutedLabel(text); }

// ---- NavRow

NavRow::NavRow(QString icon, QString title, QString subtitle, std::function<void()> onTap, bool danger, QWidget *parent)
    : QPushButton(parent) {
    // Icon name and danger flag are kept as dynamic properties, which paintEvent reads back.
    setProperty("navIcon", icon);
    setProperty("danger", danger);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The two labels stay hidden and only hold the texts; paintEvent draws them. Showing them
    // would put a second copy over the painted row.
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("settings-row-title"));
    title_->hide();
    subtitle_ = new QLabel(htmlToText(subtitle), this);
    subtitle_->setObjectName(QStringLiteral("settings-row-subtitle"));
    subtitle_->hide();
    // The button's own text is empty, so assistive tools need the title from here.
    setAccessibleName(title);
    if (onTap) connect(this, &QPushButton::clicked, this, [onTap] { onTap(); });
}

int NavRow::heightForWidth(int width) const {
    // The width left for text must equal textWidth in paintEvent, or the reserved height and the
    // drawn lines would disagree: a row of 320 leaves 320 - 16 - 24 - 14 - 28 = 238.
    const int lines = int(wrapped(subtitle_->text(), scaled(font(), 12.5, QFont::Normal), width - 16 - 24 - 14 - 28, 2).size());
    // 22 pixels of padding and a 20-pixel title give 42 without a subtitle, 63 with one line and
    // 80 with two.
    return 22 + 20 + (lines ? 4 + lines * 17 : 0);
}

QSize NavRow::sizeHint() const { return QSize(320, heightForWidth(width() > 0 ? width() : 320)); }

void NavRow::resizeEvent(QResizeEvent *e) {
    QPushButton::resizeEvent(e);
    // The height depends on the width through the wrapped subtitle, so the layout must ask for the
    // size hint again after a resize.
    updateGeometry();
}

void NavRow::paintEvent(QPaintEvent *) {
    // The base class is not called, so none of the button's normal face is drawn.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto t = tokensOf(this);
    const bool danger = property("danger").toBool();
    const QColor red = QColor::fromRgba(kRed);
    const QColor ink = danger ? red : (t ? t->ink : palette().color(QPalette::WindowText));
    const QColor muted = t ? t->muted : palette().color(QPalette::PlaceholderText);
    if (underMouse() || isDown()) p.fillRect(rect(), t ? t->soft : palette().color(QPalette::AlternateBase));
    const int textLeft = 16 + 24 + 14;
    const int textWidth = width() - textLeft - 28;
    const QStringList sub = wrapped(subtitle_->text(), scaled(font(), 12.5, QFont::Normal), textWidth, 2);
    const int blockHeight = 20 + (sub.isEmpty() ? 0 : 4 + int(sub.size()) * 17);
    // Centres title and subtitle as one block: two subtitle lines make it 20 + 4 + 34 = 58 high,
    // which in a row of 80 starts at 11.
    const int top = (height() - blockHeight) / 2;
    p.drawImage(QPointF(16, (height() - 22) / 2.0),
                iconImage(property("navIcon").toString(), 22, danger ? red : muted, devicePixelRatioF()));
    p.setPen(ink);
    p.setFont(scaled(font(), 14.5, QFont::Medium));
    p.drawText(QRect(textLeft, top, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(title_->text(), Qt::ElideRight, textWidth));
    p.setPen(muted);
    // Subtitle lines begin 24 below `top`, the 20-pixel title plus a gap of 4, and follow every 17
    // pixels, the same figures heightForWidth counts with.
    p.setFont(scaled(font(), 12.5, QFont::Normal));
    for (int i = 0; i < sub.size(); ++i)
        p.drawText(QRect(textLeft, top + 24 + i * 17, textWidth, 17), Qt::AlignLeft | Qt::AlignVCenter, sub[i]);
    p.drawImage(QPointF(width() - 16 - 18, (height() - 18) / 2.0),
                iconImage(QStringLiteral("chevRight"), 18, muted, devicePixelRatioF()));
}

// ---- SubPage

SubPage::SubPage(const QString &objectName, QString title, QList<QWidget *> children, std::function<void()> onSave,
                 QWidget *parent)
    : KitPage(objectName, title, parent) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    column_ = new QVBoxLayout(inner);
    column_->setContentsMargins(16, 4, 16, 16);
    column_->setSpacing(0);
    for (QWidget *c : children) column_->addWidget(c);
    // Keeps the children at the top. A widget appended later through column() lands below this
    // stretch, so insert before it instead.
    column_->addStretch(1);
    scroll->setWidget(inner);
    body()->addWidget(scroll, 1);
    // The button's strip is added to the page body and not to the scrolled column, which keeps it
    // in place while the children scroll.
    auto *bottom = new QWidget;
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(16, 8, 16, 12);
    save_ = new QPushButton;
    save_->setObjectName(QStringLiteral("settings-save"));
    save_->setProperty("ormailRole", QStringLiteral("elevated"));
    save_->setStyleSheet(QStringLiteral("min-height: 48px; max-height: 48px; padding: 0 22px;"));  // its own height
    save_->setFixedHeight(48);
    // The ring is a child of the button but in no layout, so setBusy positions it by hand.
    auto *ring = new QBusyRing(QColor(Qt::white), 18, save_);
    ring->hide();
    spinner_ = ring;
    row->addWidget(save_, 1);
    body()->addWidget(bottom);
    connect(save_, &QPushButton::clicked, this, [this, onSave] {
        if (!busy_ && onSave) onSave();
    });
}

// A language change during a save must not bring the caption back under the ring; setBusy(false)
// restores it.
void SubPage::localise(const L &l) { save_->setText(busy_ ? QString() : l.t("save")); }

void SubPage::setBusy(bool busy) {
    busy_ = busy;
    save_->setEnabled(!busy);
    save_->setText(busy ? QString() : L::of(this).t("save"));
    // Centred anew on each call, since the button's width follows the page.
    spinner_->move((save_->width() - spinner_->width()) / 2, (save_->height() - spinner_->height()) / 2);
    spinner_->setVisible(busy);
}

// ---- captions, fields

QLabel *plainLabel(const QString &text, const QString &name, const QString &style) {
    auto *l = new QLabel(text);
    l->setObjectName(name);
    // Plain text shows names that come from a service literally, even if they contain markup
    // characters.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!style.isEmpty()) l->setStyleSheet(style);
    return l;
}

QWidget *label(const QString &text, int gapAbove) {
    auto *l = new MutedLabel(text);
    // The sheet sets fonts but no colour, because a colour here would win over the palette that
    // MutedLabel sets when shown.
    l->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600;"));
    return gapped(l, gapAbove);
}

QWidget *hint(const QString &html, int gapAbove) {
    auto *l = new MutedLabel(htmlToText(html));
    l->setObjectName(QStringLiteral("settings-hint"));
    l->setStyleSheet(QStringLiteral("font-size: 13px;"));
    return gapped(l, gapAbove);
}

QWidget *text(const QString &caption, QLineEdit *field, const TextOptions &options) {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(label(caption, options.gapAbove));
    // A passed field moves into the box and the caller keeps its pointer; without one, the new
    // field can be reached only through the box's children.
    if (!field) field = new QLineEdit;
    field->setPlaceholderText(options.hintText);
    if (options.maxLength) field->setMaxLength(*options.maxLength);
    field->setEchoMode(options.obscured ? QLineEdit::Password : QLineEdit::Normal);
    field->setEnabled(options.enabled);
    // `obscured` wins over `email`: a hidden field gets the hints against prediction and storing
    // even when both flags are set.
    field->setInputMethodHints(options.obscured ? Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData
                               : options.email  ? Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase
                                                : Qt::ImhNone);
    field->setMinimumHeight(40);
    col->addWidget(field);
    return box;
}

// ---- the choice sheet and the picker field

QCoro::Task<std::optional<Option>> pickOne(QWidget *context, QVariant current, std::vector<Option> options, QString title) {
    // The arguments are taken by value because this coroutine outlives the call; `options` must
    // still exist when the sheet has closed.
    auto *sheet = new QWidget;
    auto *col = new QVBoxLayout(sheet);
    col->setContentsMargins(8, 4, 8, 12);
    auto *heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600; padding: 6px 8px;"));
    col->addWidget(heading);
    for (size_t i = 0; i < options.size(); ++i) {
        auto *row = new QPushButton(options[i].second);
        row->setObjectName(QStringLiteral("settings-pick-%1").arg(i));
        row->setFlat(true);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 10px 8px; font-size: 14px;"));
        row->setCheckable(true);
        // Compares values, not labels, so options with equal values are all shown as checked.
        row->setChecked(options[i].first == current);
        // The leading :: picks Qt's icon class; the plain name means the kit's icon widget in this
        // namespace.
        if (row->isChecked()) row->setIcon(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("check"), 18, QColor(0x0D6EFD)))));
        row->setLayoutDirection(Qt::RightToLeft);
        // A tap closes the sheet with the row's index, which comes back as the result of the wait
        // below.
        QObject::connect(row, &QPushButton::clicked, row, [row, i] { closeKitSheet(row, qulonglong(i)); });
        col->addWidget(row);
    }
    const QVariant picked = co_await showKitSheet(context, sheet, QStringLiteral("settings-pick"));
    // Validity is tested rather than the number, since index 0 is a proper choice. An invalid
    // value means that no row was tapped.
    if (!picked.isValid()) co_return std::nullopt;
    const auto index = size_t(picked.toULongLong());
    if (index >= options.size()) co_return std::nullopt;
    co_return options[index];
}

PickerField::PickerField(QString caption, QVariant current, std::vector<Option> options,
                         std::function<void(QVariant)> onChange, int gapAbove, QWidget *parent)
    : QWidget(parent), caption_(std::move(caption)), current_(std::move(current)), options_(std::move(options)),
      onChange_(std::move(onChange)) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // Uses the member, as the parameter of nearly the same name has been moved from by now.
    col->addWidget(label(caption_, gapAbove));
    box_ = new QPushButton(shownLabel());
    box_->setObjectName(QStringLiteral("settings-picker-box"));
    box_->setProperty("ormailRole", QStringLiteral("outlined"));
    box_->setStyleSheet(QStringLiteral("text-align: left; padding: 0 12px;"));
    box_->setMinimumHeight(40);
    col->addWidget(box_);
    connect(box_, &QPushButton::clicked, this, [this] { open(); });
}

// The first option with a matching value wins if several share it.
QString PickerField::shownLabel() const {
    for (const Option &o : options_)
        if (o.first == current_) return o.second;
    return {};
}

void PickerField::open() {
    // The lambda captures nothing and gets the field as a parameter. Parameters are copied into
    // the coroutine, whereas captures would vanish with the temporary lambda at the first wait.
    framework::detach(
        [](QPointer<PickerField> self) -> QCoro::Task<void> {
            auto picking = pickOne(self, self->current_, self->options_, self->caption_);
            const auto picked = co_await std::move(picking);
            // The field may have been deleted while the sheet was open.
            if (!self || !picked) co_return;
            // Neither current_ nor the box text changes here; the caller shows the choice by
            // building a new field.
            if (self->onChange_) self->onChange_(picked->first);
        }(this),
        QStringLiteral("settings picker"));
}

// ---- pill, radio and switch rows

QWidget *pill(const QString &text, std::optional<QColor> fill, std::optional<QColor> ink, std::optional<QColor> border) {
    auto *l = new QLabel(text);
    l->setObjectName(QStringLiteral("settings-pill"));
    l->setTextFormat(Qt::PlainText);
    const QColor f = fill.value_or(QColor(0xE7, 0xF0, 0xFE));
    // Without a border colour the border takes the fill's and cannot be told apart from it.
    const QColor b = border.value_or(f);
    const QColor i = ink.value_or(QColor(0x0B, 0x57, 0xD0));
    // HexArgb keeps the alpha part, so translucent colours survive the way through the style
    // sheet.
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 9px; "
                                    "padding: 1px 8px; font-size: 11px; font-weight: 700;")
                         .arg(f.name(QColor::HexArgb), i.name(QColor::HexArgb), b.name(QColor::HexArgb)));
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return l;
}

namespace {

// Fills a card for both row kinds; `lead`, `pillView` and `trail` may be null, and the card's
// layout takes over those given. The marker sits at the top beside the title, the switch in the
// vertical middle. The labels leave mouse presses unhandled, so a tap on them reaches the card.
void cardLayout(QPushButton *card, QWidget *lead, const QString &title, const QString &description, QWidget *pillView,
                QWidget *trail) {
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    if (lead) row->addWidget(lead, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(3);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *t = new QLabel(title);
    t->setTextFormat(Qt::PlainText);
    t->setWordWrap(true);
    t->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    head->addWidget(t, 1);
    if (pillView) head->addWidget(pillView);
    col->addLayout(head);
    if (!description.isEmpty()) {
        auto *d = new MutedLabel(htmlToText(description));
        d->setStyleSheet(QStringLiteral("font-size: 13px;"));
        col->addWidget(d);
    }
    row->addLayout(col, 1);
    if (trail) row->addWidget(trail, 0, Qt::AlignVCenter);
    card->setMinimumHeight(56);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void paintCard(QPushButton *w, bool selected) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    const auto t = tokensOf(w);
    const QColor accent = t ? t->accent : QColor(0x0D6EFD);
    const QColor line = t ? t->line : QColor(0xDA, 0xDC, 0xE0);
    const QColor fill = selected ? (t ? t->accentWeak : QColor(0xE7, 0xF0, 0xFE)) : (t ? t->soft : QColor(0xF6, 0xF7, 0xF9));
    p.setPen(QPen(selected ? accent : line, 1));
    p.setBrush(fill);
    // Half a pixel of inset keeps the 1-pixel border inside the widget and on whole pixels.
    p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// The round marker of a RadioRow.
class Marker : public QWidget {
public:
    explicit Marker(bool on) : on_(on) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto t = tokensOf(this);
        const QColor accent = t ? t->accent : QColor(0x0D6EFD);
        p.setPen(QPen(on_ ? accent : (t ? t->line : QColor(0xDA, 0xDC, 0xE0)), 2));
        p.setBrush(Qt::NoBrush);
        // The 2-pixel pen straddles this circle, so the ring covers 1 to 19 of the 20 pixels and
        // is not cut off. The dot below spans 6 to 14, around the same centre.
        p.drawEllipse(QRectF(2, 2, 16, 16));
        if (!on_) return;
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(QRectF(6, 6, 8, 8));
    }

private:
    bool on_;
};

} // namespace

RadioRow::RadioRow(bool selected, QString title, QString description, std::function<void()> onTap, QWidget *pillView,
                   QWidget *parent)
    : QPushButton(parent), selected_(selected) {
    setCursor(Qt::PointingHandCursor);
    // A tap leaves the look unchanged: selected_ is fixed at construction, and a new choice needs
    // new rows.
    setCheckable(false);
    cardLayout(this, new Marker(selected), title, description, pillView, nullptr);
    if (onTap) connect(this, &QPushButton::clicked, this, [onTap] { onTap(); });
}

void RadioRow::paintEvent(QPaintEvent *) { paintCard(this, selected_); }

SwitchRow::SwitchRow(bool on, QString title, QString description, std::function<void(bool)> onChange, QWidget *parent)
    : QPushButton(parent) {
    setCursor(Qt::PointingHandCursor);
    switch_ = new QCheckBox;
    switch_->setObjectName(QStringLiteral("settings-switch"));
    switch_->setChecked(on);
    cardLayout(this, nullptr, title, description, nullptr, switch_);
    // Connected to clicked, which setChecked does not emit, so putting the old state back cannot
    // call this handler again. The box has already flipped by now: with `on` true, `checked` is
    // false.
    connect(switch_, &QCheckBox::clicked, this, [this, on, onChange](bool checked) {
        switch_->setChecked(on);  // the caller decides what is shown
        if (onChange) onChange(checked);
    });
    // The switch consumes its own clicks, so one tap reports once. With `on` true, this path
    // reports false, just as the switch does.
    connect(this, &QPushButton::clicked, this, [on, onChange] {
        if (onChange) onChange(!on);
    });
}

void SwitchRow::paintEvent(QPaintEvent *) { paintCard(this, false); }

// ---- helpers

void discard(QWidget *w) {
    if (!w) return;
    // Under the window it stays inside the kit's view (its queued styling
    // still finds the theme) but leaves the page at once.
    QWidget *top = w->window();
    w->hide();
    // A widget without a parent is its own window and cannot become its own child; it is just
    // hidden and deleted.
    if (top != w) w->setParent(top);
    w->deleteLater();
}

void clear(QLayout *layout) {
    // takeAt hands the item over, so it must be deleted here. Deleting an item does not delete its
    // widget, hence discard(). For a nested layout, the item is the layout itself, so it is
    // emptied first. `layout` stays usable.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) discard(w);
        if (QLayout *inner = item->layout()) clear(inner);
        delete item;
    }
}

void open(QWidget *context, QWidget *page) {
    // Without a navigator nobody would take the page, so it is deleted. The caller must not rely
    // on `page` after this call.
    if (auto *nav = framework::Navigator::of(context)) framework::detach(nav->push(page), QStringLiteral("settings page"));
    else page->deleteLater();
}

QCoro::Task<void> openWebTask(QWidget *context, QUrl url) {
    QPointer<QWidget> self(context);
    bool opened = false;
    try {
        // An exception and a plain refusal end the same way, in the toast below.
        opened = co_await platform::Launcher::I().openUrl(url);
    } catch (...) {
        opened = false;
    }
    // The wait may outlast the widget, and then there is nothing left to show the message on.
    if (!opened && self) toast(self, L::of(self).t("app_err_generic"), {}, true);
}

void openWeb(QWidget *context, QUrl url) { framework::detach(openWebTask(context, std::move(url)), QStringLiteral("settings web page")); }

QString hostNote(const L &l) {
    QString address;
    // An empty active account falls back to the e-mail. Without a user the result is just the
    // label and the colon.
    if (const auto &me = AppState::I().me()) address = me->activeAccount.isEmpty() ? me->email : me->activeAccount;
    return l.t("email") + QStringLiteral(": ") + address;
}

} // namespace ormail_kit::settings_rows
