// Console output and the wait for one character.
#include "nettools/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <sys/stat.h>

void wait_for_key()
{
    // Flushing first makes a prompt printed without a line end appear before getchar blocks.
    fflush(stdout);
    getchar();
}

void exit_after_key(int status)
{
    wait_for_key();
    exit(status);
}

// Inputs, each hidden layer size (none for an explicit network), outputs.
void print_loaded_sizes(const NetGraph* net)
{
    printf("Loading NEURNET from weightsfile with size of ");
    printf("%i ", net->inputCount);
    // Only layers 1 to layerCount - 2 are hidden, so with layerCount 0 or 2 nothing prints here;
    // sizes {4, 10, 3} print "4 10 3".
    for (int l = 1; l < net->layerCount - 1; ++l)
        printf("%i ", net->layerSizes[l]);
    printf("%i\n", net->outputCount);
}

void print_output_layer(const NetGraph* net)
{
    printf("Output layer: ");
    printf("%s\n", output_kind_name(net->outputKind));
}

bool file_exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

void print_missing_file(const std::string& path, int error)
{
    printf("%s: %s\n", path.c_str(), strerror(error));
}

void print_file_refusal(const std::string& path, const std::string& reason)
{
    printf("Cannot read file %s: %s!\n", path.c_str(), reason.c_str());
}

namespace {

std::string& file_in_hand()
{
    // A function-local static is built on first use, so it exists before any FileInHand touches
    // it.
    static std::string path;
    return path;
}

}  // namespace

FileInHand::FileInHand(const std::string& path)
    : previous_(file_in_hand()), exceptions_(std::uncaught_exceptions())
{
    file_in_hand() = path;
}

FileInHand::~FileInHand()
{
    // During unwinding from an exception thrown since construction the count is higher, so this
    // file's name stays in hand for run_with_last_catch to print.
    if (std::uncaught_exceptions() == exceptions_)
        file_in_hand() = previous_;
}

int run_with_last_catch(int (*body)(int, char**), int argc, char** argv)
{
    char what[160];  // copied out: no allocation once memory has run out
    try {
        return body(argc, argv);
    } catch (const std::bad_alloc&) {
        snprintf(what, sizeof what, "not enough memory");
    } catch (const std::exception& e) {
        snprintf(what, sizeof what, "%s", e.what());
    } catch (...) {
        snprintf(what, sizeof what, "an unknown error");
    }
    // An empty name means no FileInHand was alive, or every one ended normally.
    if (file_in_hand().empty())
        printf("Stopped by %s!\n", what);
    else
        printf("Stopped by %s while handling file %s!\n", what, file_in_hand().c_str());
    // exit_after_key never returns, so no value is returned after a catch.
    exit_after_key(1);
}
