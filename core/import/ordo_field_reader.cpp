/*
 * Turns a zipped field-study package into one table with a row per case. read() has
 * manifestBytes() unpack the manifest, parses it, settles the column list and only then lays out
 * the rows, because every row follows that list: metadata keys first, item ids after. Items come
 * from the instrument, or from the cases' own responses when the instrument gives no id. A
 * manifest or table past the size limits ends in a package with just the tooLarge flag, other
 * unusable input in nothing, and a package without cases in a note.
 */
#include "core/import/ordo_field_reader.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "core/import/zip_archive_reader.h"

namespace zentra::OrdoFieldReader {

namespace {

using nlohmann::json;
using PackageJson::cellText;
using PackageJson::member;
using PackageJson::textOf;

// A list made only of objects, else nothing (the package then has no such list).
const json* objectList(const json& document, std::string_view key) {
    // One element that is not an object rejects the whole list, so callers can loop without
    // checking each element. An empty list passes; read() tests for that itself where it matters.
    const json* list = member(document, key);
    if (!list || !list->is_array()) return nullptr;
    if (!std::all_of(list->begin(), list->end(), [](const json& v) { return v.is_object(); })) return nullptr;
    return list;
}

// Sort rank of a metadata column, lowest first. Keys without a rank of their own share 4, and the
// stable sort in read() leaves those in the order they were first met.
int metadataPriority(const std::string& key) {
    if (key == "participantID") return 0;
    if (key == "groupRole") return 1;
    if (key == "siteLocation") return 2;
    if (key == "sessionDate") return 3;
    return 4;
}

// The manifest's bytes; nothing when the archive is damaged, breaks the zip reader's caps,
// names an entry outside the package, or has no manifest.json at its root. `tooLarge` is set
// when the manifest's size (as its record declares it, which unpacking then holds it to) is
// past the JSON limit.
std::optional<std::vector<std::uint8_t>> manifestBytes(std::span<const std::uint8_t> bytes,
                                                        const PackageJson::Limits& limits, bool& tooLarge) {
    try {
        ZipArchiveReader::ZipLimits zipLimits;
        zipLimits.maxEntryBytes = static_cast<std::int64_t>(limits.maxBytes);
        zipLimits.maxTotalBytes = static_cast<std::int64_t>(limits.maxBytes);
        // Every entry name is checked although only the manifest is unpacked, so one bad path
        // refuses the package even when its manifest is fine.
        for (const std::string& name : ZipArchiveReader::entryNames(bytes, zipLimits)) {
            if (!ZipArchiveReader::sanitizedPath(name)) return std::nullopt;
        }
        // Asked before unpacking, so that an oversize manifest is reported through tooLarge and
        // not as an unreadable archive.
        const auto size = ZipArchiveReader::entrySize(bytes, "manifest.json", zipLimits);
        if (size && static_cast<std::uint64_t>(*size) > limits.maxBytes) {
            tooLarge = true;
            return std::nullopt;
        }
        return ZipArchiveReader::entryData(bytes, "manifest.json", zipLimits);
    } catch (const ZipArchiveReader::ZipError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<OrdoFieldPackage> read(std::span<const std::uint8_t> bytes, const PackageJson::Limits& limits) {
    // Kept apart from `package` because the table check further down comes after the title and
    // labels are filled, and a refused package must carry nothing but the flag.
    OrdoFieldPackage tooLarge;
    tooLarge.tooLarge = true;
    bool overSize = false;
    const auto manifest = manifestBytes(bytes, limits, overSize);
    // The flag has to be tested before the missing result: both an oversize and an unreadable
    // manifest come back empty, and only the flag tells them apart.
    if (overSize) return tooLarge;
    if (!manifest) return std::nullopt;
    // Every case becomes a row: counted in the pass before parsing, so a package of too many
    // cases is refused before its document is built.
    static const PackageJson::RowList rowLists[] = {{{"cases"}, false}};
    const std::optional<json> document = PackageJson::parse(*manifest, limits, &overSize, rowLists);
    if (overSize) return tooLarge;
    if (!document || !document->is_object()) return std::nullopt;

    const std::string* format = textOf(*document, "format");
    // Either sign is enough. A manifest whose format matches but which has no cases passes here
    // and gets the note below.
    if (!(format && PackageJson::containsIgnoringCase(*format, "ordofield")) && !document->contains("cases"))
        return std::nullopt;

    OrdoFieldPackage package;
    if (const json* study = member(*document, "study")) {
        if (const std::string* title = textOf(*study, "title")) package.title = *title;
    }

    std::vector<std::string> items;
    if (const json* instrument = objectList(*document, "quantInstrument")) {
        for (const json& item : *instrument) {
            const std::string* id = textOf(item, "id");
            if (!id) continue;
            items.push_back(*id);
            if (const std::string* wording = textOf(item, "itemText"); wording && !wording->empty())
                package.labels[*id] = *wording;
        }
    }

    // A list with a single element that is not an object counts as no cases too. The package then
    // keeps its title and labels, with no headers or rows.
    const json* cases = objectList(*document, "cases");
    if (!cases || cases->empty()) {
        package.notes.push_back("This field package has no cases to import.");
        return package;
    }

    std::vector<std::string> metadataColumns;
    std::set<std::string> seen;
    for (const json& fieldCase : *cases) {
        const json* metadata = member(fieldCase, "metadata");
        if (!metadata || !metadata->is_object()) continue;
        for (const auto& [key, value] : metadata->items()) {
            if (seen.insert(key).second) metadataColumns.push_back(key);
        }
    }
    // A first case with the keys age, groupRole and participantID has ranks 4, 1 and 0, which
    // gives the columns participantID, groupRole, age.
    std::stable_sort(metadataColumns.begin(), metadataColumns.end(),
                     [](const std::string& a, const std::string& b) { return metadataPriority(a) < metadataPriority(b); });

    // Without instrument ids the columns are the response ids in order of first appearance over
    // all cases. The wording is taken from the first response with an id; later ones are skipped
    // by `listed`.
    if (items.empty()) {
        std::set<std::string> listed;
        for (const json& fieldCase : *cases) {
            const json* responses = member(fieldCase, "quantResponses");
            if (!responses || !responses->is_array()) continue;
            for (const json& response : *responses) {
                const std::string* id = textOf(response, "id");
                if (!id || !listed.insert(*id).second) continue;
                items.push_back(*id);
                if (const std::string* wording = textOf(response, "itemText"); wording && !package.labels.contains(*id))
                    package.labels[*id] = *wording;
            }
        }
    }

    package.headers = metadataColumns;
    package.headers.insert(package.headers.end(), items.begin(), items.end());
    // Every case becomes a full row, so a long case list times a wide instrument is refused
    // before any cell is made.
    if (!PackageJson::tableFits(cases->size(), package.headers.size(), limits)) return tooLarge;
    package.roles["groupRole"] = "grouping";

    package.rows.reserve(cases->size());
    for (const json& fieldCase : *cases) {
        std::vector<std::string> row;
        row.reserve(package.headers.size());
        const json* metadata = member(fieldCase, "metadata");
        for (const std::string& column : metadataColumns) {
            // A case that lacks the key still gets an empty cell, which keeps its later cells
            // under the right headers.
            const json* value = metadata ? member(*metadata, column) : nullptr;
            row.push_back(value ? cellText(*value) : std::string());
        }
        // The keys are views into strings of `document`, which stays alive and unchanged until
        // read() returns. When a case answers the same id twice, the later response wins.
        std::unordered_map<std::string_view, const json*> answers;
        if (const json* responses = member(fieldCase, "quantResponses"); responses && responses->is_array()) {
            for (const json& response : *responses) {
                if (const std::string* id = textOf(response, "id")) answers[*id] = &response;
            }
        }
        for (const std::string& item : items) {
            std::string cell;
            if (const auto it = answers.find(item); it != answers.end()) {
                // The first of these keys with a value other than null fills the cell: likertValue
                // null and numericValue 4 give "4". An item with no response or no such value
                // stays empty.
                for (const char* key : {"likertValue", "numericValue", "choiceValue"}) {
                    const json* answer = member(*it->second, key);
                    if (answer && !answer->is_null()) {
                        cell = cellText(*answer);
                        break;
                    }
                }
            }
            row.push_back(std::move(cell));
        }
        package.rows.push_back(std::move(row));
    }
    return package;
}

}  // namespace zentra::OrdoFieldReader
