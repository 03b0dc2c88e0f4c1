/*
 * Edits the settings of one camera on a private copy, config. camera() lays the form's fields over
 * that copy, so what has no field, such as the id or the MAC address, is carried through. A read
 * runs from readInfo through a CameraInfoReader to infoRead, which stores the answer in config,
 * and updateInfo rebuilds the text shown from there. protocolChanged keeps the enabled fields and
 * the port in step with the protocol and the running read. accept() checks the result against the
 * project's other cameras before the dialog may close.
 */
#include "widgets/cameradialog.h"

#include "drivers/cameradriver.h"
#include "model/bilingual.h"
#include "model/project.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace kr {

namespace {

constexpr int dialogWidth = 460;

// Ports a user is taken to have left at a protocol's default; any other port was typed.
bool isDefaultPort(int port)
{
    return port == defaultPort(Protocol::ViscaUdp) || port == defaultPort(Protocol::ViscaTcp) ||
           port == defaultPort(Protocol::PanasonicPtz);
}

// Compares how a device is reached. Name and reverse settings do not count, so editing them during
// a read does not void its answer.
bool sameDevice(const CameraConfig &a, const CameraConfig &b)
{
    return a.host == b.host && a.port == b.port && a.protocol == b.protocol;
}

} // namespace

// project_ and driver_ may be null. The checks against other cameras are then left out, and a read
// does without the driver's reply.
CameraDialog::CameraDialog(const CameraConfig &camera, const Project *project_,
                           CameraDriver *driver_, QWidget *parent)
    : QDialog(parent), config(camera), project(project_), driver(driver_)
{
    setWindowTitle(bilingual("Camera settings", "カメラの設定"));

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    nameEdit = new QLineEdit(camera.name, this);
    nameEdit->setObjectName(QStringLiteral("name"));
    form->addRow(bilingual("Name", "名前"), nameEdit);

    protocolBox = new QComboBox(this);
    protocolBox->setObjectName(QStringLiteral("protocol"));
    // The protocol is kept as the item's data and read back by selectedProtocol, so the order of
    // the entries is free.
    for (int p : {Protocol::ViscaUdp, Protocol::ViscaTcp, Protocol::PanasonicPtz,
                  Protocol::PanasonicUe4, Protocol::Simulator})
        protocolBox->addItem(protocolName(p), p);
    // findData returns -1 for a protocol that is not listed, and the first entry is selected
    // instead.
    protocolBox->setCurrentIndex(std::max(0, protocolBox->findData(camera.protocol)));
    form->addRow(bilingual("Protocol", "通信方式"), protocolBox);

    hostEdit = new QLineEdit(camera.host, this);
    hostEdit->setObjectName(QStringLiteral("host"));
    hostEdit->setPlaceholderText(bilingual("e.g. 192.168.1.100", "例：192.168.1.100"));
    form->addRow(bilingual("IP address", "IP アドレス"), hostEdit);

    portBox = new QSpinBox(this);
    portBox->setObjectName(QStringLiteral("port"));
    portBox->setRange(1, 65535);
    // A simulator camera is stored with port 0, which the box cannot show. It gets a default port
    // instead of 1, so that protocolChanged still recognises it as untouched and replaces it once
    // a network protocol is chosen.
    portBox->setValue(camera.port < 1 ? defaultPort(Protocol::ViscaUdp) : camera.port);
    form->addRow(bilingual("Port", "ポート"), portBox);

    addressBox = new QSpinBox(this);
    addressBox->setObjectName(QStringLiteral("address"));
    // VISCA numbers its devices 1 to 7. The spin box pulls a stored value outside that range to
    // the nearer end.
    addressBox->setRange(1, 7);
    addressBox->setValue(camera.address);
    addressBox->setToolTip(bilingual("Camera address for IP VISCA (TCP). Usually 1",
                                     "IP VISCA（TCP）で使うカメラのアドレスです。ふつうは 1"));
    form->addRow(bilingual("VISCA address", "VISCA アドレス"), addressBox);

    const QString reverseTip = bilingual("Turns the manual control the other way round. Presets "
                                         "are not affected",
                                         "手動操作の向きを逆にします。プリセットには影響しません");
    const auto reverseBox = [&](const QString &text, const char *name, bool checked) {
        auto *box = new QCheckBox(text, this);
        box->setObjectName(QLatin1String(name));
        box->setChecked(checked);
        box->setToolTip(reverseTip);
        return box;
    };
    reversePanBox = reverseBox(bilingual("Pan", "パン（左右）"), "reversePan", camera.reversePan);
    reverseTiltBox =
        reverseBox(bilingual("Tilt", "チルト（上下）"), "reverseTilt", camera.reverseTilt);
    reverseZoomBox = reverseBox(bilingual("Zoom", "ズーム"), "reverseZoom", camera.reverseZoom);
    auto *reverseRow = new QHBoxLayout;
    reverseRow->addWidget(reversePanBox);
    reverseRow->addWidget(reverseTiltBox);
    reverseRow->addWidget(reverseZoomBox);
    reverseRow->addStretch();
    form->addRow(bilingual("Reverse controls", "操作を反転"), reverseRow);

    // Plain text: the lines carry what devices and camera names say, never markup.
    infoLabel = new QLabel(this);
    infoLabel->setObjectName(QStringLiteral("info"));
    infoLabel->setTextFormat(Qt::PlainText);
    infoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    infoLabel->setWordWrap(true);
    readButton =
        new QPushButton(bilingual("Read camera information again", "カメラの情報を再取得"), this);
    readButton->setObjectName(QStringLiteral("read"));
    // Buttons in a dialog are auto-default, so Enter in a text field could otherwise start a read
    // instead of pressing OK.
    readButton->setAutoDefault(false);
    readButton->setToolTip(bilingual(
        "Asks the device at the address above who it is. Use it after changing the IP address "
        "or replacing the camera. OK keeps the result",
        "上のアドレスにある機器に、何の機器かを問い合わせます。IP アドレスを変えたときや"
        "カメラを取り替えたときに使います。OK で結果を残します"));
    auto *infoColumn = new QVBoxLayout;
    infoColumn->addWidget(infoLabel);
    infoColumn->addWidget(readButton, 0, Qt::AlignLeft);
    form->addRow(bilingual("Camera", "カメラの情報"), infoColumn);
    connect(readButton, &QPushButton::clicked, this, &CameraDialog::readInfo);

    QLabel *note = makeLabel(
        bilingual(
            "FoMaKo FMK20SDI: port 52381 for VISCA over IP (UDP), port 5678 for IP VISCA (TCP).\n"
            "Sony BRC / SRG / ILME-FR7: VISCA over IP (UDP), port 52381. Switch VISCA over IP "
            "on in the camera.\n"
            "Panasonic AW-HE / AW-UE: \"Panasonic HTTP (PTZ)\", port 80. AW-UE4: \"Panasonic "
            "HTTP (AW-UE4)\"; it cuts its picture out of a wide one and has three fixed speeds.\n"
            "Tried on a camera: FMK20SDI and AW-UE4. The others follow the makers' command "
            "lists.\n"
            "The simulator is a virtual camera on screen, for trying moves without hardware.",
            "FoMaKo FMK20SDI：VISCA over IP（UDP）はポート 52381、IP VISCA（TCP）はポート "
            "5678。\n"
            "Sony BRC / SRG / ILME-FR7：VISCA over IP（UDP）、ポート 52381。カメラ側で "
            "VISCA over IP をオンにしてください。\n"
            "Panasonic AW-HE / AW-UE：「Panasonic HTTP（首振り）」、ポート 80。AW-UE4："
            "「Panasonic HTTP（AW-UE4）」。広い映像から切り出して映し、速さは固定の 3 段階です。\n"
            "実機で試したもの：FMK20SDI と AW-UE4。ほかはメーカーのコマンド表に沿っています。\n"
            "シミュレーターは画面上の仮想カメラで、機材なしで動きを試せます。"),
        "note", this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CameraDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CameraDialog::reject);
    layout->addWidget(buttons);

    // An empty message shows what is stored about the camera. The dialog is not visible yet, so
    // its size is left to the resize at the end.
    updateInfo(QString());
    // Connected only now that all the fields exist, since the slot uses the port, host and address
    // fields and the read button. The call below then sets their first state by hand.
    connect(protocolBox, &QComboBox::currentIndexChanged, this, &CameraDialog::protocolChanged);
    protocolChanged();
    // The wrapped labels grow taller at this width than at the width of the size hint.
    resize(dialogWidth, std::max(sizeHint().height(), heightForWidth(dialogWidth)));
}

int CameraDialog::selectedProtocol() const
{
    return protocolBox->currentData().toInt();
}

CameraConfig CameraDialog::camera() const
{
    // Starting from config keeps the id and whatever a read has stored; the lines below replace
    // just what the form shows.
    CameraConfig c = config;
    c.name = nameEdit->text().trimmed();
    // A name of blanks alone is empty after trimming and gets the default name.
    if (c.name.isEmpty())
        c.name = bilingual("Camera", "カメラ");
    const int p = selectedProtocol();
    c.setProtocol(p);
    // The simulator has no network address, so fixed values are stored. The fields themselves keep
    // what was typed, and it applies again if a network protocol is chosen before OK.
    if (p == Protocol::Simulator) {
        c.host = QStringLiteral("sim");
        c.port = 0;
    } else {
        c.host = hostEdit->text().trimmed();
        c.port = portBox->value();
    }
    // Taken over even when the box is disabled, so a VISCA address survives a change to another
    // protocol.
    c.address = addressBox->value();
    c.reversePan = reversePanBox->isChecked();
    c.reverseTilt = reverseTiltBox->isChecked();
    c.reverseZoom = reverseZoomBox->isChecked();
    return c;
}

void CameraDialog::protocolChanged()
{
    const int p = selectedProtocol();
    const bool sim = p == Protocol::Simulator;
    hostEdit->setEnabled(!sim);
    portBox->setEnabled(!sim);
    addressBox->setEnabled(p == Protocol::ViscaTcp);
    // The reading flag keeps the button off when the protocol is changed during a read; without it
    // a second read could be started.
    readButton->setEnabled(!sim && !reading);
    // The port box is left alone, so a typed port is still there when the user leaves the
    // simulator again.
    if (sim)
        return;
    // A port left at the UDP default moves to the TCP default when TCP is chosen, while a typed
    // 8080 stays.
    if (isDefaultPort(portBox->value()))
        portBox->setValue(defaultPort(p));
}

void CameraDialog::readInfo()
{
    // A snapshot of the form at the start of the read. infoRead compares it with the form as it
    // stands when the answer comes.
    const CameraConfig c = camera();
    if (c.host.isEmpty()) {
        updateInfo(bilingual("Enter the IP address first", "先に IP アドレスを入れてください"));
        return;
    }
    // The driver's reply is used only if it is online, has one, and is connected to the device the
    // form names. After a change of address the reply would describe the old camera.
    const bool useDriver = driver && driver->online && !driver->versionReply.isEmpty() &&
                           sameDevice(driver->config, c);
    const QByteArray versionReply = useDriver ? driver->versionReply : QByteArray();

    // Set before the reader starts, and cleared in infoRead.
    reading = true;
    readButton->setEnabled(false);
    infoLabel->setText(bilingual("Reading…", "取得しています…"));

    // The dialog is the parent, so a reader still at work is deleted along with it. The lambda
    // holds copies, as done may arrive after this function has returned.
    auto *reader = new CameraInfoReader(c, useDriver, this);
    connect(reader, &CameraInfoReader::done, this,
            [this, versionReply, c](CameraInfo info) { infoRead(info, versionReply, c); });
}

void CameraDialog::infoRead(CameraInfo info, const QByteArray &versionReply,
                            const CameraConfig &started)
{
    // Must come before protocolChanged, which decides from this flag whether the read button is
    // enabled again.
    reading = false;
    protocolChanged();

    // An answer for an address the form no longer shows belongs to another device.
    if (!sameDevice(camera(), started)) {
        updateInfo(bilingual("The address, port or protocol changed while reading. Read the "
                             "camera information again",
                             "取得中にアドレス、ポート、通信方式のどれかが変わりました。"
                             "カメラの情報をもう一度取得してください"));
        return;
    }

    // Done before the test for an empty answer, so that what the driver's reply adds to info
    // counts as an answer too.
    if (!versionReply.isEmpty())
        CameraInfoReader::parseVersionReply(versionReply, info);

    // Neither a MAC address nor an identification means that nobody answered. config is left
    // untouched, and the stored details stay on show under the message.
    if (info.mac.isEmpty() && !info.identified) {
        updateInfo(bilingual("No answer from %1. Nothing was changed",
                             "%1 から応答がありません。何も変えていません")
                       .arg(started.host));
        return;
    }
    // Only what was read replaces what is stored: no MAC behind a router or on loopback, and no
    // model from a device that did not answer the inquiry, are no reason to forget them.
    if (!info.mac.isEmpty())
        config.mac = info.mac;
    if (info.identified) {
        config.model = info.model;
        config.firmware = info.firmware;
        if (isPanasonic(config.protocol)) {
            // The model decides between the two Panasonic protocols: "AW-UE4" gets its own, any
            // other model the PTZ one. If that changes the selection, its signal runs
            // protocolChanged as if the user had chosen it.
            const int p = info.model == QLatin1String("AW-UE4") ? Protocol::PanasonicUe4
                                                                : Protocol::PanasonicPtz;
            protocolBox->setCurrentIndex(protocolBox->findData(p));
        }
        // Needs no message, as the new model and version now appear among the stored lines.
        updateInfo(QString());
    } else {
        // Reached with a MAC address but no identification: the address has been stored above,
        // while the model and firmware keep their earlier values.
        updateInfo(bilingual("The device is there, but does not answer. Check protocol and port",
                             "機器は見つかりましたが、応答がありません。通信方式とポートを"
                             "確かめてください"));
    }
}

// Builds the whole text anew from config, with the message, if there is one, as the first line.
// Calling it again therefore does not pile up old messages.
void CameraDialog::updateInfo(const QString &message)
{
    QStringList lines;
    if (!message.isEmpty())
        lines << message;
    if (!config.mac.isEmpty())
        lines << bilingual("MAC address: %1", "MAC アドレス：%1").arg(config.mac);
    // Passing both values to one arg() fills them in a single pass, so a "%2" inside a model text
    // sent by the device is not replaced.
    if (!config.model.isEmpty())
        lines << bilingual("Model: %1 (version %2)", "機種：%1（バージョン %2）")
                     .arg(config.model, config.firmware);
    if (project && !config.mac.isEmpty()) {
        for (const CameraConfig &other : project->cameras) {
            // The id keeps the camera from matching itself. A shared MAC address only adds a
            // caution here; accept() does not refuse it.
            if (other.id != config.id && other.mac == config.mac) {
                lines << bilingual("Caution: \"%1\" is registered with the same MAC address. Is "
                                   "it the same camera?",
                                   "注意：「%1」が同じ MAC アドレスで登録されています。"
                                   "同じカメラではありませんか？")
                             .arg(other.name);
            }
        }
    }
    if (lines.isEmpty())
        lines << bilingual("Not read yet", "まだ取得していません");
    infoLabel->setText(lines.join(QLatin1Char('\n')));
    // Room for lines a read added; the dialog never shrinks under the user.
    if (isVisible()) {
        // The text wraps, so the height needed depends on the width the dialog has at the moment.
        const int needed = heightForWidth(width());
        if (needed > height())
            resize(width(), needed);
    }
}

// Checks the form against the project's other cameras and closes only if nothing speaks against
// it. The project itself is not changed here.
void CameraDialog::accept()
{
    const CameraConfig c = camera();
    QString refusal;
    if (project) {
        for (const CameraConfig &other : project->cameras) {
            if (other.id == c.id)
                continue;
            // camera() has already trimmed the name and filled in an empty one, so a second camera
            // left without a name is refused because of the default name.
            if (other.name == c.name) {
                refusal = bilingual("There is already a camera named \"%1\". Give this one "
                                    "another name, so that they can be told apart",
                                    "「%1」という名前のカメラがすでにあります。見分けが"
                                    "つくよう、別の名前を付けてください")
                              .arg(c.name);
                break;
            }
            // Simulators may share their fixed "sim" host, and a camera without an address can be
            // saved as it is. Otherwise only an equal host text can be a conflict.
            if (c.protocol == Protocol::Simulator || other.protocol == Protocol::Simulator ||
                c.host.isEmpty() || c.host != other.host)
                continue;
            // One IP VISCA (TCP) host may serve several cameras by their VISCA address.
            if (c.protocol == Protocol::ViscaTcp && other.protocol == Protocol::ViscaTcp &&
                (c.address != other.address || c.port != other.port))
                continue;
            // Addresses 1 and 2 on one TCP host have passed by now, and so have different ports
            // there. The same host used once over UDP and once over TCP ends here.
            refusal = bilingual("\"%1\" already uses the address %2. With the same address both "
                                "would be the same camera",
                                "「%1」がすでにアドレス %2 を使っています。同じアドレスでは"
                                "両方が同じカメラになってしまいます")
                          .arg(other.name, c.host);
            // The first conflict found is the one reported, and the name is checked before the
            // host.
            break;
        }
    }
    // Returning without QDialog::accept keeps the dialog open with everything typed, so the user
    // can correct it.
    if (!refusal.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), refusal);
        return;
    }
    QDialog::accept();
}

} // namespace kr
