/*
 * Lets the user find and add personal contacts, answer requests, share or change their own ID and
 * link, invite by e-mail and lift blocks. State lives in the members: reloadTask fills me_,
 * contacts_ and blocked_, search fills found_, and say sets the notice. rebuild draws the screen
 * from that state and replaces the views in the slots. Requests that change something on the
 * server go through act, which marks the screen busy, sends the call and reports the outcome. The
 * requests are coroutines that can outlive the widget, so those that touch members after a wait
 * test a QPointer first.
 */
#include "zelto/screens/contacts/contacts_screen.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/config.h"
#include "zelto/core/deep_links.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/contacts/contact_calls.h"
#include "zelto/screens/contacts/contact_widgets.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/copy_text.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/qr_code.h"

#include "framework/task.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelto {

using contact_ui::ButtonKind;
using json_fields::at;
namespace glyph = contact_ui::glyph;

// Reads the reply leniently: a list that is missing or not an array stays empty, and entries that
// are not objects are skipped, so one malformed entry does not cost the user the rest. Blocked
// people stay raw JSON, which is why buildBlocked picks their fields out itself.
ContactsList ContactsList::read(const Json &reply) {
    ContactsList out;
    out.me = asMap(at(reply, "me"));
    const Json &people = at(reply, "personal_contacts");
    if (people.is_array())
        for (const Json &m : people)
            if (m.is_object()) out.contacts << ChatUser::fromJson(m);
    const Json &blocked = at(reply, "blocked");
    if (blocked.is_array())
        for (const Json &m : blocked)
            if (m.is_object()) out.blocked << m;
    return out;
}

// Joins only the parts that are present, so no stray separator appears. Company "Acme" with handle
// "aiko" gives "Acme · @aiko", the handle alone gives "@aiko", and neither gives an empty string,
// for which buildFound leaves the subtitle out.
QString foundSubtitle(const Json &user) {
    QStringList parts;
    const QString company = asStr(at(user, "company_name"));
    if (!company.isEmpty()) parts << company;
    const QString handle = asStr(at(user, "handle"));
    if (!handle.isEmpty()) parts << QStringLiteral("@") + handle;
    return parts.join(QStringLiteral(" · "));
}

namespace {

// `stretchy` must be one of `widgets` to have an effect: it gets stretch 1 and takes the spare
// width, while the others get 0 and keep their natural size.
QWidget *rowOf(std::initializer_list<QWidget *> widgets, QWidget *stretchy) {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(16, 0, 16, 0);
    h->setSpacing(8);
    for (QWidget *w : widgets) h->addWidget(w, w == stretchy ? 1 : 0);
    return row;
}

// IDs, links and addresses must reach the server as typed, so the hints ask on-screen keyboards
// not to predict words or start with a capital.
QLineEdit *inputField(const QString &name, const QString &hint) {
    auto *e = new QLineEdit;
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    e->setMinimumHeight(36);
    return e;
}

QString qs(const char *pt, const char *ja, const char *en) { return zelto::tr(pt, ja, en); }

} // namespace

// Creates the permanent widgets once and leaves the changing sections as empty slots. The text
// fields stand outside the slots, so a rebuild during a request does not wipe what the user is
// typing.
ContactsScreen::ContactsScreen(OpenConversationFn onOpenConversation, QWidget *parent)
    : QWidget(parent), onOpen_(std::move(onOpenConversation)) {
    setObjectName(QStringLiteral("contacts-screen"));
    busySpinner_ = new Spinner(16);
    busySpinner_->setObjectName(QStringLiteral("contacts-busy"));
    busySpinner_->hide();
    auto *bar = new QAppBar(qs("Adicionar contato", "友だち追加", "Add contact"), {busySpinner_});

    // The order of the pages matters: rebuild selects index 0 while loading_ is set and index 1
    // afterwards, so the spinner page has to be added before the content.
    body_ = new QStackedWidget;
    auto *loadingPage = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    auto *loadingSpinner = new Spinner(20);
    loadingSpinner->setObjectName(QStringLiteral("contacts-loading"));
    loadingLayout->addWidget(loadingSpinner, 0, Qt::AlignCenter);
    body_->addWidget(loadingPage);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("contacts-content"));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 8, 0, 24);
    list->setSpacing(6);

    noticeLabel_ = contact_ui::line({}, QStringLiteral("contacts-notice"), "#166534");
    noticeLabel_->hide();
    auto *noticeRow = rowOf({noticeLabel_}, noticeLabel_);
    list->addWidget(noticeRow);
    notEligible_ = contact_ui::line(qs("Esta conta não pode adicionar contatos pessoais.",
                                       "このアカウントでは個人の連絡先を追加できません。",
                                       "This account cannot add personal contacts."),
                                    QStringLiteral("contacts-not-eligible"), "#B45309");
    notEligible_->hide();
    list->addWidget(rowOf({notEligible_}, notEligible_));

    // Adds an empty holder at the current place in the list and returns its layout for
    // replaceContent. The holder itself stays, so a section that vanishes and comes back keeps its
    // position among the others.
    const auto slot = [list] {
        auto *holder = new QWidget;
        auto *v = new QVBoxLayout(holder);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        list->addWidget(holder);
        return v;
    };
    receivedSlot_ = slot();

    list->addWidget(new SectionLabel(qs("Adicionar por ID", "IDで追加", "Add by ID")));
    idEdit_ = inputField(QStringLiteral("contacts-id-input"),
                         qs("ID da pessoa (ex.: aiko.tanaka)", "相手のID（例: aiko.tanaka）", "The person's ID (e.g. aiko.tanaka)"));
    searchBtn_ = contact_ui::button(qs("Buscar", "検索", "Search"), QStringLiteral("contacts-search"), ButtonKind::Filled,
                                    glyph::kSearch);
    list->addWidget(rowOf({idEdit_, searchBtn_}, idEdit_));
    foundSlot_ = slot();

    list->addWidget(new SectionLabel(qs("Colar link de convite", "招待リンクを貼り付け", "Paste an invite link")));
    linkEdit_ = inputField(QStringLiteral("contacts-link-input"), AppConfig::chat(QStringLiteral("workspace/add.php")) +
                                                                      QStringLiteral("?c=…"));
    linkAddBtn_ = contact_ui::button(qs("Adicionar", "追加", "Add"), QStringLiteral("contacts-link-add"),
                                     ButtonKind::Outlined);
    list->addWidget(rowOf({linkEdit_, linkAddBtn_}, linkEdit_));

    ownSlot_ = slot();
    emailSection_ = new QWidget;
    auto *emailLayout = new QVBoxLayout(emailSection_);
    emailLayout->setContentsMargins(0, 0, 0, 0);
    emailLayout->addWidget(new SectionLabel(qs("Convidar por e-mail", "メールで招待", "Invite by e-mail")));
    emailEdit_ = inputField(QStringLiteral("contacts-email-input"),
                            qs("e-mail da pessoa", "相手のメールアドレス", "person's e-mail"));
    // Setting hints replaces the whole set that inputField gave, so the two earlier flags are
    // repeated beside the e-mail one.
    emailEdit_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    emailSendBtn_ = contact_ui::button(qs("Enviar", "送信", "Send"), QStringLiteral("contacts-email-send"),
                                       ButtonKind::Outlined);
    emailLayout->addWidget(rowOf({emailEdit_, emailSendBtn_}, emailEdit_));
    emailSection_->hide();
    list->addWidget(emailSection_);

    sentSlot_ = slot();
    blockedSlot_ = slot();
    // The stretch takes the spare height, so short content stays at the top instead of spreading
    // over the window.
    list->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    body_->addWidget(scroll);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar);
    outer->addWidget(body_, 1);
    setStyleSheet(QStringLiteral("#contacts-content { background: white; }"));

    // Unlike the buttons, Enter does not wait for a running request: a corrected ID can be
    // searched at once, and searchSeq_ settles which answer counts.
    connect(idEdit_, &QLineEdit::returnPressed, this, [this] { run(search(), "contact search"); });
    connect(searchBtn_, &QPushButton::clicked, this, [this] {
        if (!busy()) run(search(), "contact search");
    });
    connect(linkAddBtn_, &QPushButton::clicked, this, [this] {
        if (!busy()) run(addByLink(), "contact by link");
    });
    connect(emailSendBtn_, &QPushButton::clicked, this, [this] {
        if (!busy()) run(inviteByEmail(), "contact invitation");
    });
    auto *refresh = new QShortcut(QKeySequence::Refresh, this);
    // A manual refresh may overlap a reload that is already running; reloadSeq_ makes the older
    // one give up.
    connect(refresh, &QShortcut::activated, this, [this] { reload(); });

    // rebuild touches nearly all widgets created above, so it can run only once they exist. It
    // puts up the loading page before the first request goes out.
    rebuild();
    reload();
}

// Hands the task over to run on its own, since a signal handler cannot await it. `what` goes along
// as its label.
void ContactsScreen::run(QCoro::Task<void> task, const char *what) {
    framework::detach(std::move(task), QString::fromLatin1(what));
}

void ContactsScreen::reload() { run(reloadTask(), "contacts list"); }

// An empty me_ means that no profile has been read yet. It counts as eligible, so the warning does
// not flash up while the first list is loading or after that load has failed.
bool ContactsScreen::eligible() const { return me_.empty() || asBool(at(me_, "eligible")); }

// Counts instead of keeping a flag because requests can overlap: two of them take the count
// through 1, 2, 1, 0, and the first to finish does not end the busy state of the other. It also
// redraws, so state changed just before a call to it appears without a separate rebuild. Each true
// needs exactly one matching false.
void ContactsScreen::setBusy(bool busy) {
    busyCount_ = qMax(0, busyCount_ + (busy ? 1 : -1));
    rebuild();
}

// Only stores the notice; the caller has to see that a rebuild follows. Empty text removes the
// notice instead of showing an empty box.
void ContactsScreen::say(bool ok, const QString &text) {
    noticeOk_ = ok;
    notice_ = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// ---- requests

QCoro::Task<void> ContactsScreen::reloadTask() {
    QPointer<ContactsScreen> self(this);
    // Takes a new number for this load. If reload 2 starts while 1 is waiting, the answer to 1
    // finds reloadSeq_ at 2 and is dropped, whether it is a success or a failure, so old lists
    // cannot overwrite newer ones.
    const int seq = ++reloadSeq_;
    try {
        auto call = contactCall(QStringLiteral("contacts_list"));
        const Json reply = co_await std::move(call);
        if (!self || seq != reloadSeq_) co_return;
        // The reply is read completely before the members change, and a refused call never gets
        // here, so the previous lists stay on screen under the error notice.
        ContactsList read = ContactsList::read(reply);
        me_ = std::move(read.me);
        contacts_ = std::move(read.contacts);
        blocked_ = std::move(read.blocked);
    } catch (const ApiException &e) {
        if (!self || seq != reloadSeq_) co_return;
        say(false, contactFailureText(e));
    }
    // Cleared after a failure too. Otherwise a failed first load would leave the spinner page up
    // and hide the notice that explains it.
    loading_ = false;
    rebuild();
}

// Runs one server action with the busy state held around it. The result is the reply, or nullopt
// when the call was refused and the refusal put in the notice, so callers test it before going on.
// They must also test their own QPointer, since the reply is returned even if the screen has gone.
QCoro::Task<std::optional<Json>> ContactsScreen::act(QString action, Json fields, std::optional<QString> okText,
                                                    bool reload) {
    QPointer<ContactsScreen> self(this);
    setBusy(true);
    std::optional<Json> reply;
    try {
        auto call = contactCall(std::move(action), std::move(fields));
        reply = co_await std::move(call);
        if (!self) co_return reply;
        // No okText means that the server's own message is shown, while an okText holding an empty
        // string clears the notice. setFindById relies on that difference.
        say(true, okText ? *okText : asStr(at(*reply, "message")));
        // Shows the outcome now instead of after the reload below, which may take a while.
        rebuild();
        if (reload) {
            // reloadTask turns its own ApiException into a notice, so a failed reload does not
            // make an action that succeeded look refused to the caller.
            auto lists = reloadTask();
            co_await std::move(lists);
            if (self) {
                // This screen's lists and the engine's copy of the contacts are separate, so the
                // engine has to be refreshed as well for the rest of the app to see the change.
                auto engine = ChatController::I().refreshPersonalContacts();
                co_await std::move(engine);
            }
        }
    } catch (const ApiException &e) {
        if (self) say(false, contactFailureText(e));
        // Drops any reply already stored, so that a failure always reaches the caller as nullopt.
        reply.reset();
    } catch (...) {
        // Other exceptions are not reported here, but the busy count must still come down before
        // they travel on, or the buttons would stay disabled.
        if (self) setBusy(false);
        throw;
    }
    if (self) setBusy(false);
    co_return reply;
}

// For actions whose reply nobody needs beyond the notice. An ID of 0 or below is left out of the
// request, which then carries an empty object.
QCoro::Task<void> ContactsScreen::actOn(QString action, qint64 userId, std::optional<QString> okText) {
    auto call = act(std::move(action), userId > 0 ? Json{{"user_id", userId}} : Json::object(), std::move(okText));
    co_await std::move(call);
}

QCoro::Task<void> ContactsScreen::search() {
    const QString handle = idEdit_->text().trimmed();
    if (handle.isEmpty()) co_return;
    QPointer<ContactsScreen> self(this);
    // Only the newest search shows its answer.
    const int seq = ++searchSeq_;
    // Removed before setBusy redraws, so the card of the previous person is gone while the new
    // search runs.
    found_.reset();
    setBusy(true);
    try {
        auto call = contactCall(QStringLiteral("contacts_search"), Json{{"handle", handle.toStdString()}});
        const Json reply = co_await std::move(call);
        // An outdated answer changes neither the card nor the notice, but it still reaches
        // setBusy(false) below, because each search raised the count once.
        if (self && seq == searchSeq_) {
            found_ = asMap(at(reply, "user"));
            notice_.reset();
        }
    } catch (const ApiException &e) {
        if (self && seq == searchSeq_) say(false, contactFailureText(e));
    } catch (...) {
        if (self) setBusy(false);
        throw;
    }
    if (self) setBusy(false);
}

// Accepts the request and goes straight to the chat if the reply names one. A conversation ID of 0
// or below, or an empty onOpen_, leaves the user on this screen.
QCoro::Task<void> ContactsScreen::accept(qint64 userId) {
    QPointer<ContactsScreen> self(this);
    auto call = act(QStringLiteral("contacts_accept"), Json{{"user_id", userId}});
    const std::optional<Json> reply = co_await std::move(call);
    if (!reply || !self) co_return;
    const qint64 conversationId = asInt(at(*reply, "conversation_id"));
    if (conversationId > 0 && onOpen_) onOpen_(conversationId);
}

// `user` is taken by value because the card it came from is replaced while the request is under
// way.
QCoro::Task<void> ContactsScreen::addFound(Json user) {
    QPointer<ContactsScreen> self(this);
    auto call = act(QStringLiteral("contacts_add"),
                    Json{{"user_id", asInt(at(user, "id"))}, {"source", "id"}});
    const std::optional<Json> reply = co_await std::move(call);
    if (!reply || !self) co_return;
    // Updates the search result locally, so no second search is needed. Status "accepted" makes
    // buildFound show "Already a contact"; any other status becomes "outgoing" and shows
    // "Waiting". In both cases the Add button gives way to a label.
    user["relation"] = asStr(at(*reply, "status")) == QLatin1String("accepted") ? "accepted" : "outgoing";
    found_ = std::move(user);
    rebuild();
}

QCoro::Task<void> ContactsScreen::addByLink() {
    const QString code = DeepLinks::codeFromText(linkEdit_->text());
    if (code.isEmpty()) {
        say(false, qs("Link de convite inválido.", "招待リンクが正しくありません。", "Invalid invite link."));
        // No request is sent on this path, so no setBusy redraws the screen, and the notice needs
        // its own rebuild to appear.
        rebuild();
        co_return;
    }
    QPointer<ContactsScreen> self(this);
    auto call = act(QStringLiteral("contacts_add"), Json{{"code", code.toStdString()}, {"source", "link"}});
    const std::optional<Json> reply = co_await std::move(call);
    if (!reply || !self) co_return;
    const qint64 conversationId = asInt(at(*reply, "conversation_id"));
    // The field is cleared only once there is a conversation to open. After a refusal, or without
    // a conversation ID, the pasted link stays for another try.
    if (conversationId <= 0) co_return;
    linkEdit_->clear();
    if (onOpen_) onOpen_(conversationId);
}

QCoro::Task<void> ContactsScreen::editHandle() {
    QPointer<ContactsScreen> self(this);
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(20, 20, 20, 16);
    auto *title = new QLabel(qs("Trocar meu ID", "IDを変更", "Change my ID"));
    title->setObjectName(QStringLiteral("contacts-handle-title"));
    title->setFont(kitFont(17, QFont::Bold));
    v->addWidget(title);
    auto *field = inputField(QStringLiteral("contacts-handle-input"), {});
    field->setText(asStr(at(me_, "handle")));
    // The @ is a label beside the field, so the edited text, and thus the handle that is sent,
    // does not include it.
    auto *prefix = new QLabel(QStringLiteral("@"));
    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(prefix);
    fieldRow->addWidget(field, 1);
    v->addLayout(fieldRow);
    auto *cancel = contact_ui::button(w(QStringLiteral("cancel")), QStringLiteral("contacts-handle-cancel"), ButtonKind::Text);
    auto *save = contact_ui::button(qs("Salvar", "保存", "Save"), QStringLiteral("contacts-handle-save"), ButtonKind::Filled);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    v->addLayout(buttons);
    // `content` is the context object of these connections, so they end with the dialog and not
    // with the screen. Save and Enter close it with the text, Cancel without one.
    connect(cancel, &QPushButton::clicked, content, [content] { closeDialog(content); });
    connect(save, &QPushButton::clicked, content, [content, field] { closeDialog(content, field->text()); });
    connect(field, &QLineEdit::returnPressed, content, [content, field] { closeDialog(content, field->text()); });
    field->setFocus();

    auto dialog = showAppDialog(content);
    const QVariant result = co_await std::move(dialog);
    // The dialog can stay open for any length of time, so the screen is tested again here. An
    // invalid result means that no ID was submitted, and nothing is sent.
    if (!self || !result.isValid()) co_return;
    auto call = act(QStringLiteral("contacts_set_profile"), Json{{"handle", result.toString().toStdString()}},
                    qs("ID atualizado.", "IDを変更しました。", "ID updated."), false);
    co_await std::move(call);
    if (!self) co_return;
    // act was told not to reload, since only the user's own profile changes and the engine's
    // contacts need no refresh. The load here runs after a refusal too.
    auto lists = reloadTask();
    co_await std::move(lists);
}

// Sends the setting as the string "1" or "0". The empty okText makes success silent, as the check
// box itself shows the result. The lists are loaded after a refusal as well, so the box ends up on
// the server's value either way.
QCoro::Task<void> ContactsScreen::setFindById(bool on) {
    QPointer<ContactsScreen> self(this);
    auto call = act(QStringLiteral("contacts_set_profile"), Json{{"allow_id_search", on ? "1" : "0"}}, QString(), false);
    co_await std::move(call);
    if (!self) co_return;
    auto lists = reloadTask();
    co_await std::move(lists);
}

QCoro::Task<void> ContactsScreen::inviteByEmail() {
    QPointer<ContactsScreen> self(this);
    auto call = act(QStringLiteral("contacts_invite_email"), Json{{"email", emailEdit_->text().trimmed().toStdString()}},
                    qs("Convite enviado.", "招待を送信しました。", "Invitation sent."), false);
    const std::optional<Json> reply = co_await std::move(call);
    // A refused address stays in the field to be corrected; only a sent one is cleared.
    if (reply && self) emailEdit_->clear();
}

// ---- views

void ContactsScreen::rebuild() {
    const bool isBusy = busy();
    busySpinner_->setVisible(isBusy);
    body_->setCurrentIndex(loading_ ? 0 : 1);
    noticeLabel_->setVisible(notice_.has_value());
    noticeLabel_->setText(notice_.value_or(QString()));
    noticeLabel_->setStyleSheet(noticeOk_
                                    ? QStringLiteral("color: #166534; background: #DCFCE7; border-radius: 10px; padding: 10px;")
                                    : QStringLiteral("color: #B91C1C; background: #FEE2E2; border-radius: 10px; padding: 10px;"));
    notEligible_->setVisible(!eligible());
    searchBtn_->setEnabled(!isBusy);
    linkAddBtn_->setEnabled(!isBusy);
    emailSendBtn_->setEnabled(!isBusy);
    contact_ui::replaceContent(receivedSlot_, buildReceived());
    contact_ui::replaceContent(foundSlot_, buildFound());
    // While me_ is empty the account counts as eligible, but there is no link either, so the card
    // stays away until a profile has arrived. The e-mail section follows the same condition.
    const bool ownCard = eligible() && !asStr(at(me_, "link_url")).isEmpty();
    contact_ui::replaceContent(ownSlot_, ownCard ? buildOwnCard() : nullptr);
    emailSection_->setVisible(ownCard);
    contact_ui::replaceContent(sentSlot_, buildSent());
    contact_ui::replaceContent(blockedSlot_, buildBlocked());
}

// Serves received and sent requests, which differ only in the buttons passed as `trailing`.
QWidget *ContactsScreen::personRow(const ChatUser &user, QWidget *trailing) {
    SlimRow::Fields f;
    Avatar::Fields a;
    a.url = user.avatarUrl;
    a.name = user.name;
    a.userId = user.id;
    a.size = AvatarSize::md;
    f.leading = new Avatar(a);
    f.name = user.name;
    f.trailing = trailing;
    return new SlimRow(std::move(f));
}

QWidget *ContactsScreen::buildReceived() {
    QList<ChatUser> incoming;
    for (const ChatUser &c : contacts_)
        if (c.contactStatus == QLatin1String("incoming")) incoming << c;
    // Returning no view empties the slot, so the heading goes away together with the last request.
    if (incoming.isEmpty()) return nullptr;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("contacts-received"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new SectionLabel(qs("Pedidos recebidos", "受け取ったリクエスト", "Requests received")));
    for (const ChatUser &c : incoming) {
        auto *buttons = new QWidget;
        auto *h = new QHBoxLayout(buttons);
        h->setContentsMargins(0, 0, 0, 0);
        auto *acceptBtn = contact_ui::button(qs("Aceitar", "承認", "Accept"), QStringLiteral("contacts-accept-%1").arg(c.id),
                                             ButtonKind::Filled);
        auto *declineBtn = contact_ui::button(qs("Recusar", "拒否", "Decline"),
                                              QStringLiteral("contacts-decline-%1").arg(c.id), ButtonKind::Outlined);
        // Every change of the busy count rebuilds these rows, which keeps the enabled state
        // current. The handlers check busy() again before they start a request.
        acceptBtn->setEnabled(!busy());
        declineBtn->setEnabled(!busy());
        h->addWidget(acceptBtn);
        h->addWidget(declineBtn);
        // The handlers get the number itself, because `c` belongs to a local list that is gone by
        // the time of a click.
        const qint64 id = c.id;
        connect(acceptBtn, &QPushButton::clicked, this, [this, id] {
            if (!busy()) run(accept(id), "contact accept");
        });
        connect(declineBtn, &QPushButton::clicked, this, [this, id] {
            if (!busy()) run(actOn(QStringLiteral("contacts_decline"), id), "contact decline");
        });
        v->addWidget(personRow(c, buttons));
    }
    return box;
}

// Draws the person found by search, with either a status label or an Add button. Relations other
// than "accepted", "company" and "outgoing", an empty one included, get the button.
QWidget *ContactsScreen::buildFound() {
    if (!found_) return nullptr;
    const Json user = *found_;
    const QString relation = asStr(at(user, "relation"));
    QWidget *trailing = nullptr;
    if (relation == QLatin1String("accepted") || relation == QLatin1String("company") ||
        relation == QLatin1String("outgoing")) {
        const bool green = relation == QLatin1String("accepted");
        const QString label = relation == QLatin1String("accepted") ? qs("Já é contato", "友だちです", "Already a contact")
                              : relation == QLatin1String("company") ? qs("Sua empresa", "同じ会社", "Your company")
                                                                      : qs("Aguardando", "承認待ち", "Waiting");
        auto *pill = new Pill(label, green ? QColor(0x16, 0x65, 0x34) : palette::kSlate,
                              green ? QColor(0xDC, 0xFC, 0xE7) : palette::kTint);
        pill->setObjectName(QStringLiteral("contacts-found-pill"));
        trailing = pill;
    } else {
        auto *add = contact_ui::button(qs("Adicionar", "追加", "Add"), QStringLiteral("contacts-add-found"),
                                       ButtonKind::Filled);
        add->setEnabled(!busy());
        // The handler keeps its own copy of the person, so it does not depend on found_, which a
        // new search clears.
        connect(add, &QPushButton::clicked, this, [this, user] {
            if (!busy()) run(addFound(user), "contact add");
        });
        trailing = add;
    }
    SlimRow::Fields f;
    Avatar::Fields a;
    a.url = asStr(at(user, "avatar_url"));
    a.name = asStr(at(user, "name"));
    a.userId = asInt(at(user, "id"));
    a.size = AvatarSize::lg;
    f.leading = new Avatar(a);
    f.name = a.name;
    const QString subtitle = foundSubtitle(user);
    if (!subtitle.isEmpty()) {
        auto *sub = new ElidedLabel(subtitle);
        sub->setObjectName(QStringLiteral("contacts-found-subtitle"));
        sub->setStyleSheet(QStringLiteral("color: #64748B;"));
        f.subtitle = sub;
    }
    f.trailing = trailing;
    auto *card = new QCard(new SlimRow(std::move(f)), QMargins(4, 4, 4, 4), QMargins(16, 4, 16, 4));
    card->setObjectName(QStringLiteral("contacts-found"));
    return card;
}

// Builds the card from me_ as it is now. The QR code, Copy and Share all use the same `link`, so
// they cannot disagree; a new link reaches them when a reload has replaced me_ and the card is
// rebuilt.
QWidget *ContactsScreen::buildOwnCard() {
    const QString handle = asStr(at(me_, "handle"));
    const QString link = asStr(at(me_, "link_url"));
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("contacts-own"));
    auto *outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SectionLabel(qs("Meu ID, link e QR", "マイID・リンク・QR", "My ID, link and QR")));

    auto *inner = new QWidget;
    auto *v = new QVBoxLayout(inner);
    v->setSpacing(10);
    auto *idLabel = new QLabel(QStringLiteral("@") + handle);
    idLabel->setObjectName(QStringLiteral("contacts-my-id"));
    idLabel->setFont(kitFont(20, QFont::Bold));
    idLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *change = contact_ui::button(qs("Trocar ID", "IDを変更", "Change ID"), QStringLiteral("contacts-change-id"),
                                      ButtonKind::Text);
    connect(change, &QPushButton::clicked, this, [this] { run(editHandle(), "contact handle"); });
    auto *idRow = new QHBoxLayout;
    idRow->addWidget(idLabel, 1);
    idRow->addWidget(change);
    v->addLayout(idRow);

    auto *qrBox = new QWidget;
    qrBox->setObjectName(QStringLiteral("contacts-qr-box"));
    qrBox->setStyleSheet(QStringLiteral("#contacts-qr-box { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"));
    auto *qrLayout = new QVBoxLayout(qrBox);
    qrLayout->setContentsMargins(8, 8, 8, 8);
    qrLayout->addWidget(new QrCodeView(link, 190));
    v->addWidget(qrBox, 0, Qt::AlignHCenter);
    auto *caption = contact_ui::line(qs("Quem ler este QR com a câmera do celular abre o ZELTO e te adiciona na hora.",
                                        "このQRをスマホのカメラで読み取ると ZELTO が開き、すぐに友だち追加されます。",
                                        "Scanning this QR with a phone camera opens ZELTO and adds you right away."),
                                     QStringLiteral("contacts-qr-caption"), "#64748B");
    caption->setAlignment(Qt::AlignHCenter);
    caption->setFont(kitFont(12));
    v->addWidget(caption);

    auto *copy = contact_ui::button(qs("Copiar link", "リンクをコピー", "Copy link"), QStringLiteral("contacts-copy-link"),
                                    ButtonKind::Outlined, glyph::kCopy);
    auto *share = contact_ui::button(qs("Compartilhar", "共有", "Share"), QStringLiteral("contacts-share"),
                                     ButtonKind::Outlined, glyph::kShare);
    connect(copy, &QPushButton::clicked, this, [link] { copyText(link); });
    connect(share, &QPushButton::clicked, this, [link] { shareText(link, QStringLiteral("ZELTO")); });
    auto *shareRow = new QHBoxLayout;
    shareRow->addStretch(1);
    shareRow->addWidget(copy);
    shareRow->addWidget(share);
    shareRow->addStretch(1);
    v->addLayout(shareRow);

    auto *findById = new QCheckBox(qs("Permitir que me achem pelo ID", "IDによる検索を許可", "Let people find me by ID"));
    findById->setObjectName(QStringLiteral("contacts-find-by-id"));
    findById->setChecked(asBool(at(me_, "allow_id_search")));
    // The switch shows the server's value: it moves when the reload brings it.
    connect(findById, &QCheckBox::clicked, this, [this, findById](bool on) {
        findById->setChecked(asBool(at(me_, "allow_id_search")));
        run(setFindById(on), "contact find by id");
    });
    v->addWidget(findById);

    auto *newLink = contact_ui::button(qs("Gerar link novo", "リンクを再発行", "New link"), QStringLiteral("contacts-new-link"),
                                       ButtonKind::Text, glyph::kRefresh);
    newLink->setEnabled(!busy());
    connect(newLink, &QPushButton::clicked, this, [this] {
        if (busy()) return;
        // The screen is passed as a parameter and not captured: parameters are copied into the
        // coroutine frame, whereas captures would die with this temporary lambda while the
        // coroutine is still waiting.
        run([](QPointer<ContactsScreen> s) -> QCoro::Task<void> {
            if (!s) co_return;
            auto call = s->act(QStringLiteral("contacts_reset_link"), Json::object(),
                               qs("Link novo gerado. O antigo não vale mais.", "新しいリンクを発行しました。古いリンクは無効です。",
                                  "New link created. The old one no longer works."));
            co_await std::move(call);
        }(this), "contact new link");
    });
    v->addWidget(newLink, 0, Qt::AlignLeft);
    outer->addWidget(new QCard(inner, QMargins(12, 12, 12, 12), QMargins(16, 4, 16, 4)));
    return box;
}

// Lists requests that still await an answer. Contacts that are neither "incoming" nor "outgoing"
// get no row in either list on this screen.
QWidget *ContactsScreen::buildSent() {
    QList<ChatUser> outgoing;
    for (const ChatUser &c : contacts_)
        if (c.contactStatus == QLatin1String("outgoing")) outgoing << c;
    if (outgoing.isEmpty()) return nullptr;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("contacts-sent"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new SectionLabel(qs("Pedidos enviados", "送ったリクエスト", "Requests sent")));
    for (const ChatUser &c : outgoing) {
        auto *cancel = contact_ui::button(qs("Cancelar", "取り消し", "Cancel"), QStringLiteral("contacts-cancel-%1").arg(c.id),
                                          ButtonKind::Text);
        cancel->setEnabled(!busy());
        const qint64 id = c.id;
        connect(cancel, &QPushButton::clicked, this, [this, id] {
            // Withdrawing a request uses the removal action with the other person's ID; there is
            // no separate cancel action here.
            if (!busy()) run(actOn(QStringLiteral("contacts_remove"), id), "contact cancel");
        });
        v->addWidget(personRow(c, cancel));
    }
    return box;
}

QWidget *ContactsScreen::buildBlocked() {
    if (blocked_.isEmpty()) return nullptr;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("contacts-blocked"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new SectionLabel(qs("Bloqueados", "ブロック中", "Blocked")));
    for (const Json &entry : blocked_) {
        // The ID serves three ends: the button's object name (ID 42 gives "contacts-unblock-42"),
        // the unblock request and the avatar.
        const qint64 id = asInt(at(entry, "id"));
        auto *unblock = contact_ui::button(qs("Desbloquear", "ブロック解除", "Unblock"),
                                           QStringLiteral("contacts-unblock-%1").arg(id), ButtonKind::Text);
        unblock->setEnabled(!busy());
        connect(unblock, &QPushButton::clicked, this, [this, id] {
            if (!busy()) run(actOn(QStringLiteral("contacts_unblock"), id), "contact unblock");
        });
        SlimRow::Fields f;
        Avatar::Fields a;
        a.url = asStr(at(entry, "avatar_url"));
        a.name = asStr(at(entry, "name"));
        a.userId = id;
        a.size = AvatarSize::md;
        f.leading = new Avatar(a);
        f.name = a.name;
        f.trailing = unblock;
        v->addWidget(new SlimRow(std::move(f)));
    }
    return box;
}

} // namespace zelto
