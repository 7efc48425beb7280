// How an iterative process with no step limit ends, the same in every
// plug-in. Such a process ends when
//   (a) its error or objective reaches its level (each process's own test),
//   (b) `count` steps in a row bring no new lowest value,
//   (c) the lowest value fell by less than slow_fall_share of its scale over
//       the last `count` steps, or
//   (d) after process_step_cap steps.
// (b) ends a cycle, (c) a descent that still finds new lowest values but
// ever smaller ones (an error falling like 1/t), (d) anything else. The
// scale of (c) is the larger magnitude of the value at the start and the
// lowest value, so that an error on its way to 0 is measured against what
// it was, not against what is left of it.
#ifndef SUPPORT_STOPPING_RULE_H
#define SUPPORT_STOPPING_RULE_H

#include <string>
#include <vector>

enum class ProcessEnd { running, level, no_new_lowest, slow_fall, step_cap };

constexpr int process_step_cap = 1000000;
constexpr double slow_fall_share = 1e-6;

class ProcessWatch {
public:
    // count: the steps of rules (b) and (c), 1 or more; start: the value at
    // the start, the first lowest; margin: the share of the lowest value's
    // magnitude by which a value must lie below it to be a new lowest (0:
    // any lower value is).
    ProcessWatch(int count, double start, double margin = 0.0);

    // Starts the count anew from start, in the memory already taken.
    void restart(double start);

    // Counts a step that ended at value. A process with a step limit of its
    // own (limited) only keeps its lowest; one without gets the rule that
    // ends it now, or running.
    ProcessEnd step(double value, bool limited);

    int count() const { return count_; }
    int steps() const { return steps_; }
    double lowest() const { return lowest_; }

private:
    int count_;
    double margin_;
    double lowest_;
    double scale_;
    int steps_ = 0;
    int since_lowest_ = 0;
    std::vector<double> lowest_after_;  // lowest after each of the last count steps, by step % count
};

// The line that names the rule that ended a process, without its line end;
// quantity names the value ("error", "objective"). running gives "".
std::string process_end_text(ProcessEnd end, const char* quantity, int count);

#endif
