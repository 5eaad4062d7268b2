#pragma once
// The cloud account behind the mirrored record store. Linux has no such account service, so
// the status is always "no account": the store opens locally and nothing is mirrored.

#include <QString>

namespace CloudAccount {
enum class Status { couldNotDetermine, available, restricted, noAccount, temporarilyUnavailable };

Status status();
/// Why the account cannot be used (empty for `available`).
QString description(Status status);
}
