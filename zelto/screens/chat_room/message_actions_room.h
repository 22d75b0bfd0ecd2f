#pragma once
// What a chat room adds around its list for acting on messages: the message
// actions and the selection (MessageActions), the selection header in place
// of the room's header while selecting, the search bar and the pinned banner
// between the header and the list, the search highlight of the bubbles, and
// the swipe and selection dots of the list's rows.
//
// The room creates one and calls it at four places: its list changed
// (messagesChanged), a bubble's parameters (decorate), the back action
// (handleBack) and the header's search button (showSearch).

#include "zelto/core/models/message.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <optional>

#include <memory>

class QShortcut;
class QVBoxLayout;

namespace zelto {

class ChatRoomScreen;
class MessageActions;
class PinnedBanner;
class RoomSearchBar;
class RowGestures;
class SelectDots;
class SelectionHeader;
struct BubbleParams;
struct TranslationState;

// The list keys of the rows whose search highlight changes from the old query
// (its matches and current hit) to the new one; a key may come twice.
QStringList touchedSearchRows(const QString &oldQuery, const QStringList &oldKeys, const std::optional<QString> &oldHit,
                              const QString &newQuery, const QStringList &newKeys, const std::optional<QString> &newHit);

class RoomActions : public QObject {
    Q_OBJECT
public:
    // More rows than this touched by one keystroke: the list lays every row out again.
    static constexpr int kTouchedRowsAtOnce = 48;

    // Places its strips in `layout` (the room's column) right after the room's header.
    RoomActions(ChatRoomScreen *room, QVBoxLayout *layout);
    ~RoomActions() override;

    MessageActions *actions() const { return actions_; }
    RoomSearchBar *searchBar() const { return search_; }
    PinnedBanner *pinnedBanner() const { return banner_; }
    SelectionHeader *selectionHeader() const { return selectionHeader_; }
    RowGestures *gestures() const { return gestures_.get(); }
    SelectDots *dots() const { return dots_.get(); }

    void messagesChanged();
    void decorate(BubbleParams &params) const;
    // While selecting or searching for a text every message stands alone (no albums).
    bool showsSingles() const;
    // Clears a selection and answers true; false when there was none.
    bool handleBack();
    void showSearch();
    // Right click or long press on a message: toggles it while selecting, else its menu.
    void requestActions(const Message &m);

signals:
    void singlesChanged();

private:
    void noteSingles();
    void selectionChanged();
    void searchChanged();
    void scrollToHit();
    void translationsChanged();
    QList<Message> current() const;

    QPointer<ChatRoomScreen> room_;
    MessageActions *actions_ = nullptr;
    RoomSearchBar *search_ = nullptr;
    PinnedBanner *banner_ = nullptr;
    SelectionHeader *selectionHeader_ = nullptr;
    std::unique_ptr<RowGestures> gestures_;
    std::unique_ptr<SelectDots> dots_;
    // The selection the dots were last drawn for.
    QSet<qint64> shownSelected_;
    QShortcut *escape_ = nullptr;
    bool wasSelecting_ = false;
    bool singles_ = false;
    // The translations last drawn (their rows are laid out again when one changes).
    QHash<QString, TranslationState> shownStates_;
    // What the bubbles were last laid out with: the query and the current hit.
    QString shownQuery_;
    std::optional<QString> shownHit_;  // the key of the row drawn as the current hit
    QStringList shownMatchKeys_;
};

} // namespace zelto
