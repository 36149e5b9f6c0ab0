/*
 * Runs the program under test as a child through child::run in many settings and holds each run to
 * expect::greeting_only: exit 0, the greeting alone on standard output, nothing on standard error,
 * and the handed-over descriptors unchanged. Each suite is a value-parameterized gtest table whose
 * rows carry a name, which row_name turns into the instance's name. Cases build the descriptors
 * first (pipes, pseudo-terminals, unlinked temporary files, directories), hand them over in
 * child::Options, and afterwards read back what the child left in them. Write failures expect exit
 * 1 and one line on standard error instead, and the expect platform flags skip cases that Wine or
 * Node.js cannot reproduce.
 */
#include "child.hpp"
#include "expect.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using expect::ended;
using expect::greeting;
using expect::windows_build;

// A row of a table: its name, and what the case varies.
template <class T> struct Row {
    const char* name;
    T value;
};

// Name generator for every INSTANTIATE_TEST_SUITE_P below: the row's own name becomes the test's
// name, so names must be unique within a table and usable as gtest names.
template <class Param> std::string row_name(const testing::TestParamInfo<Param>& info)
{
    return info.param.name;
}

// ---- Arguments ----

using ArgumentsRow = Row<std::vector<std::string>>;

class Arguments : public testing::TestWithParam<ArgumentsRow> {};

TEST_P(Arguments, AreIgnored)
{
    // Each argument plus one separator byte approximates the command line Wine must build. For
    // example, AThousand gives 1000 × 4 = 4000, while VeryLong gives 100001, which passes the
    // 32000 cut-off and is skipped on Windows builds.
    std::size_t length = 0;
    for (const auto& arg : GetParam().value) {
        length += arg.size() + 1;
    }
    if (windows_build && length > 32000) {
        GTEST_SKIP() << "a Windows command line holds at most 32767 characters";
    }
    // Only the arguments vary; standard input stays /dev/null, and output and error are captured
    // by the Options defaults.
    expect::greeting_only(child::run({.args = GetParam().value}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Arguments,
    testing::Values(ArgumentsRow{"None", {}}, ArgumentsRow{"Help", {"--help"}},
                    ArgumentsRow{"ShortHelp", {"-h"}}, ArgumentsRow{"Version", {"--version"}},
                    ArgumentsRow{"EndOfOptions", {"--"}}, ArgumentsRow{"Dash", {"-"}},
                    ArgumentsRow{"Wildcards", {"*", "?", "[a-z]*", "*.txt"}},
                    ArgumentsRow{"FormatDirectives", {"%s%n%d", "%%"}},
                    ArgumentsRow{"EmptyString", {""}},
                    ArgumentsRow{"NotUtf8", {"\xff\xfe", "\xc3\x28", "\x80"}},
                    ArgumentsRow{"AThousand", std::vector<std::string>(1000, "arg")},
                    ArgumentsRow{"VeryLong", {std::string(100000, 'a')}}),
    row_name<ArgumentsRow>);

// ---- Standard input ----

enum class Input { Closed, DevNull, Terminal, IdlePipe, PipeWithData, FileWithData };

class StandardInput : public testing::TestWithParam<Row<Input>> {};

TEST_P(StandardInput, IsNeverRead)
{
    const auto input = GetParam().value;
    const std::string data = "input that must stay unread\n";
    // Each kind of stream, one of them handed over; the other ends stay open
    // for the whole run, except the writer of a pipe that holds data.
    const auto terminal = child::make_terminal();
    // Not const: the PipeWithData case closes its writer below.
    auto pipe = child::make_pipe();
    const auto file = child::temp_file();
    // pwrite leaves the file's offset at 0, which the child shares, so a read by the child would
    // start at the data and drain afterwards reads from wherever the child stopped.
    ASSERT_EQ(pwrite(file.get(), data.data(), data.size(), 0), data.size());
    if (input == Input::PipeWithData) {
        ASSERT_EQ(write(pipe.write.get(), data.data(), data.size()), data.size());
        // With its writer closed, the pipe holds the data followed by end of file.
        pipe.write.reset();
    }
    // Indexed by the enum's value, so the order must match Input's declaration. IdlePipe and
    // PipeWithData hand over the same read end.
    const int by_input[] = {child::closed,   child::dev_null, terminal.terminal.get(),
                            pipe.read.get(), pipe.read.get(), file.get()}; // as Input lists them
    const int in = by_input[static_cast<int>(input)];

    expect::greeting_only(child::run({.in = in}));

    // Only these two kinds hold data the child could consume; for the others there is nothing left
    // to compare.
    if (input == Input::PipeWithData || input == Input::FileWithData) {
        // Reads from the offset the child shares: whatever it read is gone.
        EXPECT_EQ(child::drain(in), data);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, StandardInput,
                         testing::Values(Row<Input>{"Closed", Input::Closed},
                                         Row<Input>{"DevNull", Input::DevNull},
                                         Row<Input>{"Terminal", Input::Terminal},
                                         Row<Input>{"PipeWhoseWriterStaysOpen", Input::IdlePipe},
                                         Row<Input>{"PipeWithData", Input::PipeWithData},
                                         Row<Input>{"FileWithData", Input::FileWithData}),
                         row_name<Row<Input>>);

// ---- Standard output ----

enum class Output { Pipe, Terminal, FileAppendedTwice };

class StandardOutput : public testing::TestWithParam<Row<Output>> {};

TEST_P(StandardOutput, GetsExactlyTheGreeting)
{
    switch (GetParam().value) {
    case Output::Pipe: {
        auto pipe = child::make_pipe();
        // The run returns only after the child exits, and the ten-byte greeting waits in the
        // pipe's buffer until then.
        const auto r = child::run({.out = pipe.write.get()});
        pipe.write.reset();
        // Passing what was read makes greeting_only compare it in place of r.out, which is unset
        // because output was not captured.
        expect::greeting_only(r, child::drain(pipe.read.get()));
        break;
    }
    case Output::Terminal: {
        auto terminal = child::make_terminal();
        const auto r = child::run({.out = terminal.terminal.get()});
        // What the child wrote to the terminal side is read back from the master side.
        auto shown = child::drain(terminal.master.get());
        if (windows_build) {
            // Wine's console hides the cursor while it writes: those bytes are its own.
            shown = std::regex_replace(shown, std::regex(R"(\x1b\[\?25[lh])"), "");
        }
        expect::greeting_only(r, shown);
        break;
    }
    case Output::FileAppendedTwice: {
        auto file = child::temp_file();
        // O_APPEND is set on the open file description the child shares, so each of its writes
        // goes to the file's end whatever the offset.
        ASSERT_EQ(fcntl(file.get(), F_SETFL, O_APPEND), 0);
        // Two runs: the first must find the file empty before it, the second must find the first
        // greeting kept and its own after it, so the file ends holding the greeting twice, 20
        // bytes.
        for (const auto& before : {std::string(), greeting}) {
            const auto r = child::run({.out = file.get()});
            // contents reopens the file, reading from the start without moving the shared offset.
            const auto now = child::contents(file.get());
            ASSERT_TRUE(now.starts_with(before)) << "overwrote the file: " << now;
            expect::greeting_only(r, now.substr(before.size()));
        }
        // If both writes were appends, the shared offset sits at the file's end, so reading from
        // it yields nothing.
        EXPECT_EQ(child::drain(file.get()), "") << "not appended";
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StandardOutput,
    testing::Values(Row<Output>{"Pipe", Output::Pipe}, Row<Output>{"Terminal", Output::Terminal},
                    Row<Output>{"FileAppendedTwice", Output::FileAppendedTwice}),
    row_name<Row<Output>>);

// ---- Environment and working directory ----

struct EnvironmentRow {
    const char* name;
    std::vector<std::string> env;
    const char* locale = nullptr; // the one the row names, which must exist or not
    bool installed = true;
};

class Environment : public testing::TestWithParam<EnvironmentRow> {};

TEST_P(Environment, HasNoEffect)
{
    // Rows that name a locale first check the host, so the run really happens with that locale
    // present, or with it absent as the UnknownLocale row needs.
    if (const char* name = GetParam().locale) {
        auto* const locale = newlocale(LC_ALL_MASK, name, nullptr);
        const bool installed = locale != nullptr;
        if (installed) {
            freelocale(locale);
        }
        ASSERT_EQ(installed, GetParam().installed)
            << "the row tests nothing: locale " << name << (installed ? " exists" : " is missing")
            << " (Debian: locales-all)";
    }
    // With env set, the child gets only these entries plus the launcher's, so the Empty row runs
    // with no variables of its own.
    expect::greeting_only(child::run({.env = GetParam().env}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Environment,
    testing::Values(EnvironmentRow{"Empty", {}}, EnvironmentRow{"CLocale", {"LC_ALL=C"}, "C"},
                    EnvironmentRow{"Utf8Locale", {"LC_ALL=C.UTF-8", "LANG=C.UTF-8"}, "C.UTF-8"},
                    EnvironmentRow{"TurkishLocale", {"LC_ALL=tr_TR.UTF-8"}, "tr_TR.UTF-8"},
                    EnvironmentRow{"UnknownLocale",
                                   {"LANG=xx_XX.ISO-8859-15", "LC_ALL="},
                                   "xx_XX.ISO-8859-15",
                                   false},
                    EnvironmentRow{"PosixlyCorrect", {"POSIXLY_CORRECT=1"}}),
    row_name<EnvironmentRow>);

enum class Directory { Root, Fresh, Deleted };

class WorkingDirectory : public testing::TestWithParam<Row<Directory>> {};

TEST_P(WorkingDirectory, HasNoEffect)
{
    const auto kind = GetParam().value;
    // mkdtemp fills in the XXXXXX in place, which is why path is a mutable string.
    std::string path = kind == Directory::Root ? "/" : child::temp_template("cwd");
    ASSERT_TRUE(kind == Directory::Root || mkdtemp(path.data()) != nullptr);
    // The directory is opened before a Deleted row removes it, so the child starts in a directory
    // that has no path any more.
    const child::Fd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(dir.get(), 0);
    if (kind == Directory::Deleted) {
        ASSERT_EQ(rmdir(path.c_str()), 0);
        if (windows_build) {
            GTEST_SKIP() << "Wine itself reports the missing directory on standard error";
        }
    }
    expect::greeting_only(child::run({.cwd = dir.get()}));
    // rmdir fails on a directory that is not empty, so success shows the run created nothing
    // there.
    if (kind == Directory::Fresh) {
        EXPECT_EQ(rmdir(path.c_str()), 0) << "the program left something behind";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, WorkingDirectory,
                         testing::Values(Row<Directory>{"Root", Directory::Root},
                                         Row<Directory>{"FreshAndLeftEmpty", Directory::Fresh},
                                         Row<Directory>{"Deleted", Directory::Deleted}),
                         row_name<Row<Directory>>);

// ---- Write failures ----

enum class Sink { DevFull, Closed, BrokenPipe, FileSizeLimit, FullNonBlockingPipe };

struct FailureRow {
    const char* name;
    Sink sink;
    const char* text = nullptr;      // the system's text for the error; none: stderr is closed
    const char* wine_text = nullptr; // where msvcrt under Wine words it otherwise
};

class WriteFailure : public testing::TestWithParam<FailureRow> {};

TEST_P(WriteFailure, IsReportedWithStatus1)
{
    const auto& row = GetParam();
    // A row without text stands for a run whose standard error is closed.
    const bool stderr_closed = row.text == nullptr;
    if (windows_build && row.sink == Sink::Closed && stderr_closed) {
        GTEST_SKIP() << "Wine's own descriptors take 1 and 2 (README.md, caveats)";
    }
    if (expect::wasi_build && row.sink == Sink::Closed) {
        GTEST_SKIP() << "Node.js opens /dev/null on descriptor 1 (README.md, caveats)";
    }
    if (windows_build && row.sink == Sink::FullNonBlockingPipe) {
        GTEST_SKIP() << "Wine waits for room in the pipe (README.md, caveats)";
    }
    // signals_ignored keeps SIGPIPE and SIGXFSZ ignored in the child, so a failing write returns
    // an error instead of ending the child by signal.
    child::Options options{.out = child::closed,
                           .err = stderr_closed ? child::closed : child::capture,
                           .signals_ignored = true};
    // Every sink is prepared on each run; the unused ones close when the case ends.
    const child::Fd dev_full(open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_GE(dev_full.get(), 0);
    auto pipe = child::make_pipe();
    const auto file = child::temp_file();
    std::size_t filled = 0;
    switch (row.sink) {
    case Sink::DevFull:
        options.out = dev_full.get();
        break;
    case Sink::Closed:
        break;
    case Sink::BrokenPipe:
        // Closing the only read end makes every write to the pipe fail as a broken pipe.
        pipe.read.reset();
        options.out = pipe.write.get();
        break;
    case Sink::FileSizeLimit: // five bytes fit
        options.out = file.get();
        // A five-byte file-size limit lets only the first five bytes of the ten-byte greeting
        // land, "hello", and the rest fails.
        options.wrapper = {"prlimit", "--fsize=5", "--"};
        break;
    case Sink::FullNonBlockingPipe: {
        ASSERT_EQ(fcntl(pipe.write.get(), F_SETFL, O_NONBLOCK), 0);
        const std::string block(4096, 'x');
        // Fills the non-blocking pipe in 4096-byte blocks until write stops succeeding. filled
        // counts the filler bytes, which are cut off after the run, and errno must then be EAGAIN,
        // showing the pipe is full rather than failing for another reason.
        for (ssize_t n = 0; (n = write(pipe.write.get(), block.data(), block.size())) > 0;) {
            filled += static_cast<std::size_t>(n);
        }
        ASSERT_EQ(errno, EAGAIN);
        options.out = pipe.write.get(); // its reader kept open: full, not broken
        break;
    }
    }

    const auto r = child::run(options);
    // What the sink kept, where it can be read: not /dev/full, nor a pipe without a reader.
    std::optional<std::string> received;
    pipe.write.reset();
    if (row.sink == Sink::FileSizeLimit) {
        received = child::contents(file.get());
    } else if (row.sink == Sink::FullNonBlockingPipe) {
        // Dropping the case's own filler leaves only what the child managed to add.
        received = child::drain(pipe.read.get()).substr(filled);
    }

    EXPECT_EQ(ended(r), "exit 1");
    EXPECT_EQ(r.changed, "");
    if (received) {
        // Less than the whole greeting arrived, and what did arrive must be its beginning.
        EXPECT_LT(received->size(), greeting.size()) << *received;
        EXPECT_EQ(*received, greeting.substr(0, received->size())) << "not a part of the greeting";
        EXPECT_TRUE(row.sink != Sink::FileSizeLimit || *received == "hello") << "lost what fit";
    }
    if (!stderr_closed) {
        // The Wine wording applies only on a Windows build and only where the row gives one.
        const char* text = windows_build && row.wine_text != nullptr ? row.wine_text : row.text;
        // msvcrt's text mode ends a line with CR LF.
        const char* eol = windows_build ? "\r\n" : "\n";
        // For example, the DevFull row on a native build expects "helloworld: write error: No
        // space left on device" and a newline.
        EXPECT_EQ(r.err, std::string("helloworld: write error: ") + text + eol);
    }
}

// Wine reports a pipe without a reader as disconnected, which msvcrt turns
// into EINVAL.
INSTANTIATE_TEST_SUITE_P(
    Rows, WriteFailure,
    testing::Values(FailureRow{"DevFull", Sink::DevFull, "No space left on device"},
                    FailureRow{"DevFullAndNoStderr", Sink::DevFull},
                    FailureRow{"ClosedStdout", Sink::Closed, "Bad file descriptor"},
                    FailureRow{"ClosedStdoutAndStderr", Sink::Closed},
                    FailureRow{"BrokenPipe", Sink::BrokenPipe, "Broken pipe", "Invalid argument"},
                    FailureRow{"BrokenPipeAndNoStderr", Sink::BrokenPipe},
                    FailureRow{"PartialWriteAtAFileSizeLimit", Sink::FileSizeLimit,
                               "File too large", "Invalid argument"},
                    FailureRow{"FullNonBlockingPipe", Sink::FullNonBlockingPipe,
                               "Resource temporarily unavailable"}),
    row_name<FailureRow>);

// Without signals_ignored, the child has SIGPIPE at its default, so writing to a pipe with no
// reader ends it by that signal, and no error message reaches standard error.
TEST(BrokenPipe, EndsTheProgramBySignalByDefault)
{
    if (windows_build || expect::wasi_build) {
        GTEST_SKIP() << "Wine and Node.js ignore SIGPIPE (README.md, caveats)";
    }
    auto pipe = child::make_pipe();
    pipe.read.reset();
    const auto r = child::run({.out = pipe.write.get()});
    EXPECT_EQ(ended(r), "signal " + std::to_string(SIGPIPE));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.changed, "");
}

} // namespace
