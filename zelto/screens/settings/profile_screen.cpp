/*
 * Shows the user's own profile as a scrolling column of sections and sends edits to a
 * ProfileState, which holds the drafts, the running operation and the loaded profile. Its signals
 * drive the screen: a general change rebuilds the card and sections, a draft change updates just
 * the card and the status editor. The editor is built once and refreshed in place, while the other
 * sections are thrown away and made again in fixed holders. Clicks start detached operations of
 * the state; its single busy() key disables the controls and picks where a spinner appears.
 * Session and avatar ring listeners feed changes from elsewhere into the same path.
 */
#include "zelto/screens/settings/profile_screen.h"

#include "zelto/core/avatar_ring.h"
#include "zelto/core/message_split.h"
#include "zelto/core/nav.h"
#include "zelto/core/session.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/chat_room/emoji_picker.h"
#include "zelto/screens/details/detail_helpers.h"
#include "zelto/screens/details/detail_views.h"
#include "zelto/screens/settings/settings_screens.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/profile_card.h"

#include "framework/task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

namespace zelto {

namespace {

constexpr char32_t kSettingsGlyph = 0xe154;
constexpr char32_t kAutoGlyph = 0xe412;
constexpr char32_t kInfoGlyph = 0xe0f9;
constexpr char32_t kSmileGlyph = 0xe301;
constexpr char32_t kCheckGlyph = 0xe06c;
constexpr char32_t kDefaultSwatchGlyph = 0xe051;
constexpr char32_t kUploadGlyph = 0xe5cb;
constexpr char32_t kRemoveImageGlyph = 0xe1c0;
constexpr int kMaxContentWidth = 640;
constexpr int kSwatchSize = 32;
constexpr int kTileWidth = 76;

const QColor kInk(0x0F, 0x17, 0x2A);
const QColor kGrey(0x64, 0x74, 0x8B);
const QColor kLightGrey(0x94, 0xA3, 0xB8);
const QColor kBlue(0x0A, 0x58, 0xCA);

// Created without a parent: the layout it is added to gives it one. The transparent background
// lets a card or tile surface show through.
QLabel *textLabel(const QString &text, int px, QColor color, QFont::Weight weight = QFont::Normal) {
    auto *label = new QLabel(text);
    label->setFont(kitFont(px, weight));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color.name()));
    return label;
}

QLabel *glyphLabel(char32_t glyph, int px, QColor color) {
    auto *label = new QLabel(lucideGlyph(glyph));
    label->setFont(lucideFont(px));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color.name()));
    return label;
}

// A clickable area holding a layout of its own; painted with an optional
// fill and border.
class TapArea : public QAbstractButton {
public:
    // Meant to be filled with a layout by its user. It paints no text, icon or checked state of
    // its own.
    explicit TapArea(QWidget *parent = nullptr) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
    void setSurface(QColor fill, QColor border, int radius) {
        fill_ = fill;
        border_ = border;
        radius_ = radius;
        update();
    }
    // QAbstractButton does not derive its size from a layout, so both hints are forwarded from the
    // inner one. Without a layout the invalid QSize means no preference.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent *) override {
        const bool hover = isEnabled() && underMouse();
        // With neither fill nor border the area stays transparent until the mouse is over it. A
        // disabled area gets no hover look.
        if (!fill_.isValid() && !border_.isValid() && !hover) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(border_.isValid() ? QPen(border_, 1) : Qt::NoPen);
        // The fallback colour serves as hover fill and also fills an area that has a border but no
        // fill. An area with its own fill looks the same with and without the mouse.
        p.setBrush(fill_.isValid() ? fill_ : QColor(0xF8, 0xFA, 0xFC));
        // Moving the edge in by half a pixel keeps the 1 px border inside the widget: for a width
        // of 100 the line runs along 0.5 and 99.5 and covers 0 to 1 and 99 to 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }
    void enterEvent(QEnterEvent *e) override {
        QAbstractButton::enterEvent(e);
        // paintEvent reads underMouse(), so entering and leaving must each request a repaint.
        update();
    }
    void leaveEvent(QEvent *e) override {
        QAbstractButton::leaveEvent(e);
        update();
    }

private:
    QColor fill_;
    QColor border_;
    int radius_ = 10;
};

// One round banner colour; the default one white with a small icon.
class BannerSwatch : public QAbstractButton {
public:
    BannerSwatch(QString color, bool current, bool busy, QWidget *parent = nullptr)
        : QAbstractButton(parent), color_(std::move(color)), current_(current) {
        // The extra 4 px leave a margin of 2 on each side of the 32 px circle, 36 in all.
        setFixedSize(kSwatchSize + 4, kSwatchSize + 4);
        setCursor(Qt::PointingHandCursor);
        if (busy) {
            // darkMark() reads color_, which the initializer list has already set. The 16 px
            // spinner lands at (36 - 16) / 2 = 10 in both directions.
            auto *spin = new Spinner(16, darkMark() ? kInk : QColor(Qt::white), this);
            spin->move((width() - 16) / 2, (height() - 16) / 2);
        }
        busy_ = busy;
    }
    QSize sizeHint() const override { return {kSwatchSize + 4, kSwatchSize + 4}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
        const bool plain = color_.isEmpty();
        p.setPen(current_ ? QPen(kInk, 3) : QPen(QColor(0xE2, 0xE8, 0xF0), 1));
        p.setBrush(plain ? QColor(Qt::white) : QColor(color_));
        // The inset is half the pen width, 1.5 for the 3 px ring and 0.5 for the 1 px one, so the
        // outer edge of the stroke stays on the same 32 px circle in both states.
        p.drawEllipse(current_ ? circle.adjusted(1.5, 1.5, -1.5, -1.5) : circle.adjusted(0.5, 0.5, -0.5, -0.5));
        // The spinner child occupies the centre, so no glyph is drawn beneath it.
        if (busy_) return;
        // The check mark wins over the default icon, so a chosen default swatch shows the check.
        // Zero stands for no glyph: a colour that is not chosen is a bare circle.
        const char32_t glyph = current_ ? kCheckGlyph : plain ? kDefaultSwatchGlyph : 0;
        if (!glyph) return;
        p.setFont(lucideFont(current_ ? 16 : 14));
        p.setPen(current_ ? (darkMark() ? kInk : QColor(Qt::white)) : kLightGrey);
        p.drawText(rect(), Qt::AlignCenter, lucideGlyph(glyph));
    }

private:
    // True for the light fills, the white default and this grey, on which a white mark would be
    // hard to see. The comparison is case-sensitive, so the colour must be written exactly as in
    // the list of offered colours.
    bool darkMark() const { return color_.isEmpty() || color_ == QLatin1String("#CBD5E1"); }

    QString color_;
    bool current_;
    bool busy_ = false;
};

QPushButton *durationChip(const QString &label) {
    auto *chip = new QPushButton(label);
    // The chips are not in an exclusive group. refreshEditor() sets the checked state of each from
    // the draft, which keeps one choice at a time.
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral(
        "QPushButton{background:white;color:#334155;border:1px solid #CBD5E1;border-radius:14px;padding:0 12px;"
        "min-height:28px;}"
        "QPushButton:checked{background:#DBEAFE;color:#0A58CA;border-color:#0A58CA;}"
        "QPushButton:disabled{color:#94A3B8;}"));
    return chip;
}

// A layout that places its items in rows, wrapping to the next row.
class WrapRow : public QWidget {
public:
    // Takes the widgets over as children. They are positioned by arrange() alone; there is no
    // QLayout behind it.
    WrapRow(QList<QWidget *> items, int spacing, QWidget *parent = nullptr) : QWidget(parent), items_(std::move(items)), spacing_(spacing) {
        for (QWidget *w : items_) w->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Makes an enclosing layout ask for the height at the width it is about to give, which is
        // needed because fewer items per row mean more rows.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    // The preferred size is worked out for a nominal width of 320; the real height follows from
    // heightForWidth.
    QSize sizeHint() const override { return {320, arrange(320, false)}; }
    QSize minimumSizeHint() const override {
        // The narrowest usable width is that of the widest item. The lower bound of 1 matters when
        // there are no items and w stays 0.
        int w = 0;
        for (QWidget *item : items_) w = std::max(w, item->sizeHint().expandedTo(item->minimumSize()).boundedTo(item->maximumSize()).width());
        return {w, arrange(std::max(w, 1), false)};
    }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }

private:
    // Measures and places with the same loop, so the reported height fits the placement. Example
    // with width 100, spacing 8 and three items of 40 by 28: the first two sit at x 0 and 48, the
    // third would end at 136, so it moves to x 0, y 36, and the result is 64. No items give 0.
    int arrange(int width, bool place) const {
        int x = 0, y = 0, rowHeight = 0;
        for (QWidget *item : items_) {
            // The hint is clamped by the item's minimum and maximum size, which is how fixed
            // sizes, such as those of the decoration tiles, take effect here.
            const QSize size = item->sizeHint().expandedTo(item->minimumSize()).boundedTo(item->maximumSize());
            // The test for x > 0 keeps an item that is wider than the whole row in its place;
            // otherwise it would leave an empty row above it.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + spacing_;
                rowHeight = 0;
            }
            if (place) item->setGeometry(x, y, size.width(), size.height());
            x += size.width() + spacing_;
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight;
    }

    QList<QWidget *> items_;
    int spacing_;
};

// A picker's column, its hint first.
std::pair<QWidget *, QVBoxLayout *> pickerBox(const QString &hintText) {
    // The caller gets the column as well as the box, to append its own controls under the hint.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel *hint = textLabel(hintText, 12, kGrey);
    hint->setWordWrap(true);
    column->addWidget(hint);
    return {box, column};
}

QString colorKey(const QString &color) {
    // Gives the suffix for object names: "#CBD5E1" becomes "CBD5E1" and the empty default colour
    // becomes "default". The copy is needed because remove() changes the string it is called on.
    return color.isEmpty() ? QStringLiteral("default") : QString(color).remove(QLatin1Char('#'));
}

} // namespace

ProfileScreen::ProfileScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("profile-screen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Lets the screen itself take the focus, so that F5 reaches keyPressEvent when no field is
    // focused.
    setFocusPolicy(Qt::StrongFocus);
    // Owned by the screen as a QObject child. It has to exist before the connections and the first
    // rebuild below, which use it without a check.
    state_ = new ProfileState(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<ProfileScreen> self(this);
    auto *settings = new IconBtn(kSettingsGlyph, [self] {
        if (self) framework::detach(Nav::push(self, new SettingsScreen, QStringLiteral("settings")), QStringLiteral("settings"));
    }, s(QStringLiteral("title_configuration")));
    settings->setObjectName(QStringLiteral("profile-settings"));
    column->addWidget(new QAppBar(s(QStringLiteral("title_my_profile")), {settings}, this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setObjectName(QStringLiteral("profile-scroll"));
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(pal);
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(16, 12, 16, 32);
    auto *body = new QWidget(page);
    body->setMaximumWidth(kMaxContentWidth);
    centre->addWidget(body);
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // Adds an empty widget with its own layout to the page and returns both. The holders fix the
    // order of the sections once, while rebuild() swaps what is inside them.
    auto holder = [&list, body] {
        auto *w = new QWidget(body);
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        list->addWidget(w);
        return std::pair{w, l};
    };
    cardHolder_ = holder().second;
    // The one section with content from the start: it is not rebuilt later, so the text field
    // keeps its focus and cursor when the rest of the page is replaced.
    statusSection_ = section(QStringLiteral("profile-section-status"),
                             zelto::tr("Status personalizado", "カスタムステータス", "Custom status"), _statusEditor());
    list->addWidget(statusSection_);
    auto [presenceWidget, presenceLayout] = holder();
    presenceSection_ = presenceWidget;
    presenceHolder_ = presenceLayout;
    auto [decorationWidget, decorationLayout] = holder();
    decorationSection_ = decorationWidget;
    decorationHolder_ = decorationLayout;
    auto [bannerWidget, bannerLayout] = holder();
    bannerSection_ = bannerWidget;
    bannerHolder_ = bannerLayout;
    accountHolder_ = holder().second;
    // Takes up the spare height, so the sections stay together at the top of a tall window.
    list->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);

    connect(state_, &ProfileState::changed, this, &ProfileScreen::rebuild);
    // Typing changes the draft, and this path leaves the pickers and the account section alone.
    // The card is included because it previews the draft.
    connect(state_, &ProfileState::draftChanged, this, [this] {
        rebuildCard();
        refreshEditor();
    });
    // refreshEditor() does not write the field's text, so a draft replaced by the state has to be
    // copied here. setText does not emit textEdited, hence the text does not come back as if the
    // user had typed it.
    connect(state_, &ProfileState::draftRefilled, this, [this] {
        const QSignalBlocker quiet(statusField_);
        statusField_->setText(state_->statusText());
    });
    connect(&Session::I(), &Session::changed, this, &ProfileScreen::rebuild);
    // The stores publish every user's changes; only the user's own count here.
    AvatarRings &rings = AvatarRings::I();
    rings.statuses().listen(this, [this](const QHash<qint64, CustomStatus> &all) {
        const auto mine = all.constFind(state_->userId());
        const std::optional<CustomStatus> now = mine == all.cend() ? std::nullopt : std::optional<CustomStatus>(*mine);
        // Compared with the last value seen, so a change to another user's status ends here
        // without touching the page.
        if (now == shownStatus_) return;
        shownStatus_ = now;
        // A status change goes to the state object, which also holds the draft; banner and ring
        // changes below redraw the screen directly.
        state_->_onStatuses();
    });
    rings.banners().listen(this, [this](const auto &) {
        // currentBanner() is asked again instead of searching the published map. The same scheme
        // serves the ring below: return if unchanged, remember, rebuild.
        if (state_->currentBanner() == shownBanner_) return;
        shownBanner_ = state_->currentBanner();
        rebuild();
    });
    rings.rings().listen(this, [this](const auto &) {
        if (state_->currentDecoration() == shownRing_) return;
        shownRing_ = state_->currentDecoration();
        rebuild();
    });
    // The starting points for the comparisons in the listeners. QHash::value returns a
    // default-constructed status for a user without an entry, so an empty one is reset to nullopt,
    // the form the listener uses for a missing entry.
    shownStatus_ = AvatarRings::I().statuses().value().value(state_->userId());
    if (shownStatus_ && shownStatus_->isEmpty()) shownStatus_.reset();
    shownBanner_ = state_->currentBanner();
    shownRing_ = state_->currentDecoration();

    // Comes before the first rebuild, because the card and the editor both read the draft.
    state_->_fillStatusDraft();
    rebuild();
}

void ProfileScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the screen becomes visible again. The flag limits the
    // automatic load to the first one; later reloads go through F5.
    if (started_) return;
    started_ = true;
    framework::detach(state_->_load(), QStringLiteral("own profile"));
}

void ProfileScreen::keyPressEvent(QKeyEvent *event) {
    // The desktop's pull-to-refresh.
    if (event->key() == Qt::Key_F5) {
        framework::detach(state_->_load(), QStringLiteral("own profile"));
        // Returning without the base call leaves the event accepted, so it does not travel on to
        // the parent widgets.
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returns a box without a parent; the caller has to put it into a layout, as the constructor and
// place() do. The name becomes the object name of the whole section, heading included.
QWidget *ProfileScreen::section(const QString &name, const QString &title, QWidget *body) {
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SectionLabel(title, nullptr, QMargins(4, 20, 4, 8)));
    column->addWidget(new QCard(body));
    return box;
}

void ProfileScreen::place(QVBoxLayout *holder, QWidget *content) {
    // takeAt hands over the layout item, which must be deleted here. Deleting it does not delete
    // the widget it refers to, so that goes to retireWidget separately.
    while (QLayoutItem *item = holder->takeAt(0)) {
        if (QWidget *w = item->widget()) retireWidget(w);
        delete item;
    }
    // A null content just empties the holder, which is how a section the state does not support is
    // removed.
    if (!content) return;
    holder->addWidget(content);
    content->show();  // at once, not on the next turn
}

// A clicked button that is disabled or replaced below hands the focus to the
// next widget in the chain, and the scroll area then jumps to that widget: the
// screen itself holds the focus instead.
void ProfileScreen::holdFocus() {
    QWidget *focused = QApplication::focusWidget();
    // Limited to buttons inside this screen. The status field is no QAbstractButton and keeps the
    // focus, so typing goes on while each keystroke refreshes the card and the editor.
    if (focused && focused != this && isAncestorOf(focused) && qobject_cast<QAbstractButton *>(focused))
        setFocus(Qt::OtherFocusReason);
}

// Brings the whole page in line with the state. The focus is secured first, since the calls that
// follow replace or disable the button that may hold it.
void ProfileScreen::rebuild() {
    holdFocus();
    rebuildCard();
    statusSection_->setVisible(state_->supports("custom_status"));
    refreshEditor();
    place(presenceHolder_, section(QStringLiteral("profile-section-presence"),
                                   zelto::tr("Presença", "プレゼンス", "Presence"), presenceCard()));
    const bool decorations = state_->supports("avatar_decoration");
    // The picker is built only if the feature is supported. The holder is hidden as well as
    // emptied otherwise, and the banner below is treated the same way.
    place(decorationHolder_, decorations ? section(QStringLiteral("profile-section-decoration"),
                                                   zelto::tr("Decoração da foto", "アバターデコレーション", "Avatar decoration"),
                                                   _decorationPicker())
                                         : nullptr);
    decorationSection_->setVisible(decorations);
    const bool banner = state_->supports("banner");
    place(bannerHolder_, banner ? section(QStringLiteral("profile-section-banner"), zelto::tr("Banner", "バナー", "Banner"),
                                          _bannerPicker())
                                : nullptr);
    bannerSection_->setVisible(banner);
    place(accountHolder_, section(QStringLiteral("profile-section-account"),
                                  zelto::tr("Dados da conta", "アカウント情報", "Account details"), accountCard()));
}

void ProfileScreen::rebuildCard() {
    const std::optional<ChatUser> &user = Session::I().user();
    const Json merged = ProfileState::mergedUser(state_->profile());
    ProfileCard::Fields fields;
    // The session's user comes first and the merged profile fills the gaps in name and photo.
    // Without a session user the id is 0.
    fields.userId = user ? user->id : 0;
    fields.name = user && !user->name.isEmpty() ? user->name : asStr(json_fields::at(merged, "name"));
    const QString photo = user && !user->avatarUrl.isEmpty() ? user->avatarUrl : asStr(json_fields::at(merged, "avatar_url"));
    // Left unset when neither source has a photo, instead of passing on an empty address.
    if (!photo.isEmpty()) fields.avatarUrl = photo;
    fields.handle = profileHandle(merged);
    QStringList role;
    // Empty parts are dropped before joining, so the separator appears only between two values: "A
    // · B" with both, "A" with one, and an empty subtitle with none.
    for (const QString &part : {roleLabelOf(merged), departmentLabelOf(merged)})
        if (!part.isEmpty()) role << part;
    fields.subtitle = role.join(QStringLiteral(" · "));
    fields.presence = effectivePresence(user).value_or(QStringLiteral("online"));
    if (state_->supports("custom_status")) {
        // The card shows the draft and not the saved status, so it works as a live preview of the
        // editor. Without a draft status a hint takes its place; if statuses are unsupported,
        // neither is set.
        fields.status = state_->_draftStatus();
        if (!fields.status) fields.statusHint = zelto::tr("Definir status", "ステータスを設定", "Set status");
    }
    fields.bannerBytes = state_->bannerPreview();
    place(cardHolder_, new ProfileCard(std::move(fields)));
}

// Creates the widgets and connects them, but leaves the emoji, the counter, the chip states and
// the save caption blank. refreshEditor() fills these in, so it must run before the editor is
// seen; the constructor's rebuild() takes care of that.
QWidget *ProfileScreen::_statusEditor() {
    auto *editor = new QWidget;
    auto *column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    emojiButton_ = new QPushButton(editor);
    emojiButton_->setObjectName(QStringLiteral("status-emoji"));
    emojiButton_->setFixedSize(44, 44);
    emojiButton_->setCursor(Qt::PointingHandCursor);
    emojiButton_->setToolTip(zelto::tr("Escolher emoji", "絵文字を選ぶ", "Choose emoji"));
    connect(emojiButton_, &QPushButton::clicked, this, [this] { framework::detach(_chooseEmoji(), QStringLiteral("status emoji")); });
    row->addWidget(emojiButton_);
    statusField_ = new QLineEdit(editor);
    statusField_->setObjectName(QStringLiteral("status-text"));
    statusField_->setPlaceholderText(zelto::tr("O que você está fazendo?", "いま何してる？", "What's happening?"));
    statusField_->setMinimumHeight(44);
    statusField_->setStyleSheet(QStringLiteral(
        "QLineEdit{border:1px solid #CBD5E1;border-radius:10px;padding:0 10px;background:white;color:#0F172A;}"
        "QLineEdit:focus{border-color:#0A58CA;}"));
    // textEdited fires for the user's input and not for setText, so the correction inside this
    // handler does not call it again.
    connect(statusField_, &QLineEdit::textEdited, this, [this](const QString &text) {
        state_->setStatusText(text);
        // The state may keep less than was typed, so its text is read back and wins over the
        // field's.
        if (statusField_->text() != state_->statusText()) {
            // Over the limit: keep the first code points, the cursor where it can stay.
            const int cursor = std::min<int>(statusField_->cursorPosition(), int(state_->statusText().size()));
            statusField_->setText(state_->statusText());
            statusField_->setCursorPosition(cursor);
        }
    });
    connect(statusField_, &QLineEdit::returnPressed, this, [this] {
        // The lock is checked here because a read-only field still reports Return, whereas the
        // save button is simply disabled.
        if (!state_->editorLocked()) framework::detach(state_->_saveStatus(), QStringLiteral("status save"));
    });
    row->addWidget(statusField_, 1);
    column->addLayout(row);
    counter_ = textLabel(QString(), 11, kLightGrey);
    counter_->setObjectName(QStringLiteral("status-counter"));
    column->addWidget(counter_, 0, Qt::AlignRight);

    auto *caption = new QHBoxLayout;
    caption->setSpacing(6);
    caption->addWidget(textLabel(zelto::tr("Limpar depois de", "次の時間後にクリア", "Clear after"), 12, kGrey, QFont::DemiBold));
    keepUntilLabel_ = textLabel(QString(), 12, kGrey);
    keepUntilLabel_->setObjectName(QStringLiteral("status-keep-until"));
    caption->addWidget(keepUntilLabel_);
    caption->addStretch(1);
    column->addLayout(caption);

    QList<QWidget *> chips;
    // refreshEditor() walks this list, so it must hold exactly the chips of the current editor.
    durationChips_.clear();
    for (const QString &duration : ProfileState::statusDurations()) {
        QPushButton *chip = durationChip(ProfileState::_durationLabel(duration));
        chip->setObjectName(QStringLiteral("status-duration-") + duration);
        // The click has already toggled the chip, so choosing the active one again would leave it
        // unchecked. The refresh sets all chips from the draft once more and undoes that.
        connect(chip, &QPushButton::clicked, this, [this, duration] {
            state_->setDurationDraft(duration);
            refreshEditor();
        });
        durationChips_ << chip;
        chips << chip;
    }
    column->addWidget(new WrapRow(chips, 8, editor));

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    clearButton_ = new QPushButton(zelto::tr("Limpar status", "ステータスをクリア", "Clear status"), editor);
    clearButton_->setObjectName(QStringLiteral("status-clear"));
    clearButton_->setCursor(Qt::PointingHandCursor);
    clearButton_->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:#0A58CA;border:none;padding:8px 12px;"
                                               "font-weight:600;}QPushButton:disabled{color:#94A3B8;}"));
    connect(clearButton_, &QPushButton::clicked, this, [this] { framework::detach(state_->_clearStatus(), QStringLiteral("status clear")); });
    actions->addWidget(clearButton_);
    saveButton_ = new QPushButton(editor);
    saveButton_->setObjectName(QStringLiteral("status-save"));
    saveButton_->setCursor(Qt::PointingHandCursor);
    // Keeps the button from collapsing around the spinner when refreshEditor() takes its caption
    // away during a save.
    saveButton_->setMinimumSize(88, 36);
    saveButton_->setStyleSheet(QStringLiteral("QPushButton{background:#0A58CA;color:white;border:none;border-radius:10px;"
                                              "padding:8px 16px;font-weight:600;}QPushButton:disabled{background:#CBD5E1;}"));
    auto *spinBox = new QHBoxLayout(saveButton_);
    spinBox->setContentsMargins(0, 0, 0, 0);
    // A child laid out in the middle of the button itself. It shares the place with the caption,
    // and refreshEditor() shows one or the other.
    saveSpinner_ = new Spinner(16, QColor(Qt::white), saveButton_);
    spinBox->addWidget(saveSpinner_, 0, Qt::AlignCenter);
    connect(saveButton_, &QPushButton::clicked, this, [this] { framework::detach(state_->_saveStatus(), QStringLiteral("status save")); });
    actions->addWidget(saveButton_);
    column->addLayout(actions);
    return editor;
}

// Copies the drafts and the lock into the existing widgets. It runs for every draft change, so it
// must not write to the text field, whose content is handled by the edit and refill handlers.
void ProfileScreen::refreshEditor() {
    holdFocus();
    const bool locked = state_->editorLocked();
    const QString &emoji = state_->emojiDraft();
    if (emoji.isEmpty()) {
        emojiButton_->setText(lucideGlyph(kSmileGlyph));
        const QFont glyph = lucideFont(20);
        emojiButton_->setFont(glyph);
        // The font is repeated in the style sheet because a font given there takes precedence over
        // setFont. The two branches need different ones, an icon font for the placeholder and the
        // text font for an emoji.
        emojiButton_->setStyleSheet(QStringLiteral("QPushButton{background:#F1F5F9;color:#94A3B8;border:none;border-radius:12px;%1}")
                                        .arg(fontCss(glyph)));
    } else {
        emojiButton_->setText(emoji);
        const QFont emojiFont = kitFont(22);
        emojiButton_->setFont(emojiFont);
        emojiButton_->setStyleSheet(QStringLiteral("QPushButton{background:#F1F5F9;border:none;border-radius:12px;%1}").arg(fontCss(emojiFont)));
    }
    emojiButton_->setEnabled(!locked);
    // Read-only instead of disabled, so the field keeps its focus and its text can still be
    // selected while an operation runs.
    statusField_->setReadOnly(locked);
    const qsizetype used = charCount(state_->statusText());
    counter_->setText(QStringLiteral("%1/%2").arg(used).arg(ProfileState::kStatusLimit));
    // The time is shown only for the "keep" choice and if one is known. The second half of the
    // test also protects the dereference below.
    const bool keep = state_->durationDraft() == QLatin1String("keep") && state_->keepUntil();
    keepUntilLabel_->setVisible(keep);
    if (keep)
        keepUntilLabel_->setText(zelto::tr("(agora: até {t})", "（現在: {t}まで）", "(now: until {t})")
                                     .replace(QStringLiteral("{t}"), ProfileState::_untilLabel(*state_->keepUntil())));
    for (QPushButton *chip : std::as_const(durationChips_)) {
        // The chip is recognised by its object name, so the prefix must stay the same as in
        // _statusEditor().
        chip->setChecked(chip->objectName() == QStringLiteral("status-duration-") + state_->durationDraft());
        chip->setEnabled(!locked);
    }
    clearButton_->setEnabled(!locked);
    // busy() is an optional key, and comparing an empty one with a string gives false. Each kind
    // of operation has its own key: "status" here, the presence value, "deco:" with an id,
    // "banner:" with a colour, and "banner-image".
    const bool saving = state_->busy() == QStringLiteral("status");
    saveButton_->setText(saving ? QString() : zelto::tr("Salvar", "保存", "Save"));
    saveSpinner_->setVisible(saving);
    // Saving needs something in the draft. An emptied editor cannot be saved; removing the status
    // is the task of the clear button.
    saveButton_->setEnabled(!locked && state_->_draftStatus().has_value());
}

QWidget *ProfileScreen::presenceCard() {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const ProfileState::PresenceOption &option : ProfileState::_options()) column->addWidget(_statusRow(option));
    return box;
}

QWidget *ProfileScreen::_statusRow(const ProfileState::PresenceOption &option) {
    const bool current = state_->currentPresence() == option.value;
    auto *row = new TapArea;
    row->setObjectName(QStringLiteral("presence-option-") + option.value);
    // Any running operation blocks all rows, not just the one it belongs to.
    row->setEnabled(!state_->busy());
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(12);
    // An option without a dot gets a glyph held to the same 14 px width, so the texts of all rows
    // start at the same place.
    if (option.dot) {
        line->addWidget(new PresenceDot(*option.dot, 14, Qt::white), 0, Qt::AlignVCenter);
    } else {
        QLabel *icon = glyphLabel(kAutoGlyph, 14, kLightGrey);
        icon->setFixedWidth(14);
        line->addWidget(icon, 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(option.label, 14, current ? kBlue : QColor(0x33, 0x41, 0x55), current ? QFont::DemiBold : QFont::Normal));
    if (!option.description.isEmpty()) {
        QLabel *description = textLabel(option.description, 12, kGrey);
        description->setWordWrap(true);
        texts->addWidget(description);
    }
    line->addLayout(texts, 1);
    // The spinner has priority over the check mark: the row being saved shows progress, while the
    // current row keeps its check until the state reports the new value.
    if (state_->busy() == option.value) line->addWidget(new Spinner(16), 0, Qt::AlignVCenter);
    else if (current) line->addWidget(glyphLabel(kCheckGlyph, 18, kBlue), 0, Qt::AlignVCenter);
    // The row lives longer than `option`, a reference into the list the caller is looping over, so
    // the handler needs its own copy.
    const QString value = option.value;
    QPointer<ProfileState> state(state_);
    connect(row, &QAbstractButton::clicked, this, [state, value] {
        // The enabled state dates from the last rebuild, so busy() is asked again at the moment of
        // the click. The pickers below repeat this check.
        if (state && !state->busy()) framework::detach(state->_pick(value), QStringLiteral("presence"));
    });
    return row;
}

QWidget *ProfileScreen::_decorationPicker() {
    auto [box, column] = pickerBox(zelto::tr("Aparece em volta da sua foto na lista, nas mensagens e no seu perfil.",
                                             "トーク一覧・メッセージ・プロフィールで写真のまわりに表示されます。",
                                             "Shows around your photo in the chat list, messages and your profile."));
    const std::optional<ChatUser> &user = Session::I().user();
    const QString currentId = state_->currentDecoration();
    QList<QWidget *> tiles;
    // The list starts with an empty id, the choice of no decoration. It is named "none" in the
    // object name and has the busy key "deco:" with nothing after it.
    QStringList ids{QString()};
    ids << avatarDecorations();
    QPointer<ProfileState> state(state_);
    for (const QString &id : ids) {
        const bool current = id == currentId;
        auto *tile = new TapArea;
        tile->setObjectName(QStringLiteral("decoration-option-") + (id.isEmpty() ? QStringLiteral("none") : id));
        tile->setFixedWidth(kTileWidth);
        tile->setEnabled(!state_->busy() && !current);
        tile->setAccessibleDescription(current ? QStringLiteral("selected") : QString());
        tile->setCheckable(true);
        tile->setChecked(current);
        // This surface is the visible mark of the chosen tile, together with the bolder name. The
        // checked flag and the accessible description carry the same fact without being painted.
        if (current) tile->setSurface(QColor(0xF1, 0xF5, 0xF9), QColor(0xE2, 0xE8, 0xF0), 12);
        auto *inner = new QVBoxLayout(tile);
        inner->setContentsMargins(4, 8, 4, 8);
        inner->setSpacing(6);
        if (state_->busy() == QStringLiteral("deco:") + id) {
            auto *spin = new QWidget;
            // The same 56 px square as the avatar's holder below, so the tile keeps its shape
            // while the spinner stands in.
            spin->setFixedSize(56, 56);
            auto *centre = new QHBoxLayout(spin);
            centre->addWidget(new Spinner(20), 0, Qt::AlignCenter);
            inner->addWidget(spin, 0, Qt::AlignHCenter);
        } else {
            Avatar::Fields fields;
            fields.url = user ? user->avatarUrl : QString();
            fields.name = user ? user->name : QString();
            if (user) fields.seed = Json(user->id);
            fields.userId = user ? std::optional<qint64>(user->id) : std::nullopt;
            fields.size = AvatarSize::md;
            fields.dimension = 40;
            // Each tile shows the user's own photo with the ring it offers, not with the ring in
            // use.
            fields.ring = id;
            auto *holder = new QWidget;
            // A 40 px avatar in 56 px leaves 8 px on each side for the ring.
            holder->setFixedSize(56, 56);
            auto *centre = new QHBoxLayout(holder);
            centre->setContentsMargins(0, 0, 0, 0);
            centre->addWidget(new Avatar(fields), 0, Qt::AlignCenter);
            inner->addWidget(holder, 0, Qt::AlignHCenter);
        }
        QLabel *name = textLabel(avatarRingLabel(id), 11, current ? kInk : kGrey, current ? QFont::DemiBold : QFont::Normal);
        name->setWordWrap(true);
        name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Two lines are reserved for each name, whether it wraps or not, so the tiles of a row
        // have equal heights. The width is the tile's 76 less the two margins of 4, thus 68.
        name->setFixedSize(kTileWidth - 8, name->fontMetrics().lineSpacing() * 2);
        inner->addWidget(name);
        // Adds up the layout above: top margin, picture, spacing, name and bottom margin. With a
        // line spacing of 14 that is 8 + 56 + 6 + 28 + 8 = 106. It has to be adapted when one of
        // those values changes.
        tile->setFixedHeight(8 + 56 + 6 + name->height() + 8);
        connect(tile, &QAbstractButton::clicked, this, [state, id] {
            if (state && !state->busy() && state->currentDecoration() != id)
                framework::detach(state->_pickDecoration(id), QStringLiteral("decoration"));
        });
        tiles << tile;
    }
    column->addWidget(new WrapRow(tiles, 6, box));
    return box;
}

QWidget *ProfileScreen::_bannerPicker() {
    auto [box, column] = pickerBox(zelto::tr("Cor sólida ou uma imagem sua (a imagem fica por cima da cor).",
                                             "単色または画像（画像が色の上に表示されます）。",
                                             "A solid color or your own image (the image goes on top of the color)."));
    const std::optional<ProfileBanner> banner = state_->currentBanner();
    // No banner counts as the empty colour, which makes the default swatch the current one.
    const QString currentColor = banner ? banner->color : QString();
    const bool idle = !state_->busy();
    QPointer<ProfileState> state(state_);
    QList<QWidget *> swatches;
    for (const QString &color : ProfileState::bannerColors()) {
        // Ignores case, so a stored "#cbd5e1" still marks the swatch "#CBD5E1".
        const bool current = color.compare(currentColor, Qt::CaseInsensitive) == 0;
        auto *swatch = new BannerSwatch(color, current, state_->busy() == QStringLiteral("banner:") + color);
        swatch->setObjectName(QStringLiteral("banner-color-") + colorKey(color));
        swatch->setToolTip(color.isEmpty() ? zelto::tr("Padrão", "標準", "Default") : color);
        // The chosen swatch is disabled too, so picking the same colour again starts nothing.
        swatch->setEnabled(idle && !current);
        connect(swatch, &QAbstractButton::clicked, this, [state, color] {
            if (state && !state->busy()) framework::detach(state->_pickBannerColor(color), QStringLiteral("banner colour"));
        });
        swatches << swatch;
    }
    column->addWidget(new WrapRow(swatches, 8, box));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const bool uploading = state_->busy() == QStringLiteral("banner-image");
    auto *upload = new QPushButton(zelto::tr("Enviar imagem", "画像をアップロード", "Upload image"));
    upload->setObjectName(QStringLiteral("banner-upload"));
    upload->setCursor(Qt::PointingHandCursor);
    upload->setEnabled(idle);
    // During an upload the icon is left out, as the spinner takes its place at the left edge.
    if (!uploading) upload->setIcon(lucideIcon(kUploadGlyph, idle ? kBlue : kLightGrey, 16));
    upload->setStyleSheet(QStringLiteral("QPushButton{background:white;color:#0A58CA;border:1px solid #CBD5E1;border-radius:10px;"
                                         "padding:8px 14px;font-weight:600;}QPushButton:disabled{color:#94A3B8;}"));
    if (uploading) {
        auto *spinBox = new QHBoxLayout(upload);
        spinBox->setContentsMargins(10, 0, 0, 0);
        spinBox->addWidget(new Spinner(14), 0, Qt::AlignLeft | Qt::AlignVCenter);
        // The spinner lies over the button and does not move the caption; the leading spaces shift
        // the text to the right to make room for it.
        upload->setText(QStringLiteral("    ") + upload->text());
    }
    QPointer<ProfileScreen> self(this);
    connect(upload, &QPushButton::clicked, this, [self] {
        if (self && !self->state_->busy()) framework::detach(self->state_->_uploadBanner(self), QStringLiteral("banner upload"));
    });
    buttons->addWidget(upload);
    // A local preview counts as an image as well, so the button is offered before the banner
    // itself carries an address.
    if ((banner && !banner->imageUrl.isEmpty()) || state_->bannerPreview()) {
        auto *remove = new QPushButton(lucideIcon(kRemoveImageGlyph, idle ? QColor(0xB9, 0x1C, 0x1C) : kLightGrey, 16),
                                       zelto::tr("Remover imagem", "画像を削除", "Remove image"));
        remove->setObjectName(QStringLiteral("banner-remove-image"));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setEnabled(idle);
        remove->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:#B91C1C;border:none;padding:8px 10px;"
                                             "font-weight:600;}QPushButton:disabled{color:#94A3B8;}"));
        connect(remove, &QPushButton::clicked, this, [state] {
            if (state && !state->busy()) framework::detach(state->_removeBannerImage(), QStringLiteral("banner removal"));
        });
        buttons->addWidget(remove);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    return box;
}

QWidget *ProfileScreen::accountCard() {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The lines come from the same merged profile as the card, so both follow a reload together.
    for (InfoLine *line : userInfoLines(ProfileState::mergedUser(state_->profile()), box)) column->addWidget(line);
    auto *note = new QHBoxLayout;
    note->setSpacing(8);
    note->addWidget(glyphLabel(kInfoGlyph, 14, kLightGrey), 0, Qt::AlignTop);
    QLabel *text = textLabel(zelto::tr("Nome, foto, cargo e departamento vêm do cadastro do REVAVE. Para alterar, fale com o administrador.",
                                       "名前・写真・役職・部署はREVAVEの登録情報です。変更は管理者にご依頼ください。",
                                       "Name, photo, role and department come from your REVAVE record. Ask an administrator to change them."),
                             12, kGrey);
    text->setObjectName(QStringLiteral("profile-account-note"));
    text->setWordWrap(true);
    note->addWidget(text, 1);
    column->addLayout(note);
    return box;
}

QCoro::Task<void> ProfileScreen::_chooseEmoji() {
    if (state_->editorLocked()) co_return;
    // Taken before the wait, because the screen can be closed while the sheet is open. After it,
    // members are reached through this pointer alone.
    QPointer<ProfileScreen> self(this);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("status-emoji-picker"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> sheet(content);
    // The picker reports a choice through this callback, which closes the sheet with the emoji as
    // its value; the coroutine below receives it. The pointer covers a choice arriving after the
    // content is gone.
    auto *picker = new EmojiPickerView([sheet](const QString &emoji) {
        if (sheet) closeDialog(sheet, emoji);
    }, content);
    picker->setFixedHeight(380);
    column->addWidget(picker);
    DialogOptions options;
    options.navigator = framework::Navigator::of(this);
    auto shown = showAppSheet(content, options);
    const QVariant picked = co_await std::move(shown);
    // Closing the sheet without a choice gives an invalid or empty value and leaves the draft
    // untouched.
    if (!self || !picked.isValid() || picked.toString().isEmpty()) co_return;
    // The choice goes into the draft and not straight onto the button, whose look is set in
    // refreshEditor().
    self->state_->setEmojiDraft(picked.toString());
}

} // namespace zelto
