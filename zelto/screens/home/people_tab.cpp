#include "zelto/screens/home/people_tab.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/remembered_filters.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/home/home_shell.h"
#include "zelto/screens/routes.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/item_menu.h"
#include "zelto/widgets/conversation_tile.h"
#include "zelto/widgets/person_tile.h"

#include "framework/guard.h"
#include "framework/task.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

const QStringList &peopleScopes() {
    static const QStringList scopes{QStringLiteral("all"), QStringLiteral("company"), QStringLiteral("personal")};
    return scopes;
}

bool personMatches(const ChatUser &u, const QString &query) {
    if (query.isEmpty()) return true;
    for (const QString *field : {&u.name, &u.email, &u.role, &u.contactHandle})
        if (field->toLower().contains(query)) return true;
    return false;
}

bool signedInAsGuest() {
    const auto &user = Session::I().user();
    return user && user->isGuest;
}

} // namespace

PeopleList peopleList(const QList<ChatUser> &company, const QList<ChatUser> &personal, const QString &scope,
                      const QString &query) {
    PeopleList out;
    QList<ChatUser> accepted;
    for (const ChatUser &c : personal) {
        if (c.contactStatus == QLatin1String("accepted")) accepted << c;
        else if (c.contactStatus == QLatin1String("incoming")) ++out.incomingRequests;
    }
    QList<ChatUser> scoped;
    if (scope == QLatin1String("company")) {
        scoped = company;
    } else if (scope == QLatin1String("personal")) {
        scoped = accepted;
    } else {
        scoped = company;
        QSet<qint64> ids;
        for (const ChatUser &u : company) ids.insert(u.id);
        for (const ChatUser &c : accepted)
            if (!ids.contains(c.id)) scoped << c;
    }
    const QString q = query.trimmed().toLower();
    for (const ChatUser &u : scoped)
        if (personMatches(u, q)) out.people << u;
    std::stable_sort(out.people.begin(), out.people.end(),
                     [](const ChatUser &a, const ChatUser &b) { return a.name < b.name; });
    return out;
}

PeopleListModel::PeopleListModel(QObject *parent)
    : KeyedListModel([](const PersonTileData &t) { return t.id; }, {}, parent) {}

QVariant PeopleListModel::rowData(const PersonTileData &row, int role) const {
    switch (role) {
    case Qt::DisplayRole: return row.name;
    case PersonTileData::IdRole: return row.id;
    case PersonTileData::TileRole: return QVariant::fromValue(row);
    default: return {};
    }
}

PeopleListView::PeopleListView(QWidget *parent) : QListView(parent) {
    setObjectName(QStringLiteral("people-list"));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);  // never shown as selected
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setCursor(Qt::PointingHandCursor);
}

qint64 PeopleListView::idAt(QPoint at) const {
    const QModelIndex index = indexAt(at);
    return index.isValid() ? index.data(PersonTileData::IdRole).toLongLong() : 0;
}

void PeopleListView::mousePressEvent(QMouseEvent *event) {
    pressed_ = event->button() == Qt::LeftButton ? idAt(event->position().toPoint()) : 0;
    longPressed_ = false;
    if (pressed_) {
        QPointer<PeopleListView> self(this);
        const qint64 id = pressed_;
        longPress_.setCallback([self, id] {
            if (!self || self->pressed_ != id) return;
            self->longPressed_ = true;
            if (self->onMenu) self->onMenu(id);
        });
        longPress_.start(SlimRow::kLongPress);
    }
    QListView::mousePressEvent(event);
}

void PeopleListView::mouseReleaseEvent(QMouseEvent *event) {
    longPress_.stop();
    const qint64 id = idAt(event->position().toPoint());
    const bool tap = event->button() == Qt::LeftButton && pressed_ && id == pressed_ && !longPressed_;
    pressed_ = 0;
    QListView::mouseReleaseEvent(event);
    if (tap && onTap) onTap(id);
}

void PeopleListView::mouseDoubleClickEvent(QMouseEvent *event) {
    // A double click is two taps.
    mousePressEvent(event);
}

void PeopleListView::contextMenuEvent(QContextMenuEvent *event) {
    if (const qint64 id = idAt(event->pos()); id && onMenu) onMenu(id);
}

QString rememberedPeopleScope() {
    return rememberedFilter(QStringLiteral("people_filter"), QStringLiteral("all"), peopleScopes());
}

PeopleTab::PeopleTab(HomeShell *shell, QLineEdit *shellSearch, std::function<void(const QString &)> onSearchEdited,
                     QWidget *parent)
    : QWidget(parent), shell_(shell), shellSearch_(shellSearch), scope_(rememberedPeopleScope()) {
    setObjectName(QStringLiteral("people-tab"));
    if (shellSearch) query_ = shellSearch->text();
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);

    CompactFilterBar::Fields fields;
    fields.hint = shellSearch ? shellSearch->placeholderText() : QString();
    fields.keyPrefix = QStringLiteral("people-filters");
    fields.onChanged = [this, onSearchEdited](const QString &t) {
        if (t == query_) return;
        query_ = t;
        if (shellSearch_) shellSearch_->setText(t);
        if (onSearchEdited) onSearchEdited(t);
        rebuild();
    };
    if (!signedInAsGuest()) {
        auto *back = new IconBtn(lucide::kArrowLeft, [this] {
            if (shell_) shell_->selectTab(HomeTab::chats);
        }, w(QStringLiteral("tab_chats")));
        back->setObjectName(QStringLiteral("contacts-back-chat"));
        auto *add = new IconBtn(lucide::kUserPlus, [this] { Routes::openContacts(this); },
                                zelto::tr("Adicionar contato", "友だち追加", "Add contact"));
        add->setObjectName(QStringLiteral("people-add-contact"));
        badge_ = new UnreadBadge(0, true, true, add);
        badge_->setObjectName(QStringLiteral("people-add-contact-badge"));
        fields.trailing = {back, add};
    }
    bar_ = new CompactFilterBar(std::move(fields), this);
    bar_->searchField()->lineEdit()->setObjectName(QStringLiteral("people-filters-search"));
    bar_->searchField()->lineEdit()->setText(query_);
    box->addWidget(bar_);

    stack_ = new QStackedWidget(this);
    list_ = new PeopleListView(stack_);
    model_ = new PeopleListModel(list_);
    list_->setModel(model_);
    auto *delegate = new PersonTileDelegate(list_);
    auto *images = new TileImages(this);
    delegate->setImages(images);
    list_->setItemDelegate(delegate);
    // Photos, rings and custom statuses are read while painting: a change repaints the rows that show it.
    auto tileOf = [](const QModelIndex &index) { return index.data(PersonTileData::TileRole).value<PersonTileData>(); };
    TileRowRepaints::Keys keys;
    keys.url = [tileOf](const QModelIndex &index) { return tileOf(index).avatarUrl; };
    keys.ringUser = [](const QModelIndex &index) { return index.data(PersonTileData::IdRole).toLongLong(); };
    keys.statusUser = [tileOf](const QModelIndex &index) {
        const PersonTileData t = tileOf(index);
        return t.bot ? qint64(0) : t.id;
    };
    keys.ringFace = [](const QModelIndex &, const QRect &row) { return PersonTileDelegate::avatarRect(row); };
    new TileRowRepaints(list_, images, std::move(keys));
    openPerson = [this](qint64 id) { openDirect(id); };
    QPointer<PeopleTab> self(this);
    list_->onTap = [self](qint64 id) {
        if (self && self->openPerson) self->openPerson(id);
    };
    list_->onMenu = [self](qint64 id) {
        if (!self) return;
        for (const ChatUser &person : std::as_const(self->people_))
            if (person.id == id) return framework::detach(personMenu(self, person), QStringLiteral("person menu"));
    };
    auto *emptyHolder = new QWidget(stack_);
    auto *emptyBox = new QVBoxLayout(emptyHolder);
    empty_ = new EmptyState(QString(), {}, nullptr, emptyHolder);
    empty_->setObjectName(QStringLiteral("people-empty"));
    emptyBox->addWidget(empty_);
    emptyBox->addStretch(1);
    stack_->addWidget(list_);
    stack_->addWidget(emptyHolder);
    box->addWidget(stack_, 1);

    if (shellSearch) {
        // The one search text may change on another tab.
        connect(shellSearch, &QLineEdit::textChanged, this, [this](const QString &t) {
            if (t == query_) return;
            query_ = t;
            bar_->searchField()->lineEdit()->setText(t);
            rebuild();
        });
    }
    ChatController &engine = ChatController::I();
    engine.contacts.listen(this, [this](const auto &) { rebuild(); });
    engine.personalContacts.listen(this, [this](const auto &) { rebuild(); });
    rebuild();
}

QList<qint64> PeopleTab::shownIds() const { return shown_; }

void PeopleTab::setScope(const QString &scope) {
    if (scope == scope_) return;
    rememberFilter(QStringLiteral("people_filter"), scope);
    scope_ = scope;
    rebuild();
}

void PeopleTab::rebuild() {
    const ChatController &engine = ChatController::I();
    const PeopleList list = peopleList(engine.contacts.value(), engine.personalContacts.value(), scope_, query_);

    if (!signedInAsGuest()) {
        FilterGroupSpec group;
        group.id = QStringLiteral("people");
        group.title = fbShow();
        group.options = {{QStringLiteral("all"), zelto::tr("Todos", "すべて", "All"), {}, false},
                         {QStringLiteral("company"), zelto::tr("Empresa", "社内", "Company"), {}, false},
                         {QStringLiteral("personal"), zelto::tr("Pessoais", "個人", "Personal"), {}, false}};
        group.value = scope_;
        group.defaultValue = QStringLiteral("all");
        QPointer<PeopleTab> self(this);
        group.onChange = [self](const QString &v) {
            if (self) self->setScope(v);
        };
        bar_->setGroups({group});
    }
    if (badge_) {
        badge_->setCount(list.incomingRequests);
        badge_->adjustSize();
        if (auto *host = badge_->parentWidget()) badge_->move(host->width() - badge_->width(), 0);
        badge_->raise();
    }

    shown_.clear();
    people_ = list.people;
    const QString lang = AppLang::current();
    QList<PersonTileData> rows;
    rows.reserve(list.people.size());
    for (const ChatUser &person : list.people) {
        rows << PersonTileData::of(person, lang);
        shown_ << person.id;
    }
    model_->setItems(std::move(rows));
    if (list.people.isEmpty()) {
        QString text = w(QStringLiteral("no_contacts"));
        if (!query_.trimmed().isEmpty()) text = w(QStringLiteral("no_results"));
        else if (scope_ == QLatin1String("personal"))
            text = zelto::tr("Sem contatos pessoais ainda. Toque em + para adicionar.",
                      "個人の連絡先はまだありません。＋から追加できます。", "No personal contacts yet. Tap + to add.");
        auto *next = new EmptyState(text, {}, nullptr, empty_->parentWidget());
        next->setObjectName(QStringLiteral("people-empty"));
        empty_->parentWidget()->layout()->replaceWidget(empty_, next);
        delete empty_;
        empty_ = next;
        stack_->setCurrentIndex(1);
    } else {
        stack_->setCurrentWidget(list_);
    }
}

void PeopleTab::openDirect(qint64 userId) {
    framework::detach(HomeShell::openDirectId(shell_, userId), QStringLiteral("open direct"));
}

QCoro::Task<void> PeopleTab::personMenu(QPointer<PeopleTab> self, ChatUser user) {
    if (!self) co_return;
    QList<SheetAction> actions{
        SheetAction{QStringLiteral("open"), w(QStringLiteral("item_menu_open")), lucide::kMessageCircle, false, {}},
        SheetAction{QStringLiteral("profile"), w(QStringLiteral("item_menu_profile")), lucide::kUserCheck, false, {}}};
    const std::optional<QString> choice =
        co_await showItemMenu(self, std::move(actions), user.roleLabel(AppLang::current()), user.name);
    if (!self || !choice) co_return;
    if (*choice == QLatin1String("open")) {
        if (self->openPerson) self->openPerson(user.id);
    }
    else if (*choice == QLatin1String("profile") && self->shell_) Routes::openUser(self->shell_, user.id);
}

} // namespace zelto
