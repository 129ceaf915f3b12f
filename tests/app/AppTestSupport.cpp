#include "AppTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTest>
#include <QWidget>

ProgramFolderFixture::ProgramFolderFixture() {
    QDir(m_folder.path()).mkdir(QStringLiteral("tmp"));
    QFile::link(QCoreApplication::applicationDirPath() + "/Telvane", m_folder.path() + "/Telvane");
    m_previousTmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary().toLocal8Bit());
}

ProgramFolderFixture::~ProgramFolderFixture() {
    for (auto& panel : m_panels)
        panel->stop();
    if (m_previousTmpdir.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_previousTmpdir);
}

void ProgramFolderFixture::writeList(const std::vector<std::pair<std::string, std::string>>& addressAndRemark) const {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MonitorSet filever=\"1.0\">\n";
    for (const auto& [address, remark] : addressAndRemark)
        xml += "<HmiSet Remarks=\"" + QByteArray::fromStdString(remark) + "\" IPAddr=\"" +
               QByteArray::fromStdString(address) + "\" MD5Value=\"\" MachineCode=\"\"/>\n";
    xml += "</MonitorSet>\n";
    writeFile(QStringLiteral("HMIInfo.xml"), xml);
}

void ProgramFolderFixture::writeFile(const QString& name, const QByteArray& content) const {
    QFile file(m_folder.path() + '/' + name);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
}

QByteArray ProgramFolderFixture::readFile(const QString& name) const {
    QFile file(m_folder.path() + '/' + name);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

SimulatedPanel& ProgramFolderFixture::startPanel(PanelConfig config) {
    m_panels.push_back(std::make_unique<SimulatedPanel>(std::move(config)));
    if (!m_panels.back()->start())
        qWarning("cannot listen on %s", m_panels.back()->config().address.c_str());
    return *m_panels.back();
}

QString saveScreenshot(QWidget* widget, const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + "/../screenshots";
    QDir().mkpath(folder);
    const QString path = QDir(folder).absoluteFilePath(name + ".png");
    widget->grab().save(path);
    return path;
}
