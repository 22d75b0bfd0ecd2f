#pragma once
// A person's or agent's name; for an AI agent followed by a small "AI"
// marker (object name "agent-name-marker") whose tooltip appears only while
// a mouse pointer rests on it. The name is one line, cut with an ellipsis,
// and shrinks before the marker does. Children: "agent-name-text".
//
// paint() draws the same in a delegate and answers the width it took.

#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class QPainter;

namespace zelto {

class ElidedLabel;

class AgentName : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMarkerGap = 5;

    AgentName(const QString &name, bool agent, const QFont &font, const QColor &colour, QWidget *parent = nullptr);

    void set(const QString &name, bool agent);
    QString name() const;
    bool agent() const;
    ElidedLabel *label() const { return label_; }
    QLabel *marker() const { return marker_; }

    // "IA" / "AI" / "AI".
    static QString markerText();
    // "Agent (IA)" / "エージェント（AI）" / "Agent (AI)".
    static QString markerTooltip();
    static QFont markerFont();
    // The marker chip's size.
    static QSize markerSize();
    // Draws the name (and marker) left-aligned in `box`, vertically centred;
    // answers the width used.
    static int paint(QPainter &p, const QRect &box, const QString &name, bool agent, const QFont &font,
                     const QColor &colour);

private:
    ElidedLabel *label_ = nullptr;
    QLabel *marker_ = nullptr;
};

} // namespace zelto
