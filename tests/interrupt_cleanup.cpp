// Linked into every test program. GoogleTest captures a stream in a file
// under /tmp, which it removes when the capture ends; a signal that ends the
// program during a capture (Ctrl-C's SIGINT, SIGTERM, SIGHUP, SIGQUIT) would
// leave the file behind. So such a signal first removes the files that the
// program's standard output and error stand for, when they are captures,
// then ends the program as it would have. Forked children keep this, since
// they capture too; a test whose child must meet such a signal as a program
// that leaves it at its default sets the default itself.
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const char kCapturePrefix[] = "/tmp/gtest_captured_stream.";

void set_disposition(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Only calls that are safe in a signal handler.
void remove_captures_and_end(int signal)
{
    char link[] = "/proc/self/fd/N";
    const char descriptors[] = {'1', '2'};
    for (char fd : descriptors) {
        link[sizeof link - 2] = fd;
        char target[256];
        ssize_t length = readlink(link, target, sizeof target - 1);
        if (length <= 0)
            continue;
        target[length] = '\0';
        if (strncmp(target, kCapturePrefix, sizeof kCapturePrefix - 1) == 0)
            unlink(target);
    }
    set_disposition(signal, SIG_DFL);
    raise(signal);
}

// A signal that was ignored when the program started (nohup) stays ignored.
struct InstallAtStart {
    InstallAtStart()
    {
        for (int signal : kEndingSignals) {
            struct sigaction current;
            if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
                set_disposition(signal, remove_captures_and_end);
        }
    }
} install_at_start;

}  // namespace
