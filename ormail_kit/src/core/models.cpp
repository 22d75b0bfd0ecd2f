/*
 * Turns decoded JSON maps into the kit's value records and groups a page of rows into threads.
 * Each fromJson() reads its fields one by one, with nested lists of records going through
 * recordsOf() and _records(). For threads, groupShared() gives each row a thread number by way of
 * ThreadKeys, then sorts the page's positions by that number into one block. Every MailThread it
 * returns is a window on that block, which is constant from then on, so copies of threads can
 * share it.
 */
#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/core/mail_api.h"

#include <QHash>
#include <QTimeZone>

#include <cstring>

namespace ormail_kit {

namespace {

// An absent or null value passes. A number written as 3.0 is a float to the JSON library and fails
// like a text does.
void requireInteger(const Json &j, const char *key) {
    const Json &v = member(j, key);
    if (!v.is_null() && !v.is_number_integer()) throw FormatError(std::string("\"") + key + "\" is not an integer");
}

} // namespace

std::optional<QDateTime> _d(const Json &v) {
    const QString text = _s(v).trimmed();
    if (text.isEmpty()) return std::nullopt;
    // In a zone two hours ahead of UTC, "2024-05-01T22:30:00Z" becomes 00:30 on 2 May, while the
    // same text without the "Z" stays 22:30 on 1 May.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) return std::nullopt;
    // A text without a zone is already local; one with a zone is an instant.
    if (t.timeSpec() != Qt::LocalTime) t = t.toLocalTime();
    return t;
}

// The pointers lead into `map`, which must stay alive and unchanged while they are used. Entries
// of another kind are skipped; only a list of the wrong kind stops the read.
std::vector<const Json *> _records(const Json &map, const char *key) {
    std::vector<const Json *> out;
    const Json &list = member(map, key);
    if (list.is_null()) return out;
    if (!list.is_array()) throw FormatError(std::string("\"") + key + "\" is not a list");
    for (const Json &entry : list)
        if (entry.is_object()) out.push_back(&entry);
    return out;
}

// Unlike in _records(), a value that is not a list is no error here. Each entry gives one text, so
// the result is as long as the list.
QStringList _texts(const Json &map, const char *key) {
    QStringList out;
    const Json &list = member(map, key);
    if (!list.is_array()) return out;
    for (const Json &entry : list) out << _s(entry);
    return out;
}

const Json &_object(const Json &map, const char *key) {
    // Static because a reference to it is returned; a local map would be gone by the time the
    // caller reads it.
    static const Json empty = Json::object();
    const Json &v = member(map, key);
    if (v.is_null()) return empty;
    if (!v.is_object()) throw FormatError(std::string("\"") + key + "\" is not a map");
    return v;
}

// A key with an unusable value stays in the result: {"a": 3, "b": "x"} gives a = 3 and b = 0.
std::map<QString, qint64> _counts(const Json &v) {
    std::map<QString, qint64> out;
    if (!v.is_object()) return out;
    for (auto it = v.begin(); it != v.end(); ++it)
        out[QString::fromStdString(it.key())] = it.value().is_number_integer() ? it.value().get<qint64>() : 0;
    return out;
}

MailRow MailRow::fromJson(const Json &j) {
    MailRow r;
    r.uid = _i(member(j, "uid"));
    r.subject = _s(member(j, "subject"));
    r.snippet = _s(member(j, "snippet"));
    r.threadKey = _s(member(j, "threadKey"));
    r.fromName = _s(member(j, "fromName"));
    r.fromAddr = _s(member(j, "fromAddr"));
    r.toName = _s(member(j, "toName"));
    r.toAddr = _s(member(j, "toAddr"));
    r.toCount = _i(member(j, "toCount"));
    r.date = _d(member(j, "date"));
    r.unread = _b(member(j, "unread"));
    r.flagged = _b(member(j, "flagged"));
    r.hasAttachments = _b(member(j, "hasAttachments"));
    r.folder = _s(member(j, "folder"));
    r.sent = _b(member(j, "__sent"));
    return r;
}

QString MailRow::who(bool sentSide) const {
    if (sentSide) return toName.isEmpty() ? toAddr : toName;
    return fromName.isEmpty() ? fromAddr : fromName;
}

MailAttachment MailAttachment::fromJson(const Json &j) {
    MailAttachment a;
    a.part = _s(member(j, "part"));
    a.filename = _s(member(j, "filename"));
    a.size = _i(member(j, "size"));
    a.mimeType = _s(member(j, "mimeType"));
    a.previewKind = _s(member(j, "previewKind"));
    return a;
}

MailMessage MailMessage::fromJson(const Json &j) {
    MailMessage m;
    m.uid = _i(member(j, "uid"));
    m.folder = _s(member(j, "folder"));
    m.subject = _s(member(j, "subject"));
    m.fromName = _s(member(j, "fromName"));
    m.fromAddr = _s(member(j, "fromAddr"));
    m.to = _s(member(j, "to"));
    m.cc = _s(member(j, "cc"));
    m.bcc = _s(member(j, "bcc"));
    m.replyTo = _s(member(j, "replyTo"));
    m.allRecipients = _texts(j, "allRecipients");
    m.flagged = _b(member(j, "flagged"));
    m.date = _d(member(j, "date"));
    m.html = _s(member(j, "html"));
    m.text = _s(member(j, "text"));
    // An "attachments" value that is not a list throws and the whole message fails, whereas a bad
    // "allRecipients" just reads as empty.
    m.attachments = recordsOf<MailAttachment>(j, "attachments");
    return m;
}

ThreadRows::ThreadRows(std::initializer_list<MailRow> rows) : ThreadRows(std::vector<MailRow>(rows)) {}

// Gives the thread a page of its own, with the positions 0, 1, 2 and so on as its order and first_
// left at 0. The sizes are taken before `rows` is moved away.
ThreadRows::ThreadRows(std::vector<MailRow> rows) {
    auto shared = std::make_shared<Shared>();
    count_ = quint32(rows.size());
    shared->order.resize(rows.size());
    for (quint32 i = 0; i < count_; ++i) shared->order[i] = i;
    shared->rows = std::make_shared<const std::vector<MailRow>>(std::move(rows));
    s_ = std::move(shared);
}

// A default-made thread has no block. Its begin() is a null iterator, and end() adds a count of 0
// to it, so loops over it end at once.
ThreadRows::const_iterator ThreadRows::begin() const {
    if (!s_) return {};
    return {s_->rows->data(), s_->order.data() + first_};
}

bool ThreadRows::operator==(const ThreadRows &other) const {
    if (count_ != other.count_) return false;
    // Must come before any use of s_, which is null in a default-made thread. Two empty threads
    // are equal whatever block they belong to.
    if (count_ == 0) return true;
    if (s_ == other.s_ && first_ == other.first_) return true;
    // On one page, comparing positions replaces comparing rows. Two positions with equal rows
    // therefore count as different there, while rows of different pages are compared by content.
    const bool samePage = s_->rows == other.s_->rows;
    for (quint32 i = 0; i < count_; ++i) {
        const quint32 a = s_->order[first_ + i], b = other.s_->order[other.first_ + i];
        if (samePage ? a != b : (*s_->rows)[a] != (*other.s_->rows)[b]) return false;
    }
    return true;
}

bool MailThread::unread() const {
    for (const MailRow &r : rows)
        if (r.unread) return true;
    return false;
}

// Copies the rows once into a new page; a caller that already holds a SharedRows avoids that copy
// with groupShared().
std::vector<MailThread> MailThread::group(const std::vector<MailRow> &rows) {
    return groupShared(std::make_shared<const std::vector<MailRow>>(rows));
}

namespace {

// The uid a row's thread key names when it is "u" and a uid in decimal: a
// row without a key stands under that key, and a row keyed so joins it.
std::optional<qint64> uidKey(const MailRow &row) {
    if (row.threadKey.isEmpty()) return row.uid;
    if (row.threadKey.size() < 2 || row.threadKey.front() != QLatin1Char('u')) return std::nullopt;
    const QStringView digits = QStringView(row.threadKey).mid(1);
    bool ok = false;
    const qint64 uid = digits.toLongLong(&ok);
    // Only the plain decimal form counts as a uid. "u7" joins a keyless row with uid 7, but "u007"
    // also parses to 7 and differs from "7", so it stays a text key of its own.
    if (!ok || QString::number(uid) != digits) return std::nullopt;
    return uid;
}

} // namespace

namespace {

// Whether two keys hold the same text; keys are short, so compared in place.
bool sameText(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    const char16_t *x = a.utf16(), *y = b.utf16();
    for (qsizetype i = 0, n = a.size(); i < n; ++i)
        if (x[i] != y[i]) return false;
    return true;
}

// The threads of a page by key, in one open-addressed table sized for the
// page (one allocation, one probe run per lookup). A key is a thread key's
// text or a uid; the table keeps each thread's key as a pointer to the text
// of its first row, or its uid.
class ThreadKeys {
public:
    // The size is a power of two, so `& mask_` can stand in for a remainder, and at least twice
    // the number of rows. For 50 rows it doubles from 16 to 128, with mask 127. A page has at most
    // one thread per row, so half the slots or more stay free, which find() relies on to end.
    explicit ThreadKeys(size_t rows) {
        size_t cap = 16;
        while (cap < rows * 2) cap *= 2;
        slots_.resize(cap);
        mask_ = cap - 1;
        texts_.reserve(rows);
        uids_.reserve(rows);
    }

    // The thread of `key`, else `fresh` (the number of threads so far), which it becomes.
    quint32 threadFor(QStringView key, quint32 fresh) {
        // A thread without a text is keyed by uid and never matches here, so text keys and uids
        // can share the table.
        return find(qHash(key), fresh, [&](quint32 t) {
            const QString *text = texts_[t];
            return text && sameText(*text, key);
        }, [&] {
            // Until keep() is called the thread looks like one with uid 0, so the caller has to
            // set its text before the next lookup.
            texts_.push_back(nullptr);  // set by the caller through keep()
            uids_.push_back(0);
        });
    }
    quint32 threadFor(qint64 uid, quint32 fresh) {
        // The missing text is tested first because a text thread has 0 in uids_, which alone would
        // match a row with uid 0.
        return find(size_t(uid) ^ 0x5bd1e995u, fresh, [&](quint32 t) { return !texts_[t] && uids_[t] == uid; }, [&] {
            texts_.push_back(nullptr);
            uids_.push_back(uid);
        });
    }
    // The text a thread found by text is keyed with (a row of the page, which outlives the table).
    void keep(quint32 thread, const QString *text) { texts_[thread] = text; }

private:
    struct Slot {
        quint32 tag = 0;
        quint32 thread = 0;  // the thread + 1; 0 when free
    };

    // Returns the number of the thread that `same` accepts, or enters `fresh` as a new one.
    // `fresh` must equal the number of threads so far, and `add` must append exactly one entry to
    // texts_ and to uids_, as both are indexed by thread number.
    template <typename Same, typename Add>
    quint32 find(size_t hash, quint32 fresh, Same same, Add add) {
        // Mixed so that keys like consecutive uids spread over the table.
        quint64 h = quint64(hash);
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        // The upper half of the mixed hash is kept as the tag, while the lower bits pick the slot,
        // so keys that land on one slot mostly still differ by tag.
        const auto tag = quint32(h >> 32);
        // Steps to the next slot, wrapping at the end of the table. Entries are never removed, so
        // the first free slot proves that the key is new.
        for (size_t i = size_t(h) & mask_;; i = (i + 1) & mask_) {
            Slot &slot = slots_[i];
            if (slot.thread == 0) {
                slot = {tag, fresh + 1};
                add();
                return fresh;
            }
            // The tag is a cheap filter that spares most text comparisons; equal tags prove
            // nothing, so `same` decides.
            if (slot.tag == tag && same(slot.thread - 1)) return slot.thread - 1;
        }
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    std::vector<const QString *> texts_;  // by thread: the key's text, or none for a uid
    std::vector<qint64> uids_;            // by thread
};

} // namespace

std::vector<MailThread> MailThread::groupShared(SharedRows page) {
    if (!page) return {};
    const std::vector<MailRow> &rows = *page;
    // Each row's thread first, then the page's positions ordered thread by
    // thread (page order inside each), which the threads share. Keys are
    // looked up as views of the page's own texts, and the "u" keys by uid,
    // so grouping makes no text.
    std::vector<quint32> threadOf(rows.size());
    // Rows counted per thread; its length is also the number of threads found so far, and so the
    // number the next new thread gets.
    std::vector<quint32> sizes;
    sizes.reserve(rows.size());
    ThreadKeys keys(rows.size());
    const QString *lastKey = nullptr;  // rows of one thread often come together
    quint32 lastThread = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const MailRow &row = rows[i];
        quint32 thread;
        // lastKey is set only by rows keyed by text. Rows keyed by uid in between leave it valid,
        // since a key's thread never changes. A row without a key cannot match it, because empty
        // keys take the uid branch.
        if (lastKey && sameText(row.threadKey, *lastKey)) {
            thread = lastThread;
        } else if (const std::optional<qint64> uid = uidKey(row)) {
            thread = keys.threadFor(*uid, quint32(sizes.size()));
            // A number equal to the current count means the lookup has just made the thread, so
            // its counter is added before the increment below.
            if (thread == sizes.size()) sizes.push_back(0);
        } else {
            thread = keys.threadFor(QStringView(row.threadKey), quint32(sizes.size()));
            if (thread == sizes.size()) {
                sizes.push_back(0);
                keys.keep(thread, &row.threadKey);
            }
            lastKey = &row.threadKey;
            lastThread = thread;
        }
        threadOf[i] = thread;
        ++sizes[thread];
    }
    // Where each thread's positions start. For rows with keys A, B, A, threadOf is 0, 1, 0 and
    // sizes is 2, 1, so firsts is 0, 2. The order then becomes 0, 2, 1: thread A is the window of
    // two from 0, thread B the window of one from 2.
    std::vector<quint32> firsts(sizes.size());
    for (size_t t = 1; t < sizes.size(); ++t) firsts[t] = firsts[t - 1] + sizes[t - 1];
    auto shared = std::make_shared<ThreadRows::Shared>();
    shared->order.resize(rows.size());
    // A copy that moves on as positions are written; firsts itself is needed unchanged for the
    // windows below.
    std::vector<quint32> next = firsts;
    // Going through the rows in page order keeps that order inside each thread.
    for (size_t i = 0; i < rows.size(); ++i) shared->order[next[threadOf[i]]++] = quint32(i);
    shared->rows = std::move(page);
    std::shared_ptr<const ThreadRows::Shared> frozen = std::move(shared);
    std::vector<MailThread> threads(sizes.size());
    // Each thread holds a share of the block, so keeping a single thread keeps all rows of its
    // page in memory.
    for (size_t t = 0; t < sizes.size(); ++t) threads[t].rows = ThreadRows(frozen, firsts[t], sizes[t]);
    return threads;
}

// A map without "unread" still gives a count, of 0; none is kept for a value that is no map at
// all.
std::optional<FolderCount> FolderCount::from(const Json &v) {
    if (!v.is_object()) return std::nullopt;
    return FolderCount{_i(member(v, "unread"))};
}

MailFolder MailFolder::fromJson(const Json &j) {
    MailFolder f;
    f.path = _s(member(j, "path"));
    f.name = _s(member(j, "name"));
    f.color = _s(member(j, "color"));
    f.parent = _s(member(j, "parent"));
    const QString delimiter = _s(member(j, "delimiter"));
    // An absent or empty delimiter leaves the struct's "." in place.
    if (!delimiter.isEmpty()) f.delimiter = delimiter;
    f.count = _i(member(j, "count"));
    f.unread = _i(member(j, "unread"));
    f.depth = _i(member(j, "depth"));
    return f;
}

Contact Contact::fromJson(const Json &j) {
    Contact c;
    c.email = _s(member(j, "email"));
    c.name = _s(member(j, "name"));
    c.phone = _s(member(j, "phone"));
    c.photo = _s(member(j, "photo"));
    c.sourceGroup = _s(member(j, "sourceGroup"));
    c.saved = _b(member(j, "saved"));
    c.hasAvatar = _b(member(j, "hasAvatar"));
    c.readonly = _b(member(j, "readonly"));
    return c;
}

MailAccount MailAccount::fromJson(const Json &j) {
    MailAccount a;
    a.email = _s(member(j, "email"));
    a.displayName = _s(member(j, "displayName"));
    a.imapHost = _s(member(j, "imapHost"));
    a.lastIp = _s(member(j, "lastIp"));
    a.active = _b(member(j, "active"));
    a.primary = _b(member(j, "primary"));
    a.removable = _b(member(j, "removable"));
    a.hasAvatar = _b(member(j, "hasAvatar"));
    a.lastLogin = _i(member(j, "lastLogin"));
    return a;
}

DeviceSession DeviceSession::fromJson(const Json &j) {
    DeviceSession d;
    d.id = _s(member(j, "id"));
    d.deviceName = _s(member(j, "deviceName"));
    d.platform = _s(member(j, "platform"));
    d.appVersion = _s(member(j, "appVersion"));
    d.lastIp = _s(member(j, "lastIp"));
    d.current = _b(member(j, "current"));
    d.lastUsedAt = _i(member(j, "lastUsedAt"));
    return d;
}

// A missing "fireAt" reads as 0 and so shows as the start of 1970 UTC in local time.
QDateTime ScheduledSend::when() const { return QDateTime::fromMSecsSinceEpoch(fireAt, Qt::LocalTime); }

ScheduledSend ScheduledSend::fromJson(const Json &j) {
    ScheduledSend s;
    s.id = _s(member(j, "id"));
    s.to = _s(member(j, "to"));
    s.subject = _s(member(j, "subject"));
    s.preview = _s(member(j, "preview"));
    s.fireAt = _i(member(j, "fireAt"));
    s.attachCount = _i(member(j, "attachCount"));
    return s;
}

// The date and the times stay texts as the service sent them; nothing is parsed or checked here.
CalEvent CalEvent::fromJson(const Json &j) {
    CalEvent e;
    e.id = _s(member(j, "id"));
    e.title = _s(member(j, "title"));
    e.date = _s(member(j, "date"));
    e.start = _s(member(j, "start"));
    e.end = _s(member(j, "end"));
    e.location = _s(member(j, "location"));
    e.notes = _s(member(j, "notes"));
    e.color = _s(member(j, "color"));
    e.source = _s(member(j, "source"));
    e.allDay = _b(member(j, "allDay"));
    return e;
}

Settings Settings::fromJson(const Json &j) {
    Settings s;
    s.email = _s(member(j, "email"));
    s.displayName = _s(member(j, "displayName"));
    s.initials = _s(member(j, "initials"));
    s.signature = _s(member(j, "signature"));
    s.phone = _s(member(j, "phone"));
    s.jobTitle = _s(member(j, "jobTitle"));
    s.company = _s(member(j, "company"));
    s.timezone = _s(member(j, "timezone"));
    s.language = _s(member(j, "language"));
    s.singleInbox = _b(member(j, "singleInbox"));
    s.hasAvatar = _b(member(j, "hasAvatar"));
    s.canSwitchInterfaceLanguage = _b(member(j, "canSwitchInterfaceLanguage"));
    // Absent nested maps read as empty, so their fields get the defaults, but one of another kind,
    // such as a text under "ai", makes the whole read fail.
    const Json &ai = _object(j, "ai");
    s.aiAutoTranslate = _b(member(ai, "autoTranslate"));
    s.aiHasKey = _b(member(ai, "hasKey"));
    s.aiProvider = _s(member(ai, "provider"));
    s.aiApiProvider = _s(member(ai, "apiProvider"));
    const Json &google = _object(j, "google");
    s.googleConnected = _b(member(google, "connected"));
    s.googleEmail = _s(member(google, "email"));
    const Json &recovery = _object(j, "recovery");
    s.recoveryEmails = _texts(recovery, "emails");
    s.recoveryPhone = _s(member(recovery, "phone"));
    s.recoveryWhatsapp = _s(member(recovery, "whatsapp"));
    s.appearanceDensity = _s(member(_object(j, "appearance"), "density"));
    // Read without _object(), so a value of the wrong kind is ignored instead of failing the read.
    // An empty text is stored, unlike null: that mailbox has an empty signature of its own and not
    // the default.
    const Json &signatures = member(j, "mailboxSignatures");
    if (signatures.is_object())
        for (auto it = signatures.begin(); it != signatures.end(); ++it)
            if (!it.value().is_null())  // null: the mailbox uses the default
                s.mailboxSignatures[QString::fromStdString(it.key()).toLower()] = _s(it.value());
    // Only the exact text "always" changes the policy; any other value, "Always" included, leaves
    // it at "ask".
    if (_s(member(j, "remoteImages")) == QLatin1String("always")) s.remoteImages = QStringLiteral("always");
    const Json &senders = member(j, "imageSenders");
    if (senders.is_array())
        for (const Json &entry : senders) {
            // Lower case because MailImagePrefs compares its lower-case keys with these entries
            // exactly. Empty entries are dropped, repeated ones stay.
            const QString sender = _s(entry).toLower();
            if (!sender.isEmpty()) s.imageSenders << sender;
        }
    return s;
}

// ---- the result records of MailApi

MessagesPage MessagesPage::fromJson(const Json &j, bool fromCache) {
    // Checked before anything is read, so a page with a bad number fails as a whole. All four must
    // be integers when present, though only "total" is read below.
    for (const char *key : {"total", "page", "size", "folderTotal"}) requireInteger(j, key);
    MessagesPage p;
    p.messages = recordsOf<MailRow>(j, "messages");
    p.total = _i(member(j, "total"));
    p.counts = _counts(member(j, "counts"));
    p.fromCache = fromCache;
    return p;
}

FoldersResult FoldersResult::fromJson(const Json &j) {
    // The folders come under the key "tags". A value there that is not a list fails the read,
    // while a bad "palette" gives an empty one.
    return FoldersResult{recordsOf<MailFolder>(j, "tags"), _texts(j, "palette")};
}

ContactsAll ContactsAll::fromJson(const Json &j) {
    return ContactsAll{recordsOf<Contact>(j, "contacts"), _counts(member(j, "counts"))};
}

AiResult AiResult::fromJson(const Json &j) {
    AiResult r;
    const Json &ok = member(j, "ok");
    // Only an explicit false counts as a failure; a missing "ok", a null or a value of another
    // kind reads as success.
    r.ok = !(ok.is_boolean() && !ok.get<bool>());
    r.text = _s(member(j, "text"));
    r.engine = _s(member(j, "engine"));
    r.error = _s(member(j, "error"));
    return r;
}

} // namespace ormail_kit
