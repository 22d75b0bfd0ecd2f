#pragma once
// The application's header bar: a title and action views, with a leading
// button chosen from where the bar stands: back when its navigator can go
// back; close (the side panel) inside the desktop side panel; back to the
// conversations inside a page of the page area on a narrow layout; none
// otherwise. The choice is made again when the bar shows and whenever the
// desktop pane changes.
//
// Children for widget tests: "app-bar-title" (QLabel), "app-bar-back" and
// "app-bar-close" (QToolButtons; at most one shown).

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace zelto {

class QAppBar : public QWidget {
    Q_OBJECT
public:
    enum class Leading { None, Back, Close, BackToChats };

    // Takes ownership of the actions.
    explicit QAppBar(const QString &title, const QList<QWidget *> &actions = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // What the leading button does where the bar stands now.
    Leading leading() const;
    // Chooses the leading button again.
    void refreshLeading();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onLeading();

    QToolButton *back_ = nullptr;
    QToolButton *close_ = nullptr;
    QLabel *title_ = nullptr;
    Leading leading_ = Leading::None;
};

} // namespace zelto
