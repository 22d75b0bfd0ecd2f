#pragma once
// The application's header bar: a title and action views, with a leading
// button chosen from where the bar stands: back when its navigator can go
// back; close (the side panel) inside the desktop side panel; back to the
// conversations inside a page of the page area on a narrow layout; none
// otherwise. The choice is made again when the bar shows and whenever the
// desktop pane changes.
//
// A given leading view replaces the automatic button; `onBack`, when set,
// replaces going back (never closing the side panel).
//
// Children for widget tests: "app-bar-title", "app-bar-subtitle" (QLabels),
// "app-bar-back" and "app-bar-close" (QToolButtons; at most one shown).

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace zelto {

class QAppBar : public QWidget {
    Q_OBJECT
public:
    enum class Leading { None, Back, Close, BackToChats, Custom };
    // The bar's own height, without `bottom`.
    static constexpr int kHeight = 56;

    // Takes ownership of the actions.
    explicit QAppBar(const QString &title, const QList<QWidget *> &actions = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setSubtitle(const QString &subtitle);
    QString subtitle() const;
    // Replaces the automatic leading button (nullptr restores it); takes ownership.
    void setLeadingView(QWidget *leading);
    // Shown under the bar; takes ownership.
    void setBottom(QWidget *bottom);
    void setOnBack(std::function<void()> onBack) { onBack_ = std::move(onBack); }
    // 56 plus the preferred height of `bottom`.
    int preferredHeight() const;
    QSize sizeHint() const override;
    // What the leading button does where the bar stands now.
    Leading leading() const;
    // Chooses the leading button again.
    void refreshLeading();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onLeading();

    QToolButton *back_ = nullptr;
    QToolButton *close_ = nullptr;
    QHBoxLayout *row_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *subtitle_ = nullptr;
    QPointer<QWidget> leadingView_;
    QPointer<QWidget> bottom_;
    std::function<void()> onBack_;
    Leading leading_ = Leading::None;
};

} // namespace zelto
