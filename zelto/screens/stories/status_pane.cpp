#include "zelto/screens/stories/status_pane.h"

#include <algorithm>

namespace zelto {

StatusPane &StatusPane::I() {
    static StatusPane pane;
    return pane;
}

void StatusPane::open(StoryAuthorList authors, int index) {
    authors_ = std::move(authors);
    startIndex_ = index;
    std::optional<qint64> selected;
    if (!authors_.isEmpty()) selected = authors_[std::clamp(index, 0, int(authors_.size()) - 1)]->userId;
    selectedUserId_.set(selected);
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
