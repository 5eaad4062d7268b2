// quorvel-shell-runner: runs one command and ends everything the command started, so that no
// process of a spoken shell command outlives it.
//
//   quorvel-shell-runner [--contained] PROGRAM [ARGUMENT...]
//   quorvel-shell-runner --check
//
// The runner makes itself the "child subreaper" of what it starts (prctl): a process whose
// parent ends is handed to the runner instead of to init, so a background job ("sleep 120 &"),
// a double fork or a new session ("setsid sleep 120 &") stays in the runner's tree. When the
// program ends, or when the runner is told to stop (SIGTERM, SIGINT, SIGHUP, or the app that
// started it going away), every process left in that tree is killed and collected, and then the
// runner ends. Works for any user: a subreaper needs no privilege, unlike a cgroup of its own,
// which an ordinary user can only make inside a subtree the desktop's service manager delegates.
//
// With --contained the program runs in a PID namespace of its own (through bubblewrap, bwrap),
// with the user's files seen as they are. What it starts can neither see nor signal the runner
// or anything else outside (the namespace's first process ignores its signals), and the kernel
// kills the whole namespace when that first process ends, which it does with the program or with
// the runner: so a command that kills or stops its runner, or starts a new session, still ends
// whole. --check runs /bin/true that way and says whether it can (exit status 0) or why not.
//
// Exit status: the program's own; 128 + N when it died of signal N, or when the runner was told
// to stop by signal N; 127 when the program could not be started.
//
// Plain C++ and system calls only: it starts for every command, so it loads nothing else.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

/// The parent of `pid` as /proc says, or -1 when it is gone.
pid_t parentOf(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so the fields
    // start after the last ')'.
    const char* close = std::strrchr(text, ')');
    if (!close)
        return -1;
    char state = 0;
    int parent = -1;
    if (std::sscanf(close + 1, " %c %d", &state, &parent) != 2)
        return -1;
    return pid_t(parent);
}

struct Process {
    pid_t pid;
    pid_t parent;
};

/// Every process below `root`, parents before their children; none when /proc cannot be read.
bool descendants(pid_t root, std::vector<Process>& found)
{
    found.clear();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    std::unordered_multimap<pid_t, pid_t> children;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        const pid_t parent = parentOf(pid_t(pid));
        if (parent > 0)
            children.emplace(parent, pid_t(pid));
    }
    ::closedir(proc);
    std::vector<pid_t> open{root};
    while (!open.empty()) {
        const pid_t pid = open.back();
        open.pop_back();
        const auto [first, last] = children.equal_range(pid);
        for (auto it = first; it != last; ++it) {
            found.push_back({it->second, pid});
            open.push_back(it->second);
        }
    }
    return true;
}

/// Kills `pid` if it is still the child of `parent`. A process handle taken first makes sure the
/// signal reaches the process that was checked, never another one that got its number since; a
/// process that moved to another parent meanwhile is left to the next round.
void killChildOf(pid_t pid, pid_t parent)
{
#ifdef SYS_pidfd_open
    const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
    if (handle >= 0) {
        if (parentOf(pid) == parent)
            ::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0);
        ::close(handle);
        return;
    }
    if (errno != ENOSYS)
        return; // gone already
#endif
    if (parentOf(pid) == parent)
        ::kill(pid, SIGKILL);
}

/// Kills every process of the tree below this one and collects them, until none is left: what
/// a killed process leaves behind comes to the runner (it is their subreaper) and is killed in
/// the next round.
void endEverything()
{
    const pid_t self = ::getpid();
    std::vector<Process> left;
    for (;;) {
        if (!descendants(self, left)) {
            // No /proc: the process group the runner leads at least, so the runner ends too. Only
            // that one: a runner started without a group of its own shares its starter's, which
            // from a terminal is the user's shell, and kill(0) would end it all. No group has the
            // runner's number unless the runner leads it.
            if (::kill(-self, SIGKILL) != 0)
                std::fputs("quorvel-shell-runner: /proc cannot be read, so what the command started in the background may "
                           "still run\n",
                           stderr);
            return;
        }
        for (const Process& p : left)
            killChildOf(p.pid, p.parent);
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, WNOHANG);
        if (ended > 0 || (ended < 0 && errno == EINTR))
            continue;
        if (ended < 0) {
            if (left.empty())
                return; // no child left, none below
            continue;   // they ended while being killed: look again
        }
        ::waitpid(-1, &status, 0); // killed, not yet ended: wait for the next one
    }
}

/// The bwrap command line that runs `program` in a PID namespace of its own, in the current
/// folder, with the whole file system (devices included) seen as it is and a /proc of its own.
std::vector<char*> containedCommand(char** program)
{
    static char cwd[4096];
    std::vector<char*> command;
    for (const char* part : {"bwrap", "--unshare-pid", "--die-with-parent", "--dev-bind", "/", "/", "--proc", "/proc"})
        command.push_back(const_cast<char*>(part));
    if (::getcwd(cwd, sizeof cwd)) {
        command.push_back(const_cast<char*>("--chdir"));
        command.push_back(cwd);
    }
    command.push_back(const_cast<char*>("--"));
    for (char** part = program; *part; ++part)
        command.push_back(*part);
    command.push_back(nullptr);
    return command;
}

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 2 && std::strcmp(argv[1], "--check") == 0;
    const bool contained = check || (argc >= 2 && std::strcmp(argv[1], "--contained") == 0);
    char* checkProgram[] = {const_cast<char*>("/bin/true"), nullptr};
    char** command = check ? checkProgram : argv + (contained ? 2 : 1);
    if (!*command) {
        std::fputs("usage: quorvel-shell-runner [--contained] PROGRAM [ARGUMENT...] | --check\n", stderr);
        return 127;
    }
    std::vector<char*> inNamespace = contained ? containedCommand(command) : std::vector<char*>();
    if (contained)
        command = inNamespace.data();
    const pid_t starter = ::getppid();
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("quorvel-shell-runner: prctl");
        return 127;
    }
    // The app that started the runner ends: so does the command.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != starter)
        return 128 + SIGTERM;

    sigset_t watched, previous;
    sigemptyset(&watched);
    for (const int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&watched, s);
    sigprocmask(SIG_BLOCK, &watched, &previous);

    const pid_t program = ::fork();
    if (program < 0) {
        std::perror("quorvel-shell-runner: fork");
        return 127;
    }
    if (program == 0) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        ::execvp(command[0], command);
        std::fprintf(stderr, "quorvel-shell-runner: cannot start %s: %s\n", command[0], std::strerror(errno));
        _exit(127);
    }

    int code = 1;
    for (bool running = true; running;) {
        siginfo_t info;
        const int signal = sigwaitinfo(&watched, &info);
        if (signal < 0) {
            if (errno == EINTR)
                continue;
            code = 128 + SIGTERM;
            break;
        }
        if (signal != SIGCHLD) {
            code = 128 + signal;
            break;
        }
        // Collect what ended; orphans handed to the runner end here too.
        int status = 0;
        for (pid_t ended; (ended = ::waitpid(-1, &status, WNOHANG)) > 0;) {
            if (ended == program) {
                code = exitCodeOf(status);
                running = false;
            }
        }
    }
    endEverything();
    return code;
}
