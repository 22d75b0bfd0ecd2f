/*
 * Holds the state of a mail search and talks to the mail API and the preferences store for it.
 * Input comes in through onChanged, onFocus, run, clear and the toggles, which alter the fields
 * and emit changed, so that a listener can read the new state through the getters. The search in
 * run and the contact lookup in lookUp are coroutines, and each takes a number from its own
 * counter before it waits. After the wait, an answer is dropped if the object is gone or its
 * counter has moved on.
 */
#include "ormail_kit/src/screens/search_controller.h"

#include "framework/task.h"

#include "platform/preferences.h"

#include <QPointer>

namespace ormail_kit {

std::optional<QStringList> SearchController::readRecents(const std::optional<QString> &stored) {
    if (!stored || stored->isEmpty()) return std::nullopt;
    const Json parsed = Json::parse(stored->toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
    QStringList out;
    for (const Json &entry : parsed) {
        // Entries that are not strings are kept as their JSON text: ["tax", 42, ""] reads as "tax"
        // and "42", with the empty one dropped.
        const QString text = entry.is_string() ? QString::fromStdString(entry.get<std::string>()) : QString::fromStdString(entry.dump());
        if (!text.isEmpty()) out << text;
    }
    return out;
}

QStringList SearchController::withRecent(QStringList list, const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return list;
    const QString key = t.toLower();
    // The new spelling replaces the old: " ANNA " added to ["Anna", "bill"] gives ["ANNA",
    // "bill"]. Because the old entry goes before the length is cut, repeating a search pushes no
    // other entry out.
    list.removeIf([&key](const QString &entry) { return entry.toLower() == key; });
    list.prepend(t);
    while (list.size() > kKeptRecents) list.removeLast();
    return list;
}

QStringList SearchController::withoutRecent(QStringList list, const QString &text) {
    list.removeAll(text);
    return list;
}

SearchController::SearchController(QString folder, QObject *parent)
    : QObject(parent), api_(AppState::I()), folder_(std::move(folder)) {
    QPointer<SearchController> self(this);
    debounce_.setCallback([self] {
        if (self) framework::detach(self->lookUp(self->pending_), QStringLiteral("mail search contacts"));
    });
}

std::vector<MailRow> SearchController::visible() const {
    const QDateTime since = framework::Clock::I().wallNow().toLocalTime().addSecs(-kRecentWindowSeconds);
    std::vector<MailRow> out;
    // rows_ itself stays whole, so switching a chip off brings the hidden rows back without a new
    // search. A row without a date fails the 7-day chip.
    for (const MailRow &r : rows_) {
        if (chipAttach_ && !r.hasAttachments) continue;
        if (chip7d_ && (!r.date || *r.date < since)) continue;
        out.push_back(r);
    }
    return out;
}

QStringList SearchController::matchingRecents(const QString &typed) const {
    const QString t = typed.trimmed();
    QStringList out;
    for (const QString &r : recents_) {
        if (out.size() >= kShownRecents) break;
        if (t.isEmpty() || r.contains(t, Qt::CaseInsensitive)) out << r;
    }
    return out;
}

void SearchController::loadRecents() {
    if (auto list = readRecents(platform::Preferences::I().getString(kRecentKey))) {
        recents_ = std::move(*list);
        emit changed();
    }
}

void SearchController::saveRecents() {
    Json list = Json::array();
    for (const QString &r : recents_) list.push_back(r.toStdString());
    platform::Preferences::I().setString(kRecentKey, QString::fromStdString(list.dump()));
}

void SearchController::pushRecent(const QString &text) {
    if (text.trimmed().isEmpty()) return;
    recents_ = withRecent(recents_, text);
    emit changed();
    saveRecents();
}

void SearchController::removeRecent(const QString &text) {
    recents_ = withoutRecent(recents_, text);
    emit changed();
    saveRecents();
}

QCoro::Task<void> SearchController::run(QString text) {
    const QString q = text.trimmed();
    if (q.isEmpty()) co_return;
    pushRecent(q);
    QPointer<SearchController> self(this);
    const quint64 gen = ++runGen_;
    // Read before the wait: the sent chip may flip while the server answers, and rowsFolder_ must
    // name the folder that was really asked.
    const QString folder = this->folder();
    suggest_ = false;
    query_ = q;
    loading_ = true;
    error_ = nullptr;
    rows_.clear();
    emit changed();
    try {
        std::vector<MailRow> rows = co_await api_.search(q, folder);
        if (!self || gen != runGen_) co_return;  // a newer search owns the list
        rows_ = std::move(rows);
        rowsFolder_ = folder;
    } catch (...) {
        // A superseded search leaves loading_ and error_ alone as well, since they now describe
        // the newer one.
        if (!self || gen != runGen_) co_return;
        error_ = std::current_exception();
    }
    loading_ = false;
    emit changed();
}

void SearchController::toggleAttach() {
    chipAttach_ = !chipAttach_;
    emit changed();
}

void SearchController::toggle7d() {
    chip7d_ = !chip7d_;
    emit changed();
}

bool SearchController::toggleSent() {
    // Only folder() changes here; rows_ still holds the other folder's mails until the caller
    // searches again.
    chipSent_ = !chipSent_;
    emit changed();
    return !query_.isEmpty();
}

void SearchController::onChanged(const QString &text) {
    suggest_ = true;
    debounce_.stop();
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        ++contactsGen_;  // a lookup still on its way fills nothing
        contacts_.clear();
    } else {
        pending_ = t;
        debounce_.start(kContactsDelay);
    }
    emit changed();
}

QCoro::Task<void> SearchController::lookUp(QString text) {
    QPointer<SearchController> self(this);
    const quint64 gen = ++contactsGen_;
    std::vector<Contact> found;
    try {
        found = co_await api_.contacts(text);
    } catch (...) {
        found.clear();  // no suggestions, and no message
    }
    if (!self || gen != contactsGen_) co_return;  // a newer lookup (or a cleared field) owns the list
    contacts_ = std::move(found);
    emit changed();
}

// With no query there are no results to go back to, so losing the focus then keeps the panel. A
// call that changes nothing emits nothing.
void SearchController::onFocus(bool gained) {
    if (gained && !suggest_) {
        suggest_ = true;
    } else if (!gained && suggest_ && !query_.isEmpty()) {
        suggest_ = false;
    } else {
        return;
    }
    emit changed();
}

void SearchController::clear() {
    // Stops a lookup that has not begun; the counter below deals with one already under way.
    debounce_.stop();
    ++contactsGen_;
    ++runGen_;  // a search still on its way fills nothing
    suggest_ = true;
    query_.clear();
    rows_.clear();
    loading_ = false;
    error_ = nullptr;
    contacts_.clear();
    emit changed();
}

} // namespace ormail_kit
