// The refusals of an output before anything is trained: an existing file
// that is no model file, and one that the save would refuse, one message
// for every function that writes a model or init file.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "filesave/filesave.h"
#include "filesave/save_targets.h"

namespace {

// How far into a file its first byte that is not blank is looked for.
constexpr size_t kLookedAt = 1 << 20;

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

bool holds_model_or_nothing(const char* file)
{
    std::string refusal;
    int fd = file == nullptr ? -1
                             : file_saving::open_regular_at(AT_FDCWD, file, O_RDONLY | O_NONBLOCK,
                                                            true, &refusal);
    if (fd < 0)
        return true;  // missing, unreadable or no regular file: the save judges it
    char chunk[4096];
    size_t seen = 0;
    int first = -1;  // the first byte that is not blank; -1: none yet
    while (first < 0 && seen < kLookedAt) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n && first < 0; ++i)
            if (!is_blank(chunk[i]))
                first = static_cast<unsigned char>(chunk[i]);
        seen += static_cast<size_t>(n);
    }
    close(fd);
    return seen == 0 || first == '<';
}

bool replaces_only_models(SaveReport report, const char* prefix, const char* file)
{
    if (holds_model_or_nothing(file))
        return true;
    report("%s: '%s' exists and is not a model file; nothing is written\n", prefix, file);
    return false;
}

bool output_writable(SaveReport report, const char* prefix, const char* what, const char* file)
{
    if (!replaces_only_models(report, prefix, file))
        return false;
    std::string refusal = replace_refusal(file);
    if (refusal.empty())
        return true;
    report("%s: the %s '%s' cannot be written: %s; nothing is trained\n", prefix, what,
           file != nullptr ? file : "", refusal.c_str());
    return false;
}
