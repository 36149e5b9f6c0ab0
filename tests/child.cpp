#include "child.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// POSIX's own headers, for what the C++ ones need not declare.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ; // NOLINT(readability-redundant-declaration)

namespace child {
namespace {

int check(int result, const char* what)
{
    if (result < 0) {
        throw std::system_error(errno, std::generic_category(), what);
    }
    return result;
}

std::string getenv_or(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

std::vector<std::string> environment(const Options& options)
{
    std::vector<std::string> result;
    const bool launched = !launcher().empty();
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string e = *entry;
        // A library the caller preloads is not the program's (docs/testing.md).
        if (e.starts_with("LD_PRELOAD=")) {
            continue;
        }
        // Wine finds its server through TMPDIR too.
        const bool for_launcher = launched && (e.starts_with("WINE") || e.starts_with("HOME=") ||
                                               e.starts_with("PATH=") || e.starts_with("TMPDIR="));
        if (!options.env || for_launcher) {
            result.push_back(e);
        }
    }
    if (options.env) {
        result.insert(result.end(), options.env->begin(), options.env->end());
    }
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (auto& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

// Appends what is there to read from the descriptor's offset on, without
// waiting; true at its end.
bool pour(int fd, std::string& into)
{
    check(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), "non-blocking");
    char buffer[4096];
    for (;;) {
        const auto got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            // EIO: a terminal whose other side is closed.
            if (got < 0 && errno != EAGAIN && errno != EIO) {
                check(-1, "read");
            }
            return got == 0;
        }
        into.append(buffer, static_cast<std::size_t>(got));
    }
}

// What a descriptor the caller hands over shares with the program.
std::string shared_state(int fd)
{
    struct stat st = {};
    check(fstat(fd, &st), "fstat");
    std::ostringstream state;
    state << "mode 0" << std::oct << st.st_mode;
    // The status flags, and the flock and OFD locks, which belong to the open
    // file description and so outlive the program that took them; not the
    // offset, which the greeting moves.
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    for (std::string line; std::getline(info, line);) {
        state << (line.starts_with("pos:") ? "" : ", " + line);
    }
    termios settings{};
    if (tcgetattr(fd, &settings) == 0) {
        state << std::hex << ", terminal " << settings.c_iflag << ' ' << settings.c_oflag << ' '
              << settings.c_cflag << ' ' << settings.c_lflag;
        for (const auto c : settings.c_cc) {
            state << ' ' << +c;
        }
    }
    return state.str();
}

// Waits for the child, reading the captures so that no pipe fills, then a
// second more for their ends (Wine's console host holds them a little
// longer): one still open is held by something the program left behind.
int wait_reading(pid_t pid, Pipe (&captures)[2], Result& result)
{
    // The system call itself: some releases' <sys/pidfd.h> lack C linkage.
    const Fd ended(check(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)), "pidfd_open"));
    pollfd fds[] = {{ended.get(), POLLIN, 0},
                    {captures[0].read.get(), POLLIN, 0},
                    {captures[1].read.get(), POLLIN, 0}};
    std::string data[2];
    int status = 0;
    int timeout = -1;
    while (fds[0].fd >= 0 || fds[1].fd >= 0 || fds[2].fd >= 0) {
        if (check(poll(fds, 3, timeout), "poll") == 0) {
            break;
        }
        if (fds[0].revents != 0) {
            check(waitpid(pid, &status, 0), "waitpid");
            fds[0].fd = -1;
            timeout = 1000;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i + 1].revents != 0 && pour(fds[i + 1].fd, data[i])) {
                fds[i + 1].fd = -1; // at its end
            }
        }
    }
    const char* names[] = {"output", "error"};
    for (int i = 0; i < 2; ++i) {
        if (captures[i].read.get() >= 0) {
            (i == 0 ? result.out : result.err) = data[i];
        }
        if (fds[i + 1].fd >= 0) {
            result.changed += std::string("standard ") + names[i] + " still open after it ended\n";
        }
    }
    return status;
}

std::string program()
{
    return getenv_or("HELLOWORLD_PROGRAM", HELLOWORLD_BUILT_PROGRAM);
}

} // namespace

std::vector<std::string> launcher()
{
    const std::string value = getenv_or("HELLOWORLD_LAUNCHER", "");
    if (!value.starts_with('@')) {
        return value.empty() ? std::vector<std::string>{} : std::vector{value};
    }
    std::ifstream file(value.substr(1));
    if (!file) {
        throw std::system_error(errno, std::generic_category(), value);
    }
    std::vector<std::string> words;
    for (std::string word; std::getline(file, word);) {
        words.push_back(word);
    }
    return words;
}

Result run(const Options& options)
{
    std::vector<std::string> args = options.wrapper;
    std::ranges::copy(launcher(), std::back_inserter(args));
    args.push_back(program());
    args.insert(args.end(), options.args.begin(), options.args.end());
    // Neither a dead pipe nor a file-size limit must end the suite itself;
    // the child has them back at their defaults unless the case says not to.
    (void)signal(SIGPIPE, SIG_IGN);
    (void)signal(SIGXFSZ, SIG_IGN);
    const Fd null(check(open("/dev/null", O_RDWR | O_CLOEXEC), "/dev/null"));
    Pipe captures[2];
    int from[] = {options.in, options.out, options.err, options.fd3}; // descriptors 0 to 3
    for (int i = 0; i < 4; ++i) {
        if (from[i] == capture && i > 0 && i < 3) {
            captures[i - 1] = make_pipe();
            from[i] = captures[i - 1].write.get();
        }
        from[i] = from[i] == dev_null ? null.get() : from[i];
    }

    const auto shared = [&options] {
        const std::pair<const char*, int> given[] = {{"standard input", options.in},
                                                     {"standard output", options.out},
                                                     {"standard error", options.err},
                                                     {"descriptor 3", options.fd3}};
        std::string all;
        for (const auto& [stream, fd] : given) {
            all += fd >= 0 ? std::string(stream) + ": " + shared_state(fd) + "\n" : "";
        }
        return all;
    };
    const auto before = shared();

    auto env = environment(options);
    const auto argv = pointers(args);
    const auto envp = pointers(env);
    const pid_t pid = check(fork(), "fork");
    if (pid == 0) {
        // Nothing but what is safe after a fork from here to the exec. The
        // descriptors handed over close on exec.
        sigset_t none; // NOLINT(misc-include-cleaner): <signal.h> declares it
        sigemptyset(&none);
        bool ready = sigprocmask(SIG_SETMASK, &none, nullptr) == 0;
        if (!options.signals_ignored) {
            ready =
                ready && signal(SIGPIPE, SIG_DFL) != SIG_ERR && signal(SIGXFSZ, SIG_DFL) != SIG_ERR;
        }
        ready = ready && (options.cwd < 0 || fchdir(options.cwd) == 0);
        for (int fd = 0; fd < 4; ++fd) {
            if (from[fd] != closed) { // dup2 onto itself would leave close-on-exec set
                ready = ready && (from[fd] == fd ? fcntl(fd, F_SETFD, 0) : dup2(from[fd], fd)) >= 0;
            } else if (fd < 3) { // the caller's own descriptor 3 closes on exec
                (void)close(fd);
            }
        }
        if (ready) {
            execvpe(argv[0], argv.data(), envp.data());
        }
        _exit(127);
    }

    for (auto& captured : captures) {
        captured.write.reset();
    }
    Result result;
    result.status = wait_reading(pid, captures, result);
    if (const auto after = shared(); after != before) {
        result.changed += before + "became\n" + after;
    }
    return result;
}

std::string drain(int fd)
{
    std::string result;
    pour(fd, result);
    return result;
}

std::string contents(int fd)
{
    // Through a description of its own: from the start, and the caller's offset stays.
    const Fd file(check(open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC),
                        "reopen"));
    return drain(file.get());
}

std::string temp_template(const std::string& name)
{
    return getenv_or("TMPDIR", "/tmp") + "/helloworld-" + name + "-XXXXXX";
}

void Fd::reset(int fd)
{
    if (fd_ >= 0) {
        close(fd_);
    }
    fd_ = fd;
}

Pipe make_pipe()
{
    int ends[2];
    check(pipe2(ends, O_CLOEXEC), "pipe");
    return {Fd(ends[0]), Fd(ends[1])};
}

Terminal make_terminal()
{
    Fd master(check(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt"));
    check(grantpt(master.get()), "grantpt");
    check(unlockpt(master.get()), "unlockpt");
    char name[128];
    check(ptsname_r(master.get(), name, sizeof name) == 0 ? 0 : -1, "ptsname");
    Fd terminal(check(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC), name));
    return {std::move(master), std::move(terminal)};
}

Fd temp_file()
{
    std::string path = temp_template("test");
    Fd file(check(mkostemp(path.data(), O_CLOEXEC), "temporary file"));
    check(unlink(path.c_str()), "unlink");
    return file;
}

} // namespace child
