// Telvane stand-in: records its arguments and shows the panel it was given.
//
//   Telvane WORD1 WORD2 ADDRESS PORT PICTURE-FOLDER REMARK...
//
// The arguments go one per line to <temporary directory>/Telvane-args.txt,
// so operators and tests can see what the monitor passed on.
// TELVANE_SCREENSHOT=file.png saves a picture of the window once it is shown.

#include "SvgView.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <csignal>

namespace {

void recordArguments(const QStringList& arguments) {
    QFile file(QDir::temp().filePath(QStringLiteral("Telvane-args.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    QTextStream out(&file);
    for (const QString& argument : arguments)
        out << argument << '\n';
}

QWidget* pictureView(const QString& folder) {
    auto* pictures = new QWidget;
    auto* layout = new QVBoxLayout(pictures);
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        layout->addWidget(new QLabel(QFileInfo(path).fileName()));
        if (path.endsWith(QLatin1String(".svg"))) {
            layout->addWidget(svgView(path));
        } else if (QPixmap image(path); !image.isNull()) {
            auto* label = new QLabel;
            label->setPixmap(image.scaled(160, 120, Qt::KeepAspectRatio));
            layout->addWidget(label);
        }
    }
    layout->addStretch();
    return pictures;
}

} // namespace

int main(int argc, char** argv) {
    // Ended by the monitor with SIGTERM: leave quietly.
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    recordArguments(arguments);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Telvane"));
    auto* layout = new QVBoxLayout(&window);
    const QString address = arguments.value(2), port = arguments.value(3);
    const QString remark = arguments.mid(5).join(QLatin1Char(' '));
    layout->addWidget(new QLabel(QStringLiteral("Panel %1:%2  %3").arg(address, port, remark)));
    auto* scroll = new QScrollArea;
    scroll->setWidget(pictureView(arguments.value(4)));
    layout->addWidget(scroll);
    window.resize(420, 360);
    window.show();
    // TELVANE_SCREENSHOT=file.png saves a picture of the window once shown.
    if (const QByteArray shot = qgetenv("TELVANE_SCREENSHOT"); !shot.isEmpty())
        QTimer::singleShot(200, &window, [&window, shot] { window.grab().save(QString::fromLocal8Bit(shot)); });
    return application.exec();
}
