#include "Assistant/ShellPrograms.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace ShellPrograms {

const QSet<QString>& readers()
{
    static const QSet<QString> set = {"ls", "pwd", "df", "du", "whoami", "id", "uptime", "uname", "free", "cal",
                                      "which", "wc", "head", "tail", "cat", "file", "stat", "echo", "ps", "lsblk",
                                      "nproc", "arch", "groups", "tty", "locale", "lscpu", "date"};
    return set;
}

bool onlyReads(const QString& name)
{
    static const QSet<QString> more = {"grep", "egrep", "fgrep", "rg", "ag", "less", "more", "most", "diff", "cmp", "comm",
                                       "md5sum", "sha1sum", "sha224sum", "sha256sum", "sha384sum", "sha512sum", "b2sum",
                                       "cksum", "sum", "bat", "batcat", "tac", "nl", "od", "hexdump", "strings", "readlink",
                                       "realpath", "basename", "dirname", "printf", "test", "[", "true", "false", "column"};
    return readers().contains(name) || more.contains(name);
}

bool isBlocked(const QString& name)
{
    static const QSet<QString> set = {"sudo", "su", "doas", "pkexec", "runuser", "chroot", "shred", "wipefs", "wipe", "srm",
                                      "fdisk", "sfdisk", "cfdisk", "gdisk", "sgdisk", "parted", "mkswap", "swapoff",
                                      "mke2fs", "mkdosfs", "mkntfs", "cryptsetup", "lvremove", "vgremove", "pvremove",
                                      "shutdown", "reboot", "halt", "poweroff", "init", "telinit", "userdel", "usermod",
                                      "passwd", "visudo", "chpasswd", "blkdiscard", "trash-empty"};
    return set.contains(name) || name.startsWith(QLatin1String("mkfs"));
}

bool isShell(const QString& name)
{
    static const QSet<QString> set = {"sh", "bash", "zsh", "dash", "ksh", "mksh", "ash", "yash", "posh", "rbash",
                                      "fish", "csh", "tcsh"};
    return set.contains(name);
}

bool isInterpreter(const QString& name)
{
    static const QSet<QString> set = {"python", "python2", "python3", "perl", "ruby", "node", "nodejs", "php", "lua",
                                      "luajit", "tclsh", "wish", "Rscript", "R", "pwsh", "irb", "bun", "deno", "julia",
                                      "guile", "expect", "emacs", "dc"};
    static const QRegularExpression versioned(QStringLiteral("^(python|perl|ruby|php|lua|tclsh|pypy)[0-9.]+$"));
    return set.contains(name) || versioned.match(name).hasMatch() || name == QLatin1String("pypy");
}

bool isAwk(const QString& name)
{
    return name == QLatin1String("awk") || name == QLatin1String("gawk") || name == QLatin1String("mawk") || name == QLatin1String("nawk");
}

bool isCommandEditor(const QString& name)
{
    static const QSet<QString> set = {"vi", "vim", "nvim", "ex", "view", "vimdiff", "gvim", "rvim", "rview", "vim.basic",
                                      "vim.tiny", "vim.nox", "vim.gtk3", "nvi", "elvis"};
    return set.contains(name);
}

bool isPager(const QString& name)
{
    return name == QLatin1String("less") || name == QLatin1String("more") || name == QLatin1String("most") || name == QLatin1String("pg");
}

bool isDownloader(const QString& name)
{
    static const QSet<QString> set = {"curl", "wget", "fetch", "aria2c", "nc", "ncat", "netcat", "socat", "lynx", "links"};
    return set.contains(name);
}

bool changesThings(const QString& name)
{
    static const QSet<QString> set = {
        "rm", "rmdir", "unlink", "mv", "cp", "dd", "chmod", "chown", "chgrp", "chattr", "setfacl", "kill", "pkill", "killall",
        "truncate", "ln", "git", "curl", "wget", "ssh", "scp", "sftp", "rsync", "apt", "apt-get", "aptitude", "dpkg", "snap",
        "flatpak", "pip", "pip3", "pipx", "npm", "npx", "yarn", "pnpm", "cargo", "gem", "systemctl", "loginctl", "crontab",
        "sed", "tee", "mount", "umount", "tar", "unzip", "zip", "gzip", "gunzip", "bzip2", "xz", "zstd", "7z", "gio",
        "xdg-open", "xdg-mime", "docker", "podman", "kubectl", "make", "service", "ip", "iptables", "nft", "ufw", "nmcli",
        "gsettings", "dconf", "awk", "gawk", "mawk", "nawk", "systemd-run", "sponge", "install", "patch", "split", "csplit",
        "trash", "trash-put", "at", "batch", "update-alternatives"};
    return set.contains(name);
}

bool changesLittle(const QString& name)
{
    static const QSet<QString> set = {
        "touch", "mkdir", "cd", "pushd", "popd", "export", "unset", "set", "shift", "alias", "unalias", "type", "hash",
        "read", "sleep", "wait", "jobs", "fg", "bg", "umask", "ulimit", "exit", "return", "break", "continue", "local",
        "declare", "typeset", "readonly", "getopts", "times", "sort", "uniq", "cut", "tr", "paste", "join", "fmt", "fold",
        "expand", "unexpand", "rev", "shuf", "seq", "yes", "xxd", "base64", "base32", "iconv", "jq", "yq", "tree", "top",
        "htop", "pgrep", "pidof", "lsof", "ss", "netstat", "ping", "host", "dig", "nslookup", "printenv", "bc", "expr",
        "zcat", "zless", "zgrep", "xzcat", "bzcat", "mktemp", "tput", "clear", "reset", "getent", "hostname", "man", "info",
        "whatis", "apropos", "whereis", "locate", "env", "sha256sum", "lsusb", "lspci", "lsmod", "dmesg", "journalctl",
        "notify-send", "vmstat", "iostat", "w", "who", "last", "finger", "users", "xdpyinfo", "xrandr", "wmctrl", "xprop",
        "xclip", "xsel", "wl-copy", "wl-paste", "numfmt", "factor", "tsort", "csvlook", "units", "cowsay", "figlet", "script"};
    return set.contains(name) || onlyReads(name);
}

bool changesTrees(const QString& name)
{
    static const QSet<QString> set = {"rm", "rmdir", "unlink", "shred", "truncate", "mv", "chmod", "chown", "chgrp", "dd",
                                      "wipe", "srm"};
    return set.contains(name);
}

bool isReservedWord(const QString& word)
{
    static const QSet<QString> set = {"if", "then", "else", "elif", "fi", "do", "done", "while", "until", "for",
                                      "in", "case", "esac", "select", "function", "{", "}", "!", "[[", "]]", "coproc"};
    return set.contains(word);
}

const Wrapper* wrapper(const QString& name)
{
    auto w = [](QStringList options, bool joins = false, int operands = 0, bool risky = false) {
        return Wrapper{QSet<QString>(options.begin(), options.end()), joins, operands, risky};
    };
    static const QHash<QString, Wrapper> table = {
        {"timeout", w({"-s", "--signal", "-k", "--kill-after"}, false, 1)},
        {"nice", w({"-n", "--adjustment"})},
        {"nohup", w({})},
        {"setsid", w({})},
        {"builtin", w({})},
        {"command", w({})},
        {"exec", w({"-a"})},
        {"time", w({"-f", "--format", "-o", "--output"})},
        {"stdbuf", w({"-i", "-o", "-e", "--input", "--output", "--error"})},
        {"ionice", w({"-c", "--class", "-n", "--classdata", "-p", "--pid", "-P", "--pgid", "-u", "--uid"})},
        {"chrt", w({}, false, 1)},
        {"taskset", w({}, false, 1)},
        {"unbuffer", w({})},
        {"busybox", w({})},
        {"catchsegv", w({})},
        {"chronic", w({})},
        {"ifne", w({})},
        {"rlwrap", w({"-a", "-f", "-H", "-l", "-p", "-P", "-S", "-s", "-t", "-w"})},
        {"systemd-inhibit", w({"--what", "--who", "--why", "--mode"})},
        {"firejail", w({})},
        {"strace", w({"-e", "-o", "-s", "-p", "-u", "-a", "-b", "-E", "-P", "-X", "-I", "-S", "-O"})},
        {"ltrace", w({"-e", "-o", "-s", "-p", "-u", "-a", "-n", "-l", "-L", "-w"})},
        {"valgrind", w({})},
        {"gdb", w({"-ex", "-iex", "-x", "-ix", "-p", "-cd", "-d", "-s", "-e", "-se", "-c", "--eval-command", "--init-eval-command",
                   "--command", "--pid", "--directory", "--symbols", "--exec", "--core"}, false, 0, true)},
        {"unshare", w({"-S", "-G", "-R", "-w", "--setuid", "--setgid", "--root", "--wd", "--propagation"})},
        {"nsenter", w({"-t", "--target", "-S", "--setuid", "-G", "--setgid"}, false, 0, true)},
        {"systemd-run", w({"-u", "--unit", "-p", "--property", "--description", "--slice", "-E", "--setenv", "--uid", "--gid",
                           "--nice", "--working-directory", "-H", "--host", "-M", "--machine", "--on-active", "--on-boot",
                           "--on-startup", "--on-unit-active", "--on-unit-inactive", "--on-calendar", "--timer-property"},
                          false, 0, true)},
        {"setpriv", w({}, false, 0, true)},
        {"sg", w({}, true, 1, true)},
        {"bwrap", w({}, false, 0, true)},
        {"proot", w({"-r", "-b", "-w", "-q"}, false, 0, true)},
        {"fakeroot", w({"-l", "-s", "-i", "--lib", "--faked"})},
        {"faketime", w({}, false, 1)},
        {"prlimit", w({"-p", "--pid"})},
        {"cgexec", w({"-g"})},
        {"numactl", w({})},
        {"cpulimit", w({"-l", "--limit", "-p", "--pid", "-e", "--exe"})},
        {"torsocks", w({"-u", "-p", "-a", "-P"}, false, 0, true)},
        {"proxychains", w({"-f"}, false, 0, true)},
        {"proxychains4", w({"-f"}, false, 0, true)},
        {"tsocks", w({}, false, 0, true)},
        {"xvfb-run", w({"-n", "--server-num", "-s", "--server-args", "-f", "--auth-file", "-e", "--error-file", "-p", "--xauth-protocol"})},
        {"dbus-run-session", w({"--config-file", "--dbus-daemon"})},
        {"dbus-launch", w({})},
        {"daemonize", w({"-a", "-c", "-e", "-E", "-o", "-p", "-l", "-u"}, false, 0, true)},
        {"flatpak-spawn", w({}, false, 0, true)},
        {"entr", w({})},
        {"xargs", w({"-a", "--arg-file", "-d", "--delimiter", "-E", "-I", "-L", "--max-lines", "-n", "--max-args", "-P",
                     "--max-procs", "-s", "--max-chars", "--process-slot-var"})},
        {"flock", w({"-w", "--timeout", "-E", "--conflict-exit-code"}, true, 1)},
        {"watch", w({"-n", "--interval", "-q", "--equexit"}, true)},
        {"parallel", w({"-j", "--jobs", "-S", "--sshlogin", "--joblog", "-a", "--arg-file", "-d", "--delimiter"}, true, 0, true)},
        {"ssh", w({"-B", "-b", "-c", "-D", "-E", "-e", "-F", "-I", "-i", "-J", "-L", "-l", "-m", "-O", "-o", "-p", "-Q", "-R",
                   "-S", "-W", "-w"}, true, 1, true)},
        {"rsh", w({"-l"}, true, 1, true)},
        {"mosh", w({"-p", "--port", "--server", "--predict", "--ssh"}, true, 1, true)},
        {"sshpass", w({"-p", "-f", "-d", "-P"}, false, 0, true)},
        {"docker", w({}, false, 0, true)},
        {"podman", w({}, false, 0, true)},
        {"kubectl", w({}, false, 0, true)},
        {"lxc", w({}, false, 0, true)},
        {"machinectl", w({}, false, 0, true)},
        {"distrobox", w({}, false, 0, true)},
        {"toolbox", w({"-c", "--container", "-d", "--distro", "-r", "--release"}, false, 0, true)},
        {"tmux", w({"-L", "-S", "-f", "-c", "-t", "-s", "-n", "-x", "-y", "-F"}, true, 0, true)},
        {"screen", w({"-S", "-c", "-p", "-X", "-e", "-h", "-T", "-t", "-s"}, true, 0, true)},
        {"xterm", w({"-T", "-title", "-n", "-geometry", "-fg", "-bg", "-fa", "-fs", "-fn"}, true, 0, true)},
        {"uxterm", w({}, true, 0, true)},
        {"x-terminal-emulator", w({"-T", "--title"}, true, 0, true)},
        {"urxvt", w({}, true, 0, true)},
        {"rxvt", w({}, true, 0, true)},
        {"lxterminal", w({}, true, 0, true)},
        {"alacritty", w({}, true, 0, true)},
        {"kitty", w({}, true, 0, true)},
        {"foot", w({}, true, 0, true)},
        {"wezterm", w({}, true, 0, true)},
        {"st", w({}, true, 0, true)},
        {"konsole", w({}, true, 0, true)},
        {"gnome-terminal", w({}, true, 0, true)},
        {"mate-terminal", w({}, true, 0, true)},
        {"xfce4-terminal", w({}, true, 0, true)},
        {"qterminal", w({}, true, 0, true)},
        {"terminator", w({}, true, 0, true)},
        {"tilix", w({}, true, 0, true)},
    };
    const auto it = table.constFind(name);
    return it == table.constEnd() ? nullptr : &*it;
}

bool carriesCommand(const QString& variable)
{
    static const QSet<QString> set = {"PAGER", "MANPAGER", "GIT_PAGER", "SYSTEMD_PAGER", "EDITOR", "VISUAL", "GIT_EDITOR",
                                      "GIT_SEQUENCE_EDITOR", "SUDO_EDITOR", "GIT_SSH", "GIT_SSH_COMMAND", "GIT_EXTERNAL_DIFF",
                                      "GIT_ASKPASS", "SSH_ASKPASS", "SUDO_ASKPASS", "LESSOPEN", "LESSCLOSE", "LESS",
                                      "PROMPT_COMMAND", "BASH_ENV", "ENV", "BROWSER", "RSYNC_RSH", "GIT_PROXY_COMMAND",
                                      "MANOPT", "TERMINAL", "PS4"};
    return set.contains(variable);
}

bool changesWhatRuns(const QString& variable)
{
    static const QSet<QString> set = {"PATH", "IFS", "BASH_ENV", "ENV", "PROMPT_COMMAND", "PYTHONPATH", "PYTHONSTARTUP",
                                      "PYTHONHOME", "PERL5LIB", "PERL5OPT", "PERLLIB", "NODE_OPTIONS", "NODE_PATH", "RUBYOPT",
                                      "RUBYLIB", "GCONV_PATH", "SHELLOPTS", "BASHOPTS", "PS4", "HOME", "GIT_DIR",
                                      "GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM", "XDG_CONFIG_HOME"};
    return set.contains(variable) || variable.startsWith(QLatin1String("LD_")) || variable.startsWith(QLatin1String("GIT_CONFIG"));
}

bool optionRunsCommand(const QString& program, const QString& option)
{
    static const QHash<QString, QSet<QString>> table = {
        {"tar", {"--to-command", "--use-compress-program", "-I", "--checkpoint-action", "--info-script", "-F",
                 "--new-volume-script", "--rsh-command", "--rmt-command"}},
        {"rsync", {"-e", "--rsh", "--rsync-path"}},
        {"scp", {"-S", "-o"}},
        {"sftp", {"-S", "-D", "-o"}},
        {"ssh", {"-o"}},
        {"man", {"-P", "--pager", "-H", "--html"}},
        {"git", {"-c", "--upload-pack", "-u", "--receive-pack", "--exec", "-x", "--extcmd", "--tree-filter", "--index-filter",
                 "--msg-filter", "--commit-filter", "--env-filter", "--parent-filter", "--tag-name-filter"}},
        {"zip", {"-TT", "--unzip-command"}},
        {"mosh", {"--ssh"}},
        {"script", {"-c", "--command"}},
        {"flock", {"-c", "--command"}},
        {"sg", {"-c"}},
        {"gdb", {"-ex", "-iex", "--eval-command", "--init-eval-command"}},
        {"wget", {"--use-askpass"}},
        {"xterm", {"-e"}},
        {"uxterm", {"-e"}},
        {"x-terminal-emulator", {"-e"}},
        {"xfce4-terminal", {"-e", "--command", "-x", "--execute"}},
        {"gnome-terminal", {"-e", "--command", "-x", "--execute"}},
        {"mate-terminal", {"-e", "--command", "-x", "--execute"}},
        {"lxterminal", {"-e", "--command"}},
        {"konsole", {"-e"}},
        {"terminator", {"-e", "--command", "-x", "--execute"}},
        {"tilix", {"-e", "--command", "-x"}},
        {"urxvt", {"-e"}},
        {"rxvt", {"-e"}},
        {"alacritty", {"-e", "--command"}},
        {"qterminal", {"-e", "--execute"}},
    };
    const auto it = table.constFind(program);
    return it != table.constEnd() && it->contains(option);
}

bool optionWritesFile(const QString& program, const QString& option)
{
    static const QSet<QString> anyProgram = {"--output-file", "--outfile", "--output-document", "--log-file", "--logfile",
                                             "--append-output"};
    if (anyProgram.contains(option))
        return true;
    static const QHash<QString, QSet<QString>> table = {
        {"sort", {"-o", "--output"}}, {"shuf", {"-o", "--output"}}, {"iconv", {"-o", "--output"}}, {"cc", {"-o"}}, {"gcc", {"-o"}}, {"g++", {"-o"}},
        {"c++", {"-o"}}, {"clang", {"-o"}}, {"clang++", {"-o"}}, {"ld", {"-o"}}, {"as", {"-o"}}, {"objcopy", {"-o"}},
        {"pandoc", {"-o", "--output"}}, {"patch", {"-o", "--output"}},
        {"curl", {"-o", "--output", "-c", "--cookie-jar", "-D", "--dump-header", "--trace"}},
        {"wget", {"-O", "-o", "-a"}}, {"less", {"-o", "-O", "--LOG-FILE"}}, {"time", {"-o", "--output"}}, {"strace", {"-o"}},
        {"ltrace", {"-o", "--output"}}, {"tar", {"-f", "--file"}}, {"gpg", {"-o", "--output"}}, {"base64", {}},
    };
    const auto it = table.constFind(program);
    return it != table.constEnd() && it->contains(option);
}

bool isStartupFile(const QString& path, const QString& home)
{
    static const QStringList files = {
        ".bashrc", ".bash_profile", ".bash_login", ".bash_logout", ".profile", ".zshrc", ".zshenv", ".zprofile", ".zlogin",
        ".zlogout", ".kshrc", ".mkshrc", ".cshrc", ".tcshrc", ".login", ".logout", ".xprofile", ".xinitrc", ".xsession",
        ".xsessionrc", ".pam_environment", ".gitconfig", ".config/git/config", ".ssh/authorized_keys",
        ".ssh/authorized_keys2", ".ssh/rc", ".ssh/config", ".ssh/environment", ".config/fish/config.fish"};
    static const QStringList folders = {".config/fish/conf.d", ".config/autostart", ".config/systemd/user",
                                        ".config/environment.d", ".config/plasma-workspace/env",
                                        ".config/plasma-workspace/shutdown"};
    // The user's own home, or anyone else's: another user's startup files start their sessions.
    static const QRegularExpression someHome(QStringLiteral("^(/home/[^/]+|/root|/var/home/[^/]+)/"));
    qsizetype homeSize = 0;
    if (!home.isEmpty() && path.startsWith(home + QLatin1Char('/')))
        homeSize = home.size();
    else if (const QRegularExpressionMatch m = someHome.match(path); m.hasMatch())
        homeSize = m.capturedLength(1);
    else
        return false;
    const QString inside = path.mid(homeSize + 1);
    if (files.contains(inside))
        return true;
    for (const QString& folder : folders)
        if (inside == folder || inside.startsWith(folder + QLatin1Char('/')) || folder.startsWith(inside + QLatin1Char('/')))
            return true;
    // The home folder itself or ~/.ssh, ~/.config as a whole hold them.
    return inside == QLatin1String(".ssh") || inside == QLatin1String(".config");
}

}
