#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Runs the program under test (HELLOWORLD_PROGRAM, else the build's own) as a
// child, through HELLOWORLD_LAUNCHER if set (wine, say, or "@FILE": a file
// holding a command a word a line, as a cross build writes it), and collects what it did.
namespace child {

// Stream settings besides a descriptor of the caller's.
inline constexpr int closed = -1;   // the child starts with it closed
inline constexpr int capture = -2;  // a pipe, read into Result
inline constexpr int dev_null = -3; // /dev/null

struct Options {
    std::vector<std::string> args{};
    // Unset: the caller's environment. Set: these entries and the launcher's own.
    std::optional<std::vector<std::string>> env{};
    int in = dev_null;
    int out = capture;
    int err = capture;
    int fd3 = closed;                   // one more descriptor, as "3>log" hands it over
    int cwd = -1;                       // a directory descriptor to start in
    bool signals_ignored = false;       // SIGPIPE and SIGXFSZ, which otherwise keep the default
    std::vector<std::string> wrapper{}; // a command it runs under: strace, prlimit, env
};

struct Result {
    int status = 0;                 // as from waitpid
    std::optional<std::string> out; // if captured: a stream handed over is the case's to read
    std::optional<std::string> err;
    // What the program left behind: a capture still held open, and changes to
    // the descriptors handed over (status flags, mode, locks, terminal settings).
    std::string changed;
};

Result run(const Options& options);

std::vector<std::string> launcher(); // as the cases' runs go through it

// Reads what is there from the descriptor's offset on, without waiting.
std::string drain(int fd);
// Reads a whole file, leaving its offset alone.
std::string contents(int fd);

// A path under $TMPDIR or /tmp for mkstemp and mkdtemp.
std::string temp_template(const std::string& name);

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    [[nodiscard]] int get() const { return fd_; }
    void reset(int fd = -1);

  private:
    int fd_;
};

struct Pipe {
    Fd read;
    Fd write;
};
Pipe make_pipe();

// A pseudo-terminal: the master side and the terminal the child gets.
struct Terminal {
    Fd master;
    Fd terminal;
};
Terminal make_terminal();

// An unlinked temporary file, open for reading and writing.
Fd temp_file();

} // namespace child
