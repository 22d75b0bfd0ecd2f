#pragma once
// The search of the work lists: the app bar's search button and the field
// it shows under the bar. Each change of the text goes to `onSearch` (to be
// debounced), the keyboard's search action with `now`; closing the search
// while the field holds text clears it and searches at once for nothing.

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

namespace zelto {

class IconBtn;

class GySearch : public QObject {
public:
    using OnSearch = std::function<void(const QString &text, bool now)>;
    // `name` prefixes the children's object names: "<name>-search-btn", "<name>-search".
    GySearch(const QString &name, OnSearch onSearch, QObject *parent);

    IconBtn *button() const { return button_; }
    // What a screen lays out under its bar: the field with its room around it.
    QWidget *box() const { return box_; }
    QLineEdit *field() const { return field_; }
    bool open() const { return open_; }
    void toggle();

private:
    OnSearch onSearch_;
    IconBtn *button_ = nullptr;
    QWidget *box_ = nullptr;
    QLineEdit *field_ = nullptr;
    bool open_ = false;
};

} // namespace zelto
