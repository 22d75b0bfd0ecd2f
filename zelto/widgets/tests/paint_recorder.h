#pragma once
// What a change repaints: PaintRecorder records what a widget and its
// children paint (which widget, which region in the root's coordinates;
// children added later are watched too), RowRepaints turns that into the rows
// of a painted list. Also the one-colour photos those tests serve.

#include <QAbstractItemView>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QEvent>
#include <QList>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QStringList>
#include <QWidget>

#include "testing/fake_server.h"
#include "testing/fixtures.h"
#include "zelto/widgets/conversation_tile.h"

#include <chrono>
#include <functional>

namespace zelto::test {

class PaintRecorder : public QObject {
public:
    struct Paint {
        QPointer<QWidget> widget;
        QString name;   // the widget's object name (or class name) when it painted
        QRegion region; // in the root's coordinates
    };

    explicit PaintRecorder(QWidget *root) : root_(root) { watch(root); }

    void clear() { paints_.clear(); }
    const QList<Paint> &paints() const { return paints_; }
    // Everything painted since the last clear().
    QRegion region() const {
        QRegion all;
        for (const Paint &p : paints_) all += p.region;
        return all;
    }
    // The widgets that painted, by name, each once.
    QStringList painted() const {
        QStringList out;
        for (const Paint &p : paints_)
            if (!out.contains(p.name)) out << p.name;
        return out;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType()) child->installEventFilter(this);
        } else if (event->type() == QEvent::Paint && root_ && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            QRegion r = static_cast<QPaintEvent *>(event)->region();
            r.translate(w == root_ ? QPoint() : w->mapTo(root_.data(), QPoint(0, 0)));
            const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
            paints_ << Paint{w, name, r};
        }
        return false;
    }

private:
    void watch(QWidget *w) {
        w->installEventFilter(this);
        for (QWidget *c : w->findChildren<QWidget *>()) c->installEventFilter(this);
    }

    QPointer<QWidget> root_;
    QList<Paint> paints_;
};

// A PNG of one colour, for photos the fake server or the image cache hands out.
inline QByteArray solidPng(QColor color, QSize size = {60, 40}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The ids (`idRole`) of the rows of `view` that a recorder on its viewport saw painted.
inline QList<qint64> paintedRows(const QAbstractItemView *view, const PaintRecorder &viewport, int idRole) {
    QList<qint64> out;
    const QRegion painted = viewport.region();
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        if (painted.intersects(view->visualRect(index) & view->viewport()->rect()))
            out << index.data(idRole).toLongLong();
    }
    return out;
}

// Which rows of a painted list a change repaints.
class RowRepaints {
public:
    RowRepaints(QAbstractItemView *view, int idRole) : view_(view), idRole_(idRole), paints_(view->viewport()) {}

    // Runs `change` and answers the rows painted after it; `some` waits for a first paint.
    QList<qint64> after(const std::function<void()> &change, bool some) {
        testing_support::pumpEvents();
        paints_.clear();
        change();
        if (some && !testing_support::pumpUntil([&] { return !paints_.paints().isEmpty(); })) return {-1};
        testing_support::pumpEvents();
        return paintedRows(view_, paints_, idRole_);
    }
    // Starts the record over at each photo `images` reports (what is painted next is what it repaints).
    void followArrivals(TileImages *images) {
        QObject::connect(images, &TileImages::arrived, &paints_, [this](const QString &url) {
            paints_.clear();
            arrivals_ << url;
        });
    }
    // Waits for the `n`-th photo and answers the rows painted after it.
    QList<qint64> afterArrival(int n) {
        if (!testing_support::pumpUntil([&] { return arrivals_.size() >= n; })) return {-1};
        testing_support::pumpEvents();
        return paintedRows(view_, paints_, idRole_);
    }

private:
    QAbstractItemView *view_;
    int idRole_;
    PaintRecorder paints_;
    QStringList arrivals_;
};

// Two photos on `server`: "/img/a.png" (red) at once, "/img/b.png" (blue) after 5 s of clock time.
inline void serveTwoPhotos(testing_support::FakeServer &server) {
    using testing_support::FakeResponse;
    server.on("GET", "img/a.png", FakeResponse::text(solidPng(Qt::red), 200, "image/png"));
    FakeResponse late = FakeResponse::text(solidPng(Qt::blue), 200, "image/png");
    late.delay = std::chrono::milliseconds(5000);
    server.on("GET", "img/b.png", late);
}

} // namespace zelto::test
