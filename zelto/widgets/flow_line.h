#pragma once
// A short line of list information laid out to the width it gets: a leading
// view (participant avatars, say), coloured tags in capitals, and a trailing
// note. Tags that do not fit go to a new line; the note shows only where at
// least 40 pixels are left on the last line, never on a line of its own.
//
// Object names for widget tests: "flow-tag-<i>" for the i-th tag, "flow-note".

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace zelto {

struct TagSpec {
    QString label;
    QColor fg;
    QColor bg;
};

// Where each piece goes at a width.
struct FlowPlan {
    // For each line, the tag indexes on it (the lead is on the first line).
    std::vector<std::vector<int>> lines;
    // The width each tag gets (its measured width, at most the line's).
    std::vector<double> tagWidths;
    bool noteShown = false;
    double noteWidth = 0;  // the rest of the last line
};

class FlowLine : public QWidget {
    Q_OBJECT
public:
    static constexpr double kGap = 6;
    static constexpr double kLineGap = 4;
    static constexpr double kMinNote = 40;

    explicit FlowLine(QWidget *parent = nullptr);

    // `leadWidth` is what `lead` takes (0 for none); the line owns `lead`.
    void setLead(QWidget *lead, double leadWidth);
    void setTags(QList<TagSpec> tags);
    void setNote(const QString &note);

    // The tag font (size 10, weight 700, letter spacing 0.5) at the text scale `scale`.
    static QFont tagFont(double scale = 1.0);
    // A tag's width: its label in capitals measured with `font`, plus 12 and 1.
    static double tagWidth(const QString &label, const QFont &font);
    // The plan for width `width`, given each tag's measured width.
    static FlowPlan plan(double width, double leadWidth, const std::vector<double> &measured, bool hasNote);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

    const FlowPlan &currentPlan() const { return plan_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void place(int width);
    FlowPlan planFor(int width) const;
    double textScale() const;

    QPointer<QWidget> lead_;
    double leadWidth_ = 0;
    QList<TagSpec> tags_;
    QString note_;
    QList<QWidget *> tagViews_;
    QPointer<QWidget> noteView_;
    FlowPlan plan_;
};

} // namespace zelto
