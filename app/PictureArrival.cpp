/*
 * Counts the files and adds up the bytes under the img folder of each hidden ".orv*" folder in the
 * cache, walking its subfolders; a cache with no such folders gives zero files and zero bytes.
 */
#include "PictureArrival.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

PictureArrival PictureArrival::inCache(const QString& cacheFolder) {
    PictureArrival arrival;
    // The library's staging folders are hidden ones of its own inside the cache.
    const QStringList staging =
        QDir(cacheFolder).entryList({QStringLiteral(".orv*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& folder : staging) {
        QDirIterator pictures(cacheFolder + u'/' + folder + QStringLiteral("/img"), QDir::Files | QDir::Hidden,
                              QDirIterator::Subdirectories);
        while (pictures.hasNext()) {
            ++arrival.files;
            // nextFileInfo both moves the iterator on and gives the size, so each file is counted
            // once.
            arrival.bytes += pictures.nextFileInfo().size();
        }
    }
    return arrival;
}
