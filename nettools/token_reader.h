// Reading the text files: opening regular files only, whole lines, and
// whitespace-separated numbers, each checked as a whole. No field or token
// may be longer than any number can be written, so that a file of any size
// is read in memory bounded by its longest sound line.
#ifndef NETTOOLS_TOKEN_READER_H
#define NETTOOLS_TOKEN_READER_H

#include <cstdio>
#include <string>

// Opens path for reading when it is a regular file, under a shared lock
// held until the stream is closed, so that a save writing it in place is
// never read half-way. Null with refusal empty when nothing stands at path;
// null with refusal set to the reason when it is a FIFO, a device or a
// folder (never waited on), when it is there but cannot be opened (no
// permission, for one), or when another process kept it locked.
FILE* open_input(const std::string& path, std::string* refusal);

// The longest field of a data or normalisation line and the longest token of
// a weights or class-frequency file; a longer one is refused as soon as it
// is met.
constexpr size_t kMaxFieldLength = 1024;

// Lines of any number of fields, NUL bytes kept, without their line feed.
// Fields are separated by commas, blanks, tabs or carriage returns.
class LineReader {
public:
    explicit LineReader(FILE* file) : file_(file) {}
    // False at the end of the file (a last line without line feed counts)
    // or at a field longer than kMaxFieldLength, which overlong() tells.
    bool next(std::string* line);
    bool overlong() const { return overlong_; }
    // Lines begun so far: the number of the line just read, or of the line
    // that held the overlong field.
    long long line() const { return line_; }

private:
    FILE* file_;             // borrowed, open for reading
    bool overlong_ = false;  // next stopped at an overlong field
    long long line_ = 0;     // lines begun
};

class TokenReader {
public:
    explicit TokenReader(FILE* file) : file_(file) {}
    // Each returns false at the end of the file, on a token that is not
    // the number asked for, or on one longer than kMaxFieldLength.
    bool read_int(int* value);
    bool read_float(float* value);
    // True when the token last read ended with a blank, not with the end
    // of the file: a number cut short at the end may look whole.
    bool ended_by_blank() const { return endedByBlank_; }
    // True when nothing but blanks stands after the token last read.
    bool only_blanks_follow();
    bool overlong() const { return overlong_; }
    // The line of the token last read or refused, from 1.
    long long line() const { return line_; }

private:
    bool next(std::string* token);
    FILE* file_;                 // borrowed, open for reading
    bool endedByBlank_ = false;  // the last token ended with a blank
    bool overlong_ = false;      // next stopped at an overlong token
    long long line_ = 1;         // line of the last token
    long long ahead_ = 0;        // line feeds taken after that token
};

// Size of an open file in bytes, or -1.
long long file_size(FILE* file);

#endif
