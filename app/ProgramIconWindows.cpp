#include "ProgramIcon.h"

#include <QImage>
#include <QPixmap>

#include <windows.h>

namespace {

// The icon resource of OrvMonitor.rc, which Explorer shows for the program too.
constexpr WORD kIconResource = 1;

} // namespace

QIcon ProgramIcon() {
    QIcon icon;
    const HMODULE program = GetModuleHandleW(nullptr);
    for (int size : {16, 32, 48, 64, 128, 256}) {
        // Each size as drawn for it in the .ico, not one size scaled.
        const auto handle = static_cast<HICON>(
            LoadImageW(program, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        if (handle == nullptr)
            return QIcon();
        icon.addPixmap(QPixmap::fromImage(QImage::fromHICON(handle)));
        DestroyIcon(handle);
    }
    return icon;
}
