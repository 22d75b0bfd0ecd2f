#pragma once
// A compact language chooser: a button with the selected language's flag and
// "label: name"; a click opens a menu of the given codes (flag, name, a tick
// at the selected one) and a choice calls the change action with its code.
// The button shows the new choice only when the host sets it (setSelected).
//
// Object names: "lang-picker" for the button, "lang-picker-menu" for the menu.

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

#include <QMenu>

namespace orvane_lang_picker {

class OrvaneFlag;

class OrvaneLangPicker : public QAbstractButton {
    Q_OBJECT
public:
    OrvaneLangPicker(QString selected, QStringList codes, std::function<void(const QString &)> onChange, QString label,
                     QWidget *parent = nullptr);

    QString selected() const { return selected_; }
    void setSelected(const QString &code);
    // "label: name" as the button reads.
    QString caption() const;
    // The menu while it is open.
    QMenu *menu() const { return menu_; }
    // Opens the menu under the button (a click does the same).
    void openMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString selected_;
    QStringList codes_;
    std::function<void(const QString &)> onChange_;
    QString label_;
    QPointer<QMenu> menu_;
};

} // namespace orvane_lang_picker
