/*
 * Turns a Numbers document into a dataset by way of CSV text. importNumbers sets the memory budget
 * through MemoryRoom, then importWithin reads the file and has checkedPackage rebuild it before
 * the converter and csvImporter take over. checkedPackage looks through the entry names first,
 * then lets ZipArchiveReader feed a StoredRepacker, which builds the new archive in one string
 * while it counts bytes. Which limit stopped the unpacking decides whether the user gets a memory
 * refusal or a Numbers one.
 */
#include "core/import/numbers_importer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "core/import/zip_archive_reader.h"
#include "core/model/text.h"

namespace zentra {

namespace {

// The leading space joins this onto a finished sentence.
constexpr const char* kExportAdvice =
    " Export it as CSV or Excel from the spreadsheet application and import that instead.";

// Only cannotParse shows its detail to the user; for damaged it stays readable through detail()
// alone.
std::string numbersErrorText(NumbersImportError::Kind kind, const std::string& detail) {
    switch (kind) {
        case NumbersImportError::Kind::cannotParse:
            return "This Numbers file could not be read (" + detail + ")." + kExportAdvice;
        case NumbersImportError::Kind::converterUnavailable:
            return "The Numbers converter could not start. Export the file as CSV or Excel from the spreadsheet "
                   "application and import that instead.";
        case NumbersImportError::Kind::emptyDocument:
            return "The Numbers file has no table data. Check that the first sheet contains a table with your data.";
        case NumbersImportError::Kind::damaged:
            // Wrapped in std::string because two character pointers cannot be added.
            return std::string("This Numbers file is damaged and could not be read.") + kExportAdvice;
        case NumbersImportError::Kind::notANumbersDocument:
            return "This file is not a Numbers document. Check that it was saved by Numbers, or export it as CSV or "
                   "Excel from the application that made it and import that instead.";
        case NumbersImportError::Kind::tooLarge:
            return "This Numbers file unpacks to more than " + byteCountText(kNumbersMaxUnpackedBytes) +
                   ", more than the Numbers converter reads." + kExportAdvice;
    }
    // Each listed kind returns above; this covers a value outside the enum.
    return {};
}

// The document's parts as the script reads them: its object archives, and any marker of a
// password (which the script refuses by name). Previews, images and the rest are not unpacked.
bool scriptReads(const std::string& name) {
    return name.ends_with(".iwa") || name.find(".iwpv2") != std::string::npos;
}

// Compares the whole name with ASCII capitals folded, so "Index/Document.iwa" matches but the same
// path under another folder does not. The length test must come first: std::equal walks as far as
// `name` goes and would otherwise read past `document`.
bool namesTheDocument(const std::string& name) {
    constexpr std::string_view document = "index/document.iwa";
    return name.size() == document.size() &&
           std::equal(name.begin(), name.end(), document.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

// Whether the bytes begin with a zip entry's local header, as every package does.
bool beginsAsZip(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4;
}

// Thrown by the repacker when the bytes unpacked pass the cap.
struct UnpackedPastCap {
    // The count includes the piece that passed the cap, but nothing after it, so it is a lower
    // bound of the full size.
    std::uint64_t unpacked;
};

// Low byte first, whatever the machine's own order: 0x04034B50 in 4 bytes comes out as 50 4B 03
// 04, the "PK" start that beginsAsZip looks for.
void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Overwrites in place, so the four bytes at `at` must already have been written.
void patchLittleEndian(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Writes the wanted entries as they are unpacked into a new archive that stores them
// uncompressed, counting every byte against the cap.
class StoredRepacker : public ZipArchiveReader::EntryVisitor {
public:
    explicit StoredRepacker(std::uint64_t cap) : cap_(cap) {}

    // The start of an entry is also what ends the one before it, so closeEntry runs even when the
    // new name is refused. After a false return no bytes may follow for that name: entryBytes
    // would add them to the previous record.
    bool beginEntry(const std::string& name) override {
        closeEntry();
        if (!scriptReads(name)) return false;
        // Taken before the header is written, so it points at the header's first byte; closeEntry
        // and the central directory both count from there.
        Record record{name, static_cast<std::uint32_t>(out_.size())};
        putLittleEndian(out_, 0x04034B50, 4);
        putLittleEndian(out_, 20, 2);  // version needed
        putLittleEndian(out_, 0, 2);   // flags
        putLittleEndian(out_, 0, 2);   // stored
        putLittleEndian(out_, 0, 4);   // time and date
        putLittleEndian(out_, 0, 4);   // CRC, sizes: patched when the entry ends
        putLittleEndian(out_, 0, 4);
        putLittleEndian(out_, 0, 4);
        putLittleEndian(out_, static_cast<std::uint32_t>(name.size()), 2);
        putLittleEndian(out_, 0, 2);
        out_ += name;
        records_.push_back(std::move(record));
        open_ = true;
        return true;
    }

    void entryBytes(std::span<const std::uint8_t> piece) override {
        // Counted and tested before the piece is stored, so the archive holds no more than the cap
        // in content. With a cap of 10, pieces of 6 and 5 throw at 11 with 6 stored; exactly 10
        // passes.
        unpacked_ += piece.size();
        if (unpacked_ > cap_) throw UnpackedPastCap{unpacked_};
        Record& record = records_.back();
        // zlib's checksum starts from 0, the record's initial value, and carries on from piece to
        // piece, giving the same result as one pass over the whole entry.
        record.crc = static_cast<std::uint32_t>(crc32(record.crc, piece.data(), static_cast<uInt>(piece.size())));
        record.size += static_cast<std::uint32_t>(piece.size());
        out_.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    }

    // To be called once, after the last entry: the string is moved out and the repacker is spent.
    // The last entry has no successor to close it, so that happens here, before its CRC and size
    // are copied into the directory.
    std::string finish() {
        closeEntry();
        const auto directory = static_cast<std::uint32_t>(out_.size());
        for (const Record& record : records_) {
            putLittleEndian(out_, 0x02014B50, 4);
            putLittleEndian(out_, 20, 2);  // made by
            putLittleEndian(out_, 20, 2);  // needed
            putLittleEndian(out_, 0, 2);
            putLittleEndian(out_, 0, 2);
            putLittleEndian(out_, 0, 4);
            putLittleEndian(out_, record.crc, 4);
            putLittleEndian(out_, record.size, 4);
            // Packed and unpacked size are the same number because the entry is stored.
            putLittleEndian(out_, record.size, 4);
            putLittleEndian(out_, static_cast<std::uint32_t>(record.name.size()), 2);
            for (int i = 0; i < 4; ++i) putLittleEndian(out_, 0, 2);  // extra, comment, disk, internal
            putLittleEndian(out_, 0, 4);                               // external attributes
            putLittleEndian(out_, record.offset, 4);
            out_ += record.name;
        }
        // Measured before the end record is added, which must not count as part of the directory.
        const auto directoryBytes = static_cast<std::uint32_t>(out_.size()) - directory;
        putLittleEndian(out_, 0x06054B50, 4);
        putLittleEndian(out_, 0, 4);
        putLittleEndian(out_, static_cast<std::uint32_t>(records_.size()), 2);
        putLittleEndian(out_, static_cast<std::uint32_t>(records_.size()), 2);
        putLittleEndian(out_, directoryBytes, 4);
        putLittleEndian(out_, directory, 4);
        putLittleEndian(out_, 0, 2);
        return std::move(out_);
    }

private:
    struct Record {
        std::string name;
        std::uint32_t offset = 0;
        std::uint32_t crc = 0;
        std::uint32_t size = 0;
    };

    // Does nothing when no entry is open, so beginEntry and finish can both call it freely.
    void closeEntry() {
        if (!open_) return;
        open_ = false;
        const Record& record = records_.back();
        // The fields before the CRC take 4 + 2 + 2 + 2 + 4 = 14 bytes; the two sizes follow at 18
        // and 22.
        patchLittleEndian(out_, record.offset + 14, record.crc);
        patchLittleEndian(out_, record.offset + 18, record.size);
        patchLittleEndian(out_, record.offset + 22, record.size);
    }

    std::uint64_t cap_;
    std::uint64_t unpacked_ = 0;
    std::string out_;
    std::vector<Record> records_;
    bool open_ = false;
};

}  // namespace

std::uint64_t numbersMemoryNeed(std::uint64_t unpackedBytes) {
    // Dividing first keeps the test itself from overflowing; a need too large to express becomes
    // UINT64_MAX, which reads as more than is available. 1,000,000 unpacked bytes need 64,000,000
    // + 128,000,000 = 192,000,000.
    if (unpackedBytes > (UINT64_MAX - kNumbersScriptBaseBytes) / kNumbersMemoryPerUnpackedByte) return UINT64_MAX;
    return kNumbersScriptBaseBytes + unpackedBytes * kNumbersMemoryPerUnpackedByte;
}

// The message is built from the members, since the `detail` parameter has been moved from by then.
// This relies on message_ being declared last in the class.
NumbersImportError::NumbersImportError(Kind kind, std::string detail)
    : kind_(kind), detail_(std::move(detail)), message_(numbersErrorText(kind_, detail_)) {}

NumbersImportError NumbersImportError::cannotParse(std::string detail) { return {Kind::cannotParse, std::move(detail)}; }
NumbersImportError NumbersImportError::converterUnavailable() { return {Kind::converterUnavailable, {}}; }
NumbersImportError NumbersImportError::emptyDocument() { return {Kind::emptyDocument, {}}; }
NumbersImportError NumbersImportError::damaged(std::string detail) { return {Kind::damaged, std::move(detail)}; }
NumbersImportError NumbersImportError::notANumbersDocument() { return {Kind::notANumbersDocument, {}}; }
NumbersImportError NumbersImportError::tooLarge() { return {Kind::tooLarge, {}}; }

std::string NumbersImporter::checkedPackage(std::span<const std::uint8_t> document, const std::string& fileName,
                                            std::uint64_t availableBytes, std::uint64_t maxUnpackedBytes) {
    // The inverse of numbersMemoryNeed, rounded down so that the need at the cap still fits:
    // 192,000,000 available gives 1,000,000. At or below the base the cap is 0 and the first
    // unpacked byte is refused.
    const std::uint64_t memoryCap =
        availableBytes > kNumbersScriptBaseBytes ? (availableBytes - kNumbersScriptBaseBytes) / kNumbersMemoryPerUnpackedByte
                                                 : 0;
    StoredRepacker repacker(std::min(memoryCap, maxUnpackedBytes));
    // Sizes are held by the cap on what is really unpacked, not by what entries declare; the
    // reader's ratio test still refuses an entry packed as tightly as a zip bomb.
    ZipArchiveReader::ZipLimits limits;
    limits.maxArchiveBytes = std::numeric_limits<std::int64_t>::max();
    limits.maxEntryBytes = std::numeric_limits<std::int64_t>::max() / 4;
    limits.maxTotalBytes = std::numeric_limits<std::int64_t>::max() / 4;
    try {
        const std::vector<std::string> names = ZipArchiveReader::entryNames(document, limits);
        // Settled from the names alone, so some other kind of zip is turned away before anything
        // is unpacked. Neither handler below catches this error.
        if (std::none_of(names.begin(), names.end(), namesTheDocument)) throw NumbersImportError::notANumbersDocument();
        ZipArchiveReader::unpackEntries(document, repacker, limits);
    } catch (const ZipArchiveReader::ZipError& error) {
        // A file that begins as a zip package but has no directory at its end was cut short.
        if (error.kind() == ZipArchiveReader::ZipError::Kind::notAZipFile && !beginsAsZip(document)) {
            throw NumbersImportError::notANumbersDocument();
        }
        throw NumbersImportError::damaged(error.what());
    } catch (const UnpackedPastCap& past) {
        // Blames whichever limit was smaller, the fixed one on a tie. With 192,000,000 available,
        // stopping at 1,000,001 bytes reports a need of 192,000,128.
        if (memoryCap < maxUnpackedBytes) {
            throw ImportFileError::tooLarge(fileName, document.size(), numbersMemoryNeed(past.unpacked), availableBytes);
        }
        throw NumbersImportError::tooLarge();
    }
    return repacker.finish();
}

ImportedDataset NumbersImporter::importNumbers(const std::filesystem::path& file, std::uint64_t availableBytes) const {
    // A size that cannot be had counts as 0 here; reading the file is left to report the trouble.
    const MemoryRoom room(fileSize(file).value_or(0), availableBytes);
    // The budget is the one for a single thread. Under an address-space limit, a memory refusal
    // from inside is restated in those terms; other errors pass through unchanged.
    return room.guarded([&] { return importWithin(file, room.budget()); });
}

ImportedDataset NumbersImporter::importWithin(const std::filesystem::path& file, std::uint64_t availableBytes) const {
    const std::string fileName = file.filename().string();
    // The file is a lower bound of what it unpacks to; the cap then holds the rest.
    if (const auto size = fileSize(file); size && numbersMemoryNeed(*size) > availableBytes) {
        throw ImportFileError::tooLarge(fileName, *size, numbersMemoryNeed(*size), availableBytes);
    }
    std::string package;
    {
        // Lives only in this block, so the original bytes are freed before the converter runs and
        // only the repacked parts remain beside it.
        const std::string content = readImportFile(file, availableBytes, 1);
        // Tested after the read, so an unreadable file is reported as such even without a
        // converter, but before any unpacking is done.
        if (!converter) throw NumbersImportError::converterUnavailable();
        package = checkedPackage({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}, fileName,
                                 availableBytes);
    }
    std::string csv = converter->convertToCSV(
        {reinterpret_cast<const std::uint8_t*>(package.data()), package.size()});
    package = std::string();
    if (Text::trimmedView(csv).empty()) throw NumbersImportError::emptyDocument();
    // The CSV importer gets the Numbers file's own name, and the text is moved to spare a second
    // copy.
    return csvImporter.importCSV(fileName, std::move(csv));
}

}  // namespace zentra
