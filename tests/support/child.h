// Helpers for tests that run the real programs as child processes in a
// temporary demo folder.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// How long one wait for evidence (a line, a window, a program's end, a clock
// reaching a point) goes on before the test gives up on it: only a program
// that hangs comes near it, however busy the machine is. The build counts a
// test's limit in CTest in these (tarvelon_tests), so that a wait that gives
// up still fails the test with what the program printed instead of the test
// being killed.
constexpr double patienceSeconds = TARVELON_TEST_PATIENCE;

// The limit CTest puts on the running test (tarvelon_tests tells each test
// its own), or none outside CTest.
std::optional<double> testLimitSeconds();

// Says on standard output, at once, which row of its table or which step a
// long test is at, and what it waits for, so that a test the runner ended
// can still be read from its log.
void progress(const std::string& what);

struct RunResult {
    std::string out;   // standard output
    std::string err;   // standard error
    int status = -1;   // exit status, or 128 + signal number
    int signal = 0;    // the signal that ended it, 0 when it exited
    bool timedOut = false;
};

// How the program ended and what it printed on both streams, for a failure
// message that explains itself from the log alone.
std::string describe(const RunResult& r);

// Runs argv[0] with the arguments; env entries are set (an empty value unsets).
// stdin is /dev/null. Kills the child after timeoutSeconds.
RunResult run(const std::vector<std::string>& argv,
              const std::map<std::string, std::string>& env = {},
              double timeoutSeconds = 60);

// The same with the working directory cwd.
RunResult runIn(const std::string& cwd, const std::vector<std::string>& argv,
                const std::map<std::string, std::string>& env = {}, double timeoutSeconds = 60);

// Starts a child in the background; finish() waits for it like run().
struct Child {
    int pid = -1;
    int outFd = -1, errFd = -1;
};
Child start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
// What the child printed and how it ended, once it has ended and closed both
// streams; what it left running in its group goes when it ends, so that a
// leftover holding the streams open cannot keep the wait going.
RunResult finish(Child& c, double timeoutSeconds = 60);
// Started and not yet ended; an ended child stays waitable for finish().
bool running(const Child& c);
// Looks every `everySeconds` until `seen` holds (true), the child has ended
// without it holding (false: what the test waits for can no longer come) or
// the time runs out (false). The child is left unreaped for finish(), which
// gives what it printed for the failure.
bool waitFor(const Child& c, const std::function<bool()>& seen, double timeoutSeconds = patienceSeconds,
             double everySeconds = 0.02);
// Waits until the child has ended, without reaping it: until it is reaped its
// pid, and so its process group's number, cannot go to a process another test
// starts, so the group can still be looked at and killed safely. False when
// the time ran out first.
bool awaitEnd(const Child& c, double timeoutSeconds);

// The folder the build puts the show and its files into.
std::string buildDemoDir();

// A fresh temporary folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Copies files from the build's demo folder (keeping their modes).
    void copyFromDemo(const std::vector<std::string>& names) const;
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
void copyFile(const std::string& from, const std::string& to);

}  // namespace testsupport
