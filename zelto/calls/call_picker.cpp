/*
 * Gathers the people and groups a call can go to and offers them in a searchable dialog.
 * callPickerCandidates() merges four lists into one map keyed by party, then filters and sorts the
 * result; the dialog runs it again on each change of the search text and makes its rows anew. A
 * click closes the dialog with the record's map as JSON text, which recordOf() turns back into a
 * record. The dialog works on the lists it was given, so later changes in the engine do not show
 * in it.
 */
#include "zelto/calls/call_picker.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/call_history_strings.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

CallPickerSources CallPickerSources::current() {
    ChatController &engine = ChatController::I();
    return {engine.contacts.value(), engine.personalContacts.value(), engine.conversations.value(),
            engine.groups.value()};
}

// The call-test flag is asked first and outweighs the others. isAiAgent decides whenever it holds
// a value, even false; isAgent counts only without one.
bool callPickerExcludes(const ChatUser &user) {
    if (user.isCallTest) return false;
    const bool ai = user.isAiAgent.value_or(user.isAgent);
    return user.isBot || user.isPhoneRelay || ai;
}

QList<CallRecord> callPickerCandidates(const CallPickerSources &sources, const QString &filter) {
    QMap<QString, Json> byKey;
    QStringList order;
    // A key keeps the place of its first entry while its map becomes the latest one. A person
    // found as a contact and again in a conversation is thus listed once, with the conversation's
    // map.
    const auto put = [&](const QString &key, Json map) {
        if (!byKey.contains(key)) order << key;
        byKey.insert(key, std::move(map));
    };
    for (const QList<ChatUser> *list : {&sources.contacts, &sources.personalContacts})
        for (const ChatUser &u : *list) {
            if (callPickerExcludes(u)) continue;
            put(QStringLiteral("user:%1").arg(u.id),
                Json{{"peer_user_id", u.id}, {"peer_name", utf8(u.name)}, {"peer_avatar", utf8(u.avatarUrl)},
                     {"conversation_id", u.conversationId}, {"source", "zelto"}});
        }
    // Conversations follow the contacts so that their maps replace those of the same users.
    for (const Conversation &c : sources.conversations) {
        if (c.isSelf() || c.isSite() || c.isContext()) continue;
        if (c.otherUser && callPickerExcludes(*c.otherUser)) continue;
        const bool group = c.isGroup();
        const qint64 other = c.otherUser ? c.otherUser->id : 0;
        // The other user's picture comes first; the group photo serves when there is no other user
        // or their URL is empty.
        const QString avatar = c.otherUser && !c.otherUser->avatarUrl.isEmpty() ? c.otherUser->avatarUrl : c.groupPhotoUrl;
        put(group ? QStringLiteral("group:%1").arg(c.id) : QStringLiteral("user:%1").arg(other),
            Json{{"peer_user_id", other}, {"peer_name", utf8(c.displayName())}, {"peer_avatar", utf8(avatar)},
                 {"conversation_id", c.id}, {"is_group", group}, {"source", "zelto"}});
    }
    // Groups only fill gaps: one already entered from a conversation keeps that map, which also
    // has an avatar. Group 7 and group conversation 7 share the key "group:7".
    for (const GroupItem &g : sources.groups) {
        const QString key = QStringLiteral("group:%1").arg(g.id());
        if (byKey.contains(key)) continue;
        put(key, Json{{"peer_name", utf8(g.name())}, {"conversation_id", g.id()}, {"is_group", true}, {"source", "zelto"}});
    }
    // An empty filter gives an empty needle, which is contained in every name, so the whole list
    // comes back.
    const QString needle = filter.toLower();
    QList<CallRecord> out;
    for (const QString &key : order) {
        CallRecord r(byKey.value(key));
        if (r.name().toLower().contains(needle)) out.append(r);
    }
    // QString compares by code unit, so capitals sort before small letters: "Zoe" comes before
    // "ana". Equal names keep the order in which they were entered.
    std::stable_sort(out.begin(), out.end(), [](const CallRecord &a, const CallRecord &b) { return a.name() < b.name(); });
    return out;
}

QVariant CallPicker::valueOf(const CallRecord &record) { return QString::fromStdString(record.map().dump()); }

// An invalid value, text that does not parse and JSON that is not an object all give nullopt.
// Parsing runs without exceptions: bad text becomes a discarded value, which is_object() turns
// down.
std::optional<CallRecord> CallPicker::recordOf(const QVariant &value) {
    if (!value.isValid()) return std::nullopt;
    const Json map = Json::parse(value.toString().toStdString(), nullptr, false);
    if (!map.is_object()) return std::nullopt;
    return CallRecord(map);
}

CallPicker::CallPicker(CallPickerSources sources, QWidget *parent) : QWidget(parent), sources_(std::move(sources)) {
    setObjectName(QStringLiteral("calls-picker"));
    setMaximumSize(kMaxWidth, kMaxHeight);
    // Gives 360 by 420 with the present limits; std::min keeps the minimum from passing the
    // maximum if a limit is lowered.
    setMinimumSize(std::min(kMaxWidth, 360), std::min(kMaxHeight, 420));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(ch(QStringLiteral("new")));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("calls-picker-close"));
    close->setAutoRaise(true);
    close->setFont(lucideFont(18));
    close->setText(lucideGlyph(0xe1b2));
    connect(close, &QToolButton::clicked, this, [this] { closeDialog(this); });
    titleRow->addWidget(title, 1);
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("calls-picker-search"));
    search_->setPlaceholderText(ch(QStringLiteral("pick")));
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        filter_ = text;
        rebuild();
    });
    column->addWidget(search_);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    rows_ = new QVBoxLayout(body);
    rows_->setContentsMargins(0, 4, 0, 0);
    rows_->setSpacing(0);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    rebuild();
}

QSize CallPicker::sizeHint() const { return {kMaxWidth, kMaxHeight}; }

void CallPicker::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    search_->setFocus();
}

void CallPicker::rebuild() {
    // takeAt() hands over the layout item, which must be deleted here, and leaves its widget
    // alone, which goes separately. The closing stretch is an item without a widget.
    while (QLayoutItem *item = rows_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const QList<CallRecord> candidates = callPickerCandidates(sources_, filter_);
    if (candidates.isEmpty()) {
        auto *none = new QLabel(ch(QStringLiteral("no_results")));
        none->setObjectName(QStringLiteral("calls-picker-empty"));
        none->setAlignment(Qt::AlignCenter);
        rows_->addWidget(none);
    }
    for (const CallRecord &r : candidates) {
        auto *row = new QPushButton;
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 8px; }"
                                          "QPushButton:hover { background: %1; }")
                               .arg(QColor::fromRgb(ThemeColors::fieldFill).name()));
        row->setObjectName(r.conversationId() > 0 ? QStringLiteral("call-picker-%1").arg(r.conversationId())
                                                  : QStringLiteral("call-picker-user-%1").arg(r.peerId()));
        row->setMinimumHeight(52);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 4, 8, 4);
        line->addWidget(new Avatar({.url = r.avatar(), .name = r.name(), .seed = Json(r.peerId()), .size = AvatarSize::sm}));
        auto *text = new QVBoxLayout;
        text->setSpacing(0);
        auto *name = new QLabel(r.name());
        text->addWidget(name);
        if (r.isGroup()) {
            auto *sub = new QLabel(ch(QStringLiteral("group")));
            sub->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
            text->addWidget(sub);
        }
        line->addLayout(text, 1);
        // The handler holds its own copy of the record, since the list of candidates is gone by
        // the time of a click.
        connect(row, &QPushButton::clicked, this, [this, r] { closeDialog(this, valueOf(r)); });
        rows_->addWidget(row);
    }
    // Takes the spare height, so that a few rows stay at the top instead of spreading out.
    rows_->addStretch(1);
}

} // namespace zelto
