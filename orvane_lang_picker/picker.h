#pragma once
// A compact language chooser: an outlined button with the current language's
// flag, its name in bold and a drop-down arrow; its tooltip and accessible
// name read "caption: name". Pressing it opens a popup menu of the offered
// codes (flag, name, a tick at the current one) with the keyboard focus on
// the current language, so arrow keys start there; Escape closes it.
// Choosing another language than the current one calls the change action
// with its code; the button shows the new choice once the host sets it
// (setSelected).
//
// Object names: "lang-picker" for the button, "lang-picker-menu" for the
// popup, "lang-" + code for its items. Colours come from the palette:
// Highlight is the primary colour, WindowText the text, Mid the outline.

#include <QAbstractButton>
#include <QFrame>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvane_lang_picker {

class OrvaneLangPicker : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        QString value;                            // the current language
        QStringList codes;                        // offered in the menu, in order
        std::function<void(const QString &)> onChanged;
        QString label;                            // the caption in the tooltip and accessible name
        QHash<QString, QString> labels;           // names that replace the table's
        bool expand = false;                      // fill the width, cutting a long name
        double flagSize = 22;
    };

    explicit OrvaneLangPicker(Options options, QWidget *parent = nullptr);
    OrvaneLangPicker(QString selected, QStringList codes, std::function<void(const QString &)> onChange, QString label,
                     QWidget *parent = nullptr);

    QString selected() const { return o_.value; }
    void setSelected(const QString &code);
    void setCodes(const QStringList &codes);
    // The current language's name: the host's label for it, else its native name.
    QString name() const;
    // "caption: name", the tooltip and accessible name.
    QString caption() const;
    // The popup while it is open.
    QFrame *menu() const { return menu_ && menu_->isVisible() ? menu_.data() : nullptr; }
    // Opens the popup under the button, or closes it when it is open (a press does the same).
    void openMenu();

    // The language whose glyph forms a name is shown with: Japanese for "jp"
    // and "ja", Simplified Chinese for codes starting "zh", none otherwise.
    static std::optional<QLocale> localeOf(const QString &code);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // One item of the popup.
    class MenuItem : public QAbstractButton {
    public:
        MenuItem(const QString &code, const QString &name, const QString &flagCode, double flagSize, bool selected,
                 QWidget *parent);
        QString code() const { return code_; }
        bool selected() const { return selected_; }
        QSize sizeHint() const override;

    protected:
        void paintEvent(QPaintEvent *event) override;
        void keyPressEvent(QKeyEvent *event) override;

    private:
        QString code_;
        QString flagCode_;
        double flagSize_;
        bool selected_;
    };

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshCaption();
    void choose(const QString &code);

    Options o_;
    QPointer<QFrame> menu_;
};

} // namespace orvane_lang_picker
