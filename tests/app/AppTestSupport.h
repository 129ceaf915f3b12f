#pragma once

#include <QString>
#include <QTemporaryDir>

#include <SimulatedPanel.h>

#include <memory>
#include <string>
#include <vector>

class QWidget;

// A program folder of its own for each test: HMIInfo.xml, Version.INI and a
// link to the built Telvane. TMPDIR points into it too.
class ProgramFolderFixture {
public:
    ProgramFolderFixture();
    ~ProgramFolderFixture();
    QString path() const { return m_folder.path(); }
    QString temporary() const { return m_folder.path() + "/tmp"; }
    void writeList(const std::vector<std::pair<std::string, std::string>>& addressAndRemark) const;
    void writeFile(const QString& name, const QByteArray& content) const;
    QByteArray readFile(const QString& name) const;
    SimulatedPanel& startPanel(PanelConfig config);

private:
    QTemporaryDir m_folder;
    QByteArray m_previousTmpdir;
    std::vector<std::unique_ptr<SimulatedPanel>> m_panels;
};

inline std::string panelAddress(int n) {
    return "10.77.0." + std::to_string(30 + n);
}

// Saves a picture of the widget as build/screenshots/<name>.png.
QString saveScreenshot(QWidget* widget, const QString& name);
