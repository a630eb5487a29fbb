#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace zentra {

// CRC-32 of the zip format (reflected polynomial 0xEDB88320), table-driven.
namespace CRC32 {
std::uint32_t checksum(const QByteArray& data);
}

// An in-memory zip archive whose entries are stored uncompressed with fixed time stamps, so
// the same entries always give byte-identical files. Create, addFile per entry, finish once.
// It writes no ZIP64 records: what the classic fields cannot hold is refused, never truncated.
struct ZipWriter {
    struct Entry {
        QByteArray name;  // UTF-8, no terminator
        std::uint32_t crc32 = 0;
        std::uint32_t size = 0;
        std::uint32_t localHeaderOffset = 0;
    };

    QByteArray output;
    QList<Entry> entries;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0x5221;  // 1 January 2021

    // False, with nothing written, when the name, the entry count or an offset would not fit.
    bool addFile(const QString& name, const QByteArray& data);
    // The whole archive; absent when the central directory would not fit its fields.
    std::optional<QByteArray> finish();

    void appendU32(std::uint32_t value);
    void appendU16(std::uint16_t value);
};

}  // namespace zentra
