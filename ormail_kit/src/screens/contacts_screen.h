#pragma once
// The mail contacts of the signed-in mailbox: a search field, five filter
// chips with counts, the contacts in letter sections (a virtualised list
// of 34 px headers and 64 px rows) with a letter rail for jumping, a
// compose shortcut on each row, New contact, and a menu that imports a
// vCard or CSV file or exports all contacts. A row opens the contact page.
// The folder drawer pushes it; the kit's data-change counter does not
// reload it (it reloads after its own pages and a pull past the top, F5).
//
// Children for widget tests: "ormail-contacts-new", "ormail-contacts-more",
// "ormail-contacts-menu" with the actions "ormail-contacts-import",
// "ormail-contacts-vcf", "ormail-contacts-csv"; "ormail-contacts-busy",
// "ormail-contacts-spinner", "ormail-contacts-search", "ormail-contacts-clear",
// chips "ormail-contacts-chip-<key>", "ormail-contacts-list",
// "ormail-contacts-rail", "ormail-contacts-empty" (its button
// "ormail-contacts-empty-new"); the error view's "ormail-retry".

#include "ormail_kit/src/screens/contacts_model.h"
#include "ormail_kit/src/screens/kit_pages.h"
#include "ormail_kit/src/widgets/wheel_pull.h"

#include "framework/keyed_list_model.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <exception>
#include <functional>

class QHBoxLayout;
class QLineEdit;
class QMenu;
class QProgressBar;
class QStackedWidget;

namespace ormail_kit {

class QIconButton;

using ContactsModel = framework::KeyedListModel<ContactsItem>;

// The list of headers and rows; a press on a row's send button composes,
// elsewhere on the row opens it. Pulling past the top (the wheel at the
// top) or F5 refreshes.
class ContactsListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kPullToRefresh = 240;  // wheel units past the top
    static constexpr int kSendBox = 44;
    static constexpr int kSidePadding = 14;

    struct Handlers {
        std::function<void(const Contact &)> open;
        std::function<void(const Contact &)> compose;
        std::function<void()> refresh;
    };

    explicit ContactsListView(QWidget *parent = nullptr);
    ContactsModel &model() { return model_; }
    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }
    // Scrolls (without animation) to `offset`, clamped to the list's extent.
    void jumpTo(int offset);
    // The decoded "data:" photo of a contact (a null image for none).
    QImage photoFor(const Contact &c);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    ContactsModel model_;
    Handlers handlers_;
    QHash<QString, QImage> photos_;
    WheelPull pull_{kPullToRefresh};
};

class ContactsDelegate : public QStyledItemDelegate {
public:
    explicit ContactsDelegate(ContactsListView *view) : QStyledItemDelegate(view), view_(view) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ContactsListView *view_;
};

// The letters of the sections, one equal slot each; a press or a drag on it jumps.
class ContactsRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 24;

    explicit ContactsRail(std::function<void(int index)> onJump, QWidget *parent = nullptr);
    void setLetters(QStringList letters);
    const QStringList &letters() const { return letters_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    void touch(double y);

    QStringList letters_;
    std::function<void(int)> onJump_;
};

class ContactsScreen : public KitPage {
    Q_OBJECT
public:
    explicit ContactsScreen(QWidget *parent = nullptr);
    const ContactsList &list() const { return list_; }
    bool busy() const { return busy_; }
    // Whether a load has answered (with contacts or a failure).
    bool settled() const { return loaded_ || error_ != nullptr; }
    std::exception_ptr error() const { return error_; }

    // Loads again; a failure passes on (and shows the error view).
    QCoro::Task<void> _reload();
    void _openDetail(const Contact &c);
    void _compose(const Contact &c);
    void _newContact();
    void _import();
    void _export(const QString &format);
    // Jumps to the section of the rail's letter `index`.
    void _jumpToLetter(int index);

protected:
    void localise(const L &l) override;

private:
    static QCoro::Task<void> runOpenDetail(QPointer<ContactsScreen> self, Contact c);
    static QCoro::Task<void> runNewContact(QPointer<ContactsScreen> self);
    static QCoro::Task<void> runImport(QPointer<ContactsScreen> self);
    static QCoro::Task<void> runExport(QPointer<ContactsScreen> self, QString format);
    // Reloads for a caller that does not report the failure (the error view does).
    static QCoro::Task<void> reloadQuietly(QPointer<ContactsScreen> self);
    void setBusy(bool busy);
    void render();
    void renderChips();
    void renderList();

    ContactsList list_;
    bool loaded_ = false;
    std::exception_ptr error_;
    quint64 loadGen_ = 0;
    bool busy_ = false;

    QIconButton *new_ = nullptr;
    QMenu *menu_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    QWidget *errorPage_ = nullptr;
    QLineEdit *search_ = nullptr;
    QHBoxLayout *chips_ = nullptr;
    QStackedWidget *content_ = nullptr;
    QWidget *emptyPage_ = nullptr;
    ContactsListView *view_ = nullptr;
    ContactsRail *rail_ = nullptr;
};

} // namespace ormail_kit
