// Opening, line reading and token scanning for the data, weights,
// normalisation and class-frequency files.
#include "nettools/token_reader.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <sys/types.h>
#include <unistd.h>

#include "filesave/filesave.h"
#include "nettools/text_numbers.h"

FILE* open_input(const std::string& path, std::string* refusal)
{
    int fd = open_regular_file(path.c_str(), refusal);
    // Only a file that is not there counts as missing: one that is there but
    // cannot be read must not pass for an absent optional file.
    if (fd < 0 && refusal->empty() && errno != ENOENT && errno != ENOTDIR)
        *refusal = strerror(errno);
    if (fd < 0)
        return nullptr;
    // A descriptor that fdopen cannot wrap is closed here, since no stream owns it; the null
    // return then carries a reason, so it is not taken for a missing file.
    FILE* f = fdopen(fd, "r");
    if (!f) {
        *refusal = strerror(errno);
        close(fd);
    }
    return f;
}

namespace {

bool separates_fields(int c)
{
    return c == ',' || c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

bool LineReader::next(std::string* line)
{
    line->clear();
    int c = getc_unlocked(file_);
    if (c == EOF)
        return false;
    // The count rises as soon as a line begins, so line() names a line cut off by an overlong
    // field as well as one read whole.
    ++line_;
    size_t run = 0;  // characters of the field being read
    for (; c != EOF && c != '\n'; c = getc_unlocked(file_)) {
        // The run restarts at every separator, so the limit applies to one field, not the whole
        // line: "1234,56" runs 1 to 4, then 1 to 2.
        run = separates_fields(c) ? 0 : run + 1;
        if (run > kMaxFieldLength) {
            overlong_ = true;
            line->clear();
            return false;
        }
        line->push_back(static_cast<char>(c));
    }
    return true;
}

bool TokenReader::next(std::string* token)
{
    token->clear();
    // A line feed that ended the previous token is counted only now, so line() keeps naming that
    // token's line until the next one is read: after "5\n7" gives 5, line_ is 1; reading 7 makes
    // it 2.
    line_ += ahead_;
    ahead_ = 0;
    int c = getc_unlocked(file_);
    for (; c != EOF && std::isspace(c); c = getc_unlocked(file_))
        line_ += c == '\n';
    for (; c != EOF && !std::isspace(c); c = getc_unlocked(file_)) {
        // Checked before the push: a token of exactly kMaxFieldLength characters passes, and the
        // next character is refused.
        if (token->size() == kMaxFieldLength) {
            overlong_ = true;
            token->clear();
            return false;
        }
        token->push_back(static_cast<char>(c));
    }
    endedByBlank_ = c != EOF;
    ahead_ = c == '\n';
    // An empty token happens only when the end of the file comes before any non-blank.
    return !token->empty();
}

bool TokenReader::only_blanks_follow()
{
    for (int c = getc_unlocked(file_); c != EOF; c = getc_unlocked(file_))
        if (!std::isspace(c))
            return false;
    return true;
}

bool TokenReader::read_int(int* value)
{
    std::string token;
    return next(&token) && parse_whole(token, value);
}

bool TokenReader::read_float(float* value)
{
    std::string token;
    double v = 0.0;
    if (!next(&token) || !parse_real(token, &v))
        return false;
    *value = static_cast<float>(v);
    return true;
}

long long file_size(FILE* file)
{
    long here = ftell(file);
    if (here < 0 || fseek(file, 0, SEEK_END) != 0)
        return -1;
    long size = ftell(file);
    fseek(file, here, SEEK_SET);
    return size;
}
