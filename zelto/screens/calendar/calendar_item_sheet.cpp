// The sheet of one tapped calendar item: its kind and status, title, when,
// person, place and description, the Open button (a back-office task to its
// detail, anything else to the event detail) and the back-office page.

#include "zelto/screens/calendar/calendar_item_sheet.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/calendar/event_detail_screen.h"
#include "zelto/screens/tasks/task_detail_screen.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"
#include "platform/date_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr char32_t kItemGlyphClock = 0xe087, kItemGlyphUser = 0xe19f, kItemGlyphPin = 0xe111,
                   kItemGlyphText = 0xe1ee, kItemGlyphExternal = 0xe0b9;

// A fully rounded chip in the item's own colours.
class ItemChip : public QLabel {
public:
    ItemChip(const QString &text, QColor fg, QColor bg, std::optional<QColor> border) : QLabel(text) {
        // HexArgb keeps the alpha channel, so half-transparent colours survive the trip through
        // the style sheet text.
        QString css = QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; padding: 2px 10px; font-size: 11px; font-weight: 700;")
                          .arg(fg.name(QColor::HexArgb), bg.name(QColor::HexArgb));
        // The border has to be added before the closing brace that the next line appends.
        if (border) css += QStringLiteral(" border: 1px solid %1;").arg(border->name(QColor::HexArgb));
        setStyleSheet(css + QStringLiteral(" }"));
    }
};

QWidget *itemDetailRow(const char *name, char32_t icon, const QString &text) {
    auto *row = new QWidget;
    row->setObjectName(QString::fromLatin1(name));
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 2, 0, 2);
    box->setSpacing(8);
    auto *glyph = new QLabel;
    glyph->setPixmap(lucideIcon(icon, QColor(0x94, 0xA3, 0xB8), 16).pixmap(16, 16));
    // The icon stays level with the first line when the text beside it wraps.
    box->addWidget(glyph, 0, Qt::AlignTop);
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("item-sheet-row-text"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(QStringLiteral("color: #334155; font-size: 13px;"));
    box->addWidget(label, 1);
    return row;
}

QString itemRaw(const CalItem &item, const char *key) {
    const QString v = asStr(json_fields::at(item.raw(), key)).trimmed();
    // A field holding the word "null" as text counts as empty, so it never reaches the screen.
    return v == u"null" ? QString() : v;
}

} // namespace

QString calendarItemWhen(const CalItem &item) {
    const auto start = item.start();
    // An empty result makes the sheet leave out the whole row.
    if (!start) return {};
    const QString locale = AppLang::intlLocale();
    // Back-office times are wall-clock fields: shown as they are, whatever the machine's zone.
    const auto wall = [&locale](const QDateTime &t, const QString &skeleton) {
        return platform::formatWall(platform::wallMsOf(t), locale, skeleton, true);
    };
    QString out = wall(*start, QStringLiteral("yMMMEd"));
    // An item from 10:00 to 11:00 reads as the date, two spaces and "10:00 – 11:00"; without an
    // end, only "10:00" follows the date. The end is written as a time alone, without its day.
    if (item.hasTime()) {
        out += QStringLiteral("  ") + wall(*start, QStringLiteral("Hm"));
        if (const auto end = item.end()) out += QStringLiteral(" – ") + wall(*end, QStringLiteral("Hm"));
    }
    return out;
}

QString calendarItemDescription(const QString &description) {
    // A text of exactly 600 UTF-16 units comes back whole; one of 650 keeps its first 600 and
    // gains the ellipsis.
    if (description.size() <= 600) return description;
    return description.left(600) + QStringLiteral("…");
}

bool calendarItemIsTask(const CalItem &item) {
    // Both conditions count: a task without a positive source id has no detail to open as a task
    // and takes the event route in openItem().
    return item.source() == u"task" && item.sourceId() > 0;
}

// Everything is built once from the sheet's own copy of the item. Rows with no text are left out,
// and onOpen may be empty, which the Open button checks before calling it.
RevaveCalendarScreen::ItemSheet::ItemSheet(CalItem item, std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent), item_(std::move(item)) {
    setObjectName(QStringLiteral("item-sheet"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(18, 18, 18, 18);
    root->setSpacing(10);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    QColor half = item_.accent();
    // Scales the alpha the accent already has: 1.0 becomes 0.5, and 0.6 becomes 0.3.
    half.setAlphaF(half.alphaF() * 0.5);
    auto *type = new ItemChip(itemRaw(item_, "typeLabel"), item_.accent(), item_.surface(), half);
    type->setObjectName(QStringLiteral("item-sheet-type"));
    chips->addWidget(type);
    // The raw field decides whether there is a chip at all; the accessors then supply its text and
    // colours.
    if (!itemRaw(item_, "statusLabel").isEmpty()) {
        auto *status = new ItemChip(item_.statusLabel(), item_.statusFg(), item_.statusBg(), std::nullopt);
        status->setObjectName(QStringLiteral("item-sheet-status"));
        chips->addWidget(status);
    }
    chips->addStretch(1);
    root->addLayout(chips);

    auto *title = new QLabel(itemRaw(item_, "title"));
    title->setObjectName(QStringLiteral("item-sheet-title"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: 19px; font-weight: 800; color: #0F172A;"));
    root->addWidget(title);

    const QString when = calendarItemWhen(item_);
    if (!when.isEmpty()) root->addWidget(itemDetailRow("item-sheet-when", kItemGlyphClock, when));
    const QString assigned = itemRaw(item_, "assignedUserName");
    // The subtitle stands in when the item names no assigned user.
    const QString person = assigned.isEmpty() ? itemRaw(item_, "subtitle") : assigned;
    if (!person.isEmpty()) root->addWidget(itemDetailRow("item-sheet-person", kItemGlyphUser, person));
    const QString place = item_.location();
    if (!place.isEmpty()) root->addWidget(itemDetailRow("item-sheet-place", kItemGlyphPin, place));
    // Read without itemRaw() so that leading spaces and line breaks stay in the text shown; the
    // blank and "null" tests are therefore repeated here.
    const QString description = asStr(json_fields::at(item_.raw(), "description"));
    if (!description.trimmed().isEmpty() && description != u"null")
        root->addWidget(itemDetailRow("item-sheet-description", kItemGlyphText, calendarItemDescription(description)));

    auto *buttons = new QHBoxLayout;
    auto *open = new QPushButton(zelto::tr("Abrir", "開く", "Open"));
    open->setObjectName(QStringLiteral("item-sheet-open"));
    open->setMinimumHeight(38);
    open->setStyleSheet(QStringLiteral("QPushButton { background: #2563EB; color: white; border: none; border-radius: 10px; font-weight: 700; }"));
    connect(open, &QPushButton::clicked, this, [onOpen] { if (onOpen) onOpen(); });
    buttons->addWidget(open, 1);
    // This button doesn't call onOpen, so following the link leaves the choice in openItem()
    // unset.
    const QString web = item_.webUrl();
    if (!web.isEmpty()) {
        auto *site = new QPushButton(QStringLiteral("REVAVE"));
        site->setObjectName(QStringLiteral("item-sheet-web"));
        site->setIcon(lucideIcon(kItemGlyphExternal, QColor(0x25, 0x63, 0xEB), 16));
        site->setMinimumHeight(38);
        site->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #2563EB; color: #2563EB; border-radius: 10px; padding: 0 14px; font-weight: 700; background: white; }"));
        connect(site, &QPushButton::clicked, this, [web] { framework::detach(Nav::openExternal(web), QStringLiteral("item web")); });
        buttons->addWidget(site);
    }
    root->addLayout(buttons);
}

// The width is fixed, while the height follows the rows that were built.
QSize RevaveCalendarScreen::ItemSheet::sizeHint() const { return {460, QWidget::sizeHint().height()}; }

// The sheet only records that Open was pressed. Navigation starts after it has closed, so the
// detail isn't opened on top of it.
QCoro::Task<void> RevaveCalendarScreen::openItem(CalItem item) {
    QPointer<RevaveCalendarScreen> self(this);
    // The factory, the button callback and this coroutine share both values, so they live on the
    // heap and last as long as any of the three holds them.
    auto chosen = std::make_shared<bool>(false);
    auto sheetRef = std::make_shared<QPointer<QWidget>>();
    auto shown = showAdaptiveSheet(this, [item, chosen, sheetRef]() -> QWidget * {
        // The callback is passed to the constructor before the sheet's address is known, so it
        // finds the sheet through sheetRef, which is filled just below. The QPointer inside turns
        // null if the sheet is destroyed first.
        auto *sheet = new ItemSheet(item, [chosen, sheetRef] {
            *chosen = true;
            if (QWidget *s = sheetRef->data()) closeDialog(s);
        });
        *sheetRef = sheet;
        return sheet;
    });
    co_await std::move(shown);
    // Dismissing the sheet ends here, with no navigation and no reload.
    if (!*chosen || !self) co_return;
    if (calendarItemIsTask(item)) {
        const QString id = QString::number(item.sourceId());
        auto detail = openTaskHook ? openTaskHook(self, id) : TaskDetailScreen::open(self, id);
        co_await std::move(detail);
    } else {
        // The detail screen is given only an id, so the item's data goes to ChatController before
        // it opens.
        ChatController::I().ensureEvent(item.raw());
        const QString id = item.id();
        auto detail = openEventHook ? openEventHook(self, id) : EventDetailScreen::open(self, id);
        co_await std::move(detail);
    }
    // The item may have been changed in its detail, so the calendar loads again on return. self is
    // tested once more because the second wait can outlast the screen.
    if (self) self->startLoad(true);
}

} // namespace zelto
