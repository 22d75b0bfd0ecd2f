#pragma once
// The state of the mail search page: the recent searches (kept in the
// preferences store, newest first), the three chips that narrow the
// answer, the contacts suggested while the user types (looked up 180 ms
// after the last keystroke), and the server search of a folder, or of the
// sent folder while "Sent by me" is on. The screen draws it and forwards the
// field's changes and focus; tests drive it without a window.
//
// Searches and contact lookups are tagged: only the newest one applies, so
// an answer for an earlier query (or for the other folder, after the sent
// chip flipped) never shows under the current one. The rows keep the folder
// they were searched in (rowsFolder), and the reader opens them there.

#include "ormail_kit/src/core/mail_api.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

namespace ormail_kit {

class SearchController : public QObject {
    Q_OBJECT
public:
    static constexpr int kKeptRecents = 6;    // the store keeps six …
    static constexpr int kShownRecents = 5;   // … the panel shows five
    static constexpr int kShownContacts = 4;
    static constexpr framework::Duration kContactsDelay{180};
    static constexpr qint64 kRecentWindowSeconds = 7 * 24 * 3600;
    static inline const QString kRecentKey = QStringLiteral("ormail_recent_searches");
    static inline const QString kSent = QStringLiteral("INBOX.Sent");

    // The recent-list rules, for one list.
    // The stored text read as the list: none when it is missing, empty, not JSON or not a list.
    static std::optional<QStringList> readRecents(const std::optional<QString> &stored);
    // `text` trimmed put first, without the entries equal to it ignoring case, six kept; the list as it was for a blank text.
    static QStringList withRecent(QStringList list, const QString &text);
    // Without the entries exactly equal to `text`.
    static QStringList withoutRecent(QStringList list, const QString &text);

    explicit SearchController(QString folder, QObject *parent = nullptr);

    const QString &pageFolder() const { return folder_; }
    // The folder searched: the sent folder while the sent chip is on, else the page's.
    QString folder() const { return chipSent_ ? kSent : folder_; }
    // The folder the shown rows were searched in.
    const QString &rowsFolder() const { return rowsFolder_; }

    const QStringList &recents() const { return recents_; }
    const std::vector<Contact> &contacts() const { return contacts_; }
    bool suggest() const { return suggest_; }
    const QString &query() const { return query_; }
    bool loading() const { return loading_; }
    std::exception_ptr error() const { return error_; }
    const std::vector<MailRow> &rows() const { return rows_; }
    bool chipAttach() const { return chipAttach_; }
    bool chip7d() const { return chip7d_; }
    bool chipSent() const { return chipSent_; }
    bool anyChip() const { return chipAttach_ || chip7d_ || chipSent_; }

    // The rows narrowed by the attachment and 7-day chips, in their order.
    std::vector<MailRow> visible() const;
    // The first five recent texts that hold `typed` (trimmed) ignoring case; all of them for none.
    QStringList matchingRecents(const QString &typed) const;

    void loadRecents();
    void pushRecent(const QString &text);
    void removeRecent(const QString &text);

    // A server search for `text` trimmed; a blank text does nothing. The
    // recent list is updated and stored before the request.
    QCoro::Task<void> run(QString text);
    void toggleAttach();
    void toggle7d();
    // Flips the sent chip; true when a search was run, which the caller runs again (now in the other folder).
    bool toggleSent();
    // The field's text changed.
    void onChanged(const QString &text);
    // The field gained or lost the focus.
    void onFocus(bool gained);
    // Back to the starting panel; the chips stay.
    void clear();

signals:
    void changed();

private:
    QCoro::Task<void> lookUp(QString text);
    void saveRecents();

    MailApi api_;
    QString folder_;
    QStringList recents_;
    std::vector<Contact> contacts_;
    framework::Timer debounce_;
    QString pending_;  // the text the debounce will look up
    bool suggest_ = true;
    QString query_;
    bool loading_ = false;
    std::exception_ptr error_;
    std::vector<MailRow> rows_;
    QString rowsFolder_;
    bool chipAttach_ = false;
    bool chip7d_ = false;
    bool chipSent_ = false;
    quint64 runGen_ = 0;
    quint64 contactsGen_ = 0;
};

} // namespace ormail_kit
