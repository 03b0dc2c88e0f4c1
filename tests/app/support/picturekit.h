#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QWidget>

namespace kr::test {

// Saves what the widget shows as <name>.png in the tests' output folder, a picture kept for the
// eye; false when it cannot be written. Inline, since each test program names its own folder
// (KR_TEST_OUTPUT).
inline bool savePicture(QWidget *widget, const QString &name)
{
    // Texts set just before are laid out by the layout requests they posted.
    QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral(KR_TEST_OUTPUT));
    return widget->grab().save(QStringLiteral(KR_TEST_OUTPUT "/%1.png").arg(name));
}

} // namespace kr::test
