#pragma once
// What a sway configuration binds to Quorvel's commands, read as sway reads it: its `include`
// lines followed (globs, `~` and environment variables expanded, a relative path taken from the
// folder of the file that includes it, each file read once however often it is named, so a loop
// of includes ends), its `set $name` variables put in, `{ ... }` blocks unfolded, and the
// bindings inside a `mode` kept with the name of their mode (they act only while sway is in it).

#include <QHash>
#include <QProcessEnvironment>
#include <QString>

namespace SwayConfig {

struct Binding {
    QString keys; ///< as bindsym names them ("Mod4+Shift+s"), variables put in
    QString mode; ///< the mode it acts in; empty: sway's default mode
};

/// The bindings of Quorvel's commands by the command's option ("--dictation-key-down",
/// "--dictation-key-up", "--toggle-dictation", "--read-selection") in the configuration `text`,
/// which sway read from `path` (empty: includes with a relative path are not followed); `env`
/// expands `~` and `$VARS` in include paths as sway's own environment would. A command bound in
/// the default mode is given by that binding, else by the first binding in a mode.
QHash<QString, Binding> boundCommands(const QString& text, const QString& path, const QProcessEnvironment& env);

/// The file the sway at `socket` read its configuration from: its `-c` option, else the first of
/// sway's own places that exists, in the environment sway runs in (`env` is set to it, or to this
/// process's where sway's can't be read). Empty when none is found.
QString configPath(const QString& socket, QProcessEnvironment* env = nullptr);

}
