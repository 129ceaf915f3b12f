#pragma once

#include <QString>

// Text that came from a panel or an operator, made safe to show or store as
// plain text: control and format characters (line ends, escapes, direction
// overrides) become one space each, and the ends are trimmed.
QString plainText(const QString& text);
