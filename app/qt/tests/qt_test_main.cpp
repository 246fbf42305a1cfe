// The main of the Qt tests: an application on the off-screen platform with the Fusion style and
// the Noto Sans CJK JP font, so that geometry agrees on every machine.
#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));
    return RUN_ALL_TESTS();
}
