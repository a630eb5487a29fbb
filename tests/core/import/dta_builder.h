/*
 * Assembles the bytes of a .dta file from parts that a test sets freely. The cell methods append
 * to data, gso to strls and labelTable to valueLabels, using the byte order and widths that
 * bigEndian and release select; build then writes the header and wraps those buffers in tagged
 * sections. Set release and bigEndian before the first append, because build copies the buffers
 * unchanged. Nothing checks that observations, the variable types and the appended cells agree, so
 * the caller must keep them in step or may break them on purpose.
 */
#pragma once
// Builds small tagged .dta files byte by byte (releases 117 to 119, either byte order) for
// cases that writers do not produce on purpose: missing codes, odd strL records, damaged sections.
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace zentra::testing {

struct DtaBuilder {
    int release = 118;
    // Replaces only the text in the release tag. Field widths still follow release, so a header
    // can claim a release that its layout does not have.
    std::string releaseText;  // empty: the release number
    bool bigEndian = false;
    // Changes only the tag as well; the numbers keep the order that bigEndian gives.
    std::string byteOrderText;  // empty: "MSF" or "LSF"
    struct Var {
        std::string name{};
        std::uint16_t type = 65526;
        std::string label{};
        std::string valueLabelName{};
    };
    std::vector<Var> vars;
    std::uint64_t observations = 0;
    std::string datasetLabel;
    std::string timestamp = " 1 Jan 2024 10:00";
    std::vector<std::uint8_t> data;          // raw cells, row by row
    std::vector<std::uint8_t> strls;         // raw GSO records
    std::vector<std::uint8_t> valueLabels;   // raw <lbl> tables

    // Appends an unsigned integer of width bytes in the file's byte order.
    void put(std::vector<std::uint8_t>& out, std::uint64_t v, int width) const {
        for (int i = 0; i < width; ++i) {
            // The shift picks which byte goes out next: 0x0102 in two bytes becomes 01 02 when
            // bigEndian is set and 02 01 otherwise. Bits above width bytes are dropped.
            const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
            out.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    static void text(std::vector<std::uint8_t>& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
    static void field(std::vector<std::uint8_t>& out, const std::string& s, std::size_t width) {
        // Short text is filled up with zero bytes and long text is cut. Text that fills the width
        // exactly gets no closing zero.
        for (std::size_t i = 0; i < width; ++i) out.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    }
    std::size_t nameWidth() const { return release == 117 ? 33 : 129; }

    void cellDouble(double d) { put(data, std::bit_cast<std::uint64_t>(d), 8); }
    void cellFloat(float f) { put(data, std::bit_cast<std::uint32_t>(f), 4); }
    void cellInt(std::int64_t v, int width) { put(data, static_cast<std::uint64_t>(v), width); }
    void cellText(const std::string& s, std::size_t width) { field(data, s, width); }
    void cellStrL(std::uint64_t v, std::uint64_t o) {
        // The two numbers share eight bytes in every release, split 4 and 4 for 117, 2 and 6 for
        // 118, and 3 and 5 for 119, so the cell's size stays the same.
        const int vBytes = release == 117 ? 4 : release == 118 ? 2 : 3;
        put(data, v, vBytes);
        put(data, o, 8 - vBytes);
    }
    void gso(std::uint64_t v, std::uint64_t o, std::uint8_t t, const std::string& content) {
        text(strls, "GSO");
        // Here v takes four bytes in every release, unlike in the cell that refers to the record.
        put(strls, v, 4);
        put(strls, o, release == 117 ? 4 : 8);
        strls.push_back(t);
        put(strls, content.size(), 4);
        text(strls, content);
    }
    void labelTable(const std::string& name, const std::vector<std::pair<std::int32_t, std::string>>& entries) {
        std::vector<std::uint8_t> offsets, values, block;
        for (const auto& [value, label] : entries) {
            // The block's size before the label is added is where that label starts: "no" then
            // "yes" get offsets 0 and 3, as each label ends in a zero byte.
            put(offsets, block.size(), 4);
            put(values, static_cast<std::uint32_t>(value), 4);
            text(block, label);
            block.push_back(0);
        }
        text(valueLabels, "<lbl>");
        // Counts what follows the name and its three padding bytes: two 4-byte counts, the
        // offsets, the equally long values, and the texts. One entry labelled "no" gives 8 + 4 * 2
        // + 3 = 19.
        put(valueLabels, 8 + offsets.size() * 2 + block.size(), 4);
        field(valueLabels, name, nameWidth());
        field(valueLabels, "", 3);
        put(valueLabels, entries.size(), 4);
        put(valueLabels, block.size(), 4);
        valueLabels.insert(valueLabels.end(), offsets.begin(), offsets.end());
        valueLabels.insert(valueLabels.end(), values.begin(), values.end());
        valueLabels.insert(valueLabels.end(), block.begin(), block.end());
        text(valueLabels, "</lbl>");
    }

    std::vector<std::uint8_t> build() const {
        std::vector<std::uint8_t> out;
        text(out, "<stata_dta><header><release>" + (releaseText.empty() ? std::to_string(release) : releaseText) +
                      "</release><byteorder>" + (byteOrderText.empty() ? (bigEndian ? "MSF" : "LSF") : byteOrderText) +
                      "</byteorder><K>");
        put(out, vars.size(), release == 119 ? 4 : 2);
        text(out, "</K><N>");
        put(out, observations, release == 117 ? 4 : 8);
        text(out, "</N><label>");
        put(out, datasetLabel.size(), release == 117 ? 1 : 2);
        text(out, datasetLabel + "</label><timestamp>");
        out.push_back(static_cast<std::uint8_t>(timestamp.size()));
        text(out, timestamp + "</timestamp></header>");
        std::array<std::uint64_t, 14> offsets{};
        offsets[1] = out.size();
        text(out, "<map>");
        const std::size_t mapAt = out.size();
        // The map comes before the sections it points to, so its 14 entries of eight bytes are
        // reserved here and filled in once every offset is known. Entry 0 stays zero, the start of
        // the file.
        out.resize(out.size() + 14 * 8);
        text(out, "</map>");
        auto section = [&](int index, const std::string& tag, const std::vector<std::uint8_t>& body) {
            // Taken before the tag is written, so the map points at the opening tag and not at the
            // body.
            offsets[static_cast<std::size_t>(index)] = out.size();
            text(out, "<" + tag + ">");
            out.insert(out.end(), body.begin(), body.end());
            text(out, "</" + tag + ">");
        };
        std::vector<std::uint8_t> types, names, sortlist, formats, vlnames, labels;
        for (const Var& v : vars) {
            put(types, v.type, 2);
            field(names, v.name, nameWidth());
            field(formats, "%9.0g", release == 117 ? 49 : 57);
            field(vlnames, v.valueLabelName, nameWidth());
            field(labels, v.label, release == 117 ? 81 : 321);
        }
        // One entry more than there are variables, all zero, so the list is never empty.
        sortlist.resize((vars.size() + 1) * (release == 119 ? 4 : 2));
        section(2, "variable_types", types);
        section(3, "varnames", names);
        section(4, "sortlist", sortlist);
        section(5, "formats", formats);
        section(6, "value_label_names", vlnames);
        section(7, "variable_labels", labels);
        section(8, "characteristics", {});
        section(9, "data", data);
        section(10, "strls", strls);
        section(11, "value_labels", valueLabels);
        offsets[12] = out.size();
        text(out, "</stata_dta>");
        offsets[13] = out.size();
        std::vector<std::uint8_t> map;
        for (const auto o : offsets) put(map, o, 8);
        // Overwrites the reserved bytes in place; inserting them would move every section away
        // from its recorded offset.
        std::copy(map.begin(), map.end(), out.begin() + static_cast<std::ptrdiff_t>(mapAt));
        return out;
    }
};

// A file of `observations` rows, each an id and a note naming one and the same long string of
// `noteBytes` bytes: a strL is copied into every cell that names it, so its cells are far more
// than the file.
inline DtaBuilder longStringInEveryCell(std::int64_t observations, std::size_t noteBytes) {
    DtaBuilder dta;
    dta.vars = {{.name = "id", .type = 65528}, {.name = "note", .type = 32768}};
    dta.observations = observations;
    for (std::int64_t r = 0; r < observations; ++r) {
        dta.cellInt(r, 4);
        dta.cellStrL(1, 1);
    }
    // The one record that every note cell names by the pair 1, 1. With 1,000 rows and a note of
    // 1,000,000 bytes, the data section takes 12,000 bytes and the text is stored once, yet the
    // cells read back hold 1,000,000,000 bytes.
    dta.gso(1, 1, 129, std::string(noteBytes, 'n'));
    return dta;
}

}  // namespace zentra::testing
