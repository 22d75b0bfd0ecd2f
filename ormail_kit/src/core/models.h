#pragma once
// The records the kit reads the mail service's replies into: list rows,
// messages, attachments, threads, folders and counts, contacts, linked
// accounts, devices, scheduled mail, calendar events and the user's mail
// settings. All are plain values built once from a decoded JSON map.
//
// Reading is tolerant: a missing or null key gives the field's default
// (texts "", integers 0, flags false, no date). The few values that must
// have a given kind (the nested maps of Settings, lists of records, the
// paging integers) stop the read with a FormatError when they hold another.

#include "ormail_kit/src/core/json_read.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ormail_kit {

// A reply value of the wrong kind where the kit needs one kind only.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string &what) : std::runtime_error(what) {}
};

// An ISO 8601 text as local time: with a zone it is an instant converted to
// local time; without one it is taken as local time; none when it does not parse.
std::optional<QDateTime> _d(const Json &v);
// The entries of the list `key` of `map` that are maps (empty when absent);
// a value other than a list is a FormatError.
std::vector<const Json *> _records(const Json &map, const char *key);
// The entries of the list `key` as texts (empty when absent or not a list).
QStringList _texts(const Json &map, const char *key);
// The map `key` of `map`: an empty map when absent; anything else but a map is a FormatError.
const Json &_object(const Json &map, const char *key);
// A text-to-integer map; values that are not integers count 0; absent or not a map: empty.
std::map<QString, qint64> _counts(const Json &v);

template <typename T>
std::vector<T> recordsOf(const Json &map, const char *key) {
    std::vector<T> out;
    for (const Json *entry : _records(map, key)) out.push_back(T::fromJson(*entry));
    return out;
}

struct MailRow {
    qint64 uid = 0;
    QString subject;
    QString snippet;
    QString threadKey;
    QString fromName;
    QString fromAddr;
    QString toName;
    QString toAddr;
    qint64 toCount = 0;
    std::optional<QDateTime> date;
    bool unread = false;
    bool flagged = false;
    bool hasAttachments = false;
    QString folder;
    bool sent = false;  // "__sent": mail the user sent

    static MailRow fromJson(const Json &j);

    // Whom the row is about: on the sent side the recipient (name, else
    // address), otherwise the sender (name, else address).
    QString who(bool sentSide) const;
    // What the avatar's initials come from: the sender's name, else address.
    QString initialsSource() const { return fromName.isEmpty() ? fromAddr : fromName; }

    bool operator==(const MailRow &) const = default;
};

namespace Folders {
// Sent and Drafts list what the user wrote; their rows name the recipients.
inline bool isSentSide(const QString &folder) {
    return folder == QLatin1String("INBOX.Sent") || folder == QLatin1String("INBOX.Drafts");
}
} // namespace Folders

struct MailAttachment {
    QString part;
    QString filename;
    qint64 size = 0;
    QString mimeType;
    QString previewKind;

    static MailAttachment fromJson(const Json &j);
};

struct MailMessage {
    qint64 uid = 0;
    QString folder;
    QString subject;
    QString fromName;
    QString fromAddr;
    QString to;
    QString cc;
    QString bcc;
    QString replyTo;
    QStringList allRecipients;
    bool flagged = false;
    std::optional<QDateTime> date;
    QString html;
    QString text;
    std::vector<MailAttachment> attachments;

    static MailMessage fromJson(const Json &j);
};

// A page of list rows, never changed once shared: a changed list is a new page.
using SharedRows = std::shared_ptr<const std::vector<MailRow>>;

// The rows of a thread: positions in a page's rows that every thread of the
// page (and every copy of one) shares, so grouping and copying threads copy
// no row. Reads like a constant vector of MailRow.
class ThreadRows {
    struct Shared {
        SharedRows rows;
        std::vector<quint32> order;  // the page's positions, thread after thread
    };

public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = MailRow;
        using difference_type = std::ptrdiff_t;
        using pointer = const MailRow *;
        using reference = const MailRow &;

        const_iterator() = default;
        reference operator*() const { return base_[*at_]; }
        pointer operator->() const { return &base_[*at_]; }
        reference operator[](difference_type n) const { return base_[at_[n]]; }
        const_iterator &operator++() { ++at_; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++at_; return old; }
        const_iterator &operator--() { --at_; return *this; }
        const_iterator operator--(int) { const_iterator old = *this; --at_; return old; }
        const_iterator &operator+=(difference_type n) { at_ += n; return *this; }
        const_iterator &operator-=(difference_type n) { at_ -= n; return *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.at_ == b.at_; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.at_ <=> b.at_; }

    private:
        friend class ThreadRows;
        const_iterator(const MailRow *base, const quint32 *at) : base_(base), at_(at) {}
        const MailRow *base_ = nullptr;
        const quint32 *at_ = nullptr;
    };
    using value_type = MailRow;
    using size_type = std::size_t;
    using iterator = const_iterator;

    ThreadRows() = default;
    // Rows of their own (a thread not grouped from a page).
    ThreadRows(std::initializer_list<MailRow> rows);
    explicit ThreadRows(std::vector<MailRow> rows);

    size_type size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const MailRow &operator[](size_type i) const { return (*s_->rows)[s_->order[first_ + i]]; }
    const MailRow &front() const { return (*this)[0]; }
    const MailRow &back() const { return (*this)[count_ - 1]; }
    const_iterator begin() const;
    const_iterator end() const { return begin() + std::ptrdiff_t(count_); }

    // The same rows: the same positions of the same page, else equal rows one by one.
    bool operator==(const ThreadRows &other) const;

private:
    friend struct MailThread;
    ThreadRows(std::shared_ptr<const Shared> shared, quint32 first, quint32 count)
        : s_(std::move(shared)), first_(first), count_(count) {}

    std::shared_ptr<const Shared> s_;
    quint32 first_ = 0;
    quint32 count_ = 0;
};

// A conversation of the home list: the rows of a page that share a thread key.
struct MailThread {
    ThreadRows rows;  // in page order

    const MailRow &head() const { return rows.front(); }
    int count() const { return int(rows.size()); }
    bool unread() const;

    // The threads of a page, in the order their keys first appear; a row
    // without a thread key stands alone under "u" and its uid. The threads
    // share `rows` rather than copy it.
    static std::vector<MailThread> groupShared(SharedRows rows);
    // The same over a copy of `rows`.
    static std::vector<MailThread> group(const std::vector<MailRow> &rows);

    bool operator==(const MailThread &) const = default;
};

struct FolderCount {
    qint64 unread = 0;

    // None when `v` is not a map.
    static std::optional<FolderCount> from(const Json &v);
};

struct MailFolder {
    QString path;
    QString name;
    QString color;
    QString parent;
    QString delimiter = QStringLiteral(".");
    qint64 count = 0;
    qint64 unread = 0;
    qint64 depth = 0;

    static MailFolder fromJson(const Json &j);
};

struct Contact {
    QString email;
    QString name;
    QString phone;
    QString photo;  // a data: or web address, or empty
    QString sourceGroup;
    bool saved = false;
    bool hasAvatar = false;
    bool readonly = false;

    QString shown() const { return name.isEmpty() ? email : name; }
    static Contact fromJson(const Json &j);
};

struct MailAccount {
    QString email;
    QString displayName;
    QString imapHost;
    QString lastIp;
    bool active = false;
    bool primary = false;
    bool removable = false;
    bool hasAvatar = false;
    qint64 lastLogin = 0;  // ms since the epoch; below 1: never used

    static MailAccount fromJson(const Json &j);
};

struct DeviceSession {
    QString id;
    QString deviceName;
    QString platform;
    QString appVersion;
    QString lastIp;
    bool current = false;
    qint64 lastUsedAt = 0;  // ms since the epoch

    static DeviceSession fromJson(const Json &j);
};

struct ScheduledSend {
    QString id;
    QString to;
    QString subject;
    QString preview;
    qint64 fireAt = 0;  // ms since the epoch
    qint64 attachCount = 0;

    // The local date and time of fireAt.
    QDateTime when() const;
    static ScheduledSend fromJson(const Json &j);
};

struct CalEvent {
    QString id;
    QString title;
    QString date;
    QString start;
    QString end;
    QString location;
    QString notes;
    QString color;
    QString source;
    bool allDay = false;

    static CalEvent fromJson(const Json &j);
};

struct Settings {
    QString email;
    QString displayName;
    QString initials;
    QString signature;
    QString phone;
    QString jobTitle;
    QString company;
    QString timezone;
    QString language;
    bool singleInbox = false;
    bool hasAvatar = false;
    bool canSwitchInterfaceLanguage = false;
    bool aiAutoTranslate = false;
    bool aiHasKey = false;
    QString aiProvider;
    QString aiApiProvider;
    bool googleConnected = false;
    QString googleEmail;
    QStringList recoveryEmails;
    QString recoveryPhone;
    QString recoveryWhatsapp;
    QString appearanceDensity;
    std::map<QString, QString> mailboxSignatures;  // keys lower case
    QString remoteImages = QStringLiteral("ask");  // "always" or "ask"
    QStringList imageSenders;                       // lower case, no empty entries

    static Settings fromJson(const Json &j);
};

} // namespace ormail_kit
