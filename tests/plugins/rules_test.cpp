// The rules that hold for every plug-in, each run over every script function
// it applies to: a row per function, so that none is left out.
#include <dlfcn.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugins/discriminant_test_helpers.h"

namespace {

// A script function of a built plug-in, bound as the host binds it.
ScriptFunction bind(const std::string& plugin, const char* name)
{
    static std::map<std::string, void*> libraries;
    void*& library = libraries[plugin];
    if (!library)
        library = dlopen((std::string(PLUGIN_DIR) + "/" + plugin + ".so").c_str(),
                         RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    return library ? reinterpret_cast<ScriptFunction>(dlsym(library, name)) : nullptr;
}

// Six rows of two features in two classes, the last label given.
std::vector<double> six_rows(double lastLabel, double fourthLabel = 2)
{
    return {0.5, 1, 1,  1, 0.2, 1,  0.1, 0.9, 1,
            -1, -0.5, fourthLabel,  -0.7, -1, 2,  -0.2, -0.8, lastLabel};
}

// One call: plug-in, function, and how its arguments are made from the
// database, the output file and the option string. An init file (or, for a
// test, the model file) is made by the plug-in's own function `first` from
// a sound database beforehand.
struct Row {
    const char* plugin;
    const char* function;
    enum Shape { database_first, init_first, database_init_output, tested_model } shape;
    const char* first;  // MakeInit or training function, for the other shapes
};

const Row label_rows[] = {
    {"flatdisc", "compute_flatdisc", Row::database_first, nullptr},
    {"groupfold", "compute_groupfold", Row::database_first, nullptr},
    {"warpfold", "compute_warpfold", Row::database_first, nullptr},
    {"bellmix", "train_bellmix", Row::database_first, nullptr},
    {"squaremark", "train_squaremark", Row::database_first, nullptr},
    {"pathlet", "train_pathlet", Row::database_first, nullptr},
    {"edgemark", "EDGEMARKMakeInit", Row::database_first, nullptr},
    {"glidemark", "GLIDEMARKMakeInit", Row::database_first, nullptr},
    {"neurnet", "NEURNETMakeInit", Row::database_first, nullptr},
    {"neurnet", "NEURNETLearn", Row::database_init_output, "NEURNETMakeInit"},
};

// Calls the row's function; returns what it printed.
std::string run(const Row& row, const std::vector<double>& values, const std::string& output,
                const char* options, const ScratchFolder& folder)
{
    TestDatabase db(6, 3, values);
    std::vector<TestArgument> args;
    std::string init = row.shape == Row::tested_model ? output : folder.path("init.xml");
    if (row.shape != Row::database_first) {
        TestDatabase sound(6, 3, six_rows(2));
        int type;
        testing::internal::CaptureStderr();
        call_script(bind(row.plugin, row.first),
                    {matrix_argument(sound), string_argument(init)}, &type);
        testing::internal::GetCapturedStderr();
    }
    if (row.shape == Row::init_first)
        args = {string_argument(init), string_argument(output)};
    else if (row.shape == Row::database_init_output)
        args = {matrix_argument(db), string_argument(init), string_argument(output)};
    else
        args = {matrix_argument(db), string_argument(output)};
    if (options)
        args.push_back(string_argument(options));
    int type;
    testing::internal::CaptureStderr();
    call_script(bind(row.plugin, row.function), args, &type);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

// Every function that reads labels as class numbers refuses a fractional
// label, naming its row, and a largest label above the row count, naming
// both, and writes nothing.
TEST(EveryPlugin, RefusesLabelsThatAreNoClassNumbers)
{
    struct Labels {
        std::vector<double> values;
        const char* message;
    } cases[] = {
        {six_rows(2, 1.5), ": the class label in row 4 is not a whole number of 1 or more\n"},
        {six_rows(7), ": the largest class label (7) exceeds the number of data lines (6)\n"},
    };
    for (const Row& row : label_rows)
        for (const Labels& c : cases) {
            SCOPED_TRACE(std::string(row.function) + c.message);
            ScratchFolder folder;
            std::string output = folder.path("out.xml");
            std::string printed = run(row, c.values, output, nullptr, folder);
            EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
            EXPECT_FALSE(file_exists(output));
        }
}

// Every function that reads an option string names a key that is none of
// its options, and a kernel parameter that its kernel does not use, and
// trains as it would without them.
TEST(EveryPlugin, NamesOptionsThatMeanNothing)
{
    struct Options {
        Row row;
        const char* options;  // the function's own keys, then the faults
        std::vector<std::string> lines;
    } cases[] = {
        {{"flatdisc", "compute_flatdisc", Row::database_first, nullptr}, "epsilon=0.1 Epsilon=1",
         {"FLATDISC: 'Epsilon' is not an option of compute_flatdisc; it is ignored\n"}},
        {{"groupfold", "compute_groupfold", Row::database_first, nullptr},
         "spring=-1 antispring=1 sprung=2", {"'sprung' is not an option of compute_groupfold"}},
        {{"warpfold", "compute_warpfold", Row::database_first, nullptr},
         "epsilon=0.1 feanum=1 cachesize=0 kernel=poly degree=2 delta=1 sigam=1 sigma=1",
         {"'sigam' is not an option of compute_warpfold",
          "compute_warpfold: the polynomial kernel does not use 'sigma'; it is ignored\n"}},
        {{"unmixer", "compute_unmixer", Row::database_first, nullptr},
         "maxiter=3 kernel=exp sigma=2 epsilon=1 myfeanum=2",
         {"'epsilon' is not an option of compute_unmixer",
          "UNMIXER: 'myfeanum' is not an option of compute_unmixer; it is read as 'feanum'\n"}},
        {{"tessel", "compute_tessel", Row::database_first, nullptr}, "feanum=1 numproj=2",
         {"'numproj' is not an option of compute_tessel"}},
        {{"curvaxis", "compute_curvaxis", Row::database_first, nullptr},
         "kernel=user kernelparam1=1 kernelparam5=2 Kernel=lin",
         {"'Kernel' is not an option of compute_curvaxis"}},
        {{"curvaxis", "compute_curvaxis", Row::database_first, nullptr},
         "kernelparam1=1 kernel=user",
         {"CURVAXIS: the kernel option's value '1' names no kernel; the linear kernel is used\n",
          "the linear kernel does not use 'kernelparam1'"}},
        {{"bellmix", "train_bellmix", Row::database_first, nullptr},
         "NumOfMix=1 Diagonal=1 KMeansStarts=2 EMMaxIt=3 ClassToTrain=-1 Epsilon=0.01 "
         "KMeansMaxIt=9 numofmix=2",
         {"BELLMIX: 'numofmix' is not an option of train_bellmix; it is ignored\n"}},
        {{"squaremark", "train_squaremark", Row::database_first, nullptr},
         "kernal=exp sigma=1 gamma=10 epsilon=1e-5 cachesize=4",
         {"train_squaremark: 'kernal' is not an option of train_squaremark; it is ignored\n",
          "train_squaremark: the linear kernel does not use 'sigma'; it is ignored\n"}},
        {{"pathlet", "train_pathlet", Row::database_first, nullptr},
         "NumProj=1 NumProjPars=1 Strategy=0 Rotate=1 TrainLoop=1 RotateB=0 TrainLoopB=0 "
         "numproj=2", {"'numproj' is not an option of train_pathlet"}},
        {{"edgemark", "EDGEMARKLearn", Row::init_first, "EDGEMARKMakeInit"},
         "cachesize=10 degree=2 kernal=poly",
         {"edgemarkLearn: 'kernal' is not an option of EDGEMARKLearn; it is ignored\n",
          "edgemarkLearn: 'degree' is used only with the kernel option; it is ignored\n"}},
        {{"glidemark", "GLIDEMARKLearn", Row::init_first, "GLIDEMARKMakeInit"},
         "kernel=exp sigma=1 delta=2 gama=1", {"'gama' is not an option of GLIDEMARKLearn",
          "the exponential kernel does not use 'delta'"}},
        {{"glidemark", "GLIDEMARKLearn", Row::init_first, "GLIDEMARKMakeInit"}, "kernel=rbf",
         {"'rbf' names no kernel; every class keeps its kernel\n"}},
        {{"neurnet", "NEURNETMakeInit", Row::database_first, nullptr}, "layer_inf=3,2 layers=4",
         {"'layers' is not an option of NEURNETMakeInit"}},
        // Functions whose string argument holds no option at all.
        {{"edgemark", "EDGEMARKMakeInit", Row::database_first, nullptr}, "kernel=exp",
         {"edgemarkMakeInit: 'kernel' is not an option of EDGEMARKMakeInit; it is ignored\n"}},
        {{"glidemark", "GLIDEMARKMakeInit", Row::database_first, nullptr}, "nu=2",
         {"'nu' is not an option of GLIDEMARKMakeInit"}},
        {{"bellmix", "test_bellmix", Row::tested_model, "train_bellmix"}, "NumOfMix=1",
         {"'NumOfMix' is not an option of test_bellmix"}},
        {{"bellmix", "test_rbfn", Row::tested_model, "train_bellmix"}, "EMMaxIt=-1",
         {"'EMMaxIt' is not an option of test_rbfn"}},
        {{"pathlet", "test_pathlet", Row::tested_model, "train_pathlet"}, "NumProj=2",
         {"'NumProj' is not an option of test_pathlet"}},
    };
    for (const Options& c : cases) {
        SCOPED_TRACE(c.row.function);
        ScratchFolder folder;
        std::string output = folder.path("out.xml");
        std::string printed = run(c.row, six_rows(2), output, c.options, folder);
        size_t count = 0;
        for (const char* end : {"; it is ignored\n", "; it is read as '", " names no kernel; "})
            for (size_t at = printed.find(end); at != std::string::npos;
                 at = printed.find(end, at + 1))
                count++;
        EXPECT_EQ(count, c.lines.size()) << printed;
        for (const std::string& line : c.lines)
            EXPECT_NE(printed.find(line), std::string::npos) << printed;
        EXPECT_TRUE(file_exists(output)) << printed;
    }
}
