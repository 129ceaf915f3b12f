#pragma once

#include <QString>

class QTranslator;

// Qt's own texts (standard buttons, context menus) in the language of our
// language file, "OrvMonitor.<language>.lng". Installs and returns the
// translator (owned by the application), or null when Qt has none for it.
QTranslator* loadQtTranslation(const QString& languageFile);
