#pragma once

// A window's state without a window, over data imported the way the user's import is: a CSV
// text written to a temporary file, or a file, adopted for a given screen. An optional runner
// holds every background run until the test lets it finish.
#include "app/state/studio_state.h"
#include "core/import/spreadsheet_importer.h"
#include "tests/app/state/project_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zentra::testing {

struct StateOverData {
    StateOverData(const QString& csv, StudioScreen screen, std::shared_ptr<TaskRunner> runner = nullptr) {
        fakes.tasks = std::move(runner);
        state = std::make_unique<StudioState>(fakes.services());
        const QString path = dir.filePath(QStringLiteral("data.csv"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(csv.toUtf8());
        file.close();
        adopt(path.toStdString(), screen);
    }
    StateOverData(const std::string& path, StudioScreen screen) {
        state = std::make_unique<StudioState>(fakes.services());
        adopt(path, screen);
    }
    void adopt(const std::string& path, StudioScreen screen) {
        state->adoptDataset(SpreadsheetImporter{}.importData(path), QStringLiteral("Imported"), screen, true);
    }

    QTemporaryDir dir;
    FakeServices fakes;
    std::unique_ptr<StudioState> state;
};

}  // namespace zentra::testing
