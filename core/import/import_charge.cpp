#include "core/import/import_charge.h"

#include "core/import/csv_importer.h"
#include "core/import/csv_parser.h"
#include "core/model/dataset_column.h"
#include "core/model/missing_value.h"
#include "core/model/usable_cores.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zentra {

void ImportCharge::change(std::uint64_t from, std::uint64_t to, std::optional<Outlook> outlook) {
    if (to >= from) {
        beyond_.fetch_add(to - from, std::memory_order_relaxed);
    } else {
        beyond_.fetch_sub(from - to, std::memory_order_relaxed);
    }
    if (outlook) rowsBeyond_.fetch_add(static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from), std::memory_order_relaxed);
    const std::uint64_t now = charged();
    if (now <= budget(threads())) return;
    if (room_ && now <= budget(1)) {
        // Fewer threads leave room for it: the rest runs on those.
        const unsigned fewer = std::max(1u, std::min(threads(), room_->threadsFor(now)));
        unsigned was = threads();
        while (was > fewer && !threads_.compare_exchange_weak(was, fewer, std::memory_order_relaxed)) {
        }
        if (inParts_.load(std::memory_order_relaxed)) throw PartsTooMany{};
        return;
    }
    bool atLeast = outlook && !outlook->judged;
    double need = static_cast<double>(now);
    if (outlook) {
        const std::size_t read = std::min(read_.load(std::memory_order_relaxed), textBytes_);
        const double rest = static_cast<double>(textBytes_ - read);
        // The rate of the text read so far beyond the head's charge: what the rows still to
        // come hold when they are like all before them.
        const double soFar = read > 0 ? static_cast<double>(rowsBeyond_.load(std::memory_order_relaxed)) /
                                            static_cast<double>(read)
                                      : 0;
        need += std::max({0.0, outlook->growth, soFar}) * rest;
    }
    const std::uint64_t needed = need >= 0x1p64 ? UINT64_MAX : static_cast<std::uint64_t>(std::ceil(need));
    {
        const std::lock_guard lock(refusalMutex_);
        if (!refusal_) refusal_ = Refusal{needed, atLeast};
    }
    throw refusedFor(needed, atLeast);
}

ImportFileError ImportCharge::wholeRefusal(std::optional<double> wholeBeyond, std::uint64_t besides) const {
    Refusal refusal;
    {
        const std::lock_guard lock(refusalMutex_);
        refusal = refusal_.value_or(Refusal{charged(), true});
    }
    if (!wholeBeyond) return refusedFor(refusal.needed, refusal.atLeast);
    const double whole =
        kWholeNeedAllowance * (static_cast<double>(headCharge_) + static_cast<double>(besides) + *wholeBeyond);
    const std::uint64_t needed =
        std::max(refusal.needed, whole >= 0x1p64 ? UINT64_MAX : static_cast<std::uint64_t>(std::ceil(whole)));
    return refusedFor(needed, false);
}

ImportFileError ImportCharge::ranOut(std::optional<double> wholeBeyond, std::uint64_t besides) const {
    const std::size_t read = std::min(read_.load(std::memory_order_relaxed), textBytes_);
    const double rest = perFileByte_ * static_cast<double>(textBytes_ - read);
    const double floor = static_cast<double>(std::max(charged(), budget(1))) + rest;
    const auto bytes = [](double need) { return need >= 0x1p64 ? UINT64_MAX : static_cast<std::uint64_t>(std::ceil(need)); };
    if (wholeBeyond) {
        const double whole =
            kWholeNeedAllowance * (static_cast<double>(headCharge_) + static_cast<double>(besides) + *wholeBeyond);
        if (whole > floor) return refusedFor(bytes(whole), false);
    }
    return refusedFor(bytes(floor), true);
}

ImportFileError ImportCharge::refusedFor(std::uint64_t needed, bool atLeast) const {
    if (room_) return room_->tooLarge(fileName_, fileBytes_, needed, budget(1), atLeast);
    return ImportFileError::tooLarge(fileName_, fileBytes_, needed, budget_, atLeast);
}

double RowsHeld::weighed(bool inParts) const {
    const double marks = kHeldRowBytes * rows + otherBytes + cells / 8 + kKeptNumberBytes * keptNumberCells;
    return marks + (inParts ? kPartCellsWeight : kCellsWeight) * cellBytes;
}

double chargeBeyondHead(double weighed, double perFileByte, std::size_t bytesRead) {
    return std::max(0.0, weighed - perFileByte * static_cast<double>(bytesRead));
}

namespace {

// What one pass tells of a column's cells: enough to weigh them as the column keeps them.
// Plain data, so that a process weighing part of a text can hand it over as bytes.
struct ColumnTally {
    std::size_t cells = 0, numbers = 0, values = 0, digitCells = 0, odd = 0;
    // Runs of cells a column of numbers keeps (numbers and blanks) between cells it cannot: the
    // first, the last and the longest (a part read within one keeps the column's digits, which
    // the join makes texts where another part holds texts).
    std::size_t leadRun = 0, trailRun = 0, longestRun = 0;
    bool broken = false;  // some cell ended a run
    double bytes = 0;     // of all its cells as texts
    double oddBytes = 0;  // of the cells in exponent form kept beside the digits
    std::uint64_t largest = 0;
    int decimals = -1;
    bool decimalsVary = false;
    bool text = false;
};

struct TextTally {
    std::size_t rows = 0, oddWidths = 0, paddedCells = 0;
    std::vector<ColumnTally> columns;
};

// The digits' width a column keeps for numbers up to `largest`.
int digitWidth(std::uint64_t largest) {
    return largest < 0x7F ? 1 : largest < 0x7FFF ? 2 : largest < 0x7FFF'FFFF ? 4 : 8;
}

// The cells of `text`'s records, the first its header where `header` (else every record is a
// row of `width` columns). False when its records cannot be read.
bool tallyText(std::string_view text, char delimiter, bool header, TextTally& tally) {
    try {
        CSVParser::scanViews(text, delimiter, [&](std::vector<std::string_view>& cells, std::size_t) {
            if (header) {
                header = false;
                tally.columns.resize(cells.size());
                return;
            }
            if (std::all_of(cells.begin(), cells.end(), [](std::string_view c) { return MissingValue::isMissing(c); })) return;
            ++tally.rows;
            if (cells.size() != tally.columns.size()) ++tally.oddWidths;
            if (cells.size() < tally.columns.size()) tally.paddedCells += tally.columns.size() - cells.size();
            for (std::size_t c = 0; c < tally.columns.size(); ++c) {
                ColumnTally& column = tally.columns[c];
                ++column.cells;
                ++column.trailRun;  // until the cell turns out to end it
                if (c >= cells.size() || cells[c].empty()) continue;
                const std::string_view cell = cells[c];
                column.bytes += static_cast<double>(cell.size());
                // As a column keeps them: plain numbers as digits, and a few in exponent form
                // ("9e-04") as digits with their text beside (past those, the column's numbers
                // become texts; a cell in exponent form still ends no run of numbers).
                std::optional<PlainNumber> number = DatasetColumn::plainNumber(cell);
                bool exponent = false;
                if (!number) {
                    number = DatasetColumn::exponentNumber(cell);
                    exponent = number.has_value();
                }
                if (number) {
                    // A number is a value, and no missing-value marker.
                    ++column.values;
                    ++column.numbers;
                    if (column.text) continue;
                    if (exponent) {
                        if (column.odd >= DatasetColumn::kOddCellsAllowed + column.digitCells / 256) {
                            column.text = true;
                            continue;
                        }
                        ++column.odd;
                        column.oddBytes += static_cast<double>(sizeof(DatasetColumn::OddCell) + cell.size());
                    }
                    ++column.digitCells;
                    const std::int64_t digits = number->digits;
                    column.largest = std::max(column.largest, static_cast<std::uint64_t>(digits < 0 ? -digits : digits));
                    column.decimalsVary = column.decimalsVary || (column.decimals >= 0 && column.decimals != number->decimals);
                    column.decimals = number->decimals;
                    continue;
                }
                --column.trailRun;
                if (!column.broken) column.leadRun = column.trailRun;
                column.broken = true;
                column.longestRun = std::max(column.longestRun, column.trailRun);
                column.trailRun = 0;
                column.text = true;
                if (!MissingValue::isMissing(cell)) {
                    ++column.values;
                    if (MissingValue::numberIn(cell)) ++column.numbers;
                }
            }
        });
    } catch (const CSVParserError&) {
        return false;
    }
    for (ColumnTally& column : tally.columns) {
        if (!column.broken) column.leadRun = column.cells;
        column.longestRun = std::max(column.longestRun, column.trailRun);
    }
    return true;
}

// `later`'s cells after `tally`'s.
void addTally(TextTally& tally, const TextTally& later) {
    tally.rows += later.rows;
    tally.oddWidths += later.oddWidths;
    tally.paddedCells += later.paddedCells;
    for (std::size_t c = 0; c < tally.columns.size() && c < later.columns.size(); ++c) {
        ColumnTally& column = tally.columns[c];
        const ColumnTally& next = later.columns[c];
        column.longestRun = std::max({column.longestRun, next.longestRun, column.trailRun + next.leadRun});
        if (!column.broken) column.leadRun += next.leadRun;
        column.trailRun = next.broken ? next.trailRun : column.trailRun + next.cells;
        column.broken = column.broken || next.broken;
        column.text = column.text || next.text;
        column.cells += next.cells;
        column.numbers += next.numbers;
        column.values += next.values;
        column.digitCells += next.digitCells;
        column.odd += next.odd;
        column.bytes += next.bytes;
        column.oddBytes += next.oddBytes;
        column.largest = std::max(column.largest, next.largest);
        column.decimalsVary = column.decimalsVary || next.decimalsVary ||
                              (column.decimals >= 0 && next.decimals >= 0 && column.decimals != next.decimals);
        if (next.decimals >= 0) column.decimals = next.decimals;
    }
}

// What the charge holds beyond the head's charge for `textBytes` once the tallied rows are read.
double beyondOfTally(const TextTally& tally, std::size_t textBytes, double perFileByte, bool inParts) {
    RowsHeld held;
    held.rows = static_cast<double>(tally.rows);
    // A row of another width than the header's: its note, and its share of the report's
    // sentences, as the head's charge counts it.
    held.otherBytes = kWidenedRowBytes * static_cast<double>(tally.oddWidths);
    // A cell a row is padded with costs what the head's charge counts for it (measured), beyond
    // the cell it is weighed as below.
    held.otherBytes += (kPaddedCellBytes - kCellsWeight) * static_cast<double>(tally.paddedCells);
    double joined = 0;
    for (const ColumnTally& column : tally.columns) {
        const auto size = static_cast<double>(column.cells);
        held.cells += size;
        if (!column.text) {
            const int width = digitWidth(column.largest);
            held.cellBytes += size * (width + (column.decimalsVary ? 1 : 0)) + column.oddBytes;
            continue;
        }
        held.cellBytes += column.bytes + 4 * size;
        if (column.numbers > 0 && static_cast<double>(column.numbers) >= 0.85 * static_cast<double>(column.values)) {
            held.keptNumberCells += size;
        }
        // Read in parts, a part of its numbers (and blanks) alone keeps digits until the join
        // makes them texts. A text is read in four parts a core at most, each a like share of
        // its bytes: where no run of such cells is half as long as a part's share of the
        // column's, every part holds texts already.
        if (column.numbers > 0 && column.longestRun * 8 * usableCores() >= column.cells) {
            joined += column.bytes * static_cast<double>(column.numbers) / static_cast<double>(std::max<std::size_t>(column.values, 1)) +
                      4 * static_cast<double>(column.numbers);
        }
    }
    const double onePiece = chargeBeyondHead(held.weighed(false), perFileByte, textBytes);
    if (!inParts) return onePiece;
    // The parts' charge counts only what they hold past the head's charge for their bytes, and
    // the join is charged on top of it (DatasetAssembler::chargeJoin): the head's charge left
    // unused by the parts does not pay for the join.
    return std::max(onePiece, chargeBeyondHead(held.weighed(true), perFileByte, textBytes) + joined);
}

// The tally of `text` weighed in `count` parts side by side, each in a process of its own: a
// process takes no room of this one's address space, where a thread would keep a heap arena's
// room to the end. Nothing where a part cannot be weighed so (the caller weighs it whole).
std::optional<TextTally> tallyInProcesses(std::string_view text, char delimiter, unsigned count) {
    struct HeaderRead {};
    TextTally whole;
    std::size_t headerEnd = 0;
    try {
        CSVParser::scanViews(text, delimiter, [&](std::vector<std::string_view>& cells, std::size_t end) {
            whole.columns.resize(cells.size());
            headerEnd = end;
            throw HeaderRead{};
        });
    } catch (const HeaderRead&) {
    } catch (const CSVParserError&) {
        return std::nullopt;
    }
    if (headerEnd == 0 || headerEnd >= text.size()) return std::nullopt;
    // The processes are forked from a process whose other threads may hold locks: each takes
    // none it can find held. What the parts call once (statics set up under a guard) is set up
    // here, and each part's tally made here, so that a process allocates only the records'
    // cells the parser builds (the C library takes every heap lock across the fork and makes
    // them anew in the child, so that much is safe there); whatever it meets, it ends there.
    (void)MissingValue::isMissing("NA");
    (void)MissingValue::numberIn("1.5");
    (void)DatasetColumn::plainNumber("1.5");
    (void)DatasetColumn::exponentNumber("1e-4");
    std::vector<std::size_t> starts{headerEnd};
    for (unsigned p = 1; p < count; ++p) {
        const std::size_t at = text.find('\n', headerEnd + (text.size() - headerEnd) / count * p);
        if (at == std::string_view::npos || at + 1 >= text.size() || at + 1 <= starts.back()) break;
        starts.push_back(at + 1);
    }
    starts.push_back(text.size());
    struct Part {
        pid_t process = -1;
        int channel = -1;
    };
    std::vector<Part> parts(starts.size() - 1);
    std::vector<TextTally> tallies(parts.size());
    for (TextTally& tally : tallies) tally.columns.resize(whole.columns.size());
    bool started = true;
    for (std::size_t p = 0; p < parts.size() && started; ++p) {
        int ends[2];
        // Closed on exec: a program another thread starts meanwhile must not hold a write end,
        // or the read below would wait for that program to end.
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            started = false;
            break;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ends[0]);
            TextTally& tally = tallies[p];
            bool read = false;
            try {
                read = tallyText(text.substr(starts[p], starts[p + 1] - starts[p]), delimiter, false, tally);
            } catch (...) {
                // Never back into the code of the process it was forked from.
                ::_exit(1);
            }
            const std::size_t head[4] = {read ? std::size_t{1} : std::size_t{0}, tally.rows, tally.oddWidths, tally.paddedCells};
            std::string_view out(reinterpret_cast<const char*>(head), sizeof head);
            std::string_view cells(reinterpret_cast<const char*>(tally.columns.data()), tally.columns.size() * sizeof(ColumnTally));
            for (std::string_view piece : {out, cells}) {
                while (!piece.empty()) {
                    const ssize_t n = ::write(ends[1], piece.data(), piece.size());
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) ::_exit(1);
                    piece.remove_prefix(static_cast<std::size_t>(n));
                }
            }
            ::_exit(0);
        }
        ::close(ends[1]);
        if (child < 0) {
            ::close(ends[0]);
            started = false;
            break;
        }
        parts[p] = {child, ends[0]};
    }
    bool weighed = started;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (parts[p].process < 0) continue;
        std::string got;
        char block[65536];
        for (ssize_t n; (n = ::read(parts[p].channel, block, sizeof block)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            got.append(block, static_cast<std::size_t>(n));
        }
        ::close(parts[p].channel);
        int status = 0;
        while (::waitpid(parts[p].process, &status, 0) < 0 && errno == EINTR) {
        }
        std::size_t head[4] = {0, 0, 0, 0};
        const std::size_t expected = sizeof head + whole.columns.size() * sizeof(ColumnTally);
        if (!weighed || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || got.size() != expected) {
            weighed = false;
            continue;
        }
        std::memcpy(head, got.data(), sizeof head);
        if (head[0] != 1) {
            weighed = false;
            continue;
        }
        TextTally part;
        part.rows = head[1];
        part.oddWidths = head[2];
        part.paddedCells = head[3];
        part.columns.resize(whole.columns.size());
        std::memcpy(static_cast<void*>(part.columns.data()), got.data() + sizeof head, whole.columns.size() * sizeof(ColumnTally));
        addTally(whole, part);
    }
    if (!weighed) return std::nullopt;
    return whole;
}

}  // namespace

std::optional<double> restAgainstHead(std::string_view text, char delimiter, double perFileByte, double margin) {
    constexpr std::size_t kSample = std::size_t{1} << 20;
    const auto completeLines = [&](std::size_t from, std::size_t bytes) {
        const std::string_view piece = text.substr(from, bytes);
        const std::size_t end = from + bytes >= text.size() ? piece.size() : piece.rfind('\n');
        return end == std::string_view::npos ? std::string_view() : piece.substr(0, end == piece.size() ? end : end + 1);
    };
    const std::string_view head = completeLines(0, kSample);
    TextTally headTally;
    if (head.empty() || !tallyText(head, delimiter, true, headTally) || headTally.columns.empty()) return std::nullopt;
    // What rows cost against the head's charge for their bytes, weighed as the charge weighs
    // them while they are read (in parts side by side, the more of the two).
    const auto rate = [&](const TextTally& tally, std::size_t bytes) {
        return 1 + beyondOfTally(tally, bytes, perFileByte, true) / (perFileByte * static_cast<double>(bytes));
    };
    double most = std::max(1.0, rate(headTally, head.size()));
    if (most > margin) return std::nullopt;
    for (const std::size_t at : {text.size() / 4, text.size() / 2, text.size() / 4 * 3,
                                 text.size() > kSample ? text.size() - kSample : 0}) {
        const std::size_t start = text.find('\n', std::max(at, head.size()) - 1);
        if (start == std::string_view::npos || start + 1 >= text.size()) continue;
        const std::string_view sample = completeLines(start + 1, kSample);
        if (sample.empty()) continue;
        TextTally tally;
        tally.columns.resize(headTally.columns.size());
        if (!tallyText(sample, delimiter, false, tally)) return std::nullopt;
        if (tally.oddWidths > 0 && headTally.oddWidths == 0) return std::nullopt;
        for (std::size_t c = 0; c < tally.columns.size(); ++c) {
            const ColumnTally& here = tally.columns[c];
            const ColumnTally& first = headTally.columns[c];
            if (first.text) continue;
            // A column of numbers in the head that turns to texts, or keeps wider digits, past it:
            // the change costs every cell the column holds, which no byte rate of the head says.
            if (here.text || digitWidth(here.largest) > digitWidth(first.largest * 4)) return std::nullopt;
        }
        most = std::max(most, rate(tally, sample.size()));
        if (most > margin) return std::nullopt;
    }
    return most;
}

std::optional<double> wholeTextBeyond(std::string_view text, char delimiter, double perFileByte, bool inParts,
                                      unsigned processes) {
    if (processes > 1) {
        if (const auto tally = tallyInProcesses(text, delimiter, processes)) {
            return beyondOfTally(*tally, text.size(), perFileByte, inParts);
        }
    }
    TextTally tally;
    if (!tallyText(text, delimiter, true, tally)) return std::nullopt;
    return beyondOfTally(tally, text.size(), perFileByte, inParts);
}

}  // namespace zentra
