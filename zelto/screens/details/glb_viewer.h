#pragma once
// A 3D model sent as a GLB file: the header with the name, "3D model" and a
// download button, above the interactive viewer fed from the attachment
// cache. GLB files from the chat often carry primitives without a material,
// which would show in plain grey: the viewer gets them with the client's
// orange default. The cached file itself is never changed.
//
// Children for widget tests: "glb-viewer" (the screen), "glb-download",
// "sdtv3d-view".

#include <QByteArray>
#include <QString>
#include <QWidget>

namespace orvane_sales_design_tv {
class Sdtv3dView;
}

namespace zelto {

class QAppBar;

// The file with a material "zelto-default" added and set on every primitive
// whose material is absent or null; the bytes unchanged when none lacks one,
// when the file is not a GLB whose first chunk is JSON, or on any failure.
QByteArray glbWithDefaultMaterial(const QByteArray &glb);

class GlbViewerScreen : public QWidget {
    Q_OBJECT
public:
    GlbViewerScreen(QString url, QString fileName, QWidget *parent = nullptr);
    const QString &url() const { return url_; }
    const QString &fileName() const { return fileName_; }
    QAppBar *appBar() const { return bar_; }
    orvane_sales_design_tv::Sdtv3dView *view() const { return view_; }
    // The viewer's language for the app's language code ("ja" -> "jp", "pt", else "en").
    static QString viewerLanguage(const QString &appCode);

private:
    QString url_, fileName_;
    QAppBar *bar_ = nullptr;
    orvane_sales_design_tv::Sdtv3dView *view_ = nullptr;
};

} // namespace zelto
