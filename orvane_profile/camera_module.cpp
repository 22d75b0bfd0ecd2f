// The profile kit's camera (liborvane_profile_camera): Qt Multimedia is
// loaded with it, at the first photo taken with a camera, and only where
// the system lists one.

#include <QCamera>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

// How many cameras the system lists.
extern "C" Q_DECL_EXPORT int orvane_profile_camera_count() { return int(QMediaDevices::videoInputs().size()); }

// A modal dialog showing the camera (the front one when `front` and there
// is one, else the back one, else the first); accepted with the picture in
// its property "captured" (a QImage). The caller opens and deletes it.
extern "C" Q_DECL_EXPORT QDialog *orvane_profile_camera_dialog(QWidget *parent, bool front, const QString &takeText) {
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty()) return nullptr;
    QCameraDevice chosen = cameras.first();
    const QCameraDevice::Position wanted = front ? QCameraDevice::FrontFace : QCameraDevice::BackFace;
    for (const QCameraDevice &c : cameras)
        if (c.position() == wanted) chosen = c;

    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("kp_camera_dialog"));
    auto *layout = new QVBoxLayout(dialog);
    auto *preview = new QLabel(dialog);
    preview->setMinimumSize(480, 360);
    preview->setAlignment(Qt::AlignCenter);
    preview->setStyleSheet(QStringLiteral("background: #1E2427;"));
    layout->addWidget(preview, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    QPushButton *take = buttons->addButton(takeText, QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);

    auto *camera = new QCamera(chosen, dialog);
    auto *session = new QMediaCaptureSession(dialog);
    auto *capture = new QImageCapture(dialog);
    auto *sink = new QVideoSink(dialog);
    session->setCamera(camera);
    session->setImageCapture(capture);
    session->setVideoSink(sink);
    QObject::connect(sink, &QVideoSink::videoFrameChanged, preview, [preview](const QVideoFrame &frame) {
        const QImage image = frame.toImage();
        if (!image.isNull()) preview->setPixmap(QPixmap::fromImage(image.scaled(preview->size(), Qt::KeepAspectRatio)));
    });
    QObject::connect(capture, &QImageCapture::imageCaptured, dialog, [dialog, camera](int, const QImage &image) {
        camera->stop();
        dialog->setProperty("captured", image);
        dialog->accept();
    });
    QObject::connect(capture, &QImageCapture::errorOccurred, dialog, [dialog](int, QImageCapture::Error, const QString &) { dialog->reject(); });
    QObject::connect(take, &QPushButton::clicked, capture, [capture] { capture->capture(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::finished, camera, &QCamera::stop);
    camera->start();
    return dialog;
}
