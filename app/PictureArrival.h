#pragma once

#include <QString>

// How far a picture download has come: the files and bytes in the staging
// folders the library fills inside the picture cache before it commits one.
struct PictureArrival {
    int files = 0;
    qint64 bytes = 0;

    // Reads the disk; off the window's thread.
    static PictureArrival inCache(const QString& cacheFolder);
};
