#pragma once
// An always-open column of language rows for settings pages and menus: one
// row per code with its flag and name, the selected one highlighted and
// checked. Tapping a row (the selected one too) calls the pick action with
// the row's code; the host may then move the selection with setSelected,
// and the rows' tint follows over 200 ms. The colours come from the palette: Highlight is the
// primary colour, WindowText the text on the surface.

#include "framework/tween.h"

#include <QAbstractButton>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace orvane_lang_picker {

class OrvaneFlag;

class OrvaneLangList : public QWidget {
public:
    struct Options {
        QString selected;                      // compared exactly with each code
        QStringList codes;                     // in display order; pseudo-codes allowed
        std::function<void(const QString &)> onPick;
        QHash<QString, QString> labels;        // names that replace the table's
        double flagSize = 26;
        bool autofocusSelected = false;        // the selected row takes the focus when first shown
    };

    explicit OrvaneLangList(Options options, QWidget *parent = nullptr);

    // Selects the row of `code` (none when no row has it).
    void setSelected(const QString &code);

    // One row of the list. Its object name is "lang-" followed by its code.
    class Row : public QAbstractButton {
    public:
        static constexpr framework::Duration kTintChange{200};
        Row(const QString &code, const QString &name, const QString &flagCode, double flagSize, bool selected,
            QWidget *parent);
        QString code() const { return code_; }
        QString name() const { return text(); }
        bool selected() const { return isChecked(); }
        void setSelected(bool selected);
        // How much of the selected tint the row shows now, 0 to 1.
        double tint() const { return tint_.value(); }
        OrvaneFlag *flag() const { return flag_; }
        QSize sizeHint() const override;
        QSize minimumSizeHint() const override { return sizeHint(); }

    protected:
        void paintEvent(QPaintEvent *event) override;
        void resizeEvent(QResizeEvent *event) override;
        void nextCheckState() override {}  // a tap never changes the selection itself

    private:
        QString code_;
        OrvaneFlag *flag_;
        framework::Tween tint_{[this](double) { update(); }};
    };

    QList<Row *> rows() const { return rows_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<Row *> rows_;
    bool autofocus_ = false;
    bool focused_ = false;
};

} // namespace orvane_lang_picker
