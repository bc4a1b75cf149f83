// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"

#include <functional>

// Runs one event handler and catches whatever it lets escape: the error's text
// goes to the error box, nothing ever crosses the event loop. Returns false when
// the handler ended with an error.
bool runGuarded(const std::function<void()>& handler, UserMessages* messages = nullptr);

// A slot wrapper for connect(): guarded(this, &T::handler, messages).
template <typename T, typename... Args>
auto guarded(T* object, void (T::*method)(Args...), UserMessages* messages = nullptr) {
    return [object, method, messages](Args... args) {
        runGuarded([&] { (object->*method)(args...); }, messages);
    };
}
