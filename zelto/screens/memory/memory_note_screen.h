#pragma once
// One memory note: the viewer (title, vault and folder, last change, source,
// tags, the body in the markdown subset, the notes it links to and those
// linking to it) and the editor (title, company folder, link/bold/list
// buttons, body, tags). Saving sends the version the edit started from, so
// the server can refuse a save over somebody else's newer change
// ("conflict"). The editor is filled only from a note whose whole body was
// fetched: a list or cache note holds an excerpt, and saving that would
// replace the note's text with it.
//
// A tap on a tag closes the screen with a MemoryTagPick; a screen that opened
// another one passes such a pick on by closing itself with it.
//
// Element keys: "memory-save", "memory-edit", "memory-delete",
// "memory-title", "memory-folder", "memory-insert-link", "memory-insert-bold",
// "memory-insert-list", "memory-body", "memory-tag-input", "memory-error";
// rows "memory-backlink-<ref>" and "memory-linkrow-<title key>".

#include "zelto/core/memory_records.h"

#include <QCoro/QCoroTask>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zelto {

class QAppBar;
class Spinner;

namespace detail {
class WrapLayout;
}

// The tag a user tapped in a note and the vault it was tapped in.
struct MemoryTagPick {
    QString tag;
    MemoryVault vault = MemoryVault::personal;
    bool operator==(const MemoryTagPick &) const = default;
};

// The note a link names: its target looked up by title in `vault`, and for a
// personal vault in the company vault after it (never the other way round).
std::optional<MemoryNote> resolveMemoryLink(MemoryVault vault, const QString &link);
// The folders a note of `state` may be saved into: 0 first when the vault
// allows creating, then the folders that may be read and edited; the folder of
// an editable `current` note first when it is not among them.
QList<qint64> memoryEditableFolders(const MemoryVaultState &state, const std::optional<MemoryNote> &current);

// Pushes the note's screen ("memory/<ref>"); what it was closed with.
QCoro::Task<std::optional<MemoryTagPick>> openMemoryNote(QWidget *context, MemoryNote note);
// Pushes the screen of a new note ("memory/new"); what it was closed with.
QCoro::Task<std::optional<MemoryTagPick>> openNewMemoryNote(QWidget *context, MemoryVault vault, qint64 folderId,
                                                            QString title, QStringList tags = {});

// What a new note starts with.
struct MemoryNoteStart {
    QString title;
    QStringList tags;
    qint64 folderId = 0;
};

class MemoryNoteScreen : public QWidget {
    Q_OBJECT
public:
    using Start = MemoryNoteStart;
    MemoryNoteScreen(MemoryVault vault, std::optional<MemoryNote> note, Start start = {}, QWidget *parent = nullptr);
    ~MemoryNoteScreen() override;

    MemoryVault vault() const { return vault_; }
    const std::optional<MemoryNote> &note() const { return note_; }
    bool editing() const { return editing_; }
    bool busy() const { return busy_; }
    // Whether leaving now would lose typed changes.
    bool dirty() const;
    const QString &errorText() const { return error_; }
    const QStringList &explicitTags() const { return explicitTags_; }
    qint64 folderId() const { return folderId_; }
    QList<qint64> editableFolders() const;
    QLineEdit *titleField() const { return title_; }
    QPlainTextEdit *bodyField() const { return body_; }
    QLineEdit *tagField() const { return tagInput_; }

    // Fetches the whole note; a missing, locked or forbidden note says so.
    QCoro::Task<void> refresh();
    // Enters the editor, fetching the whole note first when only an excerpt is known.
    QCoro::Task<void> startEdit();
    QCoro::Task<void> save();
    QCoro::Task<void> deleteNote();
    // The back action: asks first when there are unsaved changes.
    QCoro::Task<void> leave();
    QCoro::Task<void> openLink(QString link);
    QCoro::Task<void> pickLink();
    // Replaces the body's selection with `snippet`, or puts it at the cursor
    // (at the end of the body until the user places the cursor).
    void insert(const QString &snippet);
    void addTypedTag();
    void removeTag(const QString &tag);
    void addSuggestedTag(const QString &tag);
    // Closes the screen with a pick of `tag`.
    void tag(const QString &tag);

private:
    MemoryNote shownNote() const;
    // The body field's text with the characters it holds as typed; paragraph
    // breaks as line feeds.
    QString bodyText() const;
    void closeWith(const QVariant &result);
    void passTag(const std::optional<MemoryTagPick> &pick);
    void showMode();
    void rebuildBar();
    void rebuildViewer();
    void rebuildEditorParts();
    void rebuildFolders();
    void rebuildTags();
    void updateErrorBoxes();
    void stateChanged();
    QWidget *linkRow(const QString &text, const std::optional<MemoryNote> &note, const QString &key);
    QWidget *sectionTitle(char32_t icon, const QString &label, qsizetype count);

    MemoryVault vault_;
    std::optional<MemoryNote> note_;
    // The note the editor was filled from, and the body field's text right
    // after (the field keeps a line end as one break).
    std::optional<MemoryNote> editBase_;
    QString bodyFilled_;
    bool editing_ = false;
    bool busy_ = false;
    QString error_;
    QStringList explicitTags_;
    qint64 folderId_ = 0;
    QStringList snapshotTags_;
    qint64 snapshotFolder_ = 0;
    // Raised by every fetch, so that only the newest answer counts.
    int fetchRound_ = 0;

    QVBoxLayout *column_ = nullptr;
    QPointer<QAppBar> bar_;
    QPointer<QPushButton> saveButton_;
    QPointer<Spinner> saveSpinner_;
    QPointer<QLabel> saveIcon_;
    QStackedWidget *modes_ = nullptr;
    QWidget *viewerPage_ = nullptr;
    QVBoxLayout *viewer_ = nullptr;
    QWidget *editorPage_ = nullptr;
    QLabel *editorError_ = nullptr;
    QLineEdit *title_ = nullptr;
    QPlainTextEdit *body_ = nullptr;
    QLineEdit *tagInput_ = nullptr;
    QWidget *folderRow_ = nullptr;
    QComboBox *folder_ = nullptr;
    QLabel *noFolder_ = nullptr;
    QWidget *tagsBox_ = nullptr;
    detail::WrapLayout *tags_ = nullptr;
    QWidget *suggestedBox_ = nullptr;
    detail::WrapLayout *suggested_ = nullptr;
};

} // namespace zelto

Q_DECLARE_METATYPE(zelto::MemoryTagPick)
