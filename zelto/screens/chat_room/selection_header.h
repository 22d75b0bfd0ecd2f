#pragma once
// The room's bar while messages are selected, and the dot beside each
// selectable message.
//
// SelectionHeader: 60 px, light blue with a thin blue bottom border: cancel,
// the count, and copy, download all and delete buttons (copy and download all
// only when given). Children: "selection-close", "selection-count",
// "selection-copy", "selection-download-all", "selection-delete".

#include <QWidget>

#include <functional>

class QLabel;
class QPainter;

namespace zelto {

class IconBtn;

// "1 selected", "n selected" in the current language.
QString selectionCountText(int count);

class SelectionHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    struct Actions {
        std::function<void()> onCancel;
        std::function<void()> onDelete;
        std::function<void()> onCopy;         // no button without it
        std::function<void()> onDownloadAll;  // no button without it
    };
    explicit SelectionHeader(QWidget *parent = nullptr);
    // Shows `count` with the buttons `actions` offers.
    void set(int count, Actions actions);
    int count() const { return count_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int count_ = 0;
    Actions actions_;
    QLabel *label_ = nullptr;
    IconBtn *copy_ = nullptr;
    IconBtn *download_ = nullptr;
    IconBtn *delete_ = nullptr;
};

// The 22 px selection dot centred at `centre`: filled blue with a white check
// when selected, white with a light grey ring otherwise.
void paintSelectDot(QPainter &p, QPointF centre, bool selected);

} // namespace zelto
