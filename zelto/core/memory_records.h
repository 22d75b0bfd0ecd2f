#pragma once
// The records of the memory vault (notes, company folders, the assistant's
// suggestions, the contents of one vault, the vault failure), the text rules
// of wiki links, tags and label colours, and the chat actions the memory
// store runs.

#include "zelto/core/models/json_read.h"

#include "framework/clock.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <stdexcept>

namespace zelto {

enum class MemoryVault { personal, company };

struct MemoryVaultName {
    // "company" only for exactly that text; anything else is the personal vault.
    static MemoryVault parse(const Json &v);
    static QString wire(MemoryVault v);
    static QString label(MemoryVault v);
};

// ---- links, tags, colours

// A title compared with others: trimmed, white space runs as one blank, lower case.
QString memoryKey(const QString &title);
// [[target]] or [[target|label]]; the lengths (1 to 120 UTF-16 units) are
// checked by memoryLinkMatches, not by the pattern.
const QRegularExpression &memoryLinkRe();
// The captured target and label of every link of `text`, in order.
struct MemoryLinkMatch {
    qsizetype start = 0;
    qsizetype length = 0;
    QString target;
    QString label;
};
QList<MemoryLinkMatch> memoryLinkMatches(const QString &text);
// The part of a link target before its first '#', trimmed.
QString memoryLinkTarget(const QString &link);
const QRegularExpression &memoryTagRe();
// False for a tag made only of the digits 0 to 9 (issue numbers).
bool isMemoryTag(const QString &tag);
// Each link target once (by title key), in the form of its first appearance.
QStringList extractMemoryLinks(const QString &text);
// Each inline #tag once (ignoring case); nothing inside [[...]] counts.
QStringList extractMemoryTags(const QString &text);
// Trimmed, leading '#' removed, blank runs as one hyphen, 1 to 40 units,
// each once ignoring case.
QStringList normalizeMemoryTags(const QStringList &tags);
// The label colour (ARGB) of a tag or label, the same in every view.
quint32 memoryColorFor(const QString &label);

// ---- records

struct MemoryNote {
    qint64 id = 0;
    MemoryVault vault = MemoryVault::personal;
    QString title;
    QString body;
    QString updatedAt;
    QString updatedByName;
    QString sourceLabel;
    QStringList tags;
    QStringList links;
    qint64 folderId = 0;
    qint64 sourceConversationId = 0;
    qint64 sourceMessageId = 0;
    bool canEdit = true;
    // The body holds the whole text (not the list excerpt).
    bool full = false;

    static MemoryNote fromJson(const Json &m, MemoryVault vault);
    Json toJson() const;
    // "personal:12", "company:3".
    QString ref() const;
    bool operator==(const MemoryNote &) const = default;
};

struct MemoryFolder {
    qint64 id = 0;
    QString name;
    QString departmentName;
    qint64 departmentId = 0;
    qint64 noteCount = 0;
    bool locked = false;
    bool canRead = true;
    bool canEdit = false;

    static MemoryFolder fromJson(const Json &m);
    Json toJson() const;
    bool operator==(const MemoryFolder &) const = default;
};

struct MemorySuggestion {
    qint64 id = 0;
    qint64 folderId = 0;
    MemoryVault vault = MemoryVault::personal;
    QString title;
    QString body;
    QString sourceLabel;
    QStringList tags;

    static MemorySuggestion fromJson(const Json &m);
    bool operator==(const MemorySuggestion &) const = default;
};

struct MemoryVaultState {
    QList<MemoryNote> notes;
    QList<MemoryFolder> folders;
    bool canCreate = true;
    bool loaded = false;

    // Personal: anyone may create; company: only what the server allows.
    static MemoryVaultState empty(MemoryVault vault);
    std::optional<MemoryNote> byId(qint64 id) const;
    std::optional<MemoryNote> byTitle(const QString &title) const;
    std::optional<MemoryFolder> folder(qint64 id) const;
    bool canEditFolder(qint64 folderId) const;
    QList<MemoryNote> backlinksOf(const MemoryNote &note) const;
    // Distinct tags (by lower case) in their first written form, most used first.
    QStringList allTags() const;
    MemoryVaultState copyWith(QList<MemoryNote> notes) const;
    bool operator==(const MemoryVaultState &) const = default;
};

class MemoryError : public std::runtime_error {
public:
    explicit MemoryError(QString code);
    QString code;
    QString message() const;
    QString toString() const { return message(); }
    bool operator==(const MemoryError &other) const { return code == other.code; }

    // The refusal in a reply (anything but "ok": true), or none.
    static std::optional<MemoryError> fromBody(const Json &reply);
    static MemoryError fromApi(std::exception_ptr failure);
};

// The chat actions of the vault and their receive limits (none: the client's default).
struct MemoryAction {
    const char *name;
    std::optional<framework::Duration> timeout;
};
namespace memory_actions {
inline const MemoryAction list{"memory_list", framework::Duration{20000}};
inline const MemoryAction get{"memory_get", std::nullopt};
inline const MemoryAction search{"memory_search", framework::Duration{12000}};
inline const MemoryAction save{"memory_save", std::nullopt};
inline const MemoryAction remove{"memory_delete", std::nullopt};
inline const MemoryAction approve{"memory_suggestion_approve", std::nullopt};
inline const MemoryAction dismiss{"memory_suggestion_dismiss", std::nullopt};
inline const MemoryAction settings{"memory_settings", std::nullopt};
} // namespace memory_actions

} // namespace zelto
