/*
 * Turns header cells and data rows into the import readiness report: it repairs headers, brings
 * rows to one width, counts missing cells by row and by column, and gathers the issues. Rows held
 * as string vectors and rows held in an ImportedDataset take separate paths that meet in the last
 * metadata overload, which sums the totals from the column summaries. For a data set, the columns
 * are profiled in parallel, and their missing-cell bit masks are then added up into one count per
 * row. Row reports are matched to rows by index, so both must be built and filtered together.
 */
#include "core/model/import_readiness_builder.h"

#include "core/model/column_profile.h"
#include "core/model/large_pages.h"
#include "core/model/missing_value.h"
#include "core/model/parallel_work.h"
#include "core/model/text.h"
#include "core/model/usable_cores.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <unordered_map>
#include <unordered_set>

namespace zentra::ImportReadinessBuilder {

// Gives every column a name of its own, in input order. baseCounts holds the last number used for
// each base text, assigned holds the names already given out. For "a", "a 2", "a" the third header
// first tries "a 2", finds it taken and becomes "a 3".
NormalizedHeaders normalizedHeaders(const std::vector<std::string>& headerCells) {
    NormalizedHeaders result;
    std::unordered_map<std::string, std::int64_t> baseCounts;
    std::unordered_set<std::string> assigned;
    for (size_t i = 0; i < headerCells.size(); ++i) {
        const auto n = static_cast<std::int64_t>(i) + 1;
        const std::string trimmed = Text::trimmed(headerCells[i]);
        const bool blank = trimmed.empty();
        // The number is the column's 1-based position, not a count of blanks: a blank third header
        // becomes "Column 3". If an earlier header literally reads "Column 3", it becomes "Column
        // 3 2".
        const std::string base = blank ? "Column " + Text::formatInteger(n) : trimmed;

        // A reference, so numbers skipped in the loop below are remembered and the next header
        // with this base goes on from there.
        auto& count = baseCounts[base];
        ++count;
        std::string name = count == 1 ? base : base + " " + Text::formatInteger(count);
        // A numbered name can collide with a header that was literally given as "a 2"; keep
        // counting until the name is free so no two columns share a name.
        while (assigned.contains(name)) {
            ++count;
            name = base + " " + Text::formatInteger(count);
        }
        assigned.insert(name);

        // Blank is tested first, so a blank header that also had to be numbered raises one issue,
        // not two.
        if (blank) {
            result.issues.push_back({.severity = ImportReadinessSeverity::warning,
                                     .kind = ImportReadinessIssueKind::emptyHeader,
                                     .message = "Column " + Text::formatInteger(n) +
                                                " had a blank header and was named " + name + ".",
                                     .columnIndex = n,
                                     .header = name});
        } else if (name != base) {
            result.issues.push_back({.severity = ImportReadinessSeverity::warning,
                                     .kind = ImportReadinessIssueKind::duplicateHeader,
                                     .message = "Duplicate header " + base + " at column " + Text::formatInteger(n) +
                                                " was renamed " + name + ".",
                                     .columnIndex = n,
                                     .header = name});
        }
        // Moved only here, because the issues above copy the name.
        result.headers.push_back(std::move(name));
    }
    return result;
}

// Missing is whatever MissingValue::isMissing says, so a row made up of missing-value markers
// counts 0, as does an empty row.
std::int64_t meaningfulValueCount(const std::vector<std::string>& cells) {
    return static_cast<std::int64_t>(
        std::count_if(cells.begin(), cells.end(), [](const std::string& cell) { return !MissingValue::isMissing(cell); }));
}

// Cuts cells from the end or appends empty strings. A negative width is treated as 0, which clears
// the row instead of turning into a huge size. Taking the cells by value lets callers move a row
// in.
std::vector<std::string> normalize(std::vector<std::string> cells, std::int64_t columnCount) {
    const auto width = static_cast<size_t>(std::max<std::int64_t>(columnCount, 0));
    cells.resize(width);
    return cells;
}

// Rows without a meaningful value are left out of both lists, which keeps reports[i] describing
// rows[i]. The reports keep the source row numbers, so a dropped row shows as a gap in them.
NormalizedRows normalizeRows(std::vector<ImportSourceRow> records, std::int64_t columnCount) {
    NormalizedRows result;
    for (auto& record : records) {
        if (meaningfulValueCount(record.values) == 0) continue;
        // The width has to be read before the cells are moved out below.
        const auto original = static_cast<std::int64_t>(record.values.size());
        result.reports.emplace_back(record.sourceRowNumber, original, columnCount);
        result.rows.push_back(normalize(std::move(record.values), columnCount));
    }
    return result;
}

// The values 2, 4 and 9 give minimum 2, maximum 9 and mean 5. The check for an empty list guards
// front() as well as the division.
std::optional<NumericSummary> makeNumericSummary(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    double sum = 0;
    double minimum = values.front();
    double maximum = values.front();
    for (double value : values) {
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
        sum += value;
    }
    return NumericSummary{minimum, maximum, sum / static_cast<double>(values.size())};
}

// index is 0-based here, while the summary that comes out carries the 1-based number.
ImportColumnSummary columnSummary(std::int64_t index, const std::string& header,
                                  const std::vector<std::vector<std::string>>& rows) {
    const auto column = static_cast<size_t>(index);
    ColumnProfile profile(CellSource{.rows = &rows, .columnIndex = column});
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        // A row too short to reach this column counts as a blank cell, so the column's missing and
        // non-missing counts together cover every row.
        profile.add(column < row.size() ? std::string_view(row[column]) : std::string_view(), static_cast<std::uint32_t>(r));
    }
    return columnSummary(index, header, profile);
}

// Copies the finished counts out of a profile without looking at the cells again. Text is what
// remains: 10 non-missing values of which 7 are numeric leave 3.
ImportColumnSummary columnSummary(std::int64_t index, const std::string& header, const ColumnProfile& profile) {
    ImportColumnSummary summary;
    summary.columnIndex = index + 1;
    summary.header = header;
    summary.missingCount = profile.missingCount();
    summary.nonMissingCount = profile.nonMissingCount();
    summary.uniqueNonMissingCount = profile.uniqueCount();
    summary.numericCount = profile.numericCount();
    summary.textCount = summary.nonMissingCount - summary.numericCount;
    summary.observedMissingMarkers = profile.observedMissingMarkers();
    summary.sampleValues = profile.sampleValues();
    summary.numericSummary = profile.numericSummary();
    return summary;
}

// Concerns the file as a whole, so row, column and widths stay absent.
ImportReadinessIssue fileNoteIssue(std::string message) {
    return ImportReadinessIssue{.severity = ImportReadinessSeverity::warning,
                                .kind = ImportReadinessIssueKind::fileNote,
                                .message = std::move(message)};
}

// Gives an issue exactly when hasColumnMismatch is true, which RowWidthIssues relies on when it
// dereferences the result. Source row 12 with 7 fields under 5 headers reads "Row 12 has 2 more
// field(s)...", with 5 as the expected and 7 as the actual count.
std::optional<ImportReadinessIssue> rowColumnMismatchIssue(const ImportRowNormalizationReport& report) {
    if (report.extraFieldCount < 1 && report.paddedFieldCount < 1) return std::nullopt;  // the usual row
    std::string message;
    const std::string row = Text::formatInteger(report.sourceRowNumber);
    if (report.extraFieldCount >= 1) {
        message = "Row " + row + " has " + Text::formatInteger(report.extraFieldCount) +
                  " more field(s) than the header; extra values were not imported.";
    } else if (report.paddedFieldCount >= 1) {
        message = "Row " + row + " has " + Text::formatInteger(report.paddedFieldCount) +
                  " fewer field(s) than the header; missing cells were padded as blank.";
    } else {
        return std::nullopt;
    }
    return ImportReadinessIssue{.severity = ImportReadinessSeverity::warning,
                                .kind = ImportReadinessIssueKind::rowColumnMismatch,
                                .message = std::move(message),
                                .sourceRowNumber = report.sourceRowNumber,
                                .expectedColumnCount = report.normalizedColumnCount,
                                .actualColumnCount = report.originalColumnCount};
}

// Every row is counted, but only the first kRowsNamed numbers are kept, so a shape's memory stays
// bounded. issues() works out the "more" figure from the difference.
void RowWidthIssues::count(Shape& shape, std::int64_t sourceRow) {
    ++shape.rows;
    if (shape.firstRows.size() < kRowsNamed) shape.firstRows.push_back(sourceRow);
}

// Works in three tiers. The first kRowsWithSentence mismatched rows each get their own issue,
// later ones are grouped by equal extra and padded counts, and once kShapesShown groups exist,
// rows of a new shape go to others_. However many rows are bad, at most kRowsWithSentence +
// kShapesShown + 1 issues result. Rows should be added in source order, since the first ones met
// are the ones named.
void RowWidthIssues::add(const ImportRowNormalizationReport& report) {
    if (!report.hasColumnMismatch()) return;
    if (sentences_.size() < kRowsWithSentence) {
        sentences_.push_back(*rowColumnMismatchIssue(report));
        return;
    }
    for (Shape& shape : shapes_) {
        if (shape.extra == report.extraFieldCount && shape.padded == report.paddedFieldCount) {
            count(shape, report.sourceRowNumber);
            return;
        }
    }
    if (shapes_.size() < kShapesShown) {
        // rows starts at 0 because count() below adds this row.
        shapes_.push_back(Shape{.extra = report.extraFieldCount,
                                .padded = report.paddedFieldCount,
                                .expected = report.normalizedColumnCount,
                                .actual = report.originalColumnCount,
                                .rows = 0,
                                .firstRows = {}});
        count(shapes_.back(), report.sourceRowNumber);
        return;
    }
    count(others_, report.sourceRowNumber);
}

// Gives single sentences first, then the groups, then the remainder. Nothing is consumed, so it
// can be called again after more rows were added.
std::vector<ImportReadinessIssue> RowWidthIssues::issues() const {
    std::vector<ImportReadinessIssue> issues = sentences_;
    // "Rows 120, 131, 140, 152, 160 and 4,210 more": the first rows met, then how many follow.
    const auto rowsText = [](const Shape& shape) {
        std::string text = "Rows ";
        for (std::size_t i = 0; i < shape.firstRows.size(); ++i) {
            // " and " comes before the last named row only if no further rows follow; otherwise
            // the closing " and N more" takes that place. Three rows, all named, read "Rows 4, 9
            // and 12".
            if (i > 0) text += (i + 1 == shape.firstRows.size() && shape.rows == static_cast<std::int64_t>(i + 1)) ? " and " : ", ";
            text += Text::formatInteger(shape.firstRows[i]);
        }
        const auto more = shape.rows - static_cast<std::int64_t>(shape.firstRows.size());
        if (more > 0) text += " and " + Text::formatInteger(more) + " more";
        return text;
    };
    for (const Shape& shape : shapes_) {
        // A group of one goes back through the single-row wording, "Row 40 has" instead of "Rows
        // 40 have". The report is rebuilt from the two widths, and its constructor derives the
        // same extra or padded count again.
        if (shape.rows == 1) {
            issues.push_back(*rowColumnMismatchIssue(
                ImportRowNormalizationReport(shape.firstRows.front(), shape.actual, shape.expected)));
            continue;
        }
        const std::string message =
            shape.extra > 0 ? rowsText(shape) + " have " + Text::formatInteger(shape.extra) +
                                  " more field(s) than the header; extra values were not imported."
                            : rowsText(shape) + " have " + Text::formatInteger(shape.padded) +
                                  " fewer field(s) than the header; missing cells were padded as blank.";
        issues.push_back(ImportReadinessIssue{.severity = ImportReadinessSeverity::warning,
                                              .kind = ImportReadinessIssueKind::rowColumnMismatch,
                                              .message = message,
                                              .sourceRowNumber = shape.firstRows.front(),
                                              .expectedColumnCount = shape.expected,
                                              .actualColumnCount = shape.actual});
    }
    // These rows differ in width among themselves, so no expected or actual count is given.
    if (others_.rows > 0) {
        issues.push_back(ImportReadinessIssue{
            .severity = ImportReadinessSeverity::warning,
            .kind = ImportReadinessIssueKind::rowColumnMismatch,
            .message = (others_.rows == 1 ? "Row " + Text::formatInteger(others_.firstRows.front()) + " has"
                                          : rowsText(others_) + " have") +
                       " yet other numbers of fields than the header; extra values were not imported and missing "
                       "cells were padded as blank.",
            .sourceRowNumber = others_.firstRows.front()});
    }
    return issues;
}

// Non-missing is counted against the header width: 5 headers and 2 missing cells give 3. Should
// missingCount exceed the header count, as a wide row of blanks can make it, the clamp holds the
// result at 0.
ImportRowSummary rowSummary(std::int64_t dataRowIndex, const ImportRowNormalizationReport& widths,
                            std::int64_t missingCount, std::int64_t headerCount) {
    return {.dataRowIndex = dataRowIndex,
            .sourceRowNumber = widths.sourceRowNumber,
            .missingCount = ImportRowSummary::count(missingCount),
            .nonMissingCount = ImportRowSummary::count(headerCount - missingCount),
            .originalColumnCount = ImportRowSummary::count(widths.originalColumnCount),
            .normalizedColumnCount = ImportRowSummary::count(widths.normalizedColumnCount),
            .extraFieldCount = ImportRowSummary::count(widths.extraFieldCount),
            .paddedFieldCount = ImportRowSummary::count(widths.paddedFieldCount)};
}

// The path for rows held as string vectors. The width issues come from rowReports alone and follow
// the issues passed in.
ImportReadinessMetadata metadata(ImportSourceKind sourceKind, std::optional<std::string> worksheetName,
                                 const std::vector<std::string>& headers,
                                 const std::vector<std::vector<std::string>>& rows,
                                 const std::vector<ImportRowNormalizationReport>& rowReports,
                                 std::vector<ImportReadinessIssue> issues) {
    const auto headerCount = static_cast<std::int64_t>(headers.size());

    std::vector<ImportRowSummary> rowSummaries;
    rowSummaries.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        // A row with no report is described by its own size and numbered i + 2, since the header
        // is source row 1 and the first data row is row 2.
        const ImportRowNormalizationReport widths =
            i < rowReports.size()
                ? rowReports[i]
                : ImportRowNormalizationReport(static_cast<std::int64_t>(i) + 2, static_cast<std::int64_t>(row.size()),
                                               headerCount);
        const std::int64_t missing = static_cast<std::int64_t>(row.size()) - meaningfulValueCount(row);
        rowSummaries.push_back(rowSummary(static_cast<std::int64_t>(i) + 1, widths, missing, headerCount));
    }

    std::vector<ImportColumnSummary> columnSummaries;
    columnSummaries.reserve(headers.size());
    for (size_t c = 0; c < headers.size(); ++c) {
        columnSummaries.push_back(columnSummary(static_cast<std::int64_t>(c), headers[c], rows));
    }

    RowWidthIssues widthIssues;
    for (const auto& rowReport : rowReports) widthIssues.add(rowReport);
    // The temporary list lives until the loop ends, so its elements can be moved out.
    for (ImportReadinessIssue& issue : widthIssues.issues()) issues.push_back(std::move(issue));
    return metadata(sourceKind, std::move(worksheetName), headerCount, std::move(rowSummaries),
                    std::move(columnSummaries), std::move(issues));
}

namespace {

// Gives back, on every way out, what the counts kept on the calling thread for the next column.
struct KeptMemoryRelease {
    // Copying is ruled out so that the release runs once, when the declaring scope ends.
    KeptMemoryRelease() = default;
    KeptMemoryRelease(const KeptMemoryRelease&) = delete;
    KeptMemoryRelease& operator=(const KeptMemoryRelease&) = delete;
    ~KeptMemoryRelease() { ColumnProfile::releaseKeptMemory(); }
};

}  // namespace

// Counts one column on the calling thread. Number columns are added in bulk, other stored columns
// cell by cell, and a column that is not stored counts as blank in every row.
ColumnProfile columnProfile(const ImportedDataset& dataset, std::int64_t column) {
    const KeptMemoryRelease release;
    const DatasetColumn* stored = dataset.storedColumn(column);
    ColumnProfile profile(CellSource{.stored = stored});
    const auto rows = static_cast<std::size_t>(dataset.rowCount());
    if (stored && stored->holdsNumbers()) {
        profile.addNumberCells(*stored);
    } else if (stored) {
        for (std::size_t r = 0; r < rows; ++r) {
            // Fetches the next cell's data while the current one is counted; the bound keeps the
            // last row from reaching past the column.
            if (r + 1 < rows) profile.prefetch(stored->at(r + 1));
            profile.add(stored->at(r), static_cast<std::uint32_t>(r));
        }
    } else {
        for (std::size_t r = 0; r < rows; ++r) profile.add(std::string_view(), static_cast<std::uint32_t>(r));
    }
    return profile;
}

// Source rows are numbered from 2 without gaps, so the numbers match the source only if no row was
// dropped on import.
std::vector<ImportRowNormalizationReport> rowReports(const ImportedDataset& dataset) {
    std::vector<ImportRowNormalizationReport> reports;
    reports.reserve(static_cast<std::size_t>(dataset.rowCount()));
    for (std::int64_t r = 0; r < dataset.rowCount(); ++r) {
        reports.emplace_back(r + 2, dataset.rowWidth(r), dataset.columnCount());
    }
    return reports;
}

namespace {

// Runs work(i) for every i below count, each on one thread, on up to all cores; one thread for
// small jobs.
template <typename Work>
void onAllCores(std::size_t count, std::size_t cellsPerItem, Work work) {
    // Small jobs are not worth starting threads for: 4 columns of 30,000 rows are 120,000 cells
    // and stay on one thread, 10 such columns are 300,000 and use the cores. With several threads,
    // work must write only to places that belong to its own item.
    const std::size_t threads = count * cellsPerItem < 200'000 ? 1 : usableCores();
    ParallelWork::forEach(count, threads, work);
}

// Runs two parallel passes: the first profiles each column and leaves a bit mask of its missing
// cells, the second adds the masks up by row. With numbers null, no parsed numbers are noted;
// tallies, when given, spares number columns a fresh count.
ProfiledColumns profile(const ImportedDataset& dataset, std::vector<std::optional<ColumnNumbers>>* numbers,
                        const std::vector<std::optional<NumberTally>>* tallies = nullptr) {
    const std::size_t columns = dataset.headers.size();
    const auto rows = static_cast<std::size_t>(dataset.rowCount());
    ProfiledColumns result;
    // Sized up front so that each worker fills only slot c of these lists and no lock is needed.
    std::vector<std::optional<ColumnProfile>> profiles(columns);
    std::vector<std::vector<std::uint64_t>> missing(columns);
    if (numbers) numbers->assign(columns, std::nullopt);
    const KeptMemoryRelease release;
    onAllCores(columns, rows, [&](std::size_t c) {
        const DatasetColumn* stored = dataset.storedColumn(static_cast<std::int64_t>(c));
        ColumnProfile& profile = profiles[c].emplace(CellSource{.stored = stored});
        // Holding the shared pointer keeps the cached numbers alive while the profile works with
        // the raw pointer.
        const std::shared_ptr<const ColumnNumbers> known = stored ? stored->cachedNumbers() : nullptr;
        // The numbers are noted only where they may be kept.
        profile.keepCellResults(rows, known ? known.get() : nullptr, numbers != nullptr && !known);
        // tallies may be shorter than the column list or have empty entries; such columns fall
        // through to the ordinary count.
        if (stored && stored->holdsNumbers() && tallies && c < tallies->size() && (*tallies)[c]) {
            profile.addNumberCells(*stored, *(*tallies)[c]);
        } else if (stored && stored->holdsNumbers()) {
            profile.addNumberCells(*stored);
        } else if (stored) {
            profile.addTextCells(*stored, rows);
        } else {
            for (std::size_t r = 0; r < rows; ++r) profile.add(std::string_view(), static_cast<std::uint32_t>(r));
        }
        // The second pass depends on this layout: row r is bit r % 64 of word r / 64, set where
        // the cell is missing.
        missing[c] = profile.takeMissingBits();
        auto read = profile.takeNumbers();
        profile.finish();
        // Columns mostly of text keep no numbers: they would cost nine bytes a cell for nothing.
        if (numbers && read && stored && profile.numericCount() > 0 &&
            static_cast<double>(profile.numericCount()) >= 0.85 * static_cast<double>(profile.nonMissingCount())) {
            (*numbers)[c] = std::move(read);
        }
    });
    result.profiles.reserve(columns);
    for (auto& made : profiles) result.profiles.push_back(std::move(*made));

    // Each row's missing cells from the columns' masks, 64 rows at a time.
    // In large pages: a page fault for every 4 KiB of a count a row is costly on virtual machines.
    result.rowMissing.reserve(rows);
    // Has to stand between reserve and assign: memory is mapped on first write, and assign writes
    // every count. The pointer stays valid because assign fits in the reserved capacity.
    adviseLargePages(result.rowMissing.data(), rows * sizeof(std::int64_t));
    result.rowMissing.assign(rows, 0);
    // Both divisions round up: 130 rows need 3 words and 1 block. A full block covers 256 * 64 =
    // 16,384 rows.
    const std::size_t words = (rows + 63) / 64;
    constexpr std::size_t kWordsPerBlock = 256;
    const std::size_t blocks = (words + kWordsPerBlock - 1) / kWordsPerBlock;
    // Work is split by rows here, not by columns, so no two threads add to the same row's count.
    onAllCores(blocks, kWordsPerBlock * 64 * columns, [&](std::size_t block) {
        const std::size_t end = std::min(words, (block + 1) * kWordsPerBlock);
        for (std::size_t w = block * kWordsPerBlock; w < end; ++w) {
            std::int64_t* counts = result.rowMissing.data() + w * 64;
            // The last word may cover fewer rows: with 130 rows, word 2 starts at row 128 and
            // holds 2.
            const std::size_t inWord = std::min<std::size_t>(64, rows - w * 64);
            for (std::size_t c = 0; c < columns; ++c) {
                std::uint64_t bits = missing[c][w];
                // Shortcut for 64 missing cells in a row, common in empty columns. It must not run
                // on a partly used last word, where adding to all 64 counts would write past the
                // end of the vector.
                if (bits == ~std::uint64_t{0} && inWord == 64) {
                    for (std::size_t b = 0; b < 64; ++b) ++counts[b];
                    continue;
                }
                // Visits only the set bits: countr_zero gives the lowest one and bits & (bits - 1)
                // clears it, so binary 10100 takes two steps, for rows 2 and 4. Bits past the last
                // row have to be clear in the mask.
                while (bits != 0) {
                    ++counts[std::countr_zero(bits)];
                    bits &= bits - 1;
                }
            }
        }
    });
    // A row narrower than the header counts only the cells it has (those past it are blank, so
    // every one was counted); a wider one also its cells of no column.
    const auto headerCount = static_cast<std::int64_t>(columns);
    for (std::size_t r = 0; r < rows; ++r) {
        const std::int64_t width = dataset.rowWidth(static_cast<std::int64_t>(r));
        if (width == headerCount) continue;
        if (width < headerCount) {
            // With 5 headers and a row of 3 cells, one of them blank, the masks counted 1 + 2 = 3;
            // taking off 5 - 3 leaves 1.
            result.rowMissing[r] -= headerCount - width;
        } else {
            // Cells past the header belong to no column and so to no mask; they are looked up one
            // by one.
            for (std::int64_t c = headerCount; c < width; ++c) {
                if (MissingValue::isMissing(dataset.cell(static_cast<std::int64_t>(r), c))) ++result.rowMissing[r];
            }
        }
    }
    return result;
}

}  // namespace

// The data set is const here and cannot take numbers in, so none are collected.
ProfiledColumns profileColumns(const ImportedDataset& dataset) { return profile(dataset, nullptr); }

// The numbers are handed to the data set only after the parallel pass, because the workers read
// its columns while they count. Slots stay empty for columns that had cached numbers already or
// hold mostly text.
ProfiledColumns profileColumnsKeepingNumbers(ImportedDataset& dataset,
                                             const std::vector<std::optional<NumberTally>>* tallies) {
    std::vector<std::optional<ColumnNumbers>> numbers;
    ProfiledColumns result = profile(dataset, &numbers, tallies);
    for (std::size_t c = 0; c < numbers.size(); ++c) {
        if (numbers[c]) dataset.adoptNumbers(static_cast<std::int64_t>(c), std::move(*numbers[c]));
    }
    return result;
}

// For callers without profiles at hand: profiles every column first, then continues in the next
// overload.
ImportReadinessMetadata metadata(ImportSourceKind sourceKind, std::optional<std::string> worksheetName,
                                 const ImportedDataset& dataset,
                                 const std::vector<ImportRowNormalizationReport>& rowReports,
                                 std::vector<ImportReadinessIssue> issues) {
    return metadata(sourceKind, std::move(worksheetName), dataset, profileColumns(dataset), rowReports,
                    std::move(issues));
}

// profiled must come from this data set in its present state: rowMissing is indexed for every row
// and profiles for every header, with no bounds check.
ImportReadinessMetadata metadata(ImportSourceKind sourceKind, std::optional<std::string> worksheetName,
                                 const ImportedDataset& dataset, const ProfiledColumns& profiled,
                                 const std::vector<ImportRowNormalizationReport>& rowReports,
                                 std::vector<ImportReadinessIssue> issues) {
    const std::int64_t headerCount = dataset.columnCount();
    const auto rowCount = static_cast<std::size_t>(dataset.rowCount());

    std::vector<ImportRowSummary> rowSummaries;
    rowSummaries.reserve(rowCount);
    for (std::size_t i = 0; i < rowCount; ++i) {
        const auto row = static_cast<std::int64_t>(i);
        // The same fallback as for string rows: a row without a report takes its stored width and
        // source row number row + 2.
        const ImportRowNormalizationReport widths =
            i < rowReports.size() ? rowReports[i] : ImportRowNormalizationReport(row + 2, dataset.rowWidth(row), headerCount);
        rowSummaries.push_back(rowSummary(row + 1, widths, profiled.rowMissing[i], headerCount));
    }

    std::vector<ImportColumnSummary> columnSummaries;
    columnSummaries.reserve(dataset.headers.size());
    for (std::size_t c = 0; c < dataset.headers.size(); ++c) {
        columnSummaries.push_back(columnSummary(static_cast<std::int64_t>(c), dataset.headers[c], profiled.profiles[c]));
    }

    RowWidthIssues widthIssues;
    for (const auto& rowReport : rowReports) widthIssues.add(rowReport);
    for (ImportReadinessIssue& issue : widthIssues.issues()) issues.push_back(std::move(issue));
    return metadata(sourceKind, std::move(worksheetName), headerCount, std::move(rowSummaries),
                    std::move(columnSummaries), std::move(issues));
}

// Every path ends here, where the totals are worked out from the summaries.
ImportReadinessMetadata metadata(ImportSourceKind sourceKind, std::optional<std::string> worksheetName,
                                 std::int64_t headerCount, std::vector<ImportRowSummary> rowSummaries,
                                 std::vector<ImportColumnSummary> columnSummaries,
                                 std::vector<ImportReadinessIssue> issues) {
    ImportReadinessMetadata report;
    report.rowCount = static_cast<std::int64_t>(rowSummaries.size());
    report.rowSummaries = std::move(rowSummaries);
    report.columnSummaries = std::move(columnSummaries);
    report.issues = std::move(issues);

    // Summed over columns, not rows, so surplus cells of wide rows stay out. With 10 rows and 4
    // headers there are 40 cells; columns missing 3, 0, 1 and 0 give 4 missing and 36 non-missing.
    std::int64_t missingCells = 0;
    for (const auto& column : report.columnSummaries) {
        missingCells += column.missingCount;
        // Merges the columns' counts by marker: one met 3 times in one column and twice in another
        // totals 5.
        for (const auto& [marker, count] : column.observedMissingMarkers) report.observedMissingMarkers[marker] += count;
    }

    report.sourceKind = sourceKind;
    report.worksheetName = std::move(worksheetName);
    report.expectedColumnCount = headerCount;
    report.columnCount = headerCount;
    report.totalCellCount = report.rowCount * headerCount;
    report.missingCellCount = missingCells;
    report.nonMissingCellCount = report.totalCellCount - missingCells;
    report.missingValueMarkers = MissingValue::displayMarkers();
    return report;
}

}  // namespace zentra::ImportReadinessBuilder
