/*
 * Pulls the few facts a card or thumbnail needs out of a project's JSON while the parser streams
 * through it. For each token the parser calls the reader, which tracks its place by nesting depth
 * and the latest keys, refuses a value that may not stand there and stores the few texts wanted. A
 * refusal stops the parse, and the partial summary is dropped. The preview is then a Qt copy of
 * that summary, with its rows evened out to the header count.
 */
#include "app/state/project_preview.h"

#include "app/state/recent_project_summaries.h"

#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>

namespace zentra {

namespace {

// Follows the document's structure event by event and keeps only what a card shows.
class ProjectSummaryReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    ProjectFileSummary summary;

    // Only names from kKeys enter the set and a repeated key counts once, so ten entries mean that
    // every required key was seen.
    bool complete() const { return seen_.size() == 10; }

    bool null() override { return scalar(false); }
    bool boolean(bool) override { return scalar(false); }
    bool number_integer(number_integer_t) override { return scalar(false); }
    bool number_unsigned(number_unsigned_t) override { return scalar(false); }
    bool number_float(number_float_t, const string_t&) override { return scalar(false); }
    bool binary(binary_t&) override { return false; }
    // The place is checked before the text is taken, so take() needs no type checks of its own.
    bool string(string_t& text) override {
        if (!scalar(true)) return false;
        take(text);
        return true;
    }
    bool start_object(std::size_t) override { return open('o'); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open('a'); }
    bool end_array() override { return close(); }
    // Depth 1 is inside the top object, depth 2 inside settings and depth 3 inside one variable
    // state. Keys nested deeper in a state match no branch, so stateKey_ keeps naming the state's
    // own field.
    bool key(string_t& name) override {
        if (stack_.size() == 1) {
            // An unknown key is allowed, as when decoding; its value is not looked at.
            top_ = kKeys.contains(name) ? name : std::string();
            if (!top_.empty()) seen_.insert(name);
        } else if (stack_.size() == 2 && top_ == "settings") {
            setting_ = name;
        } else if (stack_.size() == 3 && top_ == "variableStates") {
            stateKey_ = name;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    static inline const std::set<std::string, std::less<>> kKeys{
        "schemaVersion", "engineVersion",     "datasetName", "headers",   "rows",
        "variableStates", "transformationLog", "settings",    "createdAt", "modifiedAt"};

    // Containers are allowed where the document has them: the top object, the lists and the
    // settings object under it, a row in rows, a state in the states (and anything in a state).
    bool open(char kind) {
        // The depth before this container is added. In "rows": [["a"]] the outer list opens at
        // depth 1, the row at depth 2, and "a" arrives at depth 3.
        const std::size_t depth = stack_.size();
        bool allowed = false;
        if (depth == 0) allowed = kind == 'o';
        else if (top_.empty()) allowed = true;  // the value of an unknown key
        else if (depth == 1) allowed = kind == (top_ == "settings" ? 'o' : 'a') && top_ != "schemaVersion" &&
                                       top_ != "engineVersion" && top_ != "datasetName" && top_ != "createdAt" &&
                                       top_ != "modifiedAt";
        else if (depth == 2 && top_ == "rows") allowed = kind == 'a';
        else if (depth == 2 && top_ == "variableStates") allowed = kind == 'o';
        else if (depth >= 3 && top_ == "variableStates") allowed = true;
        if (!allowed) return false;
        // Every row is counted, but only the first five get a cell list. From the sixth row on,
        // rowCount exceeds kRows while cells.back() is still the fifth row; take() relies on that
        // difference.
        if (depth == 2 && top_ == "rows") {
            ++summary.rowCount;
            if (summary.cells.size() < static_cast<std::size_t>(ProjectPreview::kRows)) summary.cells.emplace_back();
        }
        stack_.push_back(kind);
        return true;
    }
    // The parser reports an end only for a container whose start was accepted, so there is an
    // entry to pop.
    bool close() {
        stack_.pop_back();
        if (stack_.size() == 1) top_.clear();
        return true;
    }
    // A value that is no container: text where text belongs, anything inside a state.
    bool scalar(bool isText) {
        const std::size_t depth = stack_.size();
        // A document that is a bare value instead of an object is refused.
        if (depth == 0) return false;
        if (top_.empty()) return true;
        if (depth == 1) return isText && top_ != "headers" && top_ != "rows" && top_ != "variableStates" &&
                               top_ != "transformationLog" && top_ != "settings";
        // What remains here is headers, the transformation log and settings, as open() lets no
        // other known key reach depth 2. A number among the headers therefore fails the whole
        // file.
        if (depth == 2) return isText && top_ != "rows" && top_ != "variableStates";
        if (depth == 3 && top_ == "rows") return isText;
        return top_ == "variableStates";
    }
    void take(std::string& text) {
        const std::size_t depth = stack_.size();
        if (depth == 1 && top_ == "datasetName") {
            summary.datasetName = std::move(text);
        } else if (depth == 2 && top_ == "headers") {
            // With eight headers, four are kept and headerCount still ends at 8.
            if (summary.headers.size() < static_cast<std::size_t>(ProjectPreview::kColumns)) summary.headers.push_back(text);
            ++summary.headerCount;
        } else if (depth == 2 && top_ == "settings") {
            if (setting_ == "import_source_kind") summary.importSourceKind = std::move(text);
            else if (setting_ == "import_source_ext") summary.importSourceExt = std::move(text);
        } else if (depth == 3 && top_ == "rows") {
            // Without the row test, cells of the sixth and later rows would be appended to a fifth
            // row that is shorter than kColumns.
            if (summary.rowCount <= ProjectPreview::kRows &&
                summary.cells.back().size() < static_cast<std::size_t>(ProjectPreview::kColumns))
                summary.cells.back().push_back(std::move(text));
        } else if (depth == 3 && top_ == "variableStates" && stateKey_ == "assignedConstruct") {
            // The set keeps one copy of a construct shared by several variables, so its size is
            // the number of scales. Text nested deeper in a state has a greater depth and does not
            // get here.
            if (!text.empty()) summary.constructs.insert(std::move(text));
        }
    }

    // One entry per open container; the size is the depth that the checks go by.
    std::vector<char> stack_;
    // The known top-level key whose value is being read, or empty within the value of an unknown
    // key.
    std::string top_;
    std::string setting_;
    std::string stateKey_;
    std::set<std::string> seen_;
};

}  // namespace

std::optional<ProjectFileSummary> summarizeProjectFile(std::string_view bytes) {
    ProjectSummaryReader reader;
    const bool parsed = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &reader);
    // A successful parse is not enough: "{}" is valid JSON but has none of the required keys.
    if (!parsed || !reader.complete()) return std::nullopt;
    return std::move(reader.summary);
}

std::optional<ProjectPreview> projectPreviewFromBytes(const QByteArray& bytes) {
    const auto summary = summarizeProjectFile(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!summary) return std::nullopt;
    ProjectPreview p;
    p.datasetName = QString::fromStdString(summary->datasetName);
    p.rowCount = summary->rowCount;
    p.columnCount = summary->headerCount;
    for (const std::string& header : summary->headers) p.headers << QString::fromStdString(header);
    for (const auto& cells : summary->cells) {
        QStringList row;
        // Each row gets exactly one cell per kept header. With three headers, a row of two cells
        // gains a null string and a row of four loses its last.
        for (qsizetype c = 0; c < p.headers.size(); ++c)
            row << (static_cast<std::size_t>(c) < cells.size() ? QString::fromStdString(cells[static_cast<std::size_t>(c)])
                                                              : QString());
        p.cells.push_back(row);
    }
    return p;
}

QThreadPool& projectFileReaders() {
    // Created on first use, which C++ makes thread-safe for a local static. The pool is never
    // deleted, so no QThreadPool destructor runs at exit to wait for a read in progress.
    static QThreadPool* pool = [] {
        auto* readers = new QThreadPool();
        readers->setMaxThreadCount(1);
        return readers;
    }();
    return *pool;
}

QString projectSizeText(std::int64_t rows, std::int64_t columns) {
    // The row count is grouped like the start page's cards.
    const QString rowPart = RecentSummaries::rowText(rows);
    // Only the row count is grouped: 1200 columns reads "1200 columns".
    const QString columnPart = columns == 1 ? QStringLiteral("1 column") : QString::number(columns) + QStringLiteral(" columns");
    return rowPart + QStringLiteral(" \u00D7 ") + columnPart;
}

}  // namespace zentra
