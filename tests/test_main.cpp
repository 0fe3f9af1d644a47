// Test entry point: one QApplication on the offscreen platform for every test.
#include <QApplication>
#include <gtest/gtest.h>

#include "support/scripted_questions.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A test that does not script its questions gets a failure, never a
    // dialog waiting forever for an answer.
    qp::test::ScriptedQuestions unscripted;
    return RUN_ALL_TESTS();
}
