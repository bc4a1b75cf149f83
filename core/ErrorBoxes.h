// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The program's error boxes. None of them waits: the box opens and the caller
// goes on at once, so a check that fails re-arms its timer while the box is
// still up, and the tray keeps answering. While a box is open another error
// with the same text shows nothing new; a different one opens its own box.
class ErrorBoxes : public UserMessages {
public:
    explicit ErrorBoxes(ErrorBoxDisplay& display);
    ~ErrorBoxes() override;
    ErrorBoxes(const ErrorBoxes&) = delete;
    ErrorBoxes& operator=(const ErrorBoxes&) = delete;

    void showError(const QString& text) override;
    void closeOpen() override;
    void whenNoneOpen(std::function<void()> then) override;

    // The texts of the boxes open now, oldest first.
    QStringList openTexts() const;

private:
    // Shared with the boxes' closing handlers, which may run after this object is gone.
    struct State {
        QStringList open;
        std::vector<std::function<void()>> waiting; // run when the last box closes
    };
    static void boxClosed(State& state, const QString& text);

    ErrorBoxDisplay& m_display;
    std::shared_ptr<State> m_state;
};
