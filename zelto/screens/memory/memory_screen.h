#pragma once
// The memory vault screen: the personal and the company vault, a search over
// titles, texts and #tags (local results at once, the server's when they
// come), a topic filter, the company folders, the assistant's suggestions,
// and the notes as a list of cards or as the force-directed graph. A tag
// picked in a note screen comes back here as the topic filter.
//
// Element keys: "memory-toggle-graph", "memory-settings", "memory-search",
// "memory-new", "memory-vault-personal", "memory-vault-company",
// "memory-folder-all" / "memory-folder-<id>" (0: whole company),
// "memory-tag-clear", "memory-topic-active", "memory-notes" (the list; each
// row's key "memory-note-<ref>" is its KeyRole).

#include "zelto/core/memory_records.h"
#include "zelto/screens/memory/memory_graph.h"

#include "framework/clock.h"
#include "framework/keyed_list_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace zelto {

class IconBtn;
class MemoryGraphView;
class QAppBar;
class SearchField;
struct MemoryTagPick;

namespace memory_screen {

// A note's text as its card shows it: links as their labels (or targets),
// #tags removed, the markup characters # * > ` dropped, blanks collapsed.
QString noteExcerpt(const MemoryNote &note);

// One card of the note list.
struct NoteRow {
    MemoryNote note;
    std::optional<MemoryFolder> folder;
    int backlinks = 0;
    QString excerpt;
    QString activeTag;
    bool operator==(const NoteRow &) const = default;
};

// Where the parts of one card stand, for painting, measuring and taps.
struct NoteCardLayout {
    QRectF card, stripe, title;
    QStringList excerptLines;
    QList<QRectF> excerptRects;
    QList<QRectF> chips;
    QStringList chipTags;
    QRectF folderIcon, folderText, linkIcon, linkText;
    QString folderName, linkCount;
    int height = 0;
};
NoteCardLayout layoutNoteCard(const NoteRow &row, int width);

class NoteRowModel : public framework::KeyedListModel<NoteRow> {
public:
    static constexpr int KeyRole = Qt::UserRole + 1;
    explicit NoteRowModel(QObject *parent = nullptr);

protected:
    QVariant rowData(const NoteRow &row, int role) const override;
};

class NoteCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace memory_screen

class MemoryScreen : public QWidget {
    Q_OBJECT
public:
    // `initialTag` empty: no tag.
    MemoryScreen(MemoryVault vault, QString initialTag, QWidget *parent = nullptr);
    ~MemoryScreen() override;

    MemoryVault vault() const { return vault_; }
    const QString &tag() const { return tag_; }
    bool graphMode() const { return graphMode_; }
    const std::optional<qint64> &folder() const { return folder_; }
    const QString &searchText() const { return searchText_; }
    const std::optional<QList<MemoryNote>> &results() const { return results_; }
    int searchNumber() const { return searchNumber_; }

    // What the content shows: "spinner", "error", "locked", "empty", "notes" or "graph".
    QString contentState() const;
    // The notes after the topic and folder filters, in their order.
    QList<MemoryNote> filteredNotes() const;
    // The notes the graph is built from.
    QList<MemoryNote> graphNotes() const;
    const MemoryGraph *graph() const;
    bool canCreateHere() const;

    void setVault(MemoryVault vault);
    void setTag(const QString &tag);
    // none: all folders; 0: the company-wide notes.
    void setFolder(std::optional<qint64> folder);
    void setGraphMode(bool on);
    // A change of the search field's text.
    void onQuery(const QString &text);

    QCoro::Task<void> open(MemoryNote note);
    QCoro::Task<void> create(QString title = {});
    // What the graph's handler does with a tapped hub or an opened node.
    void openGraphNode(const MemoryGraphNode &node);
    // A tap on the note card of `row` at `pos` (relative to the row).
    void tapCard(int row, QPointF pos, int width);

    SearchField *searchField() const { return search_; }
    QListView *list() const { return list_; }
    memory_screen::NoteRowModel *model() const { return model_; }
    MemoryGraphView *graphView() const { return graphView_; }
    QAppBar *appBar() const { return bar_; }
    // The texts of the tag row's chips in order ("All" first when a tag is set).
    QStringList tagRowTexts() const;
    // The text of the content's empty state or error (empty when none is shown).
    QString messageText() const;
    bool retryShown() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    const MemoryVaultState &state() const;
    void runSearch(const QString &text);
    QCoro::Task<void> searchServer(int number, MemoryVault vault, QString text);
    void followStore();
    void afterNote(const std::optional<MemoryTagPick> &pick);
    void rebuildAll();
    void refresh();
    void rebuildVaultSwitch();
    void rebuildRows();
    void rebuildSuggestions();
    void updateGraph();
    void placeNewButton();

    MemoryVault vault_;
    QString tag_;
    bool graphMode_ = false;
    std::optional<qint64> folder_;
    QString searchText_;
    std::optional<QList<MemoryNote>> results_;
    // The vault's notes the results were last matched with.
    QList<MemoryNote> resultsFrom_;
    int searchNumber_ = 0;
    framework::Timer debounce_;
    QString pendingQuery_;
    // The graph shown, and the vault, tag and folder and the note lists it was built from.
    std::optional<MemoryGraph> graph_;
    QString graphKey_;
    QList<MemoryNote> graphBase_;
    QList<MemoryNote> graphCompany_;

    QAppBar *bar_ = nullptr;
    IconBtn *graphToggle_ = nullptr;
    QWidget *vaultSwitch_ = nullptr;
    QHBoxLayout *vaultRow_ = nullptr;
    SearchField *search_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QWidget *spinnerPage_ = nullptr;
    QWidget *errorPage_ = nullptr;
    QVBoxLayout *errorBox_ = nullptr;
    QWidget *contentPage_ = nullptr;
    QVBoxLayout *rowsBox_ = nullptr;
    QWidget *suggestionsBox_ = nullptr;
    QVBoxLayout *suggestions_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QListView *list_ = nullptr;
    memory_screen::NoteRowModel *model_ = nullptr;
    QWidget *emptyPage_ = nullptr;
    QVBoxLayout *emptyBox_ = nullptr;
    QWidget *graphFrame_ = nullptr;
    MemoryGraphView *graphView_ = nullptr;
    QPushButton *newButton_ = nullptr;
    QStringList tagRowTexts_;
    QString messageText_;
    bool retryShown_ = false;
    QString contentState_;
    QList<MemorySuggestion> shownSuggestions_;
};

} // namespace zelto
