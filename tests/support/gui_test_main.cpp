// Entry point for widget tests: one QApplication for the whole program, offscreen by default.
#include <gtest/gtest.h>

#include <QApplication>

// No leak check at exit for widget programs: the libraries a QApplication loads at run time
// (platform, image and font plugins) keep dynamic thread-local storage that the sanitizer's leak
// tracer cannot walk with this toolchain, and it dies with a segmentation fault after every test
// has passed. Address and undefined-behaviour checks stay on. (Setting ASAN_OPTIONS through the
// discovered tests' properties never took effect: the list was split into two properties.)
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
