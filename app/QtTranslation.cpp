/*
 * Installs Qt's own qtbase translation for the language named inside the language file's name, or
 * nothing when that name holds no language.
 */
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

QTranslator* loadQtTranslation(const QString& languageFile) {
    // "OrvMonitor.zh_CN.lng" -> "zh_CN"
    const QString language = QFileInfo(languageFile).completeBaseName().section(QLatin1Char('.'), 1);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (language.isEmpty() ||
        !translator->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // On any failure the translator is deleted here, so a null return leaves nothing
        // installed.
        delete translator;
        return nullptr;
    }
    return translator;
}
