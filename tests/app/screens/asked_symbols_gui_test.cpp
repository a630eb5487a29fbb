// Every icon the screens asked for while this program's tests drew them has a drawing: an unknown
// symbol draws nothing, which leaves a gap in a tile, a line or a button. Checked once all the
// screen tests have run.
#include "app/kit/symbol_icons.h"

#include <gtest/gtest.h>

namespace zentra::asked_symbols_test {

class EveryAskedSymbolIsDrawn final : public ::testing::Environment {
public:
    void TearDown() override {
        EXPECT_TRUE(unknownSymbolsAsked().isEmpty())
            << "Symbols without an icon: " << unknownSymbolsAsked().join(QStringLiteral(", ")).toStdString();
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new EveryAskedSymbolIsDrawn);

}  // namespace zentra::asked_symbols_test
