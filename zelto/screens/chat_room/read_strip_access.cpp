/*
 * Gives painted read strips a place in Qt's accessibility tree. exposeReadStrips records a list
 * under its viewport and installs a factory; when Qt asks for that viewport's node, the factory
 * answers with a ViewportNode, which adds a StripNode per strip in view after the viewport's
 * widget children. Neither node stores geometry: both go back to stripsInView when asked, so
 * answers follow scrolling and swiping. A strip is identified by its row's key, which also keys
 * the registered node ids.
 */
#include "zelto/screens/chat_room/read_strip_access.h"

#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/swipe_reply.h"
#include "zelto/widgets/album_bubble.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace zelto {
namespace {

// Viewports whose strips are exposed, with their lists.
QHash<const QObject *, QPointer<ChatListView>> &exposedViewports() {
    static QHash<const QObject *, QPointer<ChatListView>> views;
    return views;
}

struct StripPlace {
    QString key;
    QRect rect;  // in viewport coordinates
    QString label;
    Message message;
};

// The read strips of the rows in view, newest first.
QList<StripPlace> stripsInView(ChatListView *view) {
    QList<StripPlace> out;
    ChatListModel *model = view ? view->model() : nullptr;
    if (!model) return out;
    const QRect area = view->viewport()->rect();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QRect r = view->rowRect(row);
        if (r.isEmpty() || !r.intersects(area)) continue;
        const ChatListItem *item = model->itemAt(row);
        const BubbleLayout *l = item ? view->layoutOf(row) : nullptr;
        if (!l || l->acc.strip.box.isEmpty()) continue;
        // The strip's box is relative to its bubble, which sits 10 below the row's top when it
        // opens a group and 2 otherwise: in an opening row at y 100, a box at y 40 lands at 150.
        QPointF at(r.topLeft() + QPoint(0, item->firstOfGroup ? 10 : 2));
        if (view->rowGestures) at.rx() += view->rowGestures->gutter() + view->rowGestures->shiftOf(item->key);
        // An album's strip shows the readers of the message its click shows.
        const Message &reads = l->album ? l->album->messages.value(l->album->readsIndex, item->message) : item->message;
        out << StripPlace{item->key, l->acc.strip.box.translated(at).toAlignedRect(), l->acc.strip.accessibleLabel, reads};
    }
    return out;
}

std::optional<StripPlace> stripOf(ChatListView *view, const QString &key) {
    for (StripPlace &s : stripsInView(view))
        if (s.key == key) return std::move(s);
    return std::nullopt;
}

// Keeps the key rather than a row or rectangle, since those change as the list moves. Once the
// strip leaves the view the lookup finds nothing: the node turns invalid, its name and rectangle
// come back empty and a press does nothing.
class StripNode : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    StripNode(QAccessibleInterface *parent, ChatListView *view, QString key) : parent_(parent), view_(view), key_(std::move(key)) {}

    bool isValid() const override { return view_ && stripOf(view_, key_).has_value(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return parent_->window(); }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return parent_; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return {};
        const auto s = stripOf(view_, key_);
        return s ? s->label : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        const auto s = stripOf(view_, key_);
        if (!s || !view_) return {};
        return QRect(view_->viewport()->mapToGlobal(s->rect.topLeft()), s->rect.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) st.invisible = true;
        return st;
    }
    // With two base classes the action part lies at its own address, so the cast must come before
    // the pointer turns into void*. Without this override Qt would not find the press action.
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override {
        if (name != pressAction() || !view_) return;
        if (const auto s = stripOf(view_, key_)) emit view_->accessories().showReadsRequested(s->message);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QAccessibleInterface *parent_;
    QPointer<ChatListView> view_;
    QString key_;
};

// The viewport: its widgets (voice players), then the strips in view.
class ViewportNode : public QAccessibleWidget {
public:
    ViewportNode(QWidget *viewport, ChatListView *view) : QAccessibleWidget(viewport, QAccessible::List), view_(view) {}
    // The strip nodes live in Qt's registry and hold a bare pointer to this node, so they are
    // deleted before it goes.
    ~ViewportNode() override {
        for (QAccessible::Id id : std::as_const(ids_)) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return QAccessibleWidget::childCount() + int(stripsInView(view_).size()); }
    // Indexes run through the widgets first, then the strips: with two widgets, index 3 is the
    // second strip. indexOfChild must keep the same numbering.
    QAccessibleInterface *child(int index) const override {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets) return QAccessibleWidget::child(index);
        const QList<StripPlace> strips = stripsInView(view_);
        if (index - widgets >= strips.size()) return nullptr;
        return node(strips[index - widgets].key);
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        // A strip node has no QObject while a button widget does, which tells them apart without a
        // cast. A strip whose node was not yet made has no id and cannot match.
        if (child && child->role() == QAccessible::Button && !child->object()) {
            const QList<StripPlace> strips = stripsInView(view_);
            for (int i = 0; i < strips.size(); ++i)
                if (ids_.contains(strips[i].key) && QAccessible::accessibleInterface(ids_.value(strips[i].key)) == child)
                    return QAccessibleWidget::childCount() + i;
            return -1;
        }
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        // Strips are tried before widgets, because the base class knows nothing of painted areas.
        if (view_) {
            const QPoint local = view_->viewport()->mapFromGlobal(QPoint(x, y));
            for (const StripPlace &s : stripsInView(view_))
                if (s.rect.contains(local)) return node(s.key);
        }
        return QAccessibleWidget::childAt(x, y);
    }

private:
    // Makes a node on first demand and returns the same one for that key afterwards, so a strip
    // keeps its identity between calls. If Qt no longer knows the stored id, a fresh node replaces
    // it.
    QAccessibleInterface *node(const QString &key) const {
        const auto it = ids_.constFind(key);
        if (it != ids_.cend())
            if (QAccessibleInterface *known = QAccessible::accessibleInterface(*it)) return known;
        auto *made = new StripNode(const_cast<ViewportNode *>(this), view_, key);
        ids_.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    QPointer<ChatListView> view_;
    mutable QHash<QString, QAccessible::Id> ids_;
};

// Null tells Qt to try its other factories; it is also the answer once the list is gone.
QAccessibleInterface *readStripNodes(const QString &, QObject *object) {
    const auto it = exposedViewports().constFind(object);
    if (it == exposedViewports().cend() || !*it) return nullptr;
    return new ViewportNode(static_cast<QWidget *>(object), *it);
}

} // namespace

void exposeReadStrips(ChatListView *list) {
    static const bool installed = [] {
        QAccessible::installFactory(readStripNodes);
        return true;
    }();
    (void)installed;
    QWidget *viewport = list->viewport();
    exposedViewports().insert(viewport, list);
    // The captured pointer serves as a map key and is not dereferenced. Removing the entry keeps a
    // later object at the same address from being taken for this viewport.
    QObject::connect(viewport, &QObject::destroyed, [viewport] { exposedViewports().remove(viewport); });
}

} // namespace zelto
