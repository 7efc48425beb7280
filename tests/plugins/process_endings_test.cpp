// Every iterative training process of every plug-in ends, also with no
// step limit: one row per process and setting that could otherwise run on,
// each a call of the built plug-in's script function, as scripts make it
// (squaremark solves its system directly and has no such process).
// The shared rule itself is checked on sequences that end it by each of its
// clauses.
#include <dlfcn.h>

#include <cmath>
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
const Rows two_rows{2, {0, 1, 1, 1, 0, 2}};  // one of each class: fit exactly
const Rows one_row{1, {0.5, 0.5, 1}};
const Rows one_class{4, {0, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 1}};
const Rows two_groups{6, {0, 0, 1, 0, 1, 1, 1, 0, 1, 5, 5, 2, 5, 6, 2, 6, 5, 2}};

// One call. neurnet: NEURNETLearn with no iteration limit and no error
// level, from random weights, with the one process `setting`; edgemark and
// glidemark: Learn with no iteration limit and no gradient threshold, with
// m_for_lbfgs `setting`; the others: (database, file, options `setting`).
struct Ending {
    const char* plugin;
    const char* function;
    const Rows& rows;
    const char* setting;
    const char* said;  // the end of the line that says how it ended, or null
};

std::string run(const Ending& e, const ScratchFolder& folder)
{
    TestDatabase db(e.rows.count, 3, e.rows.values);
    const std::string plugin = e.plugin, init = folder.path("init.xml"),
                      out = folder.path("out.xml");
    if (plugin != "neurnet" && plugin != "edgemark" && plugin != "glidemark")
        return call(plugin, e.function,
                    {matrix_argument(db), string_argument(out), string_argument(e.setting)});
    const std::string prefix = plugin == "neurnet" ? "NEURNET" : e.function;
    call(plugin, (prefix + "MakeInit").c_str(), {matrix_argument(db), string_argument(init)});
    std::string xml = read_text(init);
    if (plugin == "neurnet") {
        const size_t from = xml.find("<learning_set>"), to = xml.find("</learning_set>");
        if (to == std::string::npos)
            return "no init file";
        xml.replace(from, to - from, "<learning_set><learning max_iter_num=\"0\" "
                    "error_function=\"tse\"><" + std::string(e.setting) + "/></learning>");
    } else {
        for (const auto& [name, value] : {std::pair<std::string, std::string>{"max_iter_num", "0"},
                                          {"grad_threshold", "0"}, {"m_for_lbfgs", e.setting}})
            xml = std::regex_replace(xml, std::regex(" " + name + "=\"[^\"]*\""),
                                     " " + name + "=\"" + value + "\"");
    }
    write_text(init, xml);
    if (plugin == "neurnet")
        return call(plugin, "NEURNETLearn",
                    {matrix_argument(db), string_argument(init), string_argument(out)});
    return call(plugin, (prefix + "Learn").c_str(), {string_argument(init), string_argument(out)});
}

TEST(ProcessEndings, EveryProcessEndsOnEverySetting)
{
    const char* const process = "the process stops\n";
    const char* const a_class = ": the class's training stops\n";
    const char* const bellmix = "NumOfMix=1 KMeansStarts=2 KMeansMaxIt=0 EMMaxIt=50 Epsilon=0";
    std::vector<Ending> endings;
    for (const char* kind : {"back_propagation", "conj_grad", "lbfgs_2loop", "lbfgs_mx_repr"})
        for (const Rows* rows : {&two_rows, &one_row, &one_class})
            endings.push_back({"neurnet", "", *rows, kind, process});
    for (const char* plugin : {"edgemark", "glidemark"})
        for (const char* m : {"7", "0"})
            for (const Rows* rows : {&two_rows, &one_class})
                endings.push_back({plugin, plugin[0] == 'e' ? "EDGEMARK" : "GLIDEMARK", *rows, m,
                                   a_class});
    endings.push_back({"bellmix", "train_bellmix", two_groups, bellmix, nullptr});
    endings.push_back({"bellmix", "train_bellmix", one_class, bellmix, nullptr});
    endings.push_back({"pathlet", "train_pathlet", two_groups,
                       "NumProj=2 Strategy=1 Rotate=2 TrainLoop=2", nullptr});
    endings.push_back({"unmixer", "compute_unmixer", two_groups,
                       "kernel=exp sigma=2 maxiter=100000", nullptr});
    for (const Ending& e : endings) {
        const std::string name = std::string(e.plugin) + ", " + std::to_string(e.rows.count) +
                                 " rows, " + e.setting;
        ScratchFolder folder;
        const std::string printed = run(e, folder);
        if (e.said) {
            EXPECT_NE(printed.find(e.said), std::string::npos) << name;
        }
        // The last line that says how something ended.
        const size_t stop = printed.rfind("stop"), begin = printed.rfind('\n', stop) + 1;
        std::printf("%-44.44s %s\n", name.c_str(),
                    stop == std::string::npos ? ""
                        : printed.substr(begin, printed.find('\n', stop) - begin).c_str());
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
