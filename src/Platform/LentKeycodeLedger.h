#pragma once
// The keycodes lent to characters are written down (with the lender's process) for as long as
// they are lent, beside the display's other per-session state. A process that ends without
// putting them back (killed, crashed) would leave them mapped, and after a few such ends the
// keyboard has no spare keycode left to type with: the next one to open gives them back first.
// A ledger is "quorvel-lent-keycodes<display>-<pid>" in the session's runtime folder (0600).

#include <set>
#include <vector>

namespace LentKeycodeLedger {
/// Writes this process's ledger whole (before the keycodes change).
void write(const std::set<int>& keycodes);
/// The keycodes that processes now gone left lent; their ledgers are removed.
std::vector<int> takeLeftovers();
/// Removes this process's ledger (its keycodes are back).
void remove();
}
