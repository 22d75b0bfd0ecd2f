/*
 * Looks up the owner of a contact code on the server and lets the user add that person. The
 * constructor builds the fixed frame, shows the loading state and starts resolve(), which fills
 * user_ and isSelf_ or sets error_. rebuild() derives the whole body from these fields and busy_,
 * so a change to them needs a call to it to become visible. add() sends the same code, refreshes
 * the contacts, then closes the screen and opens the conversation. Both coroutines hold a
 * QPointer, because the screen can be closed while they wait.
 */
#include "zelto/screens/contacts/add_by_code_screen.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/deep_links.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/contacts/contact_calls.h"
#include "zelto/screens/contacts/contact_widgets.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/toast.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {

using json_fields::at;

AddByCodeScreen::AddByCodeScreen(QString code, OpenConversationFn onOpenConversation, QWidget *parent)
    : QWidget(parent), code_(std::move(code)), onOpen_(std::move(onOpenConversation)) {
    setObjectName(QStringLiteral("add-by-code"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new QAppBar(zelto::tr("Adicionar contato", "友だち追加", "Add contact")));
    auto *holder = new QWidget;
    body_ = new QVBoxLayout(holder);
    body_->setContentsMargins(24, 24, 24, 24);
    outer->addWidget(holder, 1);
    // With neither user_ nor error_ set this shows the spinner. It comes after body_ is created,
    // which rebuild() fills, and before the lookup starts.
    rebuild();
    framework::detach(resolve(), QStringLiteral("contact code"));
}

QCoro::Task<void> AddByCodeScreen::resolve() {
    QPointer<AddByCodeScreen> self(this);
    try {
        auto call = contactCall(QStringLiteral("contacts_resolve_code"), Json{{"code", code_.toStdString()}});
        const Json reply = co_await std::move(call);
        if (!self) co_return;
        user_ = asMap(at(reply, "user"));
        isSelf_ = asBool(at(reply, "is_self"));
    } catch (const ApiException &e) {
        if (!self) co_return;
        // A 404 means here that the code itself is no longer valid and gets its own advice. Other
        // failures, including a refusal inside a 200 answer, show the text of
        // contactFailureText().
        error_ = e.status == 404 ? zelto::tr("Este link de contato não vale mais. Peça um novo.",
                                             "この友だち追加リンクは無効です。新しいリンクをもらってください。",
                                             "This contact link is no longer valid. Ask for a new one.")
                                 : contactFailureText(e);
    }
    rebuild();
}

QCoro::Task<void> AddByCodeScreen::add() {
    QPointer<AddByCodeScreen> self(this);
    // Set before the rebuild, so the new button is created disabled and a second click cannot send
    // the request again.
    busy_ = true;
    rebuild();
    try {
        auto call = contactCall(QStringLiteral("contacts_add"), Json{{"code", code_.toStdString()}, {"source", "qr"}});
        const Json reply = co_await std::move(call);
        // From here to the toast no member is used: the person has been added, so the pending code
        // is cleared and the contacts are refreshed even if the user has left the screen.
        DeepLinks::I().clearPendingCode();
        auto engine = ChatController::I().refreshPersonalContacts();
        co_await std::move(engine);
        toast(asStr(at(reply, "message")));
        const qint64 conversationId = asInt(at(reply, "conversation_id"));
        if (!self) co_return;
        const OpenConversationFn open = onOpen_;  // this screen goes with the pop
        // Pops only while this screen is the current page; otherwise the pop would close a page
        // that was opened on top of it.
        if (auto *nav = framework::Navigator::of(this); nav && nav->currentPage() == this) nav->pop();
        // An id of 0 or less means the reply named no conversation, and the screen just closes.
        if (conversationId > 0 && open) open(conversationId);
        // The pop or the callback may have deleted this screen, so the fields below are touched
        // only if it is still there.
        if (!self) co_return;
    } catch (const ApiException &e) {
        if (!self) co_return;
        error_ = contactFailureText(e);
    } catch (...) {
        // For failures other than ApiException the button is made usable again, and the exception
        // is passed on to whoever runs the task.
        if (self) {
            busy_ = false;
            rebuild();
        }
        throw;
    }
    busy_ = false;
    rebuild();
}

// Builds the content anew on each call, so pointers to its widgets must not be kept across calls.
// An error outranks the rest: after a failed add both user_ and error_ are set, and the error
// replaces the card with its button.
void AddByCodeScreen::rebuild() {
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setAlignment(Qt::AlignCenter);
    v->setSpacing(8);
    if (error_) {
        auto *error = contact_ui::line(*error_, QStringLiteral("addbycode-error"), "#DC2626");
        error->setAlignment(Qt::AlignCenter);
        v->addWidget(error);
    } else if (!user_) {
        auto *spinner = new Spinner(20);
        spinner->setObjectName(QStringLiteral("addbycode-loading"));
        v->addWidget(spinner, 0, Qt::AlignCenter);
    } else {
        const Json &u = *user_;
        Avatar::Fields a;
        a.url = asStr(at(u, "avatar_url"));
        a.name = asStr(at(u, "name"));
        a.userId = asInt(at(u, "id"));
        a.size = AvatarSize::xl;
        v->addWidget(new Avatar(a), 0, Qt::AlignCenter);
        auto *name = new QLabel(a.name);
        name->setObjectName(QStringLiteral("addbycode-name"));
        name->setFont(kitFont(20, QFont::Bold));
        v->addWidget(name, 0, Qt::AlignCenter);
        const QString company = asStr(at(u, "company_name"));
        // Left out when empty, so that no blank line stands between name and handle.
        if (!company.isEmpty()) v->addWidget(contact_ui::line(company, QStringLiteral("addbycode-company"), "#64748B"), 0, Qt::AlignCenter);
        auto *handle = contact_ui::line(QStringLiteral("@") + asStr(at(u, "handle")), QStringLiteral("addbycode-handle"), "#94A3B8");
        handle->setFont(kitFont(12));
        v->addWidget(handle, 0, Qt::AlignCenter);
        const QString relation = asStr(at(u, "relation"));
        // Tested before the relation, so the user's own link never offers the add button, whatever
        // relation the server sent.
        if (isSelf_) {
            v->addWidget(contact_ui::line(zelto::tr("Este é o seu próprio link.", "これはあなた自身のリンクです。",
                                                    "This is your own link."),
                                          QStringLiteral("addbycode-self"), "#64748B"),
                         0, Qt::AlignCenter);
        } else if (relation == QLatin1String("accepted") || relation == QLatin1String("company")) {
            v->addWidget(contact_ui::line(zelto::tr("Já está nos seus contatos.", "すでに連絡先にいます。",
                                                    "Already in your contacts."),
                                          QStringLiteral("addbycode-already"), "#15803D"),
                         0, Qt::AlignCenter);
        } else {
            auto *addBtn = contact_ui::button(zelto::tr("Adicionar aos contatos", "友だちに追加", "Add to contacts"),
                                              QStringLiteral("addbycode-add"), contact_ui::ButtonKind::Filled,
                                              contact_ui::glyph::kUserPlus);
            addBtn->setMinimumHeight(44);
            addBtn->setEnabled(!busy_);
            connect(addBtn, &QPushButton::clicked, this, [this] {
                // Checked again besides the disabled button, so that one add runs at a time.
                if (!busy_) framework::detach(add(), QStringLiteral("contact add by code"));
            });
            v->addWidget(addBtn);
        }
    }
    contact_ui::replaceContent(body_, content);
}

} // namespace zelto
