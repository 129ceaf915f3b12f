/*
 * Loads a language file into a process-wide catalogue of sections and hands out its texts and
 * dialog captions. LA_Open reads and parses the whole file, then swaps the result in under an
 * exclusive lock, and LA_Close empties it under the same lock. LA_GetString and LA_ApplyToDialog
 * read under a shared lock, so several threads may read at once while a reload waits for them.
 * Until LA_Open succeeds, every lookup gives back the key itself and dialogs keep their captions.
 */
#include "LanguageAPI.h"
#include "LanguagePlatform.h"

#include <InstallPaths.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QWidget>

#include <mutex>
#include <shared_mutex>

namespace {

// Section holding the plain texts that LA_GetString looks up.
constexpr const char* kTextSection = "OrvMonitor";

// A function-local static, so it is built on first use whatever order other statics start in; the
// mutex guards the section map.
struct Catalogue {
    std::shared_mutex lock;
    QHash<QString, QHash<QString, QString>> sections;
};

Catalogue& catalogue() {
    static Catalogue instance;
    return instance;
}

// Builds a map from section name to key to value; a later duplicate key overwrites the earlier
// one.
QHash<QString, QHash<QString, QString>> parse(const QString& text) {
    QHash<QString, QHash<QString, QString>> sections;
    QString section;
    for (QString line : text.split('\n')) {
        // Strips the carriage return left by CRLF line ends, so "a=b\r" yields value "b".
        if (line.endsWith('\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#') || trimmed.startsWith(';'))
            continue;
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            section = trimmed.mid(1, trimmed.size() - 2).trimmed();
            continue;
        }
        // The key is trimmed but the value is kept exactly as written after the first '=', so "k =
        // x " stores key "k" and value " x "; a line starting with '=' is skipped.
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            sections[section][line.left(equals).trimmed()] = line.mid(equals + 1);
    }
    return sections;
}

// Only buttons, labels and group boxes take a caption; any other widget with a matching name is
// left as it is.
void setCaption(QWidget* control, const QString& caption) {
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(caption);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(caption);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(caption);
}

} // namespace

QString LA_LanguageFile() {
    // Beside the program first (a portable copy, the build folder), then in
    // the data folder of an installed copy.
    const QString name = "/OrvMonitor." + LanguagePlatform::userLanguage() + ".lng";
    const QString besideProgram = LanguagePlatform::programFolder() + name;
    const QString installed = QDir::cleanPath(LanguagePlatform::programFolder() + "/" ORV_DATA_DIR_FROM_PROGRAM + name);
    // The installed copy is used only when the file beside the program is missing and the
    // installed one exists; when neither exists the beside-program path is returned.
    return QFileInfo::exists(besideProgram) || !QFileInfo::exists(installed) ? besideProgram : installed;
}

int LA_Open() {
    QFile file(LA_LanguageFile());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Parsed before the lock is taken, so readers are not held up by file work; a failed open
    // returns earlier and keeps the catalogue already loaded.
    auto sections = parse(QString::fromUtf8(file.readAll()));
    std::unique_lock lock(catalogue().lock);
    catalogue().sections = std::move(sections);
    return 1;
}

int LA_Close() {
    std::unique_lock lock(catalogue().lock);
    catalogue().sections.clear();
    return 1;
}

int LA_ApplyToDialog(QWidget* dialog, int dialogId, const QString& section) {
    if (!dialog)
        return 0;
    QHash<QString, QString> captions;
    {
        std::shared_lock lock(catalogue().lock);
        // Copied under the shared lock, which is released before any widget is touched. For
        // section "OrvMonitor" and dialog 102 the key is "OrvMonitor.102"; a missing section gives
        // no captions and still returns 1.
        captions = catalogue().sections.value(section + '.' + QString::number(dialogId));
    }
    for (auto it = captions.cbegin(); it != captions.cend(); ++it) {
        if (it.key() == QLatin1String("caption")) {
            dialog->setWindowTitle(it.value());
            continue;
        }
        // findChildren searches all descendants, so every widget in the dialog with that object
        // name gets the caption.
        for (QWidget* control : dialog->findChildren<QWidget*>(it.key()))
            setCaption(control, it.value());
    }
    return 1;
}

QString LA_GetString(const QString& key) {
    std::shared_lock lock(catalogue().lock);
    // A missing section or key both give the key back, e.g. "STR_290001" when nothing is loaded.
    return catalogue().sections.value(kTextSection).value(key, key);
}
