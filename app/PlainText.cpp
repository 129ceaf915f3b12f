#include "PlainText.h"

QString plainText(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        // A direction override would turn the text around it; a line end would start a false line.
        const bool hidden = category == QChar::Other_Control || category == QChar::Other_Format ||
                            category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        plain += hidden ? QChar(u' ') : c;
    }
    return plain.trimmed();
}
