// SPDX-License-Identifier: MIT
#include "core/ErrorBoxes.h"

ErrorBoxes::ErrorBoxes(ErrorBoxDisplay& display) : m_display(display), m_state(std::make_shared<State>()) {}

ErrorBoxes::~ErrorBoxes() = default;

void ErrorBoxes::showError(const QString& text) {
    if (m_state->open.contains(text))
        return;
    m_state->open.append(text);
    const std::weak_ptr<State> state = m_state;
    // The display may call back at once (no box can be shown): the text is listed first.
    m_display.open(text, [state, text] {
        if (const std::shared_ptr<State> alive = state.lock())
            boxClosed(*alive, text);
    });
}

void ErrorBoxes::boxClosed(State& state, const QString& text) {
    state.open.removeOne(text);
    if (!state.open.isEmpty())
        return;
    // A handler may show another box or wait again: it is run from a list of its own.
    std::vector<std::function<void()>> waiting;
    waiting.swap(state.waiting);
    for (const std::function<void()>& then : waiting)
        then();
}

void ErrorBoxes::closeOpen() {
    m_display.closeAll();
}

void ErrorBoxes::whenNoneOpen(std::function<void()> then) {
    if (m_state->open.isEmpty()) {
        then();
        return;
    }
    m_state->waiting.push_back(std::move(then));
}

QStringList ErrorBoxes::openTexts() const {
    return m_state->open;
}
