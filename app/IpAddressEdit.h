#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

class QLineEdit;

// Four fields of 0 to 255 with dots between them. A dot or a third digit moves
// on to the next field, Backspace in an empty field moves back.
class IpAddressEdit final : public QWidget {
    Q_OBJECT
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    // Blank fields read as 0.
    std::array<int, 4> fields() const;
    void setFields(const std::array<int, 4>& fields);
    // First field is the most significant byte.
    void setAddress(std::uint32_t hostOrder);
    QString text() const;
    QLineEdit* field(int index) const { return m_fields[static_cast<std::size_t>(index)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void focusField(int index, bool atEnd);
    int indexOf(QObject* field) const;

    std::array<QLineEdit*, 4> m_fields{};
};
