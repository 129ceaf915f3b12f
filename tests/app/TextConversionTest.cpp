// Window text to narrow text and back: UTF-8 whatever the locale, nothing
// turned into '?', invalid input replaced by U+FFFD.

#include "AppTests.h"

#include <TextConversion.h>

#include <QTest>

#include <clocale>

// Each row expects UTF-8 bytes whatever the locale, even in C, POSIX and GB18030. In the last row
// the lone surrogate becomes EF BF BD, the UTF-8 of U+FFFD, and comes back as U+FFFD.
void TextConversionTest::narrowFollowsTheLocale_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("wide");
    QTest::addColumn<QByteArray>("narrow");
    QTest::addColumn<QString>("back");
    const QString chinese = QStringLiteral("三号 a");
    QTest::newRow("utf-8 locale") << QByteArray("C.UTF-8") << chinese << QByteArray("三号 a") << chinese;
    QTest::newRow("C locale") << QByteArray("C") << chinese << QByteArray("三号 a") << chinese;
    QTest::newRow("POSIX locale") << QByteArray("POSIX") << QStringLiteral("Ä😀") << QByteArray("Ä😀")
                                  << QStringLiteral("Ä😀");
    QTest::newRow("gb18030 locale") << QByteArray("zh_CN.GB18030") << chinese << QByteArray("三号 a") << chinese;
    QTest::newRow("lone surrogate") << QByteArray("C") << QString(QChar(0xD800)) + QLatin1Char('x')
                                    << QByteArray("\xEF\xBF\xBDx") << QStringLiteral("\uFFFDx");
}

void TextConversionTest::narrowFollowsTheLocale() {
    QFETCH(QByteArray, locale);
    QFETCH(QString, wide);
    QFETCH(QByteArray, narrow);
    QFETCH(QString, back);
    // setlocale returns null for a locale this machine lacks. On Windows the first QSKIP returns,
    // so the second skip is reached only elsewhere.
    if (!std::setlocale(LC_ALL, locale.constData())) {
#ifdef Q_OS_WIN
        QSKIP("a POSIX locale name: Windows narrow text follows the process's code page, UTF-8 by the program's "
              "manifest, which the other rows check");
#endif
        QSKIP("locale not on this machine (tools/install-deps.sh makes it)");
    }
    // Both conversions run under the row's locale. C.UTF-8 is restored before the comparisons,
    // because a failing QCOMPARE returns at once and would leave the locale changed for later
    // tests.
    const std::string converted = WideToAnsi(wide);
    const QString returned = AnsiToWide(converted);
    std::setlocale(LC_ALL, "C.UTF-8");
    QCOMPARE(QByteArray::fromStdString(converted), narrow);
    QCOMPARE(returned, back);
}
