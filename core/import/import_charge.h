#pragma once

#include "core/import/import_error.h"
#include "core/import/memory_room.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zentra {

// The memory a file's import is charged as it goes. Before the file is read its head (the first
// MiB) gives the charge: the file and, per byte of it, what the head's rows and columns will
// keep. Past the head a file can keep far more than that (rows narrower than the header, each
// padded to its width; a column of numbers turned to texts by one cell): each assembler weighs
// what it holds as rows arrive, and where that is more than the head's charge for the bytes it
// has read, the difference is added here. Past the budget the import stops with the memory
// sentence.
// Measured (release, 4 cores, the import's peak against what its assembler held): read in one
// piece, columns that grow as rows arrive took 1.28 times the bytes of their cells (the blocks
// they grew out of), so they are weighed at 1.4; read in parts, the parts' columns and the
// joined ones are held at once when the file is small beside them (1.38 times what was held
// before the join, the file being given back), so they are weighed twice.
// A refusal part way states what the whole file would need, for a user who frees that much must
// not be refused again: the charge so far, and for the text not yet read what it was charged at
// the rate the rows weighed last grew by (their shape is the rest's more often than the head's),
// or at the rate of everything read so far where that is more. Where the rest cannot be judged,
// the sentence says "at least" that figure.
// The importer restates such a refusal with the need of the whole text, weighed in one pass
// that keeps nothing of it (wholeTextBeyond): "about" that, as the rows past the refusal may hold
// far more than those before it.
// Under an address-space limit the import runs on as many threads as leave room for its charge:
// where the room is tight, as many as the rows' whole need leaves room for (weighed before any
// starts, fitThreads), and fewer where the charge still passes their room (rows read in parts
// side by side are then read again in one piece, PartsTooMany). Only a charge past the room of
// one thread is refused, with the need of one thread; memory that runs out all the same is a
// refusal too, with what the import needs at least (ranOut).
class ImportCharge {
public:
    ImportCharge(std::string fileName, std::uint64_t fileBytes, std::uint64_t budget, double perFileByte,
                 const MemoryRoom* room = nullptr, unsigned threads = 1)
        : fileName_(std::move(fileName)), fileBytes_(fileBytes), budget_(budget),
          headCharge_(static_cast<std::uint64_t>(std::ceil(static_cast<double>(fileBytes) * perFileByte))),
          perFileByte_(perFileByte), room_(room), threads_(std::max(threads, 1u)), textBytes_(fileBytes) {}

    // What a weighing tells of the text still to read: whether its need can be judged, and the
    // bytes the charge grew by per byte read since the weighing before.
    struct Outlook {
        bool judged = true;
        double growth = 0;
    };

    // Thrown while rows are read in parts side by side once the charge leaves room for fewer
    // threads than read them: the rows are read again in one piece.
    struct PartsTooMany {};

    // What the head's charge counts for each byte of the file.
    double perFileByte() const { return perFileByte_; }
    std::uint64_t charged() const { return headCharge_ + beyond_.load(std::memory_order_relaxed); }
    // The threads the charge so far leaves room for.
    unsigned threads() const { return threads_.load(std::memory_order_relaxed); }
    // Whether an address-space limit sets the room: what is reserved counts there, not only
    // what is written.
    bool addressSpaceLimited() const { return room_ && room_->limited(); }

    // The text now to be read, of `bytes`, none of it read yet.
    void startText(std::size_t bytes) {
        textBytes_ = bytes;
        read_.store(0, std::memory_order_relaxed);
        rowsBeyond_.store(0, std::memory_order_relaxed);
    }
    // `bytes` more of the text were weighed.
    void progress(std::size_t bytes) { read_.fetch_add(bytes, std::memory_order_relaxed); }
    // Lowers the threads to those that leave room for `need`, before any is started.
    void fitThreads(std::uint64_t need) {
        if (!room_) return;
        threads_.store(std::max(1u, std::min(threads(), room_->threadsFor(need))), std::memory_order_relaxed);
    }
    // The room was judged ample for every thread, with a margin, and the rows past the head
    // like the head's: columns reserved for a thread's whole run of parts at once then cannot
    // take the room the charge counts on.
    void roomJudgedAmple() { ample_ = true; }
    bool roomAmple() const { return ample_; }
    // Whether rows are being read in parts side by side (on threads()).
    void readingInParts(bool inParts) { inParts_.store(inParts, std::memory_order_relaxed); }

    // `from` bytes held beyond the head's charge become `to`; throws once the charge passes the
    // budget. Without an outlook the whole text is read: the charge is the need.
    void change(std::uint64_t from, std::uint64_t to, std::optional<Outlook> outlook = std::nullopt);

    // Whether the charge refused the import (a refusal part way).
    bool refused() const {
        const std::lock_guard lock(refusalMutex_);
        return refusal_.has_value();
    }

    // The refusal made part way, restated with what the whole text holds beyond the head's
    // charge once read (`wholeBeyond`; nothing when not known) and `besides` charged apart from
    // the rows (the decoded text): the larger need of the two, "about" where the whole is known.
    ImportFileError wholeRefusal(std::optional<double> wholeBeyond, std::uint64_t besides) const;

    // The refusal of an import that ran out of memory part way although its charge fitted: it
    // needs at least the room it ran out in, and what the text not yet read is charged at; or,
    // where the whole text's need (as wholeRefusal takes it) is more than that, about that need.
    ImportFileError ranOut(std::optional<double> wholeBeyond, std::uint64_t besides) const;

private:
    struct Refusal {
        std::uint64_t needed = 0;
        bool atLeast = false;
    };

    std::uint64_t budget(unsigned threads) const { return room_ ? std::min(budget_, room_->budget(threads)) : budget_; }

    // The memory sentence for `needed`, said for one thread: what the import needs on no more.
    ImportFileError refusedFor(std::uint64_t needed, bool atLeast) const;

    std::string fileName_;
    std::uint64_t fileBytes_;
    std::uint64_t budget_;
    std::uint64_t headCharge_;
    double perFileByte_;
    const MemoryRoom* room_;
    std::atomic<unsigned> threads_;
    bool ample_ = false;
    std::atomic<bool> inParts_{false};
    std::size_t textBytes_;
    std::atomic<std::size_t> read_{0};
    std::atomic<std::uint64_t> beyond_{0};
    std::atomic<std::int64_t> rowsBeyond_{0};  // the part of beyond_ the rows' weighings charged
    mutable std::mutex refusalMutex_;
    std::optional<Refusal> refusal_;  // the first refusal made
};

// What an import holds per row besides its cells: the row's summary and its missing-cell count.
inline constexpr double kHeldRowBytes = 48;
// Numbers a column of texts keeps when most of its cells are numbers: a double and a mark a cell.
inline constexpr double kKeptNumberBytes = 9;
// What cells are weighed at, against their bytes (see ImportCharge): read in one piece, and read
// in parts side by side.
inline constexpr double kCellsWeight = 1.4;
inline constexpr double kPartCellsWeight = 2;

// How far an import's peak was measured above the whole text's need as weighed (release, one
// thread, files whose last row turns every column to texts or widens it: up to 1.06 times, and
// 1.21 before padded cells were weighed as the head weighs them): the need a refusal states
// "about" counts that much more, so that the file is let in at it.
inline constexpr double kWholeNeedAllowance = 1.1;

// What rows read so far hold, as the charge weighs them: the model of the need that the charge
// while rows are read (DatasetAssembler::weigh), the weighing of a whole text before threads
// start and every refusal's figure share.
struct RowsHeld {
    double rows = 0;             // rows kept
    double otherBytes = 0;       // what notes of the rows take (rows of another width, runs)
    double cells = 0;            // cells kept, each with a missing-cell mark while profiled
    double cellBytes = 0;        // bytes the columns keep for their cells
    double keptNumberCells = 0;  // cells of texts whose numbers are kept as well

    // The bytes they are weighed at, read in one piece or in parts side by side.
    double weighed(bool inParts) const;
};

// What `weighed` bytes held for `bytesRead` bytes of text cost beyond the head's charge for them.
double chargeBeyondHead(double weighed, double perFileByte, std::size_t bytesRead);

// How much more the rows past the head cost per byte than the head's `perFileByte`, by samples
// of a MiB (at a quarter, half and three quarters of the text, and its end): the most of their
// rates against the head's, at least 1. Nothing where they do not look like the head's rows: a
// column of numbers in the head turns to texts or keeps wider digits there, a row there is
// narrower or wider than the header where the head's are not, or a sample costs more than
// `margin` times the head's rate. A few MB read, for an import whose room is ample to be let on
// its threads without weighing its whole text.
std::optional<double> restAgainstHead(std::string_view text, char delimiter, double perFileByte, double margin);

// What the charge holds beyond the head's charge once every row of `text` is read (see
// DatasetAssembler::weigh and chargeJoin), from one pass over its records that keeps nothing of
// them: for a refusal part way, whose rows past the refusal may hold far more than those before
// it (a last row that widens every column, or turns it to texts). With `inParts`, the more of
// the text read in one piece and in parts. Nothing when its records cannot be read.
// With `processes`, the text is weighed in as many parts side by side, each in a process of its
// own (under an address-space limit a thread would keep room of its own to the end).
std::optional<double> wholeTextBeyond(std::string_view text, char delimiter, double perFileByte, bool inParts,
                                      unsigned processes = 1);

}  // namespace zentra
