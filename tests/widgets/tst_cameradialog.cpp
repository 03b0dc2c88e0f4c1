/*
 * Checks the camera settings dialog from outside: the tests find its fields by object name, fill
 * them in and look at the labels, the enabled states and the configuration that camera() returns.
 * The refusals go through accept(), which opens a modal message box, so a timer has to be armed
 * beforehand to read and close it. Texts are checked in English and Japanese by switching the
 * process-wide language for the length of a scope. One last test saves pictures for a person to
 * look at.
 */
#include "widgets/cameradialog.h"

#include "drivers/camerainfo.h"
#include "model/project.h"
#include "ui/theme.h"

#include "support/cameradialogfakes.h"
#include "support/framingkit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

using namespace kr;
using kr::test::cameraDialogPart;

namespace {

// Starts from the protocol's defaults and replaces just the fields given here; the MAC address,
// model and reversed axes stay as the defaults have them.
CameraConfig cameraOf(const QString &name, int protocol, const QString &host, int port,
                      int address = 1)
{
    CameraConfig c = CameraConfig::defaults(protocol);
    c.name = name;
    c.host = host;
    c.port = port;
    c.address = address;
    return c;
}

// Looks the entry up by protocol number because the box lists them in another order: protocol 4
// sits at index 2. Setting the index from code emits currentIndexChanged but not activated, so the
// dialog has to follow the former for these tests to work.
void choose(CameraDialog &dialog, int protocol)
{
    QComboBox *box = cameraDialogPart<QComboBox>(dialog, "protocol");
    box->setCurrentIndex(box->findData(protocol));
}

// Closes the next message box once it is up, keeping its title and text.
struct MessageBoxCatcher
{
    QString title;
    QString text;
    int buttons = 0;

    // Call this before the step that opens the box, since that step does not return until the box
    // is closed. The timer then fires inside the box's own event loop. It stops once it has found
    // a box and keeps a pointer to this object, so arm it just when a box is expected.
    void arm()
    {
        auto *timer = new QTimer;
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [this, timer] {
            // Other modal windows, or none yet, leave the timer running for another try.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            buttons = int(box->buttons().size());
            box->done(QMessageBox::Ok);
            timer->stop();
            // The timer is still emitting its signal here, so it can't be deleted on the spot.
            timer->deleteLater();
        });
        timer->start();
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name without the ending, which then runs once per row.
class TestCameraDialog : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so the dialogs, and the pictures saved at the end, have the
    // program's theme.
    void initTestCase() { applyTheme(qApp); }

    void form()
    {
        CameraConfig c = cameraOf(QStringLiteral("Stage"), Protocol::ViscaTcp,
                                  QStringLiteral("10.0.0.5"), 5678, 3);
        // Just one axis is reversed, so a mix-up of the tilt and pan boxes would show in the
        // checks below.
        c.reverseTilt = true;
        CameraDialog dialog(c, nullptr, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Camera settings"));
        QCOMPARE(dialog.width(), 460);
        QComboBox *protocol = cameraDialogPart<QComboBox>(dialog, "protocol");
        QCOMPARE(protocol->count(), 5);
        QList<int> order;
        for (int i = 0; i < protocol->count(); ++i)
            order << protocol->itemData(i).toInt();
        // The numbers are those of the protocols in the order shown: VISCA over UDP, VISCA over
        // TCP, Panasonic PTZ, AW-UE4 and the simulator last. A new protocol changes both this list
        // and the count above.
        QCOMPARE(order, (QList<int>{0, 1, 4, 3, 2}));
        QCOMPARE(protocol->currentData().toInt(), 1);
        QCOMPARE(protocol->itemText(2), QStringLiteral("Panasonic HTTP (PTZ)"));
        QCOMPARE(cameraDialogPart<QLineEdit>(dialog, "name")->text(), QStringLiteral("Stage"));
        QCOMPARE(cameraDialogPart<QLineEdit>(dialog, "host")->placeholderText(),
                 QStringLiteral("e.g. 192.168.1.100"));
        QCOMPARE(cameraDialogPart<QSpinBox>(dialog, "port")->value(), 5678);
        QCOMPARE(cameraDialogPart<QSpinBox>(dialog, "address")->value(), 3);
        // VISCA numbers its cameras from 1 to 7.
        QCOMPARE(cameraDialogPart<QSpinBox>(dialog, "address")->maximum(), 7);
        QVERIFY(cameraDialogPart<QCheckBox>(dialog, "reverseTilt")->isChecked());
        QVERIFY(!cameraDialogPart<QCheckBox>(dialog, "reversePan")->isChecked());
        QPushButton *read = cameraDialogPart<QPushButton>(dialog, "read");
        QCOMPARE(read->text(), QStringLiteral("Read camera information again"));
        // In a dialog, an auto-default button can be pressed by the Enter key. Reading from the
        // camera must not start that way while a field is being filled in.
        QVERIFY(!read->autoDefault());
        QCOMPARE(cameraDialogPart<QLabel>(dialog, "info")->text(), QStringLiteral("Not read yet"));
    }

    void japaneseLabels()
    {
        // Declared before the dialog, so Japanese is set when the labels are made and lasts until
        // the dialog has been destroyed.
        kr::test::FramingLanguage scope(Japanese);
        CameraDialog dialog(CameraConfig::defaults(0), nullptr, nullptr);
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("カメラの設定"));
        QCOMPARE(cameraDialogPart<QCheckBox>(dialog, "reversePan")->text(),
                 QString::fromUtf8("パン（左右）"));
        QCOMPARE(cameraDialogPart<QPushButton>(dialog, "read")->text(),
                 QString::fromUtf8("カメラの情報を再取得"));
        QCOMPARE(cameraDialogPart<QLabel>(dialog, "info")->text(),
                 QString::fromUtf8("まだ取得していません"));
    }

    // A camera starts with protocol "from" and "port", then "to" is chosen. The port follows the
    // new protocol if it was still the old one's usual port: 52381 for UDP turns into 5678 for
    // TCP. The VISCA address is enabled for TCP alone.
    void protocolChoice_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("shownPort");
        QTest::addColumn<bool>("hostOn");
        QTest::addColumn<bool>("addressOn");
        QTest::addColumn<bool>("readOn");
        QTest::newRow("UDP to TCP takes 5678") << 0 << 52381 << 1 << 5678 << true << true << true;
        QTest::newRow("TCP to PTZ takes 80") << 1 << 5678 << 4 << 80 << true << false << true;
        QTest::newRow("AW-UE4 to UDP takes 52381")
            << 3 << 80 << 0 << 52381 << true << false << true;
        // 10000 is not the usual port of UDP, so it counts as the user's own and is kept.
        QTest::newRow("a typed port stays") << 0 << 10000 << 1 << 10000 << true << true << true;
        // The port field is turned off but goes on showing 52381; the simulator's port 0 appears
        // only in the result of camera(), as cameraFromTheForm checks.
        QTest::newRow("simulator turns address, port and read off")
            << 0 << 52381 << 2 << 52381 << false << false << false;
        // Port 0 is the simulator's own, so it is replaced by 80 and not kept as a typed one.
        QTest::newRow("from the simulator's port 0 to PTZ")
            << 2 << 0 << 4 << 80 << true << false << true;
    }

    void protocolChoice()
    {
        QFETCH(int, from);
        QFETCH(int, port);
        QFETCH(int, to);
        QFETCH(int, shownPort);
        QFETCH(bool, hostOn);
        QFETCH(bool, addressOn);
        QFETCH(bool, readOn);
        CameraDialog dialog(cameraOf(QStringLiteral("A"), from, QStringLiteral("10.0.0.5"), port),
                            nullptr, nullptr);
        choose(dialog, to);
        QCOMPARE(cameraDialogPart<QSpinBox>(dialog, "port")->value(), shownPort);
        QCOMPARE(cameraDialogPart<QLineEdit>(dialog, "host")->isEnabled(), hostOn);
        // The port shares the host's column, as the two are turned on and off together.
        QCOMPARE(cameraDialogPart<QSpinBox>(dialog, "port")->isEnabled(), hostOn);
        QCOMPARE(cameraDialogPart<QSpinBox>(dialog, "address")->isEnabled(), addressOn);
        QCOMPARE(cameraDialogPart<QPushButton>(dialog, "read")->isEnabled(), readOn);
    }

    // Covers what camera() takes from the form, what it carries over unseen from the camera it was
    // given, and what it fills in itself. It is called several times on one dialog, and each
    // result reflects the form at that moment.
    void cameraFromTheForm()
    {
        CameraConfig c =
            cameraOf(QStringLiteral("A"), Protocol::ViscaUdp, QStringLiteral("h"), 52381);
        c.mac = QStringLiteral("02:00:5E:00:00:01");
        c.model = QStringLiteral("SRG-X400");
        c.firmware = QStringLiteral("012A");
        CameraDialog dialog(c, nullptr, nullptr);
        // Spaces around the name and the host are cut off, while the one inside "Stage left"
        // stays.
        cameraDialogPart<QLineEdit>(dialog, "name")->setText(QStringLiteral("  Stage left  "));
        cameraDialogPart<QLineEdit>(dialog, "host")->setText(QStringLiteral(" 10.0.0.9 "));
        cameraDialogPart<QCheckBox>(dialog, "reversePan")->setChecked(true);
        cameraDialogPart<QCheckBox>(dialog, "reverseZoom")->setChecked(true);
        choose(dialog, Protocol::PanasonicPtz);
        CameraConfig got = dialog.camera();
        QCOMPARE(got.id, c.id);
        QCOMPARE(got.name, QStringLiteral("Stage left"));
        QCOMPARE(got.host, QStringLiteral("10.0.0.9"));
        // The form started with 52381, the usual UDP port, so choosing the Panasonic protocol
        // replaced it.
        QCOMPARE(got.port, 80);
        QCOMPARE(got.protocol, int(Protocol::PanasonicPtz));
        QVERIFY(got.reversePan && !got.reverseTilt && got.reverseZoom);
        // The form has no fields for the id, the MAC address or the model. They must survive the
        // edit, even with another protocol.
        QCOMPARE(got.mac, c.mac);
        QCOMPARE(got.model, c.model);
        // A Panasonic protocol brings its own speed tables and ranges.
        QCOMPARE(got.rangeMax[Pan], CameraConfig::defaults(Protocol::PanasonicPtz).rangeMax[Pan]);

        // A name of spaces alone is empty once trimmed, so the fallback name is used. The host
        // field still holds the earlier address, yet the simulator's result has "sim" and port 0.
        cameraDialogPart<QLineEdit>(dialog, "name")->setText(QStringLiteral("   "));
        choose(dialog, Protocol::Simulator);
        got = dialog.camera();
        QCOMPARE(got.name, QStringLiteral("Camera"));
        QCOMPARE(got.host, QStringLiteral("sim"));
        QCOMPARE(got.port, 0);
        {
            // The dialog was built in English. The fallback name is looked up when camera() is
            // called, so it follows the language of that moment.
            kr::test::FramingLanguage scope(Japanese);
            QCOMPARE(dialog.camera().name, QString::fromUtf8("カメラ"));
        }
    }

    // Each row gives the language, then the other camera of the project, then the camera being
    // edited, both as name, protocol, host, port and address. Names clash when they are exactly
    // equal. Hosts clash as soon as one side speaks UDP; two TCP cameras clash only if host, port
    // and address are the same. Simulators and empty hosts do not clash.
    void refusals_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("otherName");
        QTest::addColumn<int>("otherProtocol");
        QTest::addColumn<QString>("otherHost");
        QTest::addColumn<int>("otherPort");
        QTest::addColumn<int>("otherAddress");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("refusal"); // empty: accepted

        const QString a = QStringLiteral("10.0.0.5");
        const QString b = QStringLiteral("10.0.0.6");
        const QString sim = QStringLiteral("sim");
        const QString sameName = QStringLiteral(
            "There is already a camera named \"Stage\". Give this one another name, so that "
            "they can be told apart");
        const QString sameAddress = QStringLiteral(
            "\"Other\" already uses the address 10.0.0.5. With the same address both would be "
            "the same camera");
        // The hosts differ here, so the name is the sole reason to refuse.
        QTest::newRow("same name")
            << 0 << "Stage" << 0 << b << 52381 << 1 << "Stage" << 0 << a << 52381 << 1 << sameName;
        QTest::newRow("names differ in case")
            << 0 << "stage" << 0 << b << 52381 << 1 << "Stage" << 0 << a << 52381 << 1 << QString();
        QTest::newRow("two UDP on one host") << 0 << "Other" << 0 << a << 52381 << 1 << "Stage" << 0
                                             << a << 52381 << 1 << sameAddress;
        // Ports 52382 and 52381 do not keep two UDP cameras apart.
        QTest::newRow("UDP on one host, other ports too")
            << 0 << "Other" << 0 << a << 52382 << 1 << "Stage" << 0 << a << 52381 << 1
            << sameAddress;
        // Several VISCA cameras can be reached through one TCP host and port, told apart by their
        // addresses, here 1 and 2.
        QTest::newRow("TCP on one host, other VISCA addresses")
            << 0 << "Other" << 1 << a << 5678 << 1 << "Stage" << 1 << a << 5678 << 2 << QString();
        QTest::newRow("TCP on one host, other ports")
            << 0 << "Other" << 1 << a << 5679 << 1 << "Stage" << 1 << a << 5678 << 1 << QString();
        QTest::newRow("TCP, same host, address and port")
            << 0 << "Other" << 1 << a << 5678 << 2 << "Stage" << 1 << a << 5678 << 2 << sameAddress;
        // Port and VISCA address both differ, which would be enough between two TCP cameras, but
        // the other one uses UDP.
        QTest::newRow("TCP and UDP on one host") << 0 << "Other" << 0 << a << 52381 << 1 << "Stage"
                                                 << 1 << a << 5678 << 2 << sameAddress;
        // Both have the host "sim" and port 0, which must not be taken for a shared address.
        QTest::newRow("two simulators")
            << 0 << "Other" << 2 << sim << 0 << 1 << "Stage" << 2 << sim << 0 << 1 << QString();
        // Two cameras without a host are equal in every address field, yet an empty host is no
        // address to clash over.
        QTest::newRow("no address yet") << 0 << "Other" << 0 << QString() << 52381 << 1 << "Stage"
                                        << 0 << QString() << 52381 << 1 << QString();
        QTest::newRow("ja same name")
            << 1 << "Stage" << 0 << b << 52381 << 1 << "Stage" << 0 << a << 52381 << 1
            << QString::fromUtf8("「Stage」という名前のカメラがすでにあります。見分けがつくよう、"
                                 "別の名前を付けてください");
        QTest::newRow("ja same address")
            << 1 << "Other" << 0 << a << 52381 << 1 << "Stage" << 0 << a << 52381 << 1
            << QString::fromUtf8("「Other」がすでにアドレス 10.0.0.5 を使っています。同じアドレス"
                                 "では両方が同じカメラになってしまいます");
    }

    void refusals()
    {
        QFETCH(int, language);
        QFETCH(QString, otherName);
        QFETCH(int, otherProtocol);
        QFETCH(QString, otherHost);
        QFETCH(int, otherPort);
        QFETCH(int, otherAddress);
        QFETCH(QString, name);
        QFETCH(int, protocol);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(int, address);
        QFETCH(QString, refusal);
        kr::test::FramingLanguage scope(language);

        // The camera itself is in the project too, as when its settings are edited: it is
        // never compared with itself.
        const CameraConfig self = cameraOf(name, protocol, host, port, address);
        Project project;
        project.cameras << self
                        << cameraOf(otherName, otherProtocol, otherHost, otherPort, otherAddress);
        CameraDialog dialog(self, &project, nullptr);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        MessageBoxCatcher box;
        // Armed just for rows that expect a box: without the catcher accept() would wait for a
        // click, and without a box the timer would go on looking for one.
        if (!refusal.isEmpty())
            box.arm();
        // Returns after the catcher has closed the box, so its title and text can be compared
        // right below.
        dialog.accept();
        if (refusal.isEmpty()) {
            QCOMPARE(accepted.size(), 1);
            return;
        }
        // A refusal must leave the dialog open, so the accepted signal stays out.
        QCOMPARE(accepted.size(), 0);
        QCOMPARE(box.text, refusal);
        QCOMPARE(box.title, dialog.windowTitle());
        // The box just informs: there is a single button and no way to accept the clash anyway.
        QCOMPARE(box.buttons, 1);
    }

    // The device texts are the same in both rows, and just the words around them change. The other
    // camera's name holds a tag and an ampersand, which must come out unchanged.
    void infoLines_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << 0
                            << QStringLiteral(
                                   "MAC address: 02:00:5E:00:00:01\n"
                                   "Model: SRG-X400 (version 012A)\n"
                                   "Caution: \"<b>Twin</b> & co\" is registered with the same MAC "
                                   "address. Is it the same camera?");
        QTest::newRow("ja")
            << 1
            << QString::fromUtf8("MAC アドレス：02:00:5E:00:00:01\n"
                                 "機種：SRG-X400（バージョン 012A）\n"
                                 "注意：「<b>Twin</b> & co」が同じ MAC アドレスで登録されています。"
                                 "同じカメラではありませんか？");
    }

    // What is known, and a caution for each other camera with the same MAC address; names
    // and device texts show as they are, never as markup.
    void infoLines()
    {
        QFETCH(int, language);
        QFETCH(QString, expected);
        kr::test::FramingLanguage scope(language);
        CameraConfig c = cameraOf(QStringLiteral("Stage"), 0, QStringLiteral("10.0.0.5"), 52381);
        c.mac = QStringLiteral("02:00:5E:00:00:01");
        c.model = QStringLiteral("SRG-X400");
        c.firmware = QStringLiteral("012A");
        CameraConfig twin =
            cameraOf(QStringLiteral("<b>Twin</b> & co"), 0, QStringLiteral("10.0.0.6"), 52381);
        twin.mac = c.mac;
        CameraConfig other =
            cameraOf(QStringLiteral("Other"), 0, QStringLiteral("10.0.0.7"), 52381);
        // Differs from the first MAC address in the last pair alone, so this camera must not bring
        // a caution. Neither must "New", whose MAC address is left at its default, nor the edited
        // camera itself, which is in the project too.
        other.mac = QStringLiteral("02:00:5E:00:00:02");
        Project project;
        project.cameras << c << twin << other
                        << cameraOf(QStringLiteral("New"), 0, QStringLiteral("10.0.0.8"), 52381);
        CameraDialog dialog(c, &project, nullptr);
        QLabel *info = cameraDialogPart<QLabel>(dialog, "info");
        QCOMPARE(info->text(), expected);
        // With automatic text format the label could take the name for rich text and show "Twin"
        // in bold instead of the tags.
        QCOMPARE(info->textFormat(), Qt::PlainText);
        QVERIFY(info->wordWrap());
        // Lets the user select the MAC address and copy it.
        QVERIFY(info->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    void readWithoutAddress()
    {
        CameraDialog dialog(cameraOf(QStringLiteral("A"), 0, QString(), 52381), nullptr, nullptr);
        // Spaces count as no address, just like the empty host the dialog was opened with.
        cameraDialogPart<QLineEdit>(dialog, "host")->setText(QStringLiteral("   "));
        cameraDialogPart<QPushButton>(dialog, "read")->click();
        QCOMPARE(cameraDialogPart<QLabel>(dialog, "info")->text(),
                 QStringLiteral("Enter the IP address first"));
        // The button is still usable and no reader exists among the dialog's children, so nothing
        // was started. The user can type an address and press again.
        QVERIFY(cameraDialogPart<QPushButton>(dialog, "read")->isEnabled());
        QVERIFY(!dialog.findChild<CameraInfoReader *>());
    }

    // Compares nothing: it saves one picture per language and fails only if the window does not
    // appear.
    void pictures()
    {
        for (int language : {0, 1}) {
            // Ends with each pass of the loop, after the dialog, so the second language starts
            // from the original setting.
            kr::test::FramingLanguage scope(language);
            CameraConfig c =
                cameraOf(QStringLiteral("Stage left"), 0, QStringLiteral("192.168.1.21"), 52381);
            c.mac = QStringLiteral("02:00:5E:00:00:01");
            c.model = QStringLiteral("FMK20SDI");
            c.firmware = QStringLiteral("0110");
            CameraConfig twin =
                cameraOf(QStringLiteral("Balcony"), 0, QStringLiteral("192.168.1.22"), 52381);
            // The shared MAC address brings up the caution, so the pictures show the information
            // label at its longest here, wrapped over several lines.
            twin.mac = c.mac;
            Project project;
            project.cameras << c << twin;
            CameraDialog dialog(c, &project, nullptr);
            dialog.show();
            // The picture is taken once the window is on screen, when its layout has its final
            // size.
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            kr::test::framingSave(&dialog, language ? QStringLiteral("cameradialog_ja")
                                                    : QStringLiteral("cameradialog_en"));
        }
    }
};

// Creates the QApplication that the widgets, and qApp in initTestCase, need before any test runs.
QTEST_MAIN(TestCameraDialog)
#include "tst_cameradialog.moc"
