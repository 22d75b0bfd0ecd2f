/*
 * Matches a typed query against the bodies of the loaded messages and lets the user step through
 * the hits. A new list or a changed text runs recount, which replaces ids and keys together,
 * refreshes the counter and emits changed. The arrows only move the position among hits already
 * found. Whoever listens to changed reads the hit afterwards through currentId or currentKey.
 */
#include "zelto/screens/chat_room/room_search.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

namespace zelto {
namespace {
constexpr char32_t kRoomSearchGlyph = 0xe151, kRoomSearchUpGlyph = 0xe070, kRoomSearchDownGlyph = 0xe06d, kRoomSearchCloseGlyph = 0xe1b2;
} // namespace

QList<qint64> searchMatches(const QList<Message> &oldestFirst, const QString &query) {
    const QString q = query.trimmed().toLower();
    QList<qint64> out;
    // An empty string is contained in every body, so without this return a blank query would match
    // the whole list.
    if (q.isEmpty()) return out;
    for (auto it = oldestFirst.crbegin(); it != oldestFirst.crend(); ++it)
        if (!it->deleted && it->body.toLower().contains(q)) out << it->id;
    return out;
}

// Lower-casing and dropping deleted messages happen here, so a keystroke costs only the contains
// checks. The entries are copies: an edited or deleted message changes the results only after the
// next call.
void SearchIndex::setMessages(const QList<Message> &oldestFirst) {
    newestFirst_.clear();
    newestFirst_.reserve(oldestFirst.size());
    for (auto it = oldestFirst.crbegin(); it != oldestFirst.crend(); ++it)
        if (!it->deleted) newestFirst_.push_back({it->id, it->key(), it->body.toLower()});
}

QList<qint64> SearchIndex::matches(const QString &query) const {
    const QString q = query.trimmed().toLower();
    QList<qint64> out;
    if (q.isEmpty()) return out;
    for (const Entry &e : newestFirst_)
        if (e.lower.contains(q)) out << e.id;
    return out;
}

SearchIndex::Found SearchIndex::find(const QString &query) const {
    const QString q = query.trimmed().toLower();
    Found out;
    if (q.isEmpty()) return out;
    for (const Entry &e : newestFirst_)
        if (e.lower.contains(q)) {
            // Both lists grow in the same step, so equal positions mean the same message;
            // currentId and currentKey count on that.
            out.ids << e.id;
            out.keys << e.key;
        }
    return out;
}

RoomSearchBar::RoomSearchBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("room-search-bar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(0);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("room-search-field"));
    field_->setPlaceholderText(zelto::tr("Buscar na conversa…", "会話内を検索…", "Search in conversation…"));
    field_->addAction(lucideIcon(kRoomSearchGlyph, palette::kSlateLight, 16), QLineEdit::LeadingPosition);
    field_->setFrame(false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: #F1F5F9; border-radius: 8px; padding: 6px 8px; font-size: 13px; }"));
    row->addWidget(field_, 1);
    row->addSpacing(8);
    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("room-search-counter"));
    counter_->setStyleSheet(QStringLiteral("color: #64748B; font-size: 11px;"));
    row->addWidget(counter_);
    up_ = new IconBtn(kRoomSearchUpGlyph, [this] { up(); }, {}, 32, 18, false, {}, this);
    up_->setObjectName(QStringLiteral("room-search-up"));
    down_ = new IconBtn(kRoomSearchDownGlyph, [this] { down(); }, {}, 32, 18, false, {}, this);
    down_->setObjectName(QStringLiteral("room-search-down"));
    // Inside the lambda a bare close would name this local button, hence this->close().
    auto *close = new IconBtn(kRoomSearchCloseGlyph, [this] { this->close(); }, {}, 32, 18, false, {}, this);
    close->setObjectName(QStringLiteral("room-search-close"));
    row->addWidget(up_);
    row->addWidget(down_);
    row->addWidget(close);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString &text) {
        query_ = text;
        current_ = 0;
        recount();
    });
    refresh();
}

void RoomSearchBar::setMessages(const QList<Message> &oldestFirst) {
    index_.setMessages(oldestFirst);
    recount();
}

// Leaves current_ alone, so it may point past a shorter result; the readers clamp it. With
// current_ at 4 and two matches left, the counter reads 2/2.
void RoomSearchBar::recount() {
    SearchIndex::Found found = index_.find(query_);
    matches_ = std::move(found.ids);
    matchKeys_ = std::move(found.keys);
    refresh();
    emit changed();
}

std::optional<qint64> RoomSearchBar::currentId() const {
    // Has to come before the clamp: without matches the upper bound would be -1, below the lower
    // one, which std::clamp does not allow.
    if (matches_.isEmpty()) return std::nullopt;
    return matches_[std::clamp<int>(current_, 0, static_cast<int>(matches_.size()) - 1)];
}

std::optional<QString> RoomSearchBar::currentKey() const {
    if (matchKeys_.isEmpty()) return std::nullopt;
    return matchKeys_[std::clamp<int>(current_, 0, static_cast<int>(matchKeys_.size()) - 1)];
}

QString RoomSearchBar::counterText() const {
    if (!matches_.isEmpty())
        return QString::number(std::clamp<int>(current_, 0, static_cast<int>(matches_.size()) - 1) + 1) + u'/' +
               QString::number(matches_.size());
    if (!query_.isEmpty()) return zelto::tr("sem resultados", "該当なし", "no results");
    return {};
}

void RoomSearchBar::refresh() {
    counter_->setText(counterText());
    up_->setEnabled(!matches_.isEmpty());
    down_->setEnabled(!matches_.isEmpty());
}

void RoomSearchBar::up() {
    if (matches_.isEmpty()) return;
    // Position 0 is the newest hit, so adding one goes to an older message; from 4 with five
    // matches, 5 % 5 returns to 0.
    current_ = (current_ + 1) % static_cast<int>(matches_.size());
    refresh();
    emit changed();
}

void RoomSearchBar::down() {
    if (matches_.isEmpty()) return;
    const int n = static_cast<int>(matches_.size());
    // n is added first because % keeps the sign: from 0 with five matches, (0 + 5 - 1) % 5 gives
    // 4, while (0 - 1) % 5 would give -1.
    current_ = (current_ + n - 1) % n;
    refresh();
    emit changed();
}

void RoomSearchBar::close() {
    // With signals blocked, clear() does not reach the textChanged handler, so changed goes out
    // just once, below, after the query, the matches and the counter are reset.
    field_->blockSignals(true);
    field_->clear();
    field_->blockSignals(false);
    query_.clear();
    matches_.clear();
    matchKeys_.clear();
    refresh();
    hide();
    emit changed();
    emit closed();
}

void RoomSearchBar::open() {
    show();
    field_->setFocus(Qt::OtherFocusReason);
}

void RoomSearchBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, height() - 1, width(), 1), palette::kBorder);
}

} // namespace zelto
