// Window text to the locale's narrow encoding and back.

#include "AppTests.h"

#include <TextConversion.h>

#include <QTest>

#include <clocale>

void TextConversionTest::narrowFollowsTheLocale_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("wide");
    QTest::addColumn<QByteArray>("narrow");
    QTest::addColumn<QString>("back");
    QTest::newRow("utf-8") << QByteArray("C.UTF-8") << QStringLiteral("三号 a") << QByteArray("三号 a")
                           << QStringLiteral("三号 a");
    QTest::newRow("gb18030") << QByteArray("zh_CN.GB18030") << QStringLiteral("三号")
                             << QByteArray("\xC8\xFD\xBA\xC5") << QStringLiteral("三号");
    QTest::newRow("ascii replaces") << QByteArray("C") << QStringLiteral("a三b") << QByteArray("a?b")
                                    << QStringLiteral("a?b");
}

void TextConversionTest::narrowFollowsTheLocale() {
    QFETCH(QByteArray, locale);
    QFETCH(QString, wide);
    QFETCH(QByteArray, narrow);
    QFETCH(QString, back);
    if (!std::setlocale(LC_ALL, locale.constData()))
        QSKIP("locale not on this machine (tools/install-deps.sh makes it)");
    const std::string converted = WideToAnsi(wide);
    std::setlocale(LC_ALL, "C.UTF-8");
    QCOMPARE(QByteArray::fromStdString(converted), narrow);
    std::setlocale(LC_ALL, locale.constData());
    const QString returned = AnsiToWide(converted);
    std::setlocale(LC_ALL, "C.UTF-8");
    QCOMPARE(returned, back);
}
