/*
 * Builds the menu for one chat message and carries out what is chosen from it, along with the
 * room's multi-selection, export, delete and forward. Control starts in `open`, which waits for
 * the menu, then `run` looks the message up again and `runGuarded` turns the chosen id into work,
 * with failures ending in a toast. The work goes through the `routes` callables, which
 * `installDefaults` points at the real stores, dialogs and platform services. The ids made in
 * `messageContextEntries` must match the strings compared in `runGuarded`. Most of this is
 * coroutines, so the room or the actions object can disappear at a `co_await`, and code after one
 * goes through a `QPointer` before touching either.
 */
#include "zelto/screens/chat_room/message_actions.h"

#include "zelto/screens/chat_room/delete_dialog.h"
#include "zelto/screens/chat_room/message_info.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/core/attachment_bundle.h"
#include "zelto/core/attachment_download.h"
#include "zelto/core/attachment_scan.h"
#include "zelto/core/config.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/message_delete.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/sticker_store.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/chat_room/attach_scan_dialog.h"
#include "zelto/screens/chat_room/forward_sheet.h"
#include "zelto/screens/memory/memory_save_sheet.h"
#include "zelto/widgets/message_translation.h"
#include "zelto/screens/contacts/contact_safety.h"
#include "zelto/screens/stickers/sticker_editor.h"
#include "zelto/widgets/toast.h"

#include "platform/clipboard.h"
#include "platform/launcher.h"
#include "platform/share.h"

#include "framework/guard.h"
#include "framework/method_channel.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {
namespace {

Q_LOGGING_CATEGORY(lcActions, "zelto-actions")

namespace action_glyph {
// These values lie in Unicode's private use area, so they draw as icons only with a font that
// defines them. Discard and delete share one glyph.
constexpr char32_t kRetry = 0xe149, kDiscard = 0xe18e, kInfo = 0xe0f9, kReply = 0xe22a, kCopy = 0xe09e,
                   kForward = 0xe229, kPin = 0xe259, kPinOff = 0xe2b6, kStar = 0xe176, kStarOff = 0xe2b0,
                   kSelect = 0xe16a, kSticker = 0xe302, kMakeSticker = 0xe1f7, kMemory = 0xe3c6, kSave = 0xe14d,
                   kShare = 0xe156, kOpenWith = 0xe0b9, kAlbum = 0xe5c4, kTranslate = 0xe0fe, kDelete = 0xe18e,
                   kReport = 0xe0d1;
}

// An id below 1 fails this test, so entries that name the message to the server by its id are held
// back for it. Retry, discard and copy do not ask for this and remain possible.
bool actionLive(const Message &m) { return m.id >= 1 && !m.deleted; }
// GIFs and stickers are left out even though they may carry an attachment address, so save, open
// with and the album download are not offered for them.
bool actionExportable(const Message &m) { return !m.attachmentUrl.isEmpty() && !m.isGif() && !m.isSticker(); }

// `id` goes through `fromLatin1`, so it must stay plain ASCII. It comes back as the menu's choice
// and is what `runGuarded` compares.
MenuEntry actionEntry(const char *id, const QString &label, char32_t icon, bool danger = false) {
    MenuEntry e;
    e.value = QString::fromLatin1(id);
    e.label = label;
    e.icon = icon;
    e.danger = danger;
    return e;
}

// The row of quick reactions above the menu's entries.
QWidget *actionReactionRow(std::function<void(const QString &)> choose) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("message-menu-reactions"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(8, 6, 8, 6);
    h->setSpacing(2);
    for (const QString &emoji : quickReactions()) {
        auto *b = new QPushButton(emoji, row);
        b->setObjectName(QStringLiteral("message-menu-react-") + emoji);
        b->setToolTip(emoji);
        b->setFlat(true);
        b->setFixedSize(40, 40);
        b->setStyleSheet(QStringLiteral("QPushButton { font-family: \"Noto Color Emoji\"; font-size: 22px; padding: 0; min-width: 0; border: none; border-radius: 20px; background: transparent; color: #1E293B; }"
                                        "QPushButton:hover { background: #F1F5F9; }"));
        // The prefix lets a reaction travel as an ordinary menu choice: a click on 👍 yields
        // "react:👍", and `MessageActions::run` recognises the prefix and cuts it off. The lambda
        // copies `choose` and the emoji because it runs long after this function has returned.
        QObject::connect(b, &QPushButton::clicked, row, [choose, emoji] { choose(QStringLiteral("react:") + emoji); });
        // Spread evenly over the row.
        h->addStretch(1);
        h->addWidget(b);
    }
    // With one stretch before each button and this one after the last, six buttons get seven equal
    // gaps, so the row stays centred at whatever width the menu has.
    h->addStretch(1);
    return row;
}

// The widget comes as a `QPointer` by value, so the coroutine frame owns its own guard and can
// tell if the room went away before the editor opens.
QCoro::Task<void> makeStickerDefault(QPointer<QWidget> context, qint64 conversationId, Message m) {
    if (!context) co_return;
    auto editing = openStickerFromMessage(context, std::move(m), conversationId);
    co_await std::move(editing);
}

QCoro::Task<void> reportDefault(QPointer<QWidget> context, qint64 conversationId, Message m, bool personal) {
    if (!context) co_return;
    auto sheet = showReportSheet(context, conversationId, personal, m.senderId, m.senderName, m.id);
    co_await std::move(sheet);
}

} // namespace

// ---- state and entries

bool viewStillInPlace(const QWidget *view) {
    // Answers whether a view still belongs to the screen the user can return to, even while
    // another page covers it. Plain `isVisible` is not enough, since a page hidden under a newer
    // one reports false although nothing was closed. A view with no navigator above it counts only
    // while visible.
    if (!view) return false;
    if (view->isVisible()) return true;
    const framework::Navigator *nav = framework::Navigator::of(view);
    if (!nav) return false;
    const QWidget *page = view;
    // Climbs to the widget that stands for the whole page. It stops when the parent or the
    // grandparent is the navigator, so a page may sit directly in the navigator or inside one
    // container within it.
    while (page->parentWidget() && page->parentWidget() != nav && page->parentWidget()->parentWidget() != nav)
        page = page->parentWidget();
    // The climb ran out of parents without meeting the navigator, so the view is no longer part of
    // its tree.
    if (!page->parentWidget()) return false;
    // `isVisibleTo` asks whether the view would show if its page were shown. False means it was
    // hidden inside its own page, which is different from the page merely being covered.
    if (page != view && !view->isVisibleTo(page)) return false;
    // The navigator may itself sit in a covered page of an outer navigator, so the same question
    // is asked one level up until something visible, or a break in the chain, is found.
    return viewStillInPlace(nav);
}

MessageActionState MessageActionState::fromJson(const Json &answer) {
    const Json &nested = json_fields::at(answer, "state");
    // Accepts the flags either inside a "state" object or directly in the answer. "ok" is read
    // from the outer answer in both cases.
    const Json &src = nested.is_object() ? nested : answer;
    MessageActionState s;
    s.canPin = asBool(json_fields::at(src, "can_pin"));
    s.canForward = asBool(json_fields::at(src, "can_forward"));
    s.pinned = asBool(json_fields::at(src, "pinned"));
    s.starred = asBool(json_fields::at(src, "starred"));
    const Json &ok = json_fields::at(answer, "ok");
    // Only a real JSON `true` confirms; a number 1 or the string "true" does not.
    // `messageContextEntries` offers the star entry only on a confirmed state, because otherwise
    // it could not know whether to show star or unstar.
    s.confirmed = ok.is_boolean() && ok.get<bool>();
    return s;
}

QCoro::Task<MessageActionState> fetchMessageActionState(Message m) {
    // No request is made for a message the server cannot act on. This path and a failed request
    // both give a default state, so the menu still opens with the entries that do not depend on
    // the server.
    if (!actionLive(m)) co_return MessageActionState{};
    try {
        auto call = Api::I().chat(QStringLiteral("message_action_state"),
                                  Json{{"message_id", m.id}, {"ui_lang", utf8(AppLang::apiLang())}}, kActionStateLimit);
        const Json answer = co_await std::move(call);
        co_return MessageActionState::fromJson(answer);
    } catch (...) {
        qCDebug(lcActions) << "message_action_state failed:" << framework::describeError(std::current_exception());
    }
    co_return MessageActionState{};
}

const QStringList &quickReactions() {
    // The heart is U+2764 followed by the variation selector U+FE0F, which asks for the coloured
    // emoji form. Both code points go into the "react:" id, so dropping the selector would change
    // the reaction that is sent.
    static const QStringList list{QStringLiteral("👍"), QStringLiteral("\u2764\uFE0F"), QStringLiteral("😂"),
                                  QStringLiteral("😮"), QStringLiteral("😢"), QStringLiteral("🎉")};
    return list;
}

QList<MenuEntry> messageContextEntries(const Message &m, const MessageActionState &state, int albumCount, bool canWrite,
                                       bool self) {
    // Entries appear in the order they are appended. Each condition is checked on its own, so a
    // failed message can also offer copy, while one with an id below 1 loses the entries that need
    // `l`.
    QList<MenuEntry> out;
    const bool l = actionLive(m);
    if (m.isFailed()) {
        out << actionEntry("retry", zelto::tr("Tentar de novo", "再送信", "Retry"), action_glyph::kRetry);
        out << actionEntry("discard", zelto::tr("Descartar mensagem", "メッセージを破棄", "Discard message"), action_glyph::kDiscard, true);
    }
    if (l && !self) out << actionEntry("info", zelto::tr("Dados da mensagem", "メッセージ情報", "Message info"), action_glyph::kInfo);
    if (l && canWrite) out << actionEntry("reply", s(QStringLiteral("chat_reply")), action_glyph::kReply);
    if (!m.deleted && !m.body.isEmpty()) out << actionEntry("copy", s(QStringLiteral("chat_action_copy")), action_glyph::kCopy);
    if (l && state.canForward) out << actionEntry("forward", s(QStringLiteral("chat_action_forward")), action_glyph::kForward);
    if (l && state.canPin)
        out << (state.pinned ? actionEntry("pin", s(QStringLiteral("chat_action_unpin")), action_glyph::kPinOff)
                             : actionEntry("pin", s(QStringLiteral("chat_action_pin")), action_glyph::kPin));
    if (l && state.confirmed)
        out << (state.starred ? actionEntry("star", zelto::tr("Remover dos favoritos", "スターを外す", "Unstar"), action_glyph::kStarOff)
                              : actionEntry("star", zelto::tr("Favoritar", "スターを付ける", "Star"), action_glyph::kStar));
    // Uses the same policy as `MessageActions::selectable`; otherwise the entry could show for a
    // message that `toggleSelect` then ignores.
    if (MessageDeletePolicy::canDelete(m)) out << actionEntry("select", zelto::tr("Selecionar", "選択", "Select"), action_glyph::kSelect);
    // Someone else's sticker can be saved, and so can the user's own unless its media id already
    // belongs to the user's sticker store.
    if (l && m.isSticker() && (!m.isMine || !MyStickersStore::isMineId(m.mediaId)))
        out << actionEntry("saveSticker", zelto::tr("Salvar nas minhas figurinhas", "マイスタンプに保存", "Save to my stickers"), action_glyph::kSticker);
    if (l && canWrite && m.isImage() && !m.isGif() && !m.isSticker() &&
        (!m.attachmentUrl.isEmpty() || !m.localAttachmentPath.isEmpty()))
        out << actionEntry("makeSticker", zelto::tr("Criar figurinha desta imagem", "この画像でスタンプを作成", "Create sticker from this image"),
                           action_glyph::kMakeSticker);
    if (l && !m.isNotification() && (!m.body.trimmed().isEmpty() || !m.attachmentName.isEmpty()))
        out << actionEntry("saveMemory", zelto::tr("Guardar na memória", "メモリーに保存", "Save to memory"), action_glyph::kMemory);
    // The two branches keep "share" from appearing twice. A message that is not exportable gets it
    // just for its text, and a GIF or sticker without text gets none.
    if (l && actionExportable(m)) {
        out << actionEntry("save", zelto::tr("Salvar como…", "名前を付けて保存…", "Save as…"), action_glyph::kSave);
        out << actionEntry("share", zelto::tr("Compartilhar", "共有", "Share"), action_glyph::kShare);
        out << actionEntry("openWith", zelto::tr("Abrir com…", "ほかのアプリで開く…", "Open with…"), action_glyph::kOpenWith);
        // An album of one is just the message, so this needs at least two. With `albumCount` 5 the
        // English label reads "Download all (.zip) · 5".
        if (albumCount >= 2) {
            MenuEntry album = actionEntry("download_album",
                                          zelto::tr("Baixar tudo (.zip)", "すべて保存（.zip）", "Download all (.zip)") +
                                              QStringLiteral(" · ") + QString::number(albumCount),
                                          action_glyph::kAlbum);
            album.separator = true;
            out << album;
        }
    } else if (l && !m.body.isEmpty()) {
        out << actionEntry("share", zelto::tr("Compartilhar", "共有", "Share"), action_glyph::kShare);
    }
    if (l && !m.body.trimmed().isEmpty() && !m.isNotification() && !m.isLocation())
        out << actionEntry("translate", zelto::tr("Traduzir / ver original", "翻訳／原文", "Translate / original"), action_glyph::kTranslate);
    if (MessageDeletePolicy::canDelete(m)) {
        MenuEntry del = actionEntry("delete", zelto::tr("Excluir", "削除", "Delete"), action_glyph::kDelete, true);
        del.separator = true;
        out << del;
    }
    if (l && !m.isMine && m.senderId > 0 && !m.isNotification())
        out << actionEntry("report", zelto::tr("Denunciar mensagem", "メッセージを通報", "Report message"), action_glyph::kReport, true);
    return out;
}

QCoro::Task<MessageMenuChoice> showMessageContextMenu(QWidget *context, Message m, int albumCount, bool canWrite) {
    QPointer<QWidget> guard(context);
    // The state is fetched before the menu is built, so the menu waits for the answer and its
    // entries do not change once shown. `m` is copied here because it is needed again below.
    auto fetch = fetchMessageActionState(m);
    const MessageActionState state = co_await std::move(fetch);
    // The user may have left the room during the request. No choice is returned then, which `open`
    // treats like a dismissed menu.
    if (!viewStillInPlace(guard)) co_return MessageMenuChoice{std::nullopt, state};
    // Must come before the call below, which moves `m` away and with it the conversation id read
    // here.
    const auto c = ChatController::I().conversation(m.conversationId);
    auto shown = showMessageMenu(guard, std::move(m), state, albumCount, canWrite, c && c->isSelf());
    co_return co_await std::move(shown);
}

QCoro::Task<MessageMenuChoice> showMessageMenu(QWidget *context, Message m, MessageActionState state, int albumCount,
                                               bool canWrite, bool self) {
    QPointer<QWidget> guard(context);
    MessageMenuChoice choice;
    // The state goes back with the choice, so that pin and star later flip the same value their
    // labels were built from.
    choice.state = state;
    if (!guard) co_return choice;
    MenuOptions options;
    options.title = m.isMine ? s(QStringLiteral("chat_my_message")) : m.senderName;
    options.subtitle = !m.body.isEmpty() ? m.body : m.attachmentName;
    // Reactions follow the same two conditions as "reply": a live message and the right to write.
    // Otherwise the menu has no header row.
    if (actionLive(m) && canWrite) options.header = actionReactionRow;
    const QList<MenuEntry> entries = messageContextEntries(m, state, albumCount, canWrite, self);
    auto shown = showAdaptiveMenu(guard, entries, options);
    choice.id = co_await std::move(shown);
    co_return choice;
}

// ---- export

QString exportFailedText() {
    return zelto::tr("Não foi possível concluir. Confira a conexão e o acesso ao arquivo.",
                     "処理できませんでした。接続とファイルへのアクセスを確認してください。",
                     "Could not complete the action. Check your connection and file access.");
}

QCoro::Task<void> exportMessage(QWidget *context, Message m, QString mode) {
    QPointer<QWidget> ctx(context);
    QRect anchor(0, 0, 1, 1);
    // Taken before the first wait, while the widget surely still exists. It is the widget's
    // rectangle in screen coordinates, handed to the share sheet as its anchor; a missing or
    // zero-sized widget leaves a 1 by 1 rectangle at the origin.
    if (ctx && ctx->width() > 0 && ctx->height() > 0) anchor = QRect(ctx->mapToGlobal(QPoint(0, 0)), ctx->size());
    try {
        // Without an attachment there is just text to hand over, whatever the mode. A share that
        // reports false becomes an exception so that it ends in the same toast as the other
        // failures.
        if (m.attachmentUrl.isEmpty()) {
            if (!platform::Share::I().shareText(m.body, QString())) throw std::runtime_error("no share sheet");
            co_return;
        }
        QString url = AppConfig::absChat(m.attachmentUrl);
        // A scan result that warns needs the user's consent before anything is fetched. Declining
        // or dismissing the dialog ends the export quietly, and agreeing swaps in the address from
        // `ackUrl`, which both the save and the fetch below then use.
        if (const auto scan = AttachmentScan::fromJson(m.attachmentScanRaw); scan && scan->warns()) {
            if (!ctx) co_return;
            auto ask = framework::guarded(ctx, showScanDialog(ctx, m.attachmentName, *scan));
            const std::optional<bool> go = co_await std::move(ask);
            if (!go || !*go) co_return;
            url = scan->ackUrl(url);
        }
        const QString name = m.attachmentName.isEmpty() ? QStringLiteral("attachment") : m.attachmentName;
        // Saving works straight from the address and needs no widget afterwards, so it branches
        // off before the file is fetched. Sharing and opening need a local file first.
        if (mode == u"save") {
            AttachmentRef ref;
            ref.address = url;
            ref.name = name;
            ref.mime = m.attachmentMime;
            ref.messageId = m.id;
            auto saving = AttachmentDownload::saveAs(std::move(ref));
            co_await std::move(saving);
            co_return;
        }
        auto fetching = AttachmentFiles::fetch(url, name);
        const QString file = co_await std::move(fetching);
        // The download can take a while. If the room has gone by then, no share sheet or other
        // application is brought up over whatever the user is doing now.
        if (!ctx) co_return;
        if (mode == u"share") {
            AttachmentRef ref{url, name, m.attachmentMime};
            if (!platform::Share::I().shareFile(file, ref.effectiveMime(), AttachmentDownload::fileSystemName(name), m.body, anchor))
                throw std::runtime_error("no share sheet");
            co_return;
        }
        auto opening = framework::MethodChannel(QStringLiteral("zelto/desktop")).invokeMethod(QStringLiteral("openWith"), QVariant(file));
        co_await std::move(opening);
    } catch (...) {
        qCWarning(lcActions) << "export" << mode << "failed:" << framework::describeError(std::current_exception());
        toast(exportFailedText());
    }
}

// ---- albums

QList<Message> RoomAlbums::albumOf(const QList<Message> &, const Message &) const { return {}; }

QCoro::Task<void> RoomAlbums::downloadAll(QList<Message> messages, QString baseName) {
    // `messages` is taken by value, so a caller's list may change or disappear while the archive
    // is being made.
    auto saving = AttachmentBundle::downloadAll(AttachmentBundle::refsOf(messages), std::move(baseName));
    co_await std::move(saving);
}

QList<Message> downloadableOf(const QList<Message> &messages) {
    QList<Message> out;
    for (const Message &m : messages)
        if (AttachmentBundle::isBundleable(m)) out << m;
    return out;
}

QString selectionCopyText(const QList<Message> &messages) {
    QStringList texts;
    // Bodies are trimmed and joined by a blank line, in the order of the list. The bodies " a ",
    // "" and "b" give "a", an empty line, then "b". Deleted and blank messages leave no gap.
    for (const Message &m : messages)
        if (!m.deleted && !m.body.trimmed().isEmpty()) texts << m.body.trimmed();
    return texts.join(QStringLiteral("\n\n"));
}

QString deletedToast(int n, bool forEveryone) {
    // One message gets a sentence without a number, and other counts are put in front: 3 gives "3
    // deleted for everyone". The Portuguese and English tails start with a space for this reason,
    // while the Japanese one starts with its counter word.
    if (forEveryone)
        return n == 1 ? zelto::tr("Apagada para todos", "全員から削除しました", "Deleted for everyone")
                      : QString::number(n) + zelto::tr(" apagadas para todos", "件を全員から削除しました", " deleted for everyone");
    return n == 1 ? zelto::tr("Apagada para você", "自分の画面から削除しました", "Deleted for you")
                  : QString::number(n) + zelto::tr(" apagadas para você", "件を自分の画面から削除しました", " deleted for you");
}

QString actionFailedText() {
    return zelto::tr("Não foi possível concluir a ação.", "操作を完了できませんでした。", "Could not complete the action.");
}

// ---- the room's actions

MessageActions::MessageActions(QWidget *room, qint64 conversationId)
    : QObject(room), room_(room), conversationId_(conversationId), albums_(std::make_shared<RoomAlbums>()) {
    installDefaults();
}

MessageActions::~MessageActions() = default;

void MessageActions::installDefaults() {
    // The defaults capture the id and a guarded room pointer, not `this`. A copied route therefore
    // keeps working after this object is gone, which `forwardAll` relies on.
    const qint64 id = conversationId_;
    QPointer<QWidget> room = room_;
    routes.react = [](const Message &m, const QString &emoji) {
        // Detached, so the caller does not wait for the reaction. A later failure goes to `detach`
        // under the name "react" and not to the toast in `runGuarded`; translation works the same
        // way.
        framework::detach(ChatController::I().react(m, emoji), QStringLiteral("react"));
    };
    routes.reply = [id](const Message &m) { ChatController::I().replyTargets.insert(id, m); };
    routes.toggleTranslation = [id](const Message &m) {
        framework::detach(TranslationStore::I().toggle(id, m), QStringLiteral("translate"));
    };
    routes.forward = [](qint64 target, Message m) { return ChatController::I().forward(target, std::move(m)); };
    routes.retry = [] { return ChatController::I().retryNow(); };
    routes.discard = [](Message m) { return ChatController::I().discardPending(std::move(m)); };
    routes.deleteMessages = [id](QList<Message> ms, bool all) { return ChatController::I().deleteMessages(id, std::move(ms), all); };
    routes.applyPin = [](const Message &m, bool pinned) { ChatController::I().applyMessagePin(m, pinned); };
    routes.copy = [](const QString &text) { return platform::Clipboard::setText(text); };
    routes.toast = [](const QString &text) { toast(text); };
    // This and the routes like it are plain lambdas that call a coroutine and return its task.
    // Turning one into a coroutine itself would tie its captures to the lambda object, which may
    // be replaced or destroyed while the task is suspended.
    routes.menu = [room](Message m, MessageMenuContext ctx) {
        return showMessageContextMenu(room, std::move(m), ctx.albumSize, ctx.mayWrite);
    };
    routes.info = [room](Message m, std::optional<bool> group) { return showMessageInfo(room, std::move(m), group); };
    routes.exportMessage = [room](Message m, QString which) { return exportMessage(room, std::move(m), std::move(which)); };
    routes.saveSticker = [](Message m) { return saveStickerFromMessage(std::move(m)); };
    routes.makeSticker = [room, id](Message m) { return makeStickerDefault(room, id, std::move(m)); };
    routes.saveMemory = [room](Message m, QString title) { return saveMessageToMemory(room, std::move(m), std::move(title)); };
    routes.report = [room, id](Message m, bool personal) { return reportDefault(room, id, std::move(m), personal); };
    routes.pickForwardTarget = [room] { return showForwardSheet(room); };
    routes.askDelete = [room](QList<Message> ms) { return showDeleteMessagesDialog(room, std::move(ms)); };
    routes.closeViewer = [room] {
        framework::Navigator *nav = room ? framework::Navigator::of(room) : nullptr;
        if (!nav) nav = framework::Navigator::root();
        if (!nav) return;
        // The viewer may be closed already: the room's own page stays.
        const QWidget *top = nav->currentPage();
        // The room's page is on top when the top widget is the room or contains it. Popping then
        // would close the conversation instead of the viewer.
        if (top && room && (top == room || top->isAncestorOf(room))) return;
        nav->pop();
    };
}

QList<Message> MessageActions::current() const { return ChatController::I().messagesFor(conversationId_)->value(); }

QString MessageActions::displayName() const {
    const auto c = ChatController::I().conversation(conversationId_);
    return c ? c->displayName() : QString();
}

MessageMenuContext MessageActions::menuContext(const Message &m) const {
    MessageMenuContext ctx;
    const auto c = ChatController::I().conversation(conversationId_);
    // A conversation that cannot be found counts as writable. A known one needs the user to be a
    // participant or its source to be "site".
    ctx.mayWrite = !c || c->isParticipant || c->source == u"site";
    ctx.selfMemo = c && c->isSelf();
    // `albumOf` returns an empty list for a message outside an album, so the size is raised to 1.
    // The menu entry for the whole album starts at 2.
    ctx.albumSize = std::max<int>(1, static_cast<int>(albums_->albumOf(current(), m).size()));
    return ctx;
}

std::optional<Message> MessageActions::fresh(const Message &m) const {
    // Finds the current copy of the message by its key. Nothing is returned if it has left the
    // conversation or was deleted since `m` was taken; a message already deleted in `m` is still
    // returned, so entries offered for it can go on.
    const QString key = m.key();
    for (const Message &c : current())
        if (c.key() == key) {
            if (c.deleted && !m.deleted) return std::nullopt;
            return c;
        }
    return std::nullopt;
}

QCoro::Task<void> MessageActions::open(Message m, bool fromPreview) {
    // One menu at a time: a second request during the state fetch or while the menu shows is
    // dropped. Both ways out of the wait must reset the flag, or no menu would open again in this
    // room.
    if (menuOpen_) co_return;
    menuOpen_ = true;
    QPointer<MessageActions> self(this);
    if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
    MessageMenuChoice choice;
    try {
        auto menu = routes.menu(m, menuContext(m));
        choice = co_await std::move(menu);
    } catch (...) {
        // The menu itself failed: the room stays usable and says so.
        qCWarning(lcActions) << "menu failed:" << framework::describeError(std::current_exception());
        if (!self) co_return;
        self->menuOpen_ = false;
        self->routes.toast(actionFailedText());
        co_return;
    }
    // The flag is cleared before the action runs, so a slow export or download does not block the
    // next menu. From here on members are reached through `self`.
    if (!self) co_return;
    self->menuOpen_ = false;
    if (!choice.id || !self->room_) co_return;
    auto task = self->run(*choice.id, std::move(m), choice.state, fromPreview);
    co_await std::move(task);
}

QCoro::Task<void> MessageActions::run(QString id, Message m, MessageActionState state, bool fromPreview) {
    // The message may have changed or gone while the menu was open.
    const std::optional<Message> now = fresh(m);
    if (!now) co_return;
    // Both actions show their result in the room underneath, so the viewer is closed first. Other
    // actions leave it open.
    if (fromPreview && (id == u"reply" || id == u"select")) routes.closeViewer();
    if (id.startsWith(QLatin1String("react:"))) {
        // `mid(6)` drops the six characters of "react:", leaving the emoji.
        routes.react(*now, id.mid(6));
        co_return;
    }
    // The current copy of the message is passed on, but with the state the menu was built from, so
    // pin and star do what their label said.
    auto guarded = runGuarded(std::move(id), *now, state);
    co_await std::move(guarded);
}

QCoro::Task<void> MessageActions::runGuarded(QString id, Message m, MessageActionState state) {
    // Made before anything is awaited, because the handler at the end may run after the object has
    // gone. `id` and `m` are the coroutine's own copies and stay valid there.
    QPointer<MessageActions> self(this);
    const qint64 conversationId = conversationId_;
    try {
        if (id == u"info") {
            const auto c = ChatController::I().conversation(conversationId);
            // The route gets three possible answers: group, not group, or nothing when the
            // conversation is not known.
            auto t = routes.info(m, c ? std::optional<bool>(c->isGroup()) : std::nullopt);
            co_await std::move(t);
        } else if (id == u"reply") {
            reply(m);
        } else if (id == u"translate") {
            routes.toggleTranslation(m);
        } else if (id == u"copy") {
            // Throwing sends a refused clipboard through the common failure path, so "Copied" is
            // not shown for it.
            if (!routes.copy(m.body)) throw std::runtime_error("no clipboard");
            routes.toast(zelto::tr("Copiado", "コピーしました", "Copied"));
        } else if (id == u"forward") {
            auto t = forward(m);
            co_await std::move(t);
        } else if (id == u"pin" || id == u"star") {
            auto t = setMark(id, m, state);
            co_await std::move(t);
        } else if (id == u"save" || id == u"share" || id == u"openWith") {
            auto t = routes.exportMessage(m, id);
            co_await std::move(t);
        } else if (id == u"saveSticker") {
            auto t = routes.saveSticker(m);
            co_await std::move(t);
        } else if (id == u"makeSticker") {
            auto t = routes.makeSticker(m);
            co_await std::move(t);
        } else if (id == u"saveMemory") {
            auto t = routes.saveMemory(m, displayName());
            co_await std::move(t);
        } else if (id == u"retry") {
            auto t = routes.retry();
            co_await std::move(t);
        } else if (id == u"discard") {
            auto t = routes.discard(m);
            co_await std::move(t);
        } else if (id == u"download_album") {
            const QList<Message> album = albums_->albumOf(current(), m);
            // An empty album falls back to the message itself, so the download has something to
            // work on even if the grouping changed while the menu was open.
            auto t = albums_->downloadAll(album.isEmpty() ? QList<Message>{m} : album, displayName());
            co_await std::move(t);
        } else if (id == u"select") {
            // `toggleSelect` would deselect a message that is already selected, whereas this entry
            // should just add.
            if (!selected_.contains(m.id)) toggleSelect(m);
        } else if (id == u"delete") {
            auto t = deleteMessages({m});
            co_await std::move(t);
        } else if (id == u"report") {
            bool personal = false;
            // The sender's contact entry decides which kind of report is opened. A sender who is
            // not among the contacts counts as not personal.
            for (const ChatUser &u : ChatController::I().contacts.value())
                if (u.id == m.senderId && u.isPersonal()) personal = true;
            auto t = routes.report(m, personal);
            co_await std::move(t);
        }
    } catch (...) {
        qCWarning(lcActions) << "action" << id << "failed:" << framework::describeError(std::current_exception());
        if (self) self->routes.toast(actionFailedText());
    }
}

QCoro::Task<void> MessageActions::setMark(QString kind, Message m, MessageActionState state) {
    QPointer<MessageActions> self(this);
    // The new value is the opposite of the one the menu showed: a pinned message gives `on` false
    // and sends "enabled" 0.
    const bool on = !(kind == u"pin" ? state.pinned : state.starred);
    auto call = Api::I().chat(QStringLiteral("message_mark_set"), Json{{"message_id", m.id},
                                                                      {"kind", utf8(kind)},
                                                                      {"enabled", on ? 1 : 0},
                                                                      {"ui_lang", utf8(AppLang::apiLang())}});
    const Json answer = co_await std::move(call);
    // A 2xx answer can still be a refusal: nothing changes then.
    if (answerRefused(answer)) throw std::runtime_error("message_mark_set refused");
    if (!self) co_return;
    // The pin is applied as the server reports it, not as requested. A star has no counterpart
    // here and ends with the toast alone.
    if (kind == u"pin") self->routes.applyPin(m, asBool(json_fields::at(answer, "pinned")));
    self->routes.toast(zelto::tr("Atualizado.", "更新しました。", "Updated."));
}

// ---- selection

bool MessageActions::selectable(const Message &m) { return MessageDeletePolicy::canDelete(m); }

QList<Message> MessageActions::selectedMessages() const {
    QList<Message> out;
    if (selected_.isEmpty()) return out;
    // Walks the conversation and not the set, so copying, downloading and deleting follow the
    // order of the messages rather than the order of clicks. Ids no longer in the conversation
    // drop out.
    for (const Message &m : current())
        if (selected_.contains(m.id)) out << m;
    return out;
}

void MessageActions::toggleSelect(const Message &m) {
    if (!selectable(m)) return;
    // `remove` returns false when the id was not in the set, and that is the case in which it is
    // inserted.
    if (!selected_.remove(m.id)) selected_.insert(m.id);
    emit selectionChanged();
}

void MessageActions::clearSelection() {
    if (selected_.isEmpty()) return;
    selected_.clear();
    emit selectionChanged();
}

// Forgets selected ids that have left the conversation, so the selection does not count messages
// that are gone.
void MessageActions::pruneSelection() {
    if (selected_.isEmpty()) return;
    QSet<qint64> present;
    for (const Message &m : current())
        if (selected_.contains(m.id)) present.insert(m.id);
    // `present` is a subset of `selected_`, so equal sizes mean equal sets and no signal is
    // needed. With 4, 7 and 9 selected and 7 gone, the sizes are 2 and 3 and the set becomes 4 and
    // 9.
    if (present.size() == selected_.size()) return;
    selected_ = present;
    emit selectionChanged();
}

bool MessageActions::selectionCopyable() const { return !selectionCopyText(selectedMessages()).isEmpty(); }
bool MessageActions::selectionDownloadable() const { return !downloadableOf(selectedMessages()).isEmpty(); }

void MessageActions::copySelected() {
    const QString text = selectionCopyText(selectedMessages());
    if (text.isEmpty()) return;
    if (routes.copy(text)) routes.toast(zelto::tr("Copiado", "コピーしました", "Copied"));
}

QCoro::Task<void> MessageActions::downloadSelected() {
    const QList<Message> files = downloadableOf(selectedMessages());
    if (files.isEmpty()) co_return;
    auto t = albums_->downloadAll(files, displayName());
    co_await std::move(t);
}

bool MessageActions::handleBack() {
    // Returns true when the back action was used up by ending the selection; false leaves it to
    // the caller.
    if (!selecting()) return false;
    clearSelection();
    return true;
}

// ---- reply, delete, forward

void MessageActions::reply(const Message &m) {
    routes.reply(m);
    emit replied(m);
}

QCoro::Task<void> MessageActions::deleteMessages(QList<Message> messages) {
    QPointer<MessageActions> self(this);
    auto ask = routes.askDelete(messages);
    const std::optional<QString> choice = co_await std::move(ask);
    // A dismissed dialog leaves the selection as it was. It is cleared just after a confirmed
    // choice and before the request, which is unaffected because `messages` is a separate copy.
    if (!choice || !self || !self->room_) co_return;
    const bool everyone = *choice == u"all";
    self->clearSelection();
    auto del = self->routes.deleteMessages(messages, everyone);
    const int n = co_await std::move(del);
    // The toast uses the count the route returned, not the number asked for, and a count of zero
    // shows nothing.
    if (n > 0 && self && self->room_) self->routes.toast(deletedToast(n, everyone));
}

QCoro::Task<void> MessageActions::forward(Message m) {
    QPointer<MessageActions> self(this);
    auto pick = routes.pickForwardTarget();
    const std::optional<qint64> target = co_await std::move(pick);
    // No target means the sheet was dismissed, so nothing is sent and no toast appears.
    if (!target || !self) co_return;
    auto send = self->routes.forward(*target, m);
    co_await std::move(send);
}

QCoro::Task<void> MessageActions::forwardAll(QList<Message> messages) {
    QPointer<MessageActions> self(this);
    auto pick = routes.pickForwardTarget();
    const std::optional<qint64> target = co_await std::move(pick);
    if (!target || !self) co_return;
    // The routes outlive no room: copy the one needed before the first request.
    const auto send = self->routes.forward;
    // Sends one message at a time and waits for each, which keeps their order in the target
    // conversation. The list, the target and the route all live in the coroutine frame, so closing
    // the room midway does not stop the rest. An exception from one request ends the loop and
    // passes to the caller.
    for (const Message &m : messages) {
        auto one = send(*target, m);
        co_await std::move(one);
    }
}

} // namespace zelto
