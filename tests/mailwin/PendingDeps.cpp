// SPDX-License-Identifier: MIT
// Stand-ins for the HTTP client and the profile table, built only while their
// own libraries are not part of the tree: every request fails, no profile exists.
#include "ProfileStore.h"
#include "THttpCli.h"

#ifndef ORLNTF_HAVE_CHECK
THttpCli::THttpCli(QObject* parent) : QObject(parent) {}
THttpCli::~THttpCli() = default;
qint64 THttpCli::ContentLength() const {
    return -1;
}
int THttpCli::StatusCode() const {
    return 0;
}
bool THttpCli::Busy() const {
    return false;
}
void THttpCli::BlockingGet() {
    throw EHttpException(QStringLiteral("no client"), 404);
}
void THttpCli::Abort() {}
#endif

#ifndef ORLNTF_HAVE_STORE
ProfileStore::ProfileStore(SecretStore& secrets, int& profileCount)
    : ProfileCount(profileCount), m_secrets(secrets) {}
std::optional<Profile> ProfileStore::ReadProfile(const QString&) {
    return std::nullopt;
}
#endif
