#pragma once
// The action button of a drawing-list link and the signed-in opening of its
// page: the back office answers a one-time browser ticket for the link's
// page, and only an entry address that passes every check goes to the
// system browser.

#include <QAbstractButton>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>

#include <stdexcept>

namespace zelto {

// A failure of opening a drawing list: "Invalid drawing action", "Login
// required" or "Invalid browser ticket".
class DrawingBomError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens the page of drawing-list link `address` in the system browser through
// a browser ticket. Fails with DrawingBomError, or with the request's own
// ApiException; nothing opens then.
QCoro::Task<void> openDrawingBomAuthenticated(QString address);

// The same, with every failure shown as the toast "Could not open the
// drawing. Check your connection and sign in again." in the user's language.
QCoro::Task<void> openDrawingBomOrToast(QString address);

// An outlined button in `colour` (border and text) with its label centred and
// wrapped, at least 44 pixels high and at most 280 wide; a press opens the
// link through openDrawingBomOrToast. Object name "drawing-bom-button".
class DrawingBomActionButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 44;
    static constexpr int kMaxWidth = 280;

    DrawingBomActionButton(QString address, QString label, QColor colour, QWidget *parent = nullptr);

    const QString &address() const { return address_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect labelBox(int width) const;

    QString address_;
    QColor colour_;
};

} // namespace zelto
