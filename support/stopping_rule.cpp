// The shared ends of iterative processes without a step limit.
#include "support/stopping_rule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// count is raised to at least 1. Every ring slot starts at start, so rule (c) first compares
// against the starting value.
ProcessWatch::ProcessWatch(int count, double start, double margin)
    : count_(std::max(count, 1)), margin_(margin), lowest_(start), scale_(std::fabs(start)),
      lowest_after_(static_cast<size_t>(std::max(count, 1)), start)
{
}

void ProcessWatch::restart(double start)
{
    lowest_ = start;
    scale_ = std::fabs(start);
    steps_ = since_lowest_ = 0;
    std::fill(lowest_after_.begin(), lowest_after_.end(), start);
}

ProcessEnd ProcessWatch::step(double value, bool limited)
{
    ++steps_;
    // With lowest 100 and margin 0.01, a value must fall below 99 to reset since_lowest_. A NaN
    // compares false and counts as no new lowest.
    const bool lower = value < lowest_ - margin_ * std::fabs(lowest_);
    since_lowest_ = lower ? 0 : since_lowest_ + 1;
    lowest_ = std::fmin(lowest_, value);  // a value that is no number changes nothing
    if (std::isfinite(lowest_)) scale_ = std::fmax(scale_, std::fabs(lowest_));
    // Slot steps_ % count_ was last written count steps ago: with count 3, step 4 reads what step
    // 1 stored.
    double& slot = lowest_after_[static_cast<size_t>(steps_ % count_)];
    const double before = slot;  // the lowest count steps ago
    slot = lowest_;
    // A limited process still updates its lowest and the ring, but no end rule applies to it.
    if (limited) return ProcessEnd::running;
    if (since_lowest_ >= count_) return ProcessEnd::no_new_lowest;
    // With scale 10 the threshold is 1e-5, so a lowest that fell by less than that across count
    // steps ends the process. The rules are tried in the order (b), (c), step cap.
    if (steps_ >= count_ && before - lowest_ < slow_fall_share * scale_)
        return ProcessEnd::slow_fall;
    if (steps_ >= process_step_cap) return ProcessEnd::step_cap;
    return ProcessEnd::running;
}

std::string process_end_text(ProcessEnd end, const char* quantity, int count)
{
    const std::string what = quantity, steps = std::to_string(count);
    switch (end) {
    case ProcessEnd::running: break;
    case ProcessEnd::level: return "the " + what + " has reached its level";
    case ProcessEnd::no_new_lowest:
        return "the " + what + " has reached no new lowest value in " + steps + " steps";
    case ProcessEnd::slow_fall: {
        char share[32];
        std::snprintf(share, sizeof share, "%g", slow_fall_share);
        return "the lowest " + what + " fell by less than " + share + " of its scale in " +
               steps + " steps";
    }
    case ProcessEnd::step_cap:
        return std::to_string(process_step_cap) + " steps were made without a step limit";
    }
    return "";
}
