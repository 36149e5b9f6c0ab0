// A traced run held to what a correct run does, and to nothing else: the
// rule, and why it is so on each platform, is in docs/testing.md.
#include "child.hpp"
#include "expect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>

namespace {

using expect::greeting;
namespace fs = std::filesystem;

struct Call {
    std::string line{};               // as traced
    std::string name{};               // strace's or WASI's, or DLL.Function in the relay log
    std::vector<std::string> args{};  // the relay log's, which are plain numbers
    std::set<std::string> streams{};  // the streams it names: "in", "out", "err", "3"
    std::vector<std::string> files{}; // what -y shows its other descriptors are
    std::string data{};               // its quoted strings joined: the bytes written, or a path
    std::string result{};
};

const std::regex quoted(R"re("((?:[^"\\]|\\.)*)")re");

// strace -ff -qq -y lines, a file a thread, "name(arguments) = result", -y
// showing each descriptor as "N<path>"; the WASI host logs the same form.
// Descriptors 0 to 3 are the streams; any other is one the program opened.
std::vector<Call> parse_strace(const std::vector<std::string>& lines)
{
    const std::regex call_format(R"(^([a-z0-9_]+)\((.*)\) += (.*)$)");
    const std::regex descriptor(R"((^|[^0-9])([0-9]+)<([^>]*)>)");
    const std::map<std::string, std::string> stream_of{
        {"0", "in"}, {"1", "out"}, {"2", "err"}, {"3", "3"}};
    std::vector<Call> calls;
    for (const auto& line : lines) {
        std::smatch match;
        if (!std::regex_match(line, match, call_format)) {
            continue; // signals and exits: "--- SIG...", "+++ exited ..."
        }
        Call call{.line = line, .name = match[1], .result = match[3]};
        for (std::sregex_iterator it(line.begin(), line.end(), quoted), end; it != end; ++it) {
            call.data += (*it)[1];
        }
        const auto unquoted = std::regex_replace(line, quoted, "\"\"");
        for (std::sregex_iterator fd(unquoted.begin(), unquoted.end(), descriptor), end; fd != end;
             ++fd) {
            if (stream_of.contains((*fd)[2])) {
                call.streams.insert(stream_of.at((*fd)[2]));
            } else {
                call.files.push_back((*fd)[3]);
            }
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

// Wine's relay log: "tid:Call DLL.Function(arguments) ret=..." and "tid:Ret
// DLL.Function() retval=... ret=...". A call names a standard stream when its
// first argument is a handle GetStdHandle returned before (msvcrt's take none).
std::vector<Call> parse_relay(const std::string& text)
{
    const std::regex call_format(
        R"(^([0-9a-f]+):Call ([A-Za-z0-9_]+\.[A-Za-z0-9_]+)\((.*)\) ret=[0-9a-f]+$)");
    const std::regex return_format(
        R"(^([0-9a-f]+):Ret  KERNEL32\.GetStdHandle\(\) retval=([0-9a-f]+) .*$)");
    // STD_INPUT_HANDLE is -10, STD_OUTPUT_HANDLE -11, STD_ERROR_HANDLE -12.
    const std::map<std::string, std::string> stream_of{
        {"fffffff6", "in"}, {"fffffff5", "out"}, {"fffffff4", "err"}};
    std::map<std::string, std::string> asked; // by thread
    std::map<std::string, std::string> handles;
    std::vector<Call> calls;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, return_format)) {
            if (stream_of.contains(asked[match[1]])) {
                handles.emplace(match[2], stream_of.at(asked[match[1]]));
            }
        } else if (std::regex_match(line, match, call_format)) {
            Call call{.line = line, .name = match[2]};
            std::istringstream args(match[3].str() + ','); // "()": one empty argument
            for (std::string arg; std::getline(args, arg, ',');) {
                call.args.push_back(arg);
            }
            if (call.name == "KERNEL32.GetStdHandle") {
                asked[match[1]] = call.args[0];
            }
            if (!call.name.starts_with("msvcrt.") && handles.contains(call.args[0])) {
                call.streams.insert(handles.at(call.args[0]));
            }
            // Duplicating a standard handle is judged as a call on it.
            const bool duplicates =
                call.name.ends_with(".DuplicateHandle") || call.name == "ntdll.NtDuplicateObject";
            if (duplicates && call.args.size() > 1 && handles.contains(call.args[1])) {
                call.streams.insert(handles.at(call.args[1]));
            }
            // A wait on several handles, in an array the log hides: on all three.
            if (call.name.find("WaitForMultipleObjects") != std::string::npos && !handles.empty()) {
                call.streams = {"in", "out", "err"};
            }
            calls.push_back(std::move(call));
        }
    }
    return calls;
}

enum class Verdict { Greeting, Allowed, Refused };

// The one list of what may touch a standard stream: the program's greeting, and its C library.
Verdict judge(const Call& call)
{
    const auto& name = call.name;
    // msvcrt's start-up asks each standard handle's type for its descriptors 0, 1 and 2.
    if (call.streams.size() == 1 && !call.streams.contains("3") &&
        (name == "KERNEL32.GetFileType" || name == "ntdll.NtQueryVolumeInformationFile")) {
        return Verdict::Allowed;
    }
    if (call.streams != std::set<std::string>{"out"}) {
        return Verdict::Refused; // standard input or error, descriptor 3, or two at once
    }
    const auto arg = [&](std::size_t i) { return i < call.args.size() ? call.args[i] : ""; };
    // The greeting: glibc's write; musl's writev and wasi-libc's fd_write, the rest empty.
    if ((name == "write" || name == "writev" || name == "fd_write") && call.data == greeting &&
        call.result == "10") {
        return Verdict::Greeting;
    }
    // Under Wine, msvcrt's WriteFile of the ten bytes, and in it the system's NtWriteFile.
    if (name == "ntdll.NtWriteFile" && arg(6) == "0000000a") {
        return Verdict::Greeting;
    }
    if (name == "KERNEL32.WriteFile" && arg(2) == "0000000a") {
        return Verdict::Allowed;
    }
    // The C library looks at standard output to choose its buffering: glibc stats
    // it (statx on 32-bit), musl asks its window size, wasi-libc its type.
    if (name == "fstat" || name == "fstat64" || name == "newfstatat" || name == "statx" ||
        (name == "ioctl" && call.line.find("TIOCGWINSZ") != std::string::npos) ||
        name == "fd_fdstat_get") {
        return Verdict::Allowed;
    }
    // The program closes standard output to see a failed write's late error.
    if (name == "close" || name == "fd_close" || name == "KERNEL32.CloseHandle" ||
        name == "ntdll.NtClose") {
        return Verdict::Allowed;
    }
    return Verdict::Refused;
}

// Whose calls a trace holds: the program's alone, or a launcher's too (the
// i386 loader, Node.js), or an emulator's, with threads and signals of its own.
enum class Traced { Program, Launcher, Emulator };

// What a correct run does besides its streams: its start and end, calls on
// itself alone, and the loader looking at its own files (a launcher, at any).
bool expected(const Call& call, Traced traced, int& execs)
{
    static const std::regex itself(R"(exit_group|arch_prctl|set_thread_area|set_tid_address|)"
                                   R"(set_robust_list|rseq|getrandom|ugetrlimit|prlimit64)");
    static const std::regex emulator(R"(futex|gettid|sched_getaffinity|sysinfo|uname|)"
                                     R"(clock_nanosleep|rt_sigaction|rt_sigprocmask)");
    static const std::regex look(
        R"(open(at)?|access|faccessat2?|readlink(at)?|(new)?f?stat(at|x|64)?)");
    static const std::regex on_file(
        R"(read|pread64|lseek|getdents64|fcntl|mmap2?|close|(new)?f?stat(at|x|64)?)");
    static const std::regex loader_file(R"(|/etc/ld\.so\.(cache|preload)|.*\.so(\.[0-9]+)*)");
    if (call.name == "execve") {
        return execs++ == 0;
    }
    if (std::regex_match(call.name, itself) ||
        (traced == Traced::Emulator && std::regex_match(call.name, emulator))) {
        return !call.name.starts_with("prlimit64") || call.line.starts_with("prlimit64(0,");
    }
    const auto own = [&](const std::string& path) {
        return traced == Traced::Program ? std::regex_match(path, loader_file)
                                         : path.empty() || path.starts_with('/');
    };
    const bool own_files = std::ranges::all_of(call.files, own);
    // A look at a file by its own path: its status, a link, or an open for reading only.
    if (std::regex_match(call.name, look) && own(call.data) &&
        !std::regex_search(call.line, std::regex(R"(O_(WRONLY|RDWR|CREAT|TRUNC|APPEND))"))) {
        return own_files;
    }
    // Reading, mapping and closing a file so opened; a mapping of memory, and
    // a close of no descriptor (qemu 10's).
    const bool memory = call.line.find("MAP_ANONYMOUS") != std::string::npos;
    return call.files.empty() ? (call.name.starts_with("mmap") && memory) || call.name == "close"
                              : std::regex_match(call.name, on_file) && own_files;
}

// traced: set where the calls that name no standard stream are judged too.
void expect_only_the_greeting(const std::vector<Call>& calls, std::optional<Traced> traced = {})
{
    std::string greetings;
    int count = 0;
    int execs = 0;
    for (const auto& call : calls) {
        if (call.streams.empty()) {
            EXPECT_TRUE(!traced || expected(call, *traced, execs))
                << "a call a correct run does not make: " << call.line;
            continue;
        }
        const auto verdict = judge(call);
        EXPECT_NE(verdict, Verdict::Refused)
            << "a call on a standard stream or descriptor 3: " << call.line;
        if (verdict == Verdict::Greeting) {
            ++count;
            greetings += "\n  " + call.line;
        }
    }
    EXPECT_EQ(count, 1) << "writes of the greeting:" << greetings;
}

// Every file below a path with its size and time of change, and every
// directory by its name alone (its time moves with its entries, and as Wine
// starts); not windows/inf, which Wine's device set-up rewrites.
std::set<std::string> snapshot(const fs::path& root)
{
    std::set<std::string> result;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        if (it->path() == root / "windows" / "inf") {
            it.disable_recursion_pending();
        } else if (!it->is_regular_file()) {
            result.insert(it->path());
        } else {
            result.insert(it->path().string() + " " + std::to_string(it->file_size()) + " " +
                          std::to_string(it->last_write_time().time_since_epoch().count()));
        }
    }
    return result;
}

TEST(SystemCalls, OnlyWhatACorrectRunDoes)
{
    std::string dir = child::temp_template("trace");
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // Removed however the case ends: the deleter runs for a null pointer too.
    const std::shared_ptr<void> remove(nullptr, [&dir](void*) { fs::remove_all(dir); });
    if (expect::windows_build) {
        // One untraced run first, so that the services Wine starts in a new
        // prefix are up and out of the log. The files Wine opens are its own;
        // what changes is judged: nothing in drive_c (the working directory
        // is WorkingDirectory's).
        const auto drive_c = fs::path(std::getenv("WINEPREFIX")) / "drive_c";
        const auto before = snapshot(drive_c);
        expect::greeting_only(child::run({}));
        const auto r = child::run({.wrapper = {"env", "WINEDEBUG=+relay"}});
        EXPECT_EQ(expect::ended(r), "exit 0");
        EXPECT_EQ(r.out, greeting);
        std::vector<std::string> changed; // what a run made, changed or removed: both states
        std::ranges::set_symmetric_difference(before, snapshot(drive_c),
                                              std::back_inserter(changed));
        EXPECT_EQ(changed, std::vector<std::string>{}) << "in the Wine prefix's drive_c";
        // The log is on standard error, where a write would be a call too.
        const auto calls = parse_relay(r.err.value_or(""));
        expect_only_the_greeting(calls);
        std::set<std::string> threads; // every line of the log begins with its thread's id
        std::istringstream log(r.err.value_or(""));
        for (std::string line; std::getline(log, line);) {
            threads.insert(line.substr(0, line.find(':')));
        }
        EXPECT_EQ(threads.size(), 1) << testing::PrintToString(threads);
        return;
    }
    // Standard input an idle pipe, on which a wait is a real one; descriptor 3 a file.
    const auto input = child::make_pipe();
    const child::Fd fd3(open((dir + "/handed").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    // Everything but memory management is traced; under qemu-user, strace
    // sees the emulator too, whose threads and credentials are its own, and
    // the tasks are counted against those of the emulator alone.
    const auto launcher = child::launcher();
    const bool emulated = !launcher.empty() && launcher[0].starts_with("qemu-");
    const auto* const classes = emulated ? "trace=!%memory,%process,%creds" : "trace=!%memory";
    std::vector<std::string> wrapper{"strace", "-ff", "-qq", "-y", "-e", classes};
    wrapper.insert(wrapper.end(), {"-o", dir + "/trace/call"});
    if (expect::wasi_build) {
        wrapper = {"env", "HELLOWORLD_WASI_TRACE=" + dir + "/trace/call"};
    }
    fs::create_directory(dir + "/trace");
    const auto r = child::run({.in = input.read.get(), .fd3 = fd3.get(), .wrapper = wrapper});
    std::vector<std::string> lines; // every task's, the first task's first
    const std::set<fs::path> traces(fs::directory_iterator(dir + "/trace"), {});
    const auto tasks = static_cast<std::ptrdiff_t>(traces.size());
    for (const auto& trace : traces) {
        std::ifstream file(trace);
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
    }
    expect::greeting_only(r);
    const auto calls = parse_strace(lines);
    const auto launched = launcher.empty() ? Traced::Program : Traced::Launcher;
    expect_only_the_greeting(calls, emulated ? Traced::Emulator : launched);
    if (expect::wasi_build) {
        EXPECT_EQ(calls.size(), lines.size())
            << "unreadable lines in " << testing::PrintToString(lines);
        return;
    }
    std::ptrdiff_t own_tasks = 1;
    if (emulated) { // the emulator's own: with no program to run
        const auto alone = dir + "/alone";
        fs::create_directory(alone);
        const auto command =
            "strace -ff -qq -o '" + alone + "/call' '" + launcher[0] + "' --version >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command; // NOLINT(cert-env33-c)
        own_tasks = std::distance(fs::directory_iterator(alone), fs::directory_iterator());
    }
    EXPECT_EQ(tasks, own_tasks) << "tasks: another thread or process started";
}

} // namespace
