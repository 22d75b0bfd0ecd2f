/*
 * Keeps the row of stories the pane has open and announces changes through two observables, which
 * close() empties when the signed-in user changes.
 */
#include "zelto/screens/stories/status_pane.h"

#include "zelto/core/session.h"

#include <algorithm>

namespace zelto {

StatusPane &StatusPane::I() {
    static StatusPane pane;
    return pane;
}

StatusPane::StatusPane() {
    QObject::connect(&Session::I(), &Session::changed, &Session::I(), [this] {
        if (Session::I().userId() == owner_) return;
        authors_.clear();
        close();
    });
}

void StatusPane::open(StoryAuthorList authors, int index) {
    owner_ = Session::I().userId();
    authors_ = std::move(authors);
    startIndex_ = index;
    std::optional<qint64> selected;
    if (!authors_.isEmpty()) selected = authors_[std::clamp(index, 0, int(authors_.size()) - 1)]->userId;
    selectedUserId_.set(selected);
    // The serial is set last, so an observer woken by it finds the authors, the start index and
    // the selection in place.
    openSerial_.set(++counter_);
}

void StatusPane::close() {
    openSerial_.set(std::nullopt);
    selectedUserId_.set(std::nullopt);
}

void StatusPane::resetForTesting() {
    close();
    authors_.clear();
    startIndex_ = 0;
    counter_ = 0;
}

} // namespace zelto
