#pragma once
// The home shell's people tab: the company's users and the accepted personal
// contacts, with a remembered scope (all, company, personal), the shell's one
// search text, a button back to the chats tab and one to the contacts screen
// carrying the number of incoming requests. A guest gets the search alone.
// Tapping a person opens the direct conversation; the row menu offers that
// and the profile.
//
// Children for widget tests: "people-filters-search" and the bar's names
// under the prefix "people-filters" (group "people"), "contacts-back-chat",
// "people-add-contact" with "people-add-contact-badge", "people-list"
// (a QListView whose rows PersonTileDelegate paints; only the rows on screen
// are painted), "people-empty".

#include "zelto/core/models/chat_user.h"
#include "zelto/widgets/person_tile.h"

#include "framework/clock.h"
#include "framework/keyed_list_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QStackedWidget;

namespace zelto {

class CompactFilterBar;
class HomeShell;

struct PeopleList {
    QList<ChatUser> people;  // in display order
    int incomingRequests = 0;
};

// The people of `scope` ("all", "company", "personal") whose name, e-mail,
// role or contact handle contains `query` (trimmed, any case), by name.
// "all" lists a person who is both a company user and a contact once.
PeopleList peopleList(const QList<ChatUser> &company, const QList<ChatUser> &personal, const QString &scope,
                      const QString &query);

// The remembered scope of the signed-in user; "all" for anything else stored.
QString rememberedPeopleScope();

class PeopleListModel : public framework::KeyedListModel<PersonTileData, qint64> {
public:
    explicit PeopleListModel(QObject *parent = nullptr);

protected:
    QVariant rowData(const PersonTileData &row, int role) const override;
};

// The people rows: a tap runs `onTap`, a long press or a secondary click `onMenu`, with the person's id.
class PeopleListView : public QListView {
    Q_OBJECT
public:
    explicit PeopleListView(QWidget *parent = nullptr);
    std::function<void(qint64)> onTap, onMenu;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    qint64 idAt(QPoint at) const;
    qint64 pressed_ = 0;
    bool longPressed_ = false;
    framework::Timer longPress_;
};

class PeopleTab : public QWidget {
    Q_OBJECT
public:
    // `shellSearch` is the shell's field of this tab (it holds the one search
    // text; may be null): the tab follows it and reports its own edits through
    // `onSearchEdited`. `shell` (may be null) opens conversations, profiles and the chats tab.
    PeopleTab(HomeShell *shell, QLineEdit *shellSearch, std::function<void(const QString &)> onSearchEdited,
              QWidget *parent = nullptr);

    const QString &scope() const { return scope_; }
    // The ids listed now, in display order.
    QList<qint64> shownIds() const;
    PeopleListView *list() const { return list_; }
    // What a tap and the menu's "open" do; by default the direct conversation opens.
    std::function<void(qint64 userId)> openPerson;

private:
    void rebuild();
    void setScope(const QString &scope);
    static QCoro::Task<void> personMenu(QPointer<PeopleTab> self, ChatUser user);
    void openDirect(qint64 userId);

    QPointer<HomeShell> shell_;
    QPointer<QLineEdit> shellSearch_;
    QString scope_;
    QString query_;
    CompactFilterBar *bar_ = nullptr;
    class UnreadBadge *badge_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    PeopleListView *list_ = nullptr;
    PeopleListModel *model_ = nullptr;
    class EmptyState *empty_ = nullptr;
    QList<qint64> shown_;
    QList<ChatUser> people_;  // the people shown, for the menu
};

} // namespace zelto
