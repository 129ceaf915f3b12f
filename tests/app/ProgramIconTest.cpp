// The program's icon comes from OrvMonitor.svg, the file the package installs.

#include "InstallTests.h"

#include <ProgramIcon.h>

#include <QFile>
#include <QImage>
#include <QTest>

void ProgramIconTest::drawnFromTheSvgFile() {
    QVERIFY(QFile::exists(QStringLiteral(":/OrvMonitor.svg")));
    const QIcon icon = ProgramIcon();
    QCOMPARE(icon.availableSizes(), QList<QSize>({{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
    // The screen's blue in the middle, the corners left clear.
    const QImage image = icon.pixmap(256).toImage();
    QVERIFY(image.pixelColor(100, 100).blue() > 150);
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
}
