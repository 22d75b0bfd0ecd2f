#pragma once
// What the story editor screen edits, without a window: the items, the
// current one, the tool and its settings, the selected overlay, the canvas
// gestures (drag, pinch, turn, wheel, tap) and what sending hands to the
// queue. The screen lays it out, runs the pickers, dialogs and the video
// preview, and forwards input here.

#include "zelto/screens/stories/story_edit_model.h"

#include <QObject>
#include <QSizeF>

#include <optional>

namespace zelto::detail {

class StoryEditorState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxItems = 10;
    static constexpr QRgb kDefaultDrawColor = 0xFFEF4444;

    explicit StoryEditorState(QList<StoryPick> picks, QObject *parent = nullptr);

    const QList<ItemPtr> &items() const { return items_; }
    int index() const { return index_; }
    // The current item, none when there is none.
    ItemPtr current() const;
    // The current item when it is a decoded photo.
    ItemPtr editable() const;

    Tool tool() const { return tool_; }
    bool hd() const { return hd_; }
    QRgb drawColor() const { return drawColor_; }
    double penWidth() const { return penWidth_; }
    double mosaicWidth() const { return mosaicWidth_; }
    const QString &shape() const { return shape_; }
    const OverlayPtr &selected() const { return selected_; }
    bool sending() const { return sending_; }
    bool muted() const { return muted_; }

    // The tool, or none when it was active already; the selection goes. The
    // text tool never stays: true means "open the text dialog for a new text".
    bool setTool(Tool tool);
    void toggleHd();
    void setDrawColor(QRgb color);
    void setPenWidth(double width);
    void setMosaicWidth(double width);
    void setShape(const QString &shape);
    void setFilter(const QString &filter);
    void setMuted(bool muted);
    void turn();
    void resetCrop();
    void setCrop(QRectF crop);
    // Escape: back to no tool and no selection; false when there was nothing
    // to leave (the screen then closes).
    bool escape();

    bool canUndo() const;
    void undo();
    void removeSelected();
    // Size of the selected overlay from the slider, and the 15° turn.
    void setSelectedSize(double size);
    void turnSelected();
    // The slider's range for the selected overlay.
    double sliderMax() const;

    // ---- overlays
    // A new overlay at the current item's visible centre, on top and selected.
    OverlayPtr addOverlay(const QString &kind, const QString &text, QRgb color = 0xFFFFFFFF, bool background = false);
    // A text dialog's answer for `overlay` (none: a new text).
    void applyText(const OverlayPtr &overlay, const TextResult &result);
    // Takes a sticker out again whose picture could not be loaded.
    void dropOverlay(const OverlayPtr &overlay);

    // ---- items
    void select(int index);
    // Removes the item; false when none is left (the screen closes).
    bool remove(int index);
    // Appends what fits; `tooMany` tells whether some were left out. The
    // first new item becomes current. Gives the new items.
    QList<ItemPtr> add(const QList<StoryPick> &picks, bool *tooMany);
    // Releases the pictures of every item (closing without sending).
    void releaseAll();

    // ---- canvas
    void setCanvasSize(QSizeF size) { canvasSize_ = size; }
    QSizeF canvasSize() const { return canvasSize_; }
    Geo geometry() const;
    // The topmost overlay whose last hit box holds `at`.
    OverlayPtr hitOverlay(QPointF at) const;
    void scaleStart(QPointF focal, int pointers);
    void scaleUpdate(QPointF focal, double scale, double rotation, int pointers);
    void scaleEnd();
    void tap(QPointF at);
    void wheel(double dy);
    const Stroke *drawing() const;

    // ---- sending
    enum class SendCheck { nothing, stillDecoding, ready };
    SendCheck sendCheck() const;
    // One draft per item; marks the editor as sent. `currentVideoMs` is the
    // current video's length when its preview runs.
    QList<StoryDraft> takeDrafts(std::optional<qint64> currentVideoMs);

signals:
    void changed();
    // The current item changed (select, remove, add).
    void currentChanged();

private:
    void clearSelection() { selected_.reset(); }

    QList<ItemPtr> items_;
    int index_ = 0;
    Tool tool_ = Tool::none;
    bool hd_ = false;
    QRgb drawColor_ = kDefaultDrawColor;
    double penWidth_ = 0.012;
    double mosaicWidth_ = 0.06;
    QString shape_ = QStringLiteral("rect");
    OverlayPtr selected_;
    int stroke_ = -1;  // index of the stroke being drawn
    QSizeF canvasSize_;
    QPointF startFocal_, startPos_;
    double startSize_ = 1, startAngle_ = 0;
    bool muted_ = true;
    bool sending_ = false;
};

} // namespace zelto::detail
