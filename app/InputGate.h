#pragma once

#include <QObject>

class QWidget;

// While closed, input meant for one window (clicks, keys, the close box) is
// dropped, not queued, and the wait cursor shows over that window. Windows
// it opens meanwhile, such as message boxes, take input as usual.
class InputGate final : public QObject {
    Q_OBJECT
public:
    explicit InputGate(QWidget* window);
    ~InputGate() override;
    InputGate(const InputGate&) = delete;
    InputGate& operator=(const InputGate&) = delete;

    void close();
    void open();
    // Input for `widget` and its children passes even while closed (the road's own Cancel).
    void letThrough(QWidget* widget) { m_through = widget; }
    bool isClosed() const { return m_closed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QWidget* m_through = nullptr;
    bool m_closed = false;
};
