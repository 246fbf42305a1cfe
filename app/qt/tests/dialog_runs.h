// Runs a progress operation's dialog modally and acts on the window once it is shown.
#pragma once

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "app/qt/progress_dialog.h"

namespace pexora::qt {

inline int RunAndAct(QtProgressRunner& runner, core::WorkProgress& operation,
                     const std::function<void(CProgressDialog&)>& act) {
    QTimer::singleShot(50, [&] {
        CProgressDialog* dialog = runner.Current();
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
    return runner.RunModal(operation);
}

} // namespace pexora::qt
