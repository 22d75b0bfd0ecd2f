/*
 * Holds the page, the filters and the marks in flight that the screen paints from. A filter setter
 * stores its value and starts load(), which builds its request from query() at that moment; the
 * search text waits behind a timer first. load() and markRead() both write the shown page and then
 * emit changed(), and after a co_await both check that the object still lives before touching it.
 */
#include "zelto/screens/announcements/announcements_state.h"

#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/api_error_text.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QPointer>

namespace zelto {

namespace {

// Gives a reference to one shared null value when map is no object or lacks the key, so callers
// can read a missing field without a check. A found reference points into map and lasts no longer
// than it.
const Json &member(const Json &map, const char *key) {
    static const Json none;
    if (!map.is_object()) return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

} // namespace

AnnouncementsState::AnnouncementsState(QObject *parent) : QObject(parent) {
    debounce_.setCallback([this] {
        search_ = pending_;
        framework::detach(load());
    });
}

Json AnnouncementsState::query() const {
    Json q = Json::object();
    q["ui_lang"] = AppLang::apiLang().toStdString();
    if (read_) q["read"] = read_->toStdString();
    if (!scope_.isEmpty()) q["scope"] = scope_.toStdString();
    if (!search_.trimmed().isEmpty()) q["q"] = search_.trimmed().toStdString();
    return q;
}

QCoro::Task<void> AnnouncementsState::load() {
    const quint64 number = ++loadNo_;
    QPointer<AnnouncementsState> self(this);
    // Leaves error_ as it is: an earlier failure stays set beside the stored copy until the fresh
    // answer clears it.
    auto onCached = [self, number](const Json &copy) {
        if (!self || number != self->loadNo_) return;
        self->data_ = copy;
        emit self->changed();
    };
    try {
        Json page = co_await Api::I().revaveGetCached(kPath, onCached, query());
        if (!self || number != loadNo_) co_return;
        data_ = std::move(page);
        error_ = nullptr;
        emit changed();
    } catch (const ApiException &e) {
        if (!self || number != loadNo_) co_return;
        // A refused sign-in or permission drops the page, so data no longer allowed is not left on
        // show. Another failure, say a status of 500, keeps it beside the error.
        if ((e.status == 403 && !e.authFailure) || e.status == 401 || e.authFailure) data_.reset();
        error_ = std::current_exception();
        emit changed();
    } catch (...) {
        if (!self || number != loadNo_) co_return;
        error_ = std::current_exception();
        emit changed();
    }
}

Json *AnnouncementsState::findItem(qint64 id) {
    if (!data_ || !data_->is_object()) return nullptr;
    auto it = data_->find("items");
    if (it == data_->end() || !it->is_array()) return nullptr;
    for (Json &item : *it)
        if (item.is_object() && asInt(item.value("id", Json())) == id) return &item;
    return nullptr;
}

std::optional<Json> AnnouncementsState::item(qint64 id) const {
    for (const Json &i : items())
        if (asInt(i.value("id", Json())) == id) return i;
    return std::nullopt;
}

QCoro::Task<void> AnnouncementsState::markRead(qint64 id) {
    const std::optional<Json> current = item(id);
    if (!current || asBool(current->value("read_by_me", Json())) || marking_.contains(id)) co_return;
    // Entered before the first co_await, so a second call for the same id already meets it in the
    // check above.
    marking_.insert(id);
    emit changed();
    QPointer<AnnouncementsState> self(this);
    try {
        Api::PostOptions options;
        options.json = Json{{"action", "mark_read"}, {"id", id}};
        options.query = Json{{"ui_lang", AppLang::apiLang().toStdString()}};
        const Json reply = co_await Api::I().revavePost(kPath, std::move(options));
        if (!self) co_return;
        // A refusal inside a 2xx answer marks nothing.
        const Json &ok = member(reply, "ok");
        // Counts as a refusal only when ok is the boolean false; an answer without ok marks the
        // announcement read.
        if (!(ok.is_boolean() && !ok.get<bool>())) {
            // A page loaded meanwhile may already count this read: it is counted once.
            Json *it = findItem(id);
            if (it && !asBool(it->value("read_by_me", Json()))) {
                (*it)["read_by_me"] = true;
                (*it)["readers"] = asInt(it->value("readers", Json())) + 1;
            }
        }
    } catch (const std::exception &e) {
        if (!self) co_return;
        toast(apiErrorText(e));
    }
    // Reached after a success, a refusal and a caught error alike, so a mark that failed can be
    // tried again.
    marking_.remove(id);
    emit changed();
}

void AnnouncementsState::setRead(const QString &value) {
    read_ = value;
    framework::detach(load());
}

void AnnouncementsState::setScope(const QString &value) {
    scope_ = value;
    framework::detach(load());
}

void AnnouncementsState::setSearchText(const QString &text) {
    pending_ = text;
    debounce_.start(kSearchDelay);
}

QList<Json> AnnouncementsState::items() const {
    QList<Json> out;
    if (!data_) return out;
    const Json &list = member(*data_, "items");
    if (list.is_array())
        for (const Json &v : list)
            if (v.is_object()) out << v;
    return out;
}

const Json &AnnouncementsState::labels() const {
    static const Json empty = Json::object();
    if (!data_) return empty;
    const Json &l = member(*data_, "labels");
    return l.is_object() ? l : empty;
}

QString AnnouncementsState::selectedRead() const {
    if (read_) return *read_;
    return data_ ? asStr(member(*data_, "read")) : QString();
}

} // namespace zelto
