#pragma once
// A notice the user must acknowledge: a title beside a location glyph, a
// message, bullet points with their own glyphs and one button. From a window
// width of 600 it is a centred dialog, below it a bottom sheet. Only the
// button closes it (Enter, keypad Enter and Escape press it): a click outside,
// a drag or the back action leave it open.
//
// Children for widget tests: "loc-notice" (the body), "loc-notice-ok" (the
// button), "loc-notice-title", "loc-notice-message", "loc-notice-point".

#include "zelto/core/notice_point.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class QPushButton;

namespace zelto {

// The notice's contents; the window width decides its narrow form.
class NoticeBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 600;
    // The header glyph (rounded Material).
    static inline const QString kIcon = QStringLiteral("my_location");

    NoticeBody(const QString &title, const QString &message, const QString &okLabel, const QList<NoticePoint> &points,
               bool narrow, QWidget *parent = nullptr);
    QPushButton *button() const { return button_; }
    bool narrow() const { return narrow_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *button_ = nullptr;
    bool narrow_ = false;
};

// Shows the notice over `context`'s window; finishes when it has been closed.
QCoro::Task<void> showNoticeDialog(QWidget *context, QString message, QString okLabel, QList<NoticePoint> points,
                                   QString title);

} // namespace zelto
