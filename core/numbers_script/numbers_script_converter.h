#pragma once
// The Numbers converter of the application: the spreadsheet script xlsx.full.min.js (npm
// xlsx@0.18.5, installed beside the program, never part of the source) run in Qt's JavaScript
// engine. The script's text is read once per process; every conversion runs in a fresh engine
// of its own, so nothing of one document survives into the next, and a conversion that does not
// finish within the time limit is stopped.
#include <chrono>
#include <filesystem>
#include <memory>

#include "core/import/numbers_importer.h"

namespace zentra {

class NumbersScriptConverter : public NumbersConverter {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{30'000};

    explicit NumbersScriptConverter(std::filesystem::path script,
                                    std::chrono::milliseconds timeLimit = kDefaultTimeLimit);

    // Throws NumbersImportError: converterUnavailable when the script cannot be read, does not
    // load or the engine cannot start; damaged with the script's error text when reading the
    // document fails; cannotParse with "no output" or the time limit's sentence.
    std::string convertToCSV(std::span<const std::uint8_t> document) const override;

    // Where the installed script is: beside the program (resources/ next to its folder), else
    // in the build tree this program was built in.
    static std::filesystem::path installedScript();
    // One converter of the installed script for the whole process.
    static std::shared_ptr<const NumbersConverter> shared();

private:
    std::filesystem::path script_;
    std::chrono::milliseconds timeLimit_;
};

}  // namespace zentra
