#pragma once
// The page that manages the user's own folders: the tree with colour dots
// and counts, reordered by dragging a row (the list view moves the model's
// rows), and per folder an actions sheet with the colour swatches, new
// subfolder, rename, move and delete. The "+" in the bar and the empty
// state's button create a folder at the top level. The drawer pushes it and
// reloads its folders when it closes.
//
// Children for widget tests: "ormail-folders-new", "ormail-folders-list"
// (a QListView over FolderListModel), "ormail-folders-hint", "ormail-folders-empty",
// "ormail-folders-empty-new"; the actions sheet "ormail-folder-actions" with
// "ormail-folder-swatch-<i>" and "ormail-folder-action-sub", "-rename",
// "-move", "-delete"; the move sheet "ormail-folder-move" with
// "ormail-folder-move-root" and "ormail-folder-move-<path>"; the name dialog
// "ormail-folder-name" with "ormail-folder-name-field", "-cancel", "-ok".

#include "ormail_kit/src/screens/folders_controller.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

class QStackedWidget;

namespace ormail_kit {

// The folders as list rows. A drop moves a row through moveRows, which
// reports the old index and the final one.
class FolderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { FolderRole = Qt::UserRole + 1 };
    using MovedFn = std::function<void(int from, int to)>;

    explicit FolderListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    void setOnMoved(MovedFn onMoved) { onMoved_ = std::move(onMoved); }
    // Rows change in place when the paths keep their order, else the list is laid out anew.
    void setFolders(const std::vector<MailFolder> &folders);
    const std::vector<MailFolder> &folders() const { return folders_; }
    // The word after an unread count for screen readers ("unread").
    void setUnreadLabel(QString label) { unreadLabel_ = std::move(label); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count, const QModelIndex &destinationParent,
                  int destinationChild) override;
    // A dragged row travels as its index; a drop between rows moves it there.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) override;

private:
    std::vector<MailFolder> folders_;
    MovedFn onMoved_;
    QString unreadLabel_;
};

class FolderDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRowHeight = 52;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class FoldersScreen : public KitPage {
    Q_OBJECT
public:
    explicit FoldersScreen(QWidget *parent = nullptr);
    FoldersController &controller() { return *c_; }
    FolderListModel &model() { return *model_; }

    // The row indent and the dot colour of a folder (the accent when its colour does not read).
    static int indentOf(const MailFolder &folder) { return 18 + 16 * int(folder.depth); }
    static QColor dotColour(const QString &colour, const QColor &accent);

protected:
    void localise(const L &l) override;

private:
    void render();
    static QCoro::Task<void> _create(QPointer<FoldersScreen> self, std::optional<MailFolder> parent);
    static QCoro::Task<void> _rename(QPointer<FoldersScreen> self, MailFolder folder);
    static QCoro::Task<void> _move(QPointer<FoldersScreen> self, MailFolder folder);
    static QCoro::Task<void> _delete(QPointer<FoldersScreen> self, MailFolder folder);
    static QCoro::Task<void> _actions(QPointer<FoldersScreen> self, MailFolder folder);
    // The trimmed answer of the name dialog; none when cancelled.
    static QCoro::Task<std::optional<QString>> _promptName(QPointer<FoldersScreen> self, QString label, QString confirmText,
                                                           QString title, QString hint, QString initial);
    QWidget *actionsSheet(const MailFolder &folder);
    QWidget *moveSheet(const MailFolder &folder);

    FoldersController *c_ = nullptr;
    FolderListModel *model_ = nullptr;
    QListView *list_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    QWidget *errorPage_ = nullptr;
    bool ready_ = false;
};

} // namespace ormail_kit
