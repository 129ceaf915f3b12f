#include "ListFileWriter.h"

#include "OffThread.h"
#include "TextConversion.h"

ListFileWriter::ListFileWriter(QObject* parent) : QObject(parent) {
    m_queue.setMaxThreadCount(1);
}

ListFileWriter::~ListFileWriter() {
    m_queue.waitForDone();
}

void ListFileWriter::save(const std::list<HMIInfo>& records, std::function<void(bool)> written) {
    awaitOffThread(
        this,
        [path = WideToAnsi(m_path), records] {
            std::string target = path;
            std::list<HMIInfo> written = records;
            return SaveHMIInfoToXml(&target, written) == 1;
        },
        [written = std::move(written)](bool saved) {
            if (written)
                written(saved);
        },
        &m_queue);
}

void ListFileWriter::waitForWrites() {
    m_queue.waitForDone();
}
