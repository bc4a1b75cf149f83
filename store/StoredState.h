// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"
#include "core/Options.h"
#include "store/ProfileStore.h"

class CheckSchedule;

// What the start managed to load: the options dialog, made later, shows only
// what was loaded and leaves the rest as designed.
struct StoredStateLoad {
    bool optionsLoaded = false;
    bool profilesLoaded = false;
};

// The settings file and the profile table as the program's start loads them
// into the model and its end saves them, with no window involved: the options
// dialog is made only when the user first opens it. Errors go to messages; the
// dial-up entry the options name becomes the link's service.
class StoredState {
public:
    StoredState(Options& options, ProfileStore& profiles, SecretStore& secrets, DialUpEntries& dialUp,
                CheckSchedule& schedule, UserMessages& messages);
    ~StoredState();
    StoredState(const StoredState&) = delete;
    StoredState& operator=(const StoredState&) = delete;

    // Reads the settings file into the options, chooses the dial-up entry they
    // name, arms the check schedule and opens the profile table. A settings file
    // that cannot be read stops there, with its message; so does a table.
    void load();
    const StoredStateLoad& loaded() const { return m_loaded; }

    // Closes the profile table and saves the settings, once; the program's end
    // sequence calls it, the destructor otherwise.
    void finish();
    // The program ends before its stored state was loaded whole: the table is
    // closed and nothing is written.
    void closeWithoutSaving();

private:
    Options& m_options;
    ProfileStore& m_profiles;
    SecretStore& m_secrets;
    DialUpEntries& m_dialUp;
    CheckSchedule& m_schedule;
    UserMessages& m_messages;
    StoredStateLoad m_loaded;
    bool m_finished = false;
};

// The dial-up entry the options name is not among the entryCount listed: it
// counts as "None" for this run; dialUpEntry keeps its value.
inline void forgetMissingEntry(Options& options, qsizetype entryCount) {
    if (options.dialUpEntry > entryCount)
        options.selectedDialUpEntry = 0;
}
