/*
 * Loads, filters and draws the contacts, and starts opening, composing, importing and exporting.
 * The screen keeps one ContactsList: a load, a keystroke or a chip changes it, then render,
 * renderChips or renderList copies its sections into the view's model and its letters into the
 * rail. View and rail know nothing of the screen but the callbacks it gives them. Work that waits
 * runs in detached coroutines holding the screen by QPointer, and tests that pointer after each
 * wait before touching the screen. The widgets come from the constructor; localise then adds the
 * texts, bar buttons and menu and starts the first load.
 */
#include "ormail_kit/src/screens/contacts_screen.h"

#include "ormail_kit/src/core/contacts_files.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/contact_pages.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/clock.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace ormail_kit {

namespace {

// Diameter of the avatar disc in pixels; in a 64 px row it leaves 12 px above and below.
constexpr int kContactsPhoto = 40;

// Null for a row outside the model, which includes the -1 of an invalid index. The pointer leads
// into the model's own items, so it must not be kept across a setItems.
const ContactsItem *contactsItemAt(const ContactsModel &model, int row) {
    return row >= 0 && row < model.count() ? &model.at(row) : nullptr;
}

// The row's title: the name, else the phone of a phone-only contact, else the address.
QString contactsTitle(const Contact &c) {
    if (!c.name.isEmpty()) return c.name;
    return contacts::isTel(c) ? c.phone : c.email;
}

// With no name the title falls back to this same value, so both lines of the row then read alike.
QString contactsSubtitle(const Contact &c) { return contacts::isTel(c) ? c.phone : c.email; }

// A layout owns its items but not their widgets, so both are deleted here; a stretch has no
// widget, and deleting null does nothing. The widgets go at once, not on a later turn, so this
// must not run inside a handler of one of them.
void contactsClear(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

// ---- the list view

ContactsListView::ContactsListView(QWidget *parent)
    : QListView(parent), model_([](const ContactsItem &item) { return item.key; }) {
    // The model is a member of the view, which does not take ownership of it; the delegate on the
    // next line is a child and goes with the view.
    setModel(&model_);
    setItemDelegate(new ContactsDelegate(this));
    // Per-pixel scrolling makes the scroll bar's value a pixel offset, the unit of the section
    // offsets that jumpTo gets. Per-item scrolling would turn those offsets into row numbers.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Mouse moves with no button held are needed for the hover state that the delegate's paint
    // fills.
    setMouseTracking(true);
    // The section offsets add up header and row heights alone, so a gap between items would make
    // each jump land short.
    setSpacing(0);
    setContentsMargins(0, 0, 0, 0);
    viewport()->setAutoFillBackground(false);
}

// The maximum is reached when the last row touches the bottom, so a section near the end may stop
// with its header below the top: offset 5000 with a maximum of 4200 scrolls to 4200.
void ContactsListView::jumpTo(int offset) {
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(std::clamp(offset, 0, bar->maximum()));
}

// Called on each paint of a row, so the decoded image is kept. A photo that cannot be decoded is
// kept too, as a null image, and is not tried again on the next paint.
QImage ContactsListView::photoFor(const Contact &c) {
    if (!c.photo.startsWith(QLatin1String("data:"))) return {};
    // The photo's hash is part of the key, so a contact whose photo changed in a reload gets a
    // fresh entry instead of the old picture.
    const QString key = c.email + QLatin1Char('|') + QString::number(qHash(c.photo));
    if (const auto it = photos_.constFind(key); it != photos_.constEnd()) return *it;
    QImage image;
    if (const auto bytes = QContactPhoto::decodeDataUrl(c.photo)) image = QImage::fromData(*bytes);
    photos_.insert(key, image);
    return image;
}

void ContactsListView::mouseReleaseEvent(QMouseEvent *e) {
    QListView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton) return;
    const QPoint pos = e->position().toPoint();
    const ContactsItem *item = contactsItemAt(model_, indexAt(pos).row());
    if (!item || item->header) return;
    // A copy, since a handler may lead to new items in the model while the contact is still in
    // use.
    const Contact c = item->contact;
    // The send area starts 6 px inside the painted 44 px box and runs on to the view's right edge.
    // In a 400 px wide view the box is painted from x = 342 and a release composes from x = 348
    // (400 - 14 - 44 + 6). A phone-only contact has no send button, so its whole row opens.
    const bool onSend = !contacts::isTel(c) && pos.x() >= viewport()->width() - kSidePadding - kSendBox + 6;
    if (onSend) {
        if (handlers_.compose) handlers_.compose(c);
    } else if (handlers_.open) {
        handlers_.open(c);
    }
}

void ContactsListView::wheelEvent(QWheelEvent *e) {
    // Asked before the base class scrolls, so the pull is judged by the scroll position the wheel
    // event found, not the one it leaves.
    if (pull_.pulled(verticalScrollBar(), e) && handlers_.refresh) handlers_.refresh();
    QListView::wheelEvent(e);
}

void ContactsListView::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_F5) {
        if (handlers_.refresh) handlers_.refresh();
        return;
    }
    QListView::keyPressEvent(e);
}

// The heights must stay the constants that the section offsets are computed from, or the rail's
// jumps drift from the headers drawn. A row the model does not have gets the height of a contact
// row.
QSize ContactsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const ContactsItem *item = contactsItemAt(view_->model(), index.row());
    return QSize(option.rect.width(), item && item->header ? contacts::kHeaderHeight : contacts::kRowHeight);
}

void ContactsDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const ContactsItem *item = contactsItemAt(view_->model(), index.row());
    if (!item) return;
    const QTokens &t = QTokens::of(view_);
    const QRect r = option.rect;
    // Each way out after this save needs its restore, the early return of a header included, or
    // the pen, font and hints leak into the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (item->header) {
        p->fillRect(r, t.soft);
        p->setPen(t.muted);
        p->setFont(kitFont(view_->font(), 12, 700));
        p->drawText(r.adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, item->letter);
        p->restore();
        return;
    }
    const Contact &c = item->contact;
    if (option.state & QStyle::State_MouseOver) p->fillRect(r, t.soft);
    const int pad = ContactsListView::kSidePadding;
    const QRectF disc(r.left() + pad, r.top() + (r.height() - kContactsPhoto) / 2.0, kContactsPhoto, kContactsPhoto);
    const QString avatarName = c.name.isEmpty() ? c.email : c.name;
    // A phone-only contact passes no address, as its "tel:" value is not a mail address.
    const QString avatarAddress = contacts::isTel(c) ? QString() : c.email;
    paintAvatar(*p, disc, avatarName, avatarLook(avatarName, avatarAddress), t, kitFont(view_->font(), 15, 600), {}, {},
                view_->photoFor(c), view_->devicePixelRatioF());
    // `right` is the last x free for text and moves left past each icon drawn, so the send button
    // must come before the lock. In a row from x = 0 and 400 px wide it starts at 385, is 340
    // after the send button and 317 after the lock.
    int right = r.right() - pad;
    if (!contacts::isTel(c)) {
        // The + 1 is there because QRect's right edge is left + width - 1: a 44 px box ending at
        // 385 begins at 342.
        const QRect send(right - ContactsListView::kSendBox + 1, r.top() + (r.height() - ContactsListView::kSendBox) / 2,
                         ContactsListView::kSendBox, ContactsListView::kSendBox);
        const QImage icon = iconImage(QStringLiteral("send"), 18, t.muted, view_->devicePixelRatioF());
        p->drawImage(QRectF(send.center().x() - 8.5, send.center().y() - 8.5, 18, 18), icon);
        right = send.left() - 2;
    }
    if (c.readonly) {
        const QImage lock = iconImage(QStringLiteral("lock"), 15, t.muted, view_->devicePixelRatioF());
        p->drawImage(QRectF(right - 15, r.center().y() - 7, 15, 15), lock);
        right -= 15 + 8;
    }
    const int left = int(disc.right()) + 12;
    const QString sub = contactsSubtitle(c);
    const QFont titleFont = kitFont(view_->font(), 14.5, 500);
    const QFont subFont = kitFont(view_->font(), 12.5, 400);
    // Never negative, however narrow the row; at 0 the texts have no room.
    const int width = std::max(0, right - left);
    const QFontMetrics tm(titleFont), sm(subFont);
    // Title and subtitle are centred as one block with 2 px between them; without a subtitle the
    // title is centred alone.
    const int block = tm.height() + (sub.isEmpty() ? 0 : 2 + sm.height());
    int y = r.top() + (r.height() - block) / 2;
    p->setFont(titleFont);
    p->setPen(t.ink);
    p->drawText(QRect(left, y, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(contactsTitle(c), Qt::ElideRight, width));
    if (!sub.isEmpty()) {
        y += tm.height() + 2;
        p->setFont(subFont);
        p->setPen(t.muted);
        p->drawText(QRect(left, y, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(sub, Qt::ElideRight, width));
    }
    p->restore();
}

// ---- the rail

ContactsRail::ContactsRail(std::function<void(int)> onJump, QWidget *parent) : QWidget(parent), onJump_(std::move(onJump)) {
    setFixedWidth(kWidth);
    setCursor(Qt::PointingHandCursor);
}

void ContactsRail::setLetters(QStringList letters) {
    letters_ = std::move(letters);
    update();
}

void ContactsRail::paintEvent(QPaintEvent *) {
    if (letters_.isEmpty()) return;
    QPainter p(this);
    const QTokens &t = QTokens::of(this);
    p.setPen(t.muted);
    p.setFont(kitFont(font(), 10, 700));
    // Slots are fractions of a pixel, so they fill the height exactly: 26 letters on 520 px get 20
    // px each. railIndex is given the same height and letter count, and both must agree for a
    // touch to hit the letter drawn under it.
    const double slot = double(height()) / letters_.size();
    for (int i = 0; i < letters_.size(); ++i)
        p.drawText(QRectF(0, i * slot, width(), slot), Qt::AlignCenter, letters_[i]);
}

void ContactsRail::mousePressEvent(QMouseEvent *e) { touch(e->position().y()); }

void ContactsRail::mouseMoveEvent(QMouseEvent *e) {
    // A drag with the left button jumps again on each move; other buttons do nothing.
    if (e->buttons() & Qt::LeftButton) touch(e->position().y());
}

// Shared by press and drag. Nothing happens when railIndex finds no slot or no callback was given.
void ContactsRail::touch(double y) {
    const std::optional<int> index = contacts::railIndex(y, height(), int(letters_.size()));
    if (index && onJump_) onJump_(*index);
}

// ---- the screen

ContactsScreen::ContactsScreen(QWidget *parent) : KitPage(QStringLiteral("ormail-contacts"), QString(), parent) {
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("ormail-contacts-busy"));
    // An equal minimum and maximum of 0 makes Qt show a busy indicator instead of a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(2);
    progress_->setVisible(false);
    body()->addWidget(progress_);

    // The order of adding matters: 0 is the spinner, 1 the error page, 2 the data page, and render
    // picks the first and the last by index.
    stack_ = new QStackedWidget;
    auto *spinnerPage = new QWidget;
    auto *spinnerBox = new QVBoxLayout(spinnerPage);
    auto *ring = new QBusyRing;
    ring->setObjectName(QStringLiteral("ormail-contacts-spinner"));
    spinnerBox->addWidget(ring, 0, Qt::AlignCenter);
    stack_->addWidget(spinnerPage);
    errorPage_ = new QWidget;
    // Left empty here; render fills this layout with the error view when a load fails.
    new QVBoxLayout(errorPage_);
    stack_->addWidget(errorPage_);

    auto *dataPage = new QWidget;
    auto *column = new QVBoxLayout(dataPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *toolbar = new QVBoxLayout;
    toolbar->setContentsMargins(12, 4, 12, 8);
    toolbar->setSpacing(8);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("ormail-contacts-search"));
    search_->setMinimumHeight(40);
    toolbar->addWidget(search_);
    auto *chipsScroll = new QScrollArea;
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setFixedHeight(40);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the inner widget follow the chips' size as renderChips replaces them; the scroll bars
    // are off, so a row wider than the screen scrolls without showing one.
    chipsScroll->setWidgetResizable(true);
    auto *chipsInner = new QWidget;
    chips_ = new QHBoxLayout(chipsInner);
    chips_->setContentsMargins(0, 0, 0, 0);
    chips_->setSpacing(8);
    chipsScroll->setWidget(chipsInner);
    toolbar->addWidget(chipsScroll);
    column->addLayout(toolbar);
    auto *rule = new QFrame;
    rule->setProperty("ormailRole", QStringLiteral("divider"));
    column->addWidget(rule);

    // Again an order to keep: 0 is the empty page, 1 the list with its rail, which renderList
    // selects by index.
    content_ = new QStackedWidget;
    emptyPage_ = new QWidget;
    new QVBoxLayout(emptyPage_);
    content_->addWidget(emptyPage_);
    auto *listPage = new QWidget;
    auto *listRow = new QHBoxLayout(listPage);
    listRow->setContentsMargins(0, 0, 0, 0);
    listRow->setSpacing(0);
    view_ = new ContactsListView;
    view_->setObjectName(QStringLiteral("ormail-contacts-list"));
    listRow->addWidget(view_, 1);
    // The plain `this` holds here because the rail is a descendant of the screen and is destroyed
    // with it.
    rail_ = new ContactsRail([this](int index) { _jumpToLetter(index); });
    rail_->setObjectName(QStringLiteral("ormail-contacts-rail"));
    listRow->addWidget(rail_);
    content_->addWidget(listPage);
    column->addWidget(content_, 1);
    stack_->addWidget(dataPage);
    body()->addWidget(stack_, 1);

    QPointer<ContactsScreen> self(this);
    view_->setHandlers({[this](const Contact &c) { _openDetail(c); }, [this](const Contact &c) { _compose(c); },
                        [self] { framework::detach(reloadQuietly(self), QStringLiteral("mail contacts reload")); }});
    // Connected before the clear button's slot in localise. Qt calls slots in the order of
    // connection, so that slot already finds the new query in list_. Text typed before the first
    // load is kept as the query, while renderList returns without drawing.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        list_.setQuery(text);
        renderList();
    });
}

// Each call makes new buttons, a new menu and another load, so it must run once per screen.
void ContactsScreen::localise(const L &l) {
    setTitle(l.t("ct_title"));
    new_ = new QIconButton(QStringLiteral("plus"), [this] { _newContact(); }, l.t("ct_new"));
    new_->setObjectName(QStringLiteral("ormail-contacts-new"));
    new_->setEnabled(!busy_);
    addBarAction(new_);
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("ormail-contacts-menu"));
    const auto entry = [this](const char *name, const char *icon, const QString &text, std::function<void()> run) {
        QAction *a = menu_->addAction(::QIcon(QPixmap::fromImage(iconImage(QString::fromLatin1(icon), 18, QTokens::of(this).ink))), text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, std::move(run));
    };
    entry("ormail-contacts-import", "download", l.t("app_ct_import"), [this] { _import(); });
    entry("ormail-contacts-vcf", "file", l.t("app_ct_export_vcf"), [this] { _export(QStringLiteral("vcf")); });
    entry("ormail-contacts-csv", "file", l.t("app_ct_export_csv"), [this] { _export(QStringLiteral("csv")); });
    menu_->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px 0 8px; }"));
    // The menu opens under the button that was tapped.
    auto *more = new QIconButton(QStringLiteral("more"), [this] {
        // Looked up by object name because `more` has no value yet when this closure is made.
        // Without the button the menu opens near the top right corner of the screen.
        QWidget *at = findChild<QWidget *>(QStringLiteral("ormail-contacts-more"));
        menu_->popup(at ? at->mapToGlobal(QPoint(0, at->height())) : mapToGlobal(QPoint(width() - 200, 56)));
    }, l.t("app_ct_import_export"));
    more->setObjectName(QStringLiteral("ormail-contacts-more"));
    addBarAction(more);

    search_->setPlaceholderText(l.t("ct_search_ph"));
    search_->addAction(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("search"), 18, QTokens::of(this).muted))),
                       QLineEdit::LeadingPosition);
    auto *clear = search_->addAction(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("x"), 18, QTokens::of(this).muted))),
                                     QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("ormail-contacts-clear"));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, [this] { search_->clear(); });
    // Follows the query and not the raw text: a field holding only spaces trims to an empty query,
    // so the button stays hidden.
    connect(search_, &QLineEdit::textChanged, clear, [this, clear] { clear->setVisible(!list_.query().isEmpty()); });

    // Nothing is loaded yet, so this shows the spinner until the load started below answers.
    render();
    QPointer<ContactsScreen> self(this);
    framework::detach(reloadQuietly(self), QStringLiteral("mail contacts load"));
}

// After the wait the screen may be gone, so from there on members are reached through `self` and
// only once it is tested.
QCoro::Task<void> ContactsScreen::_reload() {
    QPointer<ContactsScreen> self(this);
    // Each load takes the next number and only the latest may change the screen. If load 2 starts
    // while load 1 is waiting, the answer of 1 finds loadGen_ at 2 and is dropped, whichever comes
    // first.
    const quint64 gen = ++loadGen_;
    MailApi api(AppState::I());
    try {
        auto loading = api.allContacts();
        ContactsAll all = co_await std::move(loading);
        if (!self || gen != self->loadGen_) co_return;
        self->list_.setLoaded(std::move(all));
        self->loaded_ = true;
        // render tests the error first, so an earlier failure must be cleared here for the list to
        // come back.
        self->error_ = nullptr;
        self->render();
    } catch (...) {
        if (!self) co_return;
        // An outdated load's failure leaves the screen as it is but is still thrown on to its own
        // caller. loaded_ and the old contacts are kept on a failure; the error page just covers
        // them.
        if (gen == self->loadGen_) {
            self->error_ = std::current_exception();
            self->render();
        }
        throw;
    }
}

// Static, with the pointer copied into the coroutine's frame, so a closure that fires after the
// screen closed ends here without touching it.
QCoro::Task<void> ContactsScreen::reloadQuietly(QPointer<ContactsScreen> self) {
    if (!self) co_return;
    try {
        co_await self->_reload();
    } catch (...) {
        // The error view shows it.
    }
}

void ContactsScreen::setBusy(bool busy) {
    busy_ = busy;
    progress_->setVisible(busy);
    // The button exists only after localise, which applies a busy state set before that.
    if (new_) new_->setEnabled(!busy);
}

void ContactsScreen::render() {
    // The error goes first, so a failed reload hides contacts loaded earlier. During a retry the
    // error page stays up, since error_ is cleared only when a load succeeds.
    if (error_) {
        auto *layout = errorPage_->layout();
        contactsClear(layout);
        QPointer<ContactsScreen> self(this);
        layout->addWidget(new QError(error_, [self] {
            if (self) framework::detach(reloadQuietly(self), QStringLiteral("mail contacts retry"));
        }));
        stack_->setCurrentWidget(errorPage_);
        return;
    }
    if (!loaded_) {
        stack_->setCurrentIndex(0);
        return;
    }
    stack_->setCurrentIndex(2);
    renderChips();
    renderList();
}

// Needed after a load or a change of filter, but not while typing: the counts cover all loaded
// contacts, whatever the query.
void ContactsScreen::renderChips() {
    contactsClear(chips_);
    const L l = L::of(this);
    // Matched to filterKeys() by position, so both must keep the same order and length; a key
    // without a label here would read past the array.
    static const char *const labels[] = {"ct_all", "ct_withemail", "ct_noemail", "app_ct_personal", "app_ct_revave"};
    const std::map<QString, qint64> &counts = list_.chipCounts();
    for (int i = 0; i < contacts::filterKeys().size(); ++i) {
        const QString key = contacts::filterKeys()[i];
        // A key that has no count shows as 0.
        const auto it = counts.find(key);
        const QString label = l.t(labels[i]) + QStringLiteral(" (") + QString::number(it == counts.end() ? 0 : it->second) +
                              QLatin1Char(')');
        auto *chip = new QChip(label, {}, [this, key] {
            list_.setFilter(key);
            // Redrawn on the next turn: the chip being tapped is one of those replaced.
            QMetaObject::invokeMethod(this, [this] { renderChips(); renderList(); }, Qt::QueuedConnection);
        }, key == list_.filter());
        chip->setObjectName(QStringLiteral("ormail-contacts-chip-") + key);
        chips_->addWidget(chip);
    }
    // Keeps the chips at the left when they are narrower than the row.
    chips_->addStretch(1);
}

void ContactsScreen::renderList() {
    // Until a load has succeeded, or while the error page shows, there is nothing to draw; render
    // calls this again when that changes.
    if (!loaded_ || error_) return;
    const ContactsSections &s = list_.sections();
    if (s.items.isEmpty()) {
        auto *layout = emptyPage_->layout();
        contactsClear(layout);
        const L l = L::of(this);
        // Tells "nothing matches" from "no contacts at all": with any query or a filter other than
        // "all" the list may be empty only because it was narrowed.
        const bool narrowed = !list_.query().isEmpty() || list_.filter() != QLatin1String("all");
        auto *button = new QPushButton(l.t("ct_new"));
        button->setObjectName(QStringLiteral("ormail-contacts-empty-new"));
        button->setProperty("ormailRole", QStringLiteral("outlined"));
        connect(button, &QPushButton::clicked, this, [this] { _newContact(); });
        auto *empty = new QEmpty(QStringLiteral("users"), l.t(narrowed ? "ct_notfound" : "ct_none"), {}, button);
        empty->setObjectName(QStringLiteral("ormail-contacts-empty"));
        layout->addWidget(empty);
        view_->model().setItems({});
        content_->setCurrentWidget(emptyPage_);
        return;
    }
    view_->model().setItems(s.items);
    QStringList letters;
    // Letters go to the rail in the order of the offsets, so a rail index is also an index into
    // offsets, which _jumpToLetter relies on.
    for (const auto &[letter, offset] : s.offsets) letters << letter;
    rail_->setLetters(letters);
    rail_->setVisible(letters.size() >= contacts::kRailMinLetters);
    rail_->setAccessibleName(L::of(this).t("app_ct_jump"));
    content_->setCurrentIndex(1);
}

// With two contacts under "A" and then "B", the offsets are 0 and 34 + 2 * 64 = 162, so index 1
// scrolls to 162. The range test covers an index that no longer fits the current sections.
void ContactsScreen::_jumpToLetter(int index) {
    const auto &offsets = list_.sections().offsets;
    if (index < 0 || index >= int(offsets.size())) return;
    view_->jumpTo(offsets[size_t(index)].second);
}

void ContactsScreen::_openDetail(const Contact &c) {
    framework::detach(runOpenDetail(QPointer<ContactsScreen>(this), c), QStringLiteral("mail contact open"));
}

void ContactsScreen::_compose(const Contact &c) { composeToContact(this, c.email, c.name); }

void ContactsScreen::_newContact() {
    framework::detach(runNewContact(QPointer<ContactsScreen>(this)), QStringLiteral("mail contact new"));
}

void ContactsScreen::_import() { framework::detach(runImport(QPointer<ContactsScreen>(this)), QStringLiteral("mail contacts import")); }

void ContactsScreen::_export(const QString &format) {
    framework::detach(runExport(QPointer<ContactsScreen>(this), format), QStringLiteral("mail contacts export"));
}

// The contact is taken by value, as the caller's reference need not outlive the wait for the page.
// Only a page that closes with true causes a reload; no result or false leaves the list alone.
QCoro::Task<void> ContactsScreen::runOpenDetail(QPointer<ContactsScreen> self, Contact c) {
    framework::Navigator *nav = self ? framework::Navigator::of(self) : nullptr;
    if (!nav) co_return;
    auto pushing = nav->pushFor(self, new ContactDetailPage(c.email));
    const std::optional<QVariant> result = co_await std::move(pushing);
    if (!result || !self || !result->toBool()) co_return;
    co_await reloadQuietly(self);
}

QCoro::Task<void> ContactsScreen::runNewContact(QPointer<ContactsScreen> self) {
    framework::Navigator *nav = self ? framework::Navigator::of(self) : nullptr;
    if (!nav) co_return;
    auto pushing = nav->pushFor(self, new ContactEditPage);
    const std::optional<QVariant> result = co_await std::move(pushing);
    // The edit page answers with a string here, and an empty one means there is nothing to reload.
    if (!result || !self || result->toString().isEmpty()) co_return;
    co_await reloadQuietly(self);
}

QCoro::Task<void> ContactsScreen::runImport(QPointer<ContactsScreen> self) {
    if (!self) co_return;
    std::optional<QString> path;
    try {
        path = ContactsFiles::pick(self, platform::FileKind::Contacts);
    } catch (...) {
        const L l = L::of(self);
        toast(self, l.t("fail_prefix") + errText(l, std::current_exception()), {}, true);
        co_return;
    }
    // No file picked: ends before setBusy, so there is no busy state to undo.
    if (!path || !self) co_return;
    self->setBusy(true);
    const L l = L::of(self);
    try {
        auto importing = ContactsFiles::importFile(*path);
        const ContactsImported counts = co_await std::move(importing);
        if (!self) co_return;
        // The result is announced before the reload, so the counts are shown even if the reload
        // then fails.
        toast(self, ContactsFiles::importedText(l, counts));
        // Not reloadQuietly: a failed reload also reaches the catch below and gets a toast besides
        // the error page.
        co_await self->_reload();
    } catch (...) {
        if (self) toast(self, l.t("fail_prefix") + errText(l, std::current_exception()), {}, true);
    }
    // Reached after success and failure alike; the one early return since setBusy(true) is taken
    // when the screen is already gone.
    if (self) self->setBusy(false);
}

QCoro::Task<void> ContactsScreen::runExport(QPointer<ContactsScreen> self, QString format) {
    if (!self) co_return;
    self->setBusy(true);
    const L l = L::of(self);
    ContactsExport what;
    what.format = format;
    what.fileName = ContactsFiles::exportName(framework::Clock::I().wallNow().date(), format);
    // A 48 by 56 px area at the screen's top right corner, in global coordinates. Worked out
    // before the wait, while the screen is known to exist.
    what.anchor = QRect(self->mapToGlobal(QPoint(self->width() - 48, 0)), QSize(48, 56));
    what.saveTitle = l.t("q5_att_save_title");
    try {
        // Handed on even when the screen closes meanwhile.
        co_await ContactsFiles::exportAndShare(std::move(what));
    } catch (...) {
        if (self) toast(self, l.t("fail_prefix") + errText(l, std::current_exception()), {}, true);
    }
    if (self) self->setBusy(false);
}

} // namespace ormail_kit
