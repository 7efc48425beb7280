// Every iterative training process of every plug-in ends, also with no
// step limit: one row per process and setting that could otherwise run on,
// each a call of the built plug-in's script function, as scripts make it
// (squaremark solves its system directly and has no such process).
// The shared rule itself is checked on sequences that end it by each of its
// clauses.
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/stopping_rule.h"
#include "tests/plugins/discriminant_test_helpers.h"

namespace {

ScriptFunction function_of(const std::string& plugin, const char* name)
{
    static std::map<std::string, void*> opened;
    void*& library = opened[plugin];
    if (!library)
        library = dlopen((std::string(PLUGIN_DIR) + "/" + plugin + ".so").c_str(),
                         RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    return library ? reinterpret_cast<ScriptFunction>(dlsym(library, name)) : nullptr;
}

// Calls plugin's function with args; what it printed to standard error.
std::string call(const std::string& plugin, const char* name, std::vector<TestArgument> args)
{
    ScriptFunction f = function_of(plugin, name);
    EXPECT_NE(f, nullptr) << name;
    if (!f)
        return "";
    int type;
    testing::internal::CaptureStderr();
    call_script(f, args, &type);
    return testing::internal::GetCapturedStderr();
}

// Rows of two features and a label.
struct Rows {
    int count;
    std::vector<double> values;
};
const Rows two_rows{2, {0, 1, 1, 1, 0, 2}};               // one of each class: fit exactly
const Rows one_row{1, {0.5, 0.5, 1}};
const Rows one_class{4, {0, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 1}};
const Rows two_groups{6, {0, 0, 1, 0, 1, 1, 1, 0, 1, 5, 5, 2, 5, 6, 2, 6, 5, 2}};

void set_attribute(std::string* xml, const std::string& name, const std::string& value)
{
    *xml = std::regex_replace(*xml, std::regex(" " + name + "=\"[^\"]*\""),
                              " " + name + "=\"" + value + "\"");
}

// NEURNETLearn with no iteration limit and no error level on random
// starting weights, with the one process given.
std::string neurnet(const ScratchFolder& folder, const Rows& rows, const std::string& process)
{
    TestDatabase db(rows.count, 3, rows.values);
    const std::string init = folder.path("n.xml"), out = folder.path("n-out.xml");
    call("neurnet", "NEURNETMakeInit", {matrix_argument(db), string_argument(init)});
    std::string xml = read_text(init);
    const size_t from = xml.find("<learning_set>"), to = xml.find("</learning_set>");
    if (from == std::string::npos || to == std::string::npos)
        return "no init file";
    xml.replace(from, to - from, "<learning_set><learning max_iter_num=\"0\" "
                                 "error_function=\"tse\"><" + process + "/></learning>");
    write_text(init, xml);
    return call("neurnet", "NEURNETLearn",
                {matrix_argument(db), string_argument(init), string_argument(out)});
}

// EDGEMARKLearn or GLIDEMARKLearn with no iteration limit, no gradient
// threshold and m_for_lbfgs of m.
std::string kernel_classifier(const ScratchFolder& folder, const std::string& plugin,
                              const Rows& rows, const char* m)
{
    TestDatabase db(rows.count, 3, rows.values);
    const std::string init = folder.path("k.xml"), out = folder.path("k-out.xml");
    const std::string prefix = plugin == "edgemark" ? "EDGEMARK" : "GLIDEMARK";
    call(plugin, (prefix + "MakeInit").c_str(), {matrix_argument(db), string_argument(init)});
    std::string xml = read_text(init);
    set_attribute(&xml, "max_iter_num", "0");
    set_attribute(&xml, "grad_threshold", "0");
    set_attribute(&xml, "m_for_lbfgs", m);
    write_text(init, xml);
    return call(plugin, (prefix + "Learn").c_str(), {string_argument(init), string_argument(out)});
}

// A training function of the form (database, file, options).
std::string train(const ScratchFolder& folder, const std::string& plugin, const char* name,
                  const Rows& rows, const char* options)
{
    TestDatabase db(rows.count, 3, rows.values);
    return call(plugin, name,
                {matrix_argument(db), string_argument(folder.path("t.xml")),
                 string_argument(options)});
}

struct Ending {
    std::string name;
    std::function<std::string(const ScratchFolder&)> run;
    const char* said;  // a line that says how it ended, or null
};

const char* const process_stops = "the process stops\n";
const char* const class_stops = ": the class's training stops\n";

std::vector<Ending> endings()
{
    std::vector<Ending> rows;
    const std::pair<const char*, Rows> neurnet_rows[] = {
        {"two rows", two_rows}, {"one row", one_row}, {"one class", one_class}};
    for (const char* process : {"back_propagation", "conj_grad", "lbfgs_2loop", "lbfgs_mx_repr"})
        for (const auto& [what, data] : neurnet_rows)
            rows.push_back({std::string("neurnet ") + process + ", " + what,
                            [process = std::string(process), data = data](const ScratchFolder& f) {
                                return neurnet(f, data, process);
                            },
                            process_stops});
    for (const char* plugin : {"edgemark", "glidemark"})
        for (const char* m : {"7", "0"})
            for (const auto& [what, data] : {std::pair<const char*, Rows>{"two rows", two_rows},
                                             {"one class", one_class}})
                rows.push_back({std::string(plugin) + " m " + m + ", " + what,
                                [plugin = std::string(plugin), m, data = data](const ScratchFolder& f) {
                                    return kernel_classifier(f, plugin, data, m);
                                },
                                class_stops});
    const char* const bellmix = "NumOfMix=1 KMeansStarts=2 KMeansMaxIt=0 EMMaxIt=50 Epsilon=0";
    rows.push_back({"bellmix K-means and EM, no limits", [bellmix](const ScratchFolder& f) {
                        return train(f, "bellmix", "train_bellmix", two_groups, bellmix);
                    }, nullptr});
    rows.push_back({"bellmix, one class", [bellmix](const ScratchFolder& f) {
                        return train(f, "bellmix", "train_bellmix", one_class, bellmix);
                    }, nullptr});
    rows.push_back({"pathlet", [](const ScratchFolder& f) {
                        return train(f, "pathlet", "train_pathlet", two_groups,
                                     "NumProj=2 Strategy=1 Rotate=2 TrainLoop=2");
                    }, nullptr});
    rows.push_back({"unmixer", [](const ScratchFolder& f) {
                        return train(f, "unmixer", "compute_unmixer", two_groups,
                                     "kernel=exp sigma=2 maxiter=100000");
                    }, nullptr});
    return rows;
}

TEST(ProcessEndings, EveryProcessEndsOnEverySetting)
{
    for (const Ending& e : endings()) {
        ScratchFolder folder;
        const auto start = std::chrono::steady_clock::now();
        const std::string printed = e.run(folder);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (e.said) {
            EXPECT_NE(printed.find(e.said), std::string::npos) << e.name << "\n"
                << printed.substr(printed.size() > 2000 ? printed.size() - 2000 : 0);
        }
        // The row's time and the last line that says how something ended.
        const size_t stop = printed.rfind("stop");
        const size_t begin = stop == std::string::npos ? 0 : printed.rfind('\n', stop) + 1;
        const std::string line =
            stop == std::string::npos ? "" : printed.substr(begin, printed.find('\n', stop) - begin);
        std::printf("%-36s %6.2f s  %s\n", e.name.c_str(), seconds, line.c_str());
    }
}

// The rule on sequences that end it by each clause, with a count of 10.
TEST(ProcessEndings, EachClauseOfTheRuleEndsAProcess)
{
    struct Case {
        const char* name;
        double start;               // the value at the start
        double (*value)(int step);  // the value after step 1, 2, ...
        double margin;
        ProcessEnd end;
        int steps;                  // the step that ends it
    } cases[] = {
        {"a cycle", 100, [](int t) { return 1.0 + t % 3; }, 0.0, ProcessEnd::no_new_lowest, 13},
        {"falls within the margin", 100, [](int t) { return 100.0 - t * 1e-12; }, 1e-13,
         ProcessEnd::no_new_lowest, 10},
        {"no number", 100, [](int t) { return t > 0 ? NAN : 0.0; }, 0.0, ProcessEnd::no_new_lowest, 10},
        {"a fall like 1/t", 100, [](int t) { return 100.0 / t; }, 0.0, ProcessEnd::slow_fall,
         3168},
        {"a steady fall", 1e6, [](int t) { return 1e6 - t; }, 0.0, ProcessEnd::step_cap,
         process_step_cap},
    };
    for (const Case& c : cases) {
        ProcessWatch watch(10, c.start, c.margin);
        ProcessEnd end = ProcessEnd::running;
        int t = 0;
        while (end == ProcessEnd::running && t < 2 * process_step_cap)
            end = watch.step(c.value(++t), false);
        EXPECT_EQ(static_cast<int>(end), static_cast<int>(c.end)) << c.name;
        EXPECT_EQ(t, c.steps) << c.name;
        // With a step limit of its own the process decides alone.
        ProcessWatch limited(10, c.start, c.margin);
        for (int s = 1; s <= t; ++s)
            EXPECT_EQ(static_cast<int>(limited.step(c.value(s), true)), 0) << c.name;
    }
}

}  // namespace
