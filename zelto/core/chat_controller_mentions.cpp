// Names for the users a message mentions, from a directory of every user the
// engine knows (rebuilt only when a user list changes, with a bounded
// per-message cache), and link previews asked for once per address.
// Also the set-up and clearing of the small operations' own state.

#include "zelto/core/chat_controller.h"

#include "zelto/core/api.h"
#include "zelto/core/mention_refs.h"
#include "zelto/core/session.h"

#include "framework/task.h"

#include <QLoggingCategory>

namespace zelto {

Q_LOGGING_CATEGORY(lcLinkPreview, "zelto-link-preview")

namespace {

// The same list object: a held copy shares its data with the published one
// until the published one is replaced.
bool sameUserList(const QList<ChatUser> &held, const QList<ChatUser> &now) {
    return held.size() == now.size() && held.constData() == now.constData();
}

} // namespace

void ChatController::installEngineOps() {
    catalogDebounce_.setCallback([this] {
        if (!pendingCatalog_) return;
        CatalogRequest r = std::move(*pendingCatalog_);
        pendingCatalog_.reset();
        framework::detach(runCatalogLoad(std::move(r)), QStringLiteral("media_catalog"));
    });
}

void ChatController::clearEngineOps() {
    mentionSource_.reset();
    mentionDirectory_.clear();
    mentionNamesById_.clear();
    mentionNamesByClientId_.clear();
    previewRequested_.clear();
    ++contextLoadSeq_;
}

QHash<qint64, QString> ChatController::mentionDirectory() { return currentMentionDirectory(); }

const QHash<qint64, QString> &ChatController::currentMentionDirectory() {
    const std::optional<ChatUser> &signedIn = Session::I().user();
    const qint64 selfId = signedIn ? signedIn->id : 0;
    if (mentionSource_ && sameUserList(mentionSource_->contacts, contacts.value()) &&
        sameUserList(mentionSource_->personalContacts, personalContacts.value()) &&
        sameUserList(mentionSource_->agents, agents.value()) && mentionSource_->userId == selfId &&
        (signedIn ? mentionSource_->userName == signedIn->name : mentionSource_->userName.isEmpty()))
        return mentionDirectory_;

    const ChatUser self = me();
    MentionSource source{contacts.value(), personalContacts.value(), agents.value(), self.id, self.name};
    QHash<qint64, QString> directory;
    const auto add = [&directory](const ChatUser &u) {
        if (u.id <= 0 || directory.contains(u.id)) return;
        const QString name = u.name.trimmed();
        if (!name.isEmpty()) directory.insert(u.id, name);
    };
    add(self);
    // Read through const access only: a detach would give the held lists new identities.
    for (const ChatUser &u : std::as_const(source.contacts)) add(u);
    for (const ChatUser &u : std::as_const(source.agents)) add(u);
    for (const ChatUser &u : std::as_const(source.personalContacts)) add(u);
    mentionSource_ = std::move(source);
    mentionDirectory_ = std::move(directory);
    mentionNamesById_.clear();
    mentionNamesByClientId_.clear();
    return mentionDirectory_;
}

QHash<qint64, QString> ChatController::mentionNames(const Message &message) {
    const QHash<qint64, QString> &directory = currentMentionDirectory();
    const Json &mentions = message.mentions;
    if (mentions.is_null() || (mentions.is_array() && mentions.empty()) || (mentions.is_object() && mentions.empty()))
        return directory;
    // One entry per message key ("m:" and the server id, else "c:" and the
    // client id); equal mentions are what the same JSON text would be.
    const bool byId = message.id >= 1 || message.clientMsgId.isEmpty();
    const MentionNames *cached = nullptr;
    if (byId) {
        if (const auto it = mentionNamesById_.constFind(message.id); it != mentionNamesById_.cend()) cached = &*it;
    } else if (const auto it = mentionNamesByClientId_.constFind(message.clientMsgId); it != mentionNamesByClientId_.cend()) {
        cached = &*it;
    }
    if (cached && cached->mentions == mentions) return cached->names;

    // The directory with the names the message carries laid over it; a
    // mention without a name of its own keeps the directory's (or none).
    QHash<qint64, QString> names = directory;
    for (const MentionRef &ref : parseMentionRefs(mentions)) {
        if (ref.name.isEmpty()) continue;
        const auto it = names.constFind(ref.userId);
        if (it == names.cend() || *it != ref.name) names.insert(ref.userId, ref.name);
    }
    if (mentionCacheSize() > kMentionCacheLimit) {
        mentionNamesById_.clear();
        mentionNamesByClientId_.clear();
    }
    if (byId) mentionNamesById_.insert(message.id, MentionNames{mentions, names});
    else mentionNamesByClientId_.insert(message.clientMsgId, MentionNames{mentions, names});
    return names;
}

namespace {

QCoro::Task<void> fetchLinkPreview(QString url, int run) {
    ChatController &engine = ChatController::I();
    try {
        auto call = Api::I().chat(QStringLiteral("link_preview"), Json{{"url", utf8(url)}});
        const Json reply = co_await std::move(call);
        if (run != engine.runGeneration()) co_return;
        const Json &preview = asMap(json_fields::at(reply, "preview"));
        if (preview.empty()) co_return;  // nothing to show; the address is not asked again
        const LinkPreview card = LinkPreview::fromJson(preview, url);
        if (card.url.isEmpty()) co_return;
        QMap<QString, LinkPreview> next = engine.linkPreviews.value();
        next.insert(url, card);
        engine.linkPreviews.set(std::move(next));
    } catch (...) {
        qCDebug(lcLinkPreview) << "preview failed:" << framework::describeError(std::current_exception());
    }
}

} // namespace

void ChatController::requestLinkPreview(QString url) {
    url = url.trimmed();
    if (url.isEmpty() || previewRequested_.contains(url)) return;
    previewRequested_.insert(url);
    framework::detach(fetchLinkPreview(url, runGeneration_), QStringLiteral("link_preview"));
}

} // namespace zelto
