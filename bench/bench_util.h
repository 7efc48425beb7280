// Helpers the benchmark programs share: the fixed sequence their made-up
// databases are drawn from, and standard error silenced around timed calls.
#ifndef BENCH_BENCH_UTIL_H
#define BENCH_BENCH_UTIL_H

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// Uniform values in [0, 1) with 53 bits each, from a 64-bit linear
// congruential sequence with a fixed start, so that every run times the
// same database.
class BenchUniform {
public:
    double next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }

private:
    unsigned long long state_ = 12345;  // the sequence's last value
};

// n rows of d features and a label 1..classes (row r in class
// r % classes + 1): feature i of a row is uniform plus shift(label, i).
template <typename Shift>
std::vector<double> class_database(int n, int d, int classes, Shift shift)
{
    std::vector<double> data(static_cast<size_t>(n) * (d + 1));
    BenchUniform uniform;
    for (int r = 0; r < n; ++r) {
        int label = r % classes + 1;
        double* row = &data[static_cast<size_t>(r) * (d + 1)];
        for (int i = 0; i < d; ++i)
            row[i] = uniform.next() + shift(label, i);
        row[d] = label;
    }
    return data;
}

// 5 classes, class c shifted by 0.1 c in two features of every three.
inline std::vector<double> five_class_database(int n, int d)
{
    return class_database(n, d, 5, [](int label, int i) { return 0.1 * label * (i % 3); });
}

// Sends standard error to /dev/null while it lives: the plug-ins' console
// output (progress counters) must not set the pace of what is timed.
class QuietStderr {
public:
    QuietStderr()
    {
        std::fflush(stderr);
        saved_ = dup(2);
        null_fd_ = open("/dev/null", O_WRONLY);
        dup2(null_fd_, 2);
    }
    ~QuietStderr()
    {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        close(null_fd_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;    // the real standard error, put back at the end
    int null_fd_;  // /dev/null, standard error meanwhile
};

// Seconds from start until now.
inline double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of the peer that a reference script times (the line "seconds S"
// it prints), run by Debian's python3 with one thread, or -1 when it does
// not run (numpy, scipy or scikit-learn absent).
inline double peer_seconds(const std::string& script, const std::string& arguments)
{
    std::string command = "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1 "
                          "/usr/bin/python3 '" + script + "' " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1.0;
    double seconds = -1.0;
    char line[256];
    while (std::fgets(line, sizeof line, pipe))
        std::sscanf(line, "seconds %lf", &seconds);
    return pclose(pipe) == 0 ? seconds : -1.0;
}

// The peer's seconds for mode ("eigh", "eigvalsh") on the n x n matrix a
// (row by row), handed over in a temporary file; -1 as above.
inline double peer_seconds_on(const std::string& script, const std::string& mode, const double* a,
                              int n)
{
    char name[] = "/tmp/bench_matrix_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        return -1.0;
    size_t bytes = static_cast<size_t>(n) * n * sizeof(double);
    bool written = write(fd, a, bytes) == static_cast<ssize_t>(bytes);
    close(fd);
    double seconds =
        written ? peer_seconds(script, mode + " " + name + " " + std::to_string(n)) : -1.0;
    remove(name);
    return seconds;
}

// " peer S s, ratio R" for ours against the peer, or why there is none.
inline std::string against_peer(double ours, double peer)
{
    char text[96];
    if (peer > 0.0)
        std::snprintf(text, sizeof text, "peer %8.3f s, ratio %5.2f", peer, ours / peer);
    else
        std::snprintf(text, sizeof text, "peer not run (needs python3-numpy, -scipy, -sklearn)");
    return text;
}

#endif
