/*
 * Carries the reason a workbook import failed, with a message built once at construction. New
 * errors come from the named factories, which give each kind just the data its message uses.
 */
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace zentra {

// Errors of the workbook importer; what() is the message the user sees.
class XLSXImportError : public std::exception {
public:
    // The importer's sheet loop goes on to the next sheet after noHeaderRow or noDataRows; other
    // kinds end the import.
    enum class Kind {
        unzipFailed,
        noDataRows,
        xmlParseFailed,
        missingWorkbook,
        missingWorksheet,
        noReadableWorksheet,
        noHeaderRow
    };

    static XLSXImportError unzipFailed(std::string detail);
    static XLSXImportError noDataRows(std::int64_t headerCount);
    static XLSXImportError xmlParseFailed(std::string detail);
    static XLSXImportError missingWorkbook();
    static XLSXImportError missingWorksheet();
    static XLSXImportError noReadableWorksheet();
    static XLSXImportError noHeaderRow();

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }    // unzipFailed, xmlParseFailed
    std::int64_t count() const { return count_; }         // noDataRows
    const char* what() const noexcept override { return message_.c_str(); }

    // message_ is not compared because it follows from these three fields.
    bool operator==(const XLSXImportError& other) const {
        return kind_ == other.kind_ && text_ == other.text_ && count_ == other.count_;
    }

private:
    XLSXImportError(Kind kind, std::string text, std::int64_t count);

    Kind kind_;
    std::string text_;
    std::int64_t count_ = 0;
    // Must stay declared last: members are initialized in declaration order, and this one reads
    // the others.
    std::string message_;
};

}  // namespace zentra
