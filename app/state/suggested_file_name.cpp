#include "app/state/suggested_file_name.h"

#include <QList>

namespace zentra {

namespace {

// Room for the suffix and for the folders around it within the usual 255-byte name limit.
constexpr qsizetype kLongestNameBytes = 200;

// Characters that change how a name reads without showing (right-to-left overrides, zero-width
// joiners) or break it over lines.
bool hidden(char32_t ch) {
    switch (QChar::category(ch)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

}  // namespace

QString safeSuggestedFileName(const QString& name) {
    QString safe;
    safe.reserve(name.size());
    qsizetype bytes = 0;
    for (const char32_t ch : name.toUcs4()) {
        if (ch == u'/' || ch == u'\\' || hidden(ch)) continue;
        // Whole characters only, so the name stays valid UTF-8 where it is cut.
        const qsizetype size = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        if (bytes + size > kLongestNameBytes) break;
        bytes += size;
        if (QChar::requiresSurrogates(ch)) {
            safe += QChar(QChar::highSurrogate(ch));
            safe += QChar(QChar::lowSurrogate(ch));
        } else {
            safe += QChar(static_cast<char16_t>(ch));
        }
    }
    qsizetype start = 0;
    while (start < safe.size() && (safe[start] == u'.' || safe[start].isSpace())) ++start;
    safe = safe.mid(start).trimmed();
    return safe;
}

}  // namespace zentra
