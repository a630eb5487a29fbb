/*
 * Rebuilds the nodes, paths and fit line of a diagram from a table's text cells. payload is the
 * entry point: it asks isSEMTable whether the table qualifies, reads each row with parseParameter
 * and parseNumber, sorts the names into latent and observed, and takes the fit line from the
 * table's note. Text that cannot be read gives nullopt: a bad parameter cell drops its row, while
 * a bad number only leaves that path without a standardized value. The functions keep no state
 * between calls.
 */
#include "app/report/sem_diagram_backfill.h"

#include <charconv>
#include <cmath>

#include "app/report/apa_format.h"

namespace zentra::SEMDiagramBackfill {
namespace {

using ReportSymbols::trimSpacesAndTabs;

QString headerKey(const QString& header) { return trimSpacesAndTabs(header).toLower(); }

}  // namespace

std::optional<ParsedParameter> parseParameter(const QString& text) {
    const QString t = trimSpacesAndTabs(text);
    // Tried in this order so "=~" and "~~" are not read as "~".
    for (const QString& op : {QStringLiteral("=~"), QStringLiteral("~~"), QStringLiteral("~")}) {
        // The operator needs a blank on both sides: "visual =~ x1" matches at 6 and splits into
        // "visual" and "x1", while "a~b" gives nothing.
        const QString needle = u' ' + op + u' ';
        const qsizetype at = t.indexOf(needle);
        if (at < 0) continue;
        return ParsedParameter{trimSpacesAndTabs(t.left(at)), op,
                               trimSpacesAndTabs(t.mid(at + needle.size()))};
    }
    return std::nullopt;
}

std::optional<double> parseNumber(const QString& text) {
    QString t = trimSpacesAndTabs(text);
    if (t.isEmpty() || t == u"—" || t == u"-") return std::nullopt;
    if (t.startsWith(u'.')) t.prepend(u'0');
    const QByteArray bytes = t.toUtf8();
    double value = 0;
    const char* end = bytes.constData() + bytes.size();
    // from_chars does not accept a leading '+'; the platform reader does.
    const char* begin = bytes.constData();
    if (begin != end && *begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The number must fill the whole cell, so "0.45*" or "0,45" gives nullopt rather than the part
    // that could be read.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

bool isSEMTable(const ReportTable& table, const std::optional<QString>& title) {
    for (const QString& header : table.headers) {
        if (headerKey(header) != u"parameter") continue;
        for (const QStringList& row : table.rows)
            if (parseParameter(row.isEmpty() ? QString() : row.first())) return true;
        return false;
    }
    // The title decides only when there is no Parameter header; with one, the rows have already
    // settled it.
    const QString lowered = title.value_or(QString()).toLower();
    return lowered.contains(u"sem") || lowered.contains(u"cfa");
}

std::optional<QString> fitSummary(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QStringList parts;
    for (const QString& key : {QStringLiteral("CFI"), QStringLiteral("RMSEA"), QStringLiteral("SRMR")}) {
        const QString needle = key + QStringLiteral(" = ");
        const qsizetype at = text->indexOf(needle);
        if (at < 0) continue;
        QString rest = text->mid(at + needle.size());
        // The value ends at the nearest comma or semicolon, or else at the end of the note. "SRMR
        // = .04; CFI = .95" becomes "CFI = .95, SRMR = .04", in the order of the keys above.
        qsizetype stop = rest.size();
        for (QChar mark : {u',', u';'}) {
            const qsizetype found = rest.indexOf(mark);
            if (found >= 0 && found < stop) stop = found;
        }
        const QString value = trimSpacesAndTabs(rest.left(stop));
        if (!value.isEmpty()) parts.push_back(needle + value);
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(", "));
}

std::optional<SEMDiagramPayload> payload(const std::optional<ReportTable>& table,
                                         const std::optional<QString>& title) {
    if (!table || !isSEMTable(*table, title)) return std::nullopt;
    // Stays 0 for a table accepted by its title, so its first column is read for parameters.
    qsizetype parameterColumn = 0;
    std::optional<qsizetype> stdColumn;
    bool parameterFound = false;
    for (qsizetype c = 0; c < table->headers.size(); ++c) {
        const QString key = headerKey(table->headers[c]);
        if (key == u"parameter" && !parameterFound) {
            parameterColumn = c;
            parameterFound = true;
        }
        if ((key == u"std." || key == u"std") && !stdColumn) stdColumn = c;
    }

    SEMDiagramPayload diagram;
    for (const QStringList& row : table->rows) {
        if (parameterColumn >= row.size()) continue;
        const std::optional<ParsedParameter> parsed = parseParameter(row[parameterColumn]);
        if (!parsed) continue;
        std::optional<double> standardized;
        if (stdColumn && *stdColumn < row.size()) standardized = parseNumber(row[*stdColumn]);
        diagram.parameters.push_back({parsed->lhs, parsed->op, parsed->rhs, standardized});
        if (parsed->op == u"=~") {
            // Several loadings share a factor, so each list takes a name once, in order of first
            // appearance.
            if (!diagram.latent.contains(parsed->lhs)) diagram.latent.push_back(parsed->lhs);
            if (!diagram.observed.contains(parsed->rhs)) diagram.observed.push_back(parsed->rhs);
        }
    }
    bool hasLoading = false;
    for (const auto& param : diagram.parameters) hasLoading = hasLoading || param.op == u"=~";
    if (!hasLoading) return std::nullopt;
    // Waits until all loadings are known: "F2 ~ F1" may stand above "F2 =~ x1", and F2 would
    // otherwise be listed as observed too. "~~" rows stay in the parameters but add no names.
    for (const auto& param : diagram.parameters) {
        if (param.op != u"~") continue;
        for (const QString& name : {param.lhs, param.rhs})
            if (!diagram.latent.contains(name) && !diagram.observed.contains(name))
                diagram.observed.push_back(name);
    }
    diagram.fit = fitSummary(table->note);
    return diagram;
}

}  // namespace zentra::SEMDiagramBackfill
