#pragma once
// The right-hand pane of the status tab in the wide layout. While no story
// is open it shows the invitation to share status updates: a badge, the
// heading, the explanation, the "Create status" button and the privacy
// note, centred and at most 420 wide on a light grey background.

#include <QWidget>

namespace zelto {

class StatusDesktopPane : public QWidget {
public:
    static constexpr int kMaxWidth = 420;

    explicit StatusDesktopPane(QWidget *parent = nullptr);
};

} // namespace zelto
