#include "app/state/suggested_file_name.h"

namespace zentra {

QString safeSuggestedFileName(const QString& name) {
    QString safe;
    safe.reserve(name.size());
    for (const QChar ch : name) {
        if (ch == u'/' || ch == u'\\' || ch.category() == QChar::Other_Control) continue;
        safe += ch;
    }
    qsizetype start = 0;
    while (start < safe.size() && (safe[start] == u'.' || safe[start].isSpace())) ++start;
    safe = safe.mid(start).trimmed();
    return safe;
}

}  // namespace zentra
