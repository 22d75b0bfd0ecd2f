/*
 * Builds the rows and cards of the settings pages out of labels, glyphs and layouts. SettingsRow
 * turns a click on the whole row into its stored action and owns the horizontal layout that the
 * navigation and radio rows fill in their constructors. Both make their child widgets transparent
 * to the mouse, so that the click and the hover tint belong to the row itself. SettingsSwitchRow
 * is a plain widget instead, because there the switch takes the click. A navigation row can change
 * its busy state and subtitle later, while a radio row keeps the look it was built with.
 */
#include "zelto/screens/settings/settings_rows.h"

#include "zelto/widgets/common.h"
#include "zelto/screens/stories/story_push_switch.h"
#include "zelto/widgets/icon_font.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace zelto {

namespace {

// Private-use code points: they show as icons only in a font that defines them, so glyph() pairs
// the text with lucideFont.
constexpr char32_t kChevronRight = 0xe06f;
constexpr char32_t kCheck = 0xe06c;

QLabel *glyph(char32_t icon, int size, QColor color, QWidget *parent) {
    auto *label = new QLabel(lucideGlyph(icon), parent);
    label->setFont(lucideFont(size));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    // Two more than the font size each way, so an 18 glyph sits centred in a 20 by 20 box.
    label->setFixedSize(size + 2, size + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel *textLabel(bool elided, const QString &text, int size, QFont::Weight weight, QColor color, QWidget *parent) {
    QLabel *label = elided ? new ElidedLabel(text, parent) : new QLabel(text, parent);
    label->setFont(kitFont(size, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    return label;
}

// The title and, when given, the subtitle under it on one elided line.
QVBoxLayout *texts(QWidget *row, const QString &title, QColor titleColor, const QString &subtitle, QLabel **subtitleOut) {
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto *name = textLabel(false, title, 14, QFont::Medium, titleColor, row);
    name->setObjectName(QStringLiteral("settings-row-title"));
    name->setWordWrap(true);
    column->addWidget(name);
    if (!subtitle.isEmpty()) {
        auto *sub = textLabel(true, subtitle, 11, QFont::Normal, palette::kMuted, row);
        sub->setObjectName(QStringLiteral("settings-row-subtitle"));
        column->addWidget(sub);
        // Written only when a subtitle label was made; otherwise the caller's pointer keeps its
        // null, which SettingsNavRow relies on.
        if (subtitleOut) *subtitleOut = sub;
    }
    return column;
}

} // namespace

SettingsRow::SettingsRow(std::function<void()> onTap, QWidget *parent) : QAbstractButton(parent), onTap_(std::move(onTap)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::StrongFocus);
    // Tests the member, since the onTap parameter has been moved from and its content can no
    // longer be relied on.
    if (onTap_) setCursor(Qt::PointingHandCursor);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(14, 11, 14, 11);
    row_->setSpacing(12);
    // inert_ is read at the moment of the click, so setInert works on a finished row without
    // reconnecting anything.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!inert_ && onTap_) onTap_();
    });
}

QSize SettingsRow::sizeHint() const { return layout()->sizeHint(); }
QSize SettingsRow::minimumSizeHint() const { return layout()->minimumSize(); }

void SettingsRow::paintEvent(QPaintEvent *) {
    // The tint tells the user that a tap would do something, so a row that is inert or has no
    // action paints nothing. The alpha is 16 of 255 while pressed and 8 while hovered.
    if (!onTap_ || inert_ || !(isDown() || underMouse())) return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0x0F, 0x17, 0x2A, isDown() ? 0x10 : 0x08));
}

// Only onTap is moved out of f for the base class; the other fields are still intact for the body.
SettingsNavRow::SettingsNavRow(Fields f, QWidget *parent) : SettingsRow(std::move(f.onTap), parent), danger_(f.danger) {
    setAccessibleName(f.title);
    const QColor iconColor = f.danger ? QColor::fromRgba(kSettingsDanger) : QColor::fromRgba(kSettingsAccent);
    const QColor titleColor = f.danger ? QColor::fromRgba(kSettingsDanger) : palette::kInk;
    if (f.icon) row()->addWidget(glyph(f.icon, 18, iconColor, this), 0, Qt::AlignVCenter);
    row()->addLayout(texts(this, f.title, titleColor, f.subtitle, &subtitle_), 1);
    if (f.extra) {
        f.extra->setParent(this);
        row()->addWidget(f.extra, 0, Qt::AlignVCenter);
    }
    spinner_ = new Spinner(16, palette::kSlateLight, this);
    spinner_->setFixedSize(16, 16);
    row()->addWidget(spinner_, 0, Qt::AlignVCenter);
    if (!f.danger) {
        chevron_ = glyph(kChevronRight, 16, palette::kMuted, this);
        chevron_->setObjectName(QStringLiteral("settings-row-chevron"));
        row()->addWidget(chevron_, 0, Qt::AlignVCenter);
    }
    // This has to come after everything was added: it covers the labels, the chevron, the spinner
    // and the extra widget at any depth. A child added later could take clicks meant for the row.
    for (QWidget *child : findChildren<QWidget *>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // setBusy returns early when nothing changes, so busy_ starts as the opposite. With f.busy
    // false it is true here, setBusy(false) goes through, and the spinner is hidden and the
    // chevron shown.
    busy_ = !f.busy;
    setBusy(f.busy);
}

void SettingsNavRow::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    spinner_->setVisible(busy);
    if (chevron_) chevron_->setVisible(!busy);
}

void SettingsNavRow::setSubtitle(const QString &subtitle) {
    // A row built with an empty subtitle has no label and none is created here, so the new text is
    // dropped.
    if (subtitle_) subtitle_->setText(subtitle);
}

QString SettingsNavRow::subtitle() const { return subtitle_ ? subtitle_->text() : QString(); }

SettingsRadioRow::SettingsRadioRow(const QString &title, const QString &subtitle, bool selected,
                                   std::function<void()> onTap, QWidget *parent)
    : SettingsRow(std::move(onTap), parent), selected_(selected) {
    setAccessibleName(title);
    // A tap can change the button's checked state, but the tick and the title colour come from
    // `selected` alone. The owner has to build new rows after a choice, as textSizeCard does.
    setCheckable(true);
    setChecked(selected);
    row()->addLayout(texts(this, title, selected ? palette::kPrimary : QColor(0x33, 0x41, 0x55), subtitle, nullptr), 1);
    if (selected) {
        QLabel *check = glyph(kCheck, 16, palette::kPrimary, this);
        check->setObjectName(QStringLiteral("settings-row-check"));
        row()->addWidget(check, 0, Qt::AlignVCenter);
    }
    for (QWidget *child : findChildren<QWidget *>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QWidget *settingsCard(const QList<QWidget *> &rows) {
    auto *column = new QWidget;
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    bool first = true;
    for (QWidget *row : rows) {
        // Null entries are skipped without using up `first`: {a, null, b} gives a, divider, b, and
        // {null, a} gives a with no divider above it.
        if (!row) continue;
        if (!first) {
            auto *line = new QWidget(column);
            line->setObjectName(QStringLiteral("settings-divider"));
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgba(kSettingsDivider).name()));
            box->addWidget(line);
        }
        first = false;
        box->addWidget(row);
    }
    auto *card = new QCard(column, QMargins(0, 0, 0, 0), QMargins(12, 0, 12, 0));
    card->setObjectName(QStringLiteral("settings-card"));
    return card;
}

SectionLabel *settingsCaption(const QString &text) { return new SectionLabel(text, nullptr, QMargins(16, 16, 16, 6)); }

SettingsSwitchRow::SettingsSwitchRow(const QString &title, const QString &subtitle, bool on,
                                     std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(12);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto *name = textLabel(false, title, 14, QFont::Medium, palette::kSlate, this);
    name->setObjectName(QStringLiteral("settings-row-title"));
    name->setWordWrap(true);
    column->addWidget(name);
    if (!subtitle.isEmpty()) {
        auto *sub = textLabel(false, subtitle, 11, QFont::Normal, palette::kMuted, this);
        sub->setObjectName(QStringLiteral("settings-row-subtitle"));
        sub->setWordWrap(true);
        column->addWidget(sub);
    }
    row->addLayout(column, 1);
    switch_ = new StorySwitch(this);
    switch_->setObjectName(QStringLiteral("settings-switch"));
    // Set before the signal is connected, so a switch that starts on does not report its starting
    // value as a change.
    switch_->setChecked(on);
    // An empty onChanged is not connected, because calling an empty std::function throws.
    if (onChanged) connect(switch_, &QAbstractButton::toggled, this, [fn = std::move(onChanged)](bool v) { fn(v); });
    row->addWidget(switch_, 0, Qt::AlignVCenter);
}

QLabel *settingsNote(const QString &text) {
    auto *label = textLabel(false, text, 12, QFont::Normal, palette::kMuted, nullptr);
    label->setWordWrap(true);
    label->setContentsMargins(14, 8, 14, 8);
    return label;
}

} // namespace zelto
