#pragma once

#include "drivers/camerainfo.h"
#include "model/cameraconfig.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kr {

class CameraDriver;
struct Project;

// "Camera settings": name, protocol, address, port, VISCA address and the reverse flags of the
// manual control, with what the device at the address says it is. Refuses on OK a name or an
// address another camera of the project already has. Changes no project: the caller takes
// camera() after exec() returned 1.
class CameraDialog : public QDialog
{
    Q_OBJECT

public:
    // driver: the camera's running driver, or null for a new camera.
    CameraDialog(const CameraConfig &camera, const Project *project, CameraDriver *driver,
                 QWidget *parent = nullptr);

    // The camera as the form stands, with the identity read while the dialog was open.
    CameraConfig camera() const;

public slots:
    void accept() override;

private:
    void protocolChanged();
    void readInfo();
    // started: the camera as the form stood when the read began.
    void infoRead(CameraInfo info, const QByteArray &versionReply, const CameraConfig &started);
    void updateInfo(const QString &message);
    int selectedProtocol() const;

    CameraConfig config;
    const Project *project = nullptr;
    QPointer<CameraDriver> driver;
    bool reading = false;

    QLineEdit *nameEdit = nullptr;
    QComboBox *protocolBox = nullptr;
    QLineEdit *hostEdit = nullptr;
    QSpinBox *portBox = nullptr;
    QSpinBox *addressBox = nullptr;
    QCheckBox *reversePanBox = nullptr;
    QCheckBox *reverseTiltBox = nullptr;
    QCheckBox *reverseZoomBox = nullptr;
    QLabel *infoLabel = nullptr;
    QPushButton *readButton = nullptr;
};

} // namespace kr
