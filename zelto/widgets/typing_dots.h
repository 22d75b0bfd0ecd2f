#pragma once
// The three dots that say someone is at work: a pill 20 high tinted in the
// phase colour, a microphone first for a recording, and three dots that rise
// and fall one after the other over a 1050 ms cycle. One animation drives all
// three dots; it runs on framework::Clock only while the view is shown.
//
// paint() draws the same dots with any painter (the conversation list's
// delegate uses it), so the widget and the rows share one look.

#include "framework/clock.h"

#include <QString>
#include <QWidget>

class QPainter;

namespace zelto {

class TypingDots : public QWidget {
    Q_OBJECT
public:
    static constexpr framework::Duration kCycle{1050};
    // How often the shown dots repaint.
    static constexpr framework::Duration kFrame{33};
    static constexpr int kHeight = 20;

    explicit TypingDots(QString phase, QWidget *parent = nullptr);

    void setPhase(const QString &phase);
    const QString &phase() const { return phase_; }
    bool animating() const { return frame_.isActive(); }
    // The animation's value now, in [0, 1).
    double value() const;

    // The weight of a dot at cycle position x: it rises and falls once during
    // the first 60 % of each cycle and rests for the remaining 40 %.
    static double wave(double x);
    // The weight of dot i (0, 1, 2) at animation value t.
    static double dotWeight(int i, double t) { return wave(t - 0.133 * i); }
    // The pill's size for `phase`.
    static QSize pillSize(const QString &phase);
    // Draws the pill with its top left at `topLeft`, at animation value `t`.
    static void paint(QPainter &p, QPointF topLeft, const QString &phase, double t);
    // The animation value at a steady time (every view shares the same phase).
    static double valueAt(framework::TimePoint t);

    QSize sizeHint() const override { return pillSize(phase_); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString phase_;
    framework::Timer frame_;
};

} // namespace zelto
