#pragma once
// What the wide status tab has open: the row of authors the embedded viewer
// pages through, where it started, and whose stories show now. It lives for
// the whole run, across tab switches; close() clears it, and so does a change
// of the signed-in user (the next user never sees the stories opened before).
// Every open() gives a new serial, so opening the same author again starts a
// fresh viewer.

#include "zelto/api/story_records.h"

#include "framework/observable.h"

#include <optional>

namespace zelto {

class StatusPane {
public:
    static StatusPane &I();
    StatusPane(const StatusPane &) = delete;
    StatusPane &operator=(const StatusPane &) = delete;

    // None while nothing is open; a new number at each open().
    framework::Observable<std::optional<int>> &openSerial() { return openSerial_; }
    // The author shown in the pane.
    framework::Observable<std::optional<qint64>> &selectedUserId() { return selectedUserId_; }
    const StoryAuthorList &authors() const { return authors_; }
    int startIndex() const { return startIndex_; }

    // Opens `authors` at `index`: the author there is selected (none for an
    // empty row) and the serial moves on.
    void open(StoryAuthorList authors, int index);
    // Nothing open, nothing selected.
    void close();

    // For tests: back to the state of a new run.
    void resetForTesting();

private:
    StatusPane();

    framework::Observable<std::optional<int>> openSerial_{std::nullopt};
    framework::Observable<std::optional<qint64>> selectedUserId_{std::nullopt};
    StoryAuthorList authors_;
    int startIndex_ = 0;
    int counter_ = 0;
    qint64 owner_ = 0;  // the signed-in user at the last open
};

} // namespace zelto
