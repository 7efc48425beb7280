// A saved model gives what the trained model gave: each row trains one
// plug-in on iris at a scale where models cancel (features times 1e-5, or
// times 1e+3 and more), or on features of more than ten digits, then
// applies the saved model to the training rows and compares with what
// training had in memory. The kernel transforms are
// linked, so that their projection is taken from the trained model itself;
// the other plug-ins are loaded as built (their shared code clashes with the
// kernel frame's) and compared with what their training printed, with an
// identity of their model, or, for edgemark, with a test copy that keeps
// what its trained classes gave. pathlet's row is PathletScript's
// SavedModelRepeatsTheTrainingRateAtSmallScale; bellmix writes every real
// with twenty digits.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "plugins/curvaxis/principal_axes.h"
#include "plugins/tessel/pair_kernel.h"
#include "plugins/unmixer/independent_components.h"
#include "plugins/warpfold/kernel_discriminant.h"
#include "support/matrix.h"
#include "tests/plugins/discriminant_test_helpers.h"
#include "tests/plugins/kernel_test_helpers.h"

extern "C" void* execute_warpfold(void** values, int* types, int count, int* resultType);
extern "C" void* execute_tessel(void** values, int* types, int count, int* resultType);
extern "C" void* execute_curvaxis(void** values, int* types, int count, int* resultType);
extern "C" void* execute_unmixer(void** values, int* types, int count, int* resultType);

namespace {

const int IRIS_COLUMNS = 5;
const int IRIS_ROWS = 150;

// iris with every feature multiplied by scale, then shift added.
std::vector<double> iris(double scale, double shift = 0)
{
    std::vector<double> values =
        read_numbers(std::string(TOOLKIT_SOURCE_DIR) + "/tests/scripts/flatdisc_iris/iris.txt");
    for (size_t t = 0; t < values.size(); t++)
        if (t % IRIS_COLUMNS != IRIS_COLUMNS - 1)
            values[t] = values[t] * scale + shift;
    return values;
}

// A script function of a built plug-in (loaded once, never unloaded).
ScriptFunction built(const char* library, const char* name)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    return handle ? reinterpret_cast<ScriptFunction>(dlsym(handle, name)) : nullptr;
}

// The largest difference of columns 0..width-1 of two row-major tables of
// n rows, relative to the largest magnitude of that column in expected.
double column_difference(const std::vector<double>& got, const std::vector<double>& expected, int n,
                         int stride, int width)
{
    double worst = 0;
    for (int k = 0; k < width; k++) {
        double size = 0, difference = 0;
        for (int i = 0; i < n; i++) {
            size = std::max(size, std::fabs(expected[i * stride + k]));
            difference =
                std::max(difference, std::fabs(got[i * stride + k] - expected[i * stride + k]));
        }
        worst = std::max(worst, size > 0 ? difference / size : difference);
    }
    return worst;
}

// The values of a returned matrix, which is then freed; empty for none.
std::vector<double> taken(void* result)
{
    auto* m = static_cast<DataMatrix*>(result);
    if (!m)
        return {};
    std::vector<double> values(m->data, m->data + static_cast<size_t>(m->rows) * m->cols);
    matrix_free(m);
    return values;
}

// Calls f and returns what it printed; a result is dropped.
std::string said_by(ScriptFunction f, const std::vector<TestArgument>& args)
{
    int type;
    testing::internal::CaptureStderr();
    call_script(f, args, &type);
    return testing::internal::GetCapturedStderr();
}

// Calls f, its messages swallowed, and takes its matrix result.
std::vector<double> applied(ScriptFunction f, const std::vector<TestArgument>& args)
{
    int type;
    testing::internal::CaptureStderr();
    std::vector<double> values = taken(call_script(f, args, &type));
    testing::internal::GetCapturedStderr();
    return values;
}

// --- The kernel transforms, linked: training through the frame with the
// plug-in's own step, the projection of the training rows kept from memory.

struct KernelPlugin {
    KernelTexts texts;
    LabelRule labels;
    TrainingStep step;
    ScriptFunction execute;
};

const KernelPlugin* current = nullptr;
std::vector<double> trained_projection;  // n x m, Kc A of the trained model
int trained_directions = 0;

bool remembering_step(TrainingSet& set, const KernelSettings& settings, const KernelTexts& texts,
                      KernelModel* model)
{
    if (!current->step(set, settings, texts, model))
        return false;
    OwnedMatrix kc = centred_training_kernel(set, texts);
    const DataMatrix* a = model->coefficients.get();
    if (!kc)
        return false;
    trained_directions = a->cols;
    trained_projection.assign(static_cast<size_t>(set.n) * a->cols, 0.0);
    for (int i = 0; i < set.n; i++)
        for (int t = 0; t < set.n; t++)
            for (int k = 0; k < a->cols; k++)
                trained_projection[i * a->cols + k] +=
                    kc->data[i * set.n + t] * a->data[t * a->cols + k];
    return true;
}

void* compute_remembering(void** values, int* types, int count, int* resultType)
{
    return compute_kernel_model(values, types, count, resultType, current->texts, current->labels,
                                remembering_step);
}

// The kernel transform trained at scale with options: the largest relative
// difference between the saved model's projection of the training rows and
// the trained model's.
double kernel_transform_difference(const KernelPlugin& plugin, double scale, const char* options,
                                   double shift = 0)
{
    ScratchFolder folder;
    std::string file = folder.path("model.xml");
    TestDatabase train(IRIS_ROWS, IRIS_COLUMNS, iris(scale, shift)),
        again(IRIS_ROWS, IRIS_COLUMNS, iris(scale, shift));
    current = &plugin;
    trained_directions = 0;
    train_quietly(compute_remembering, train, file, options);
    std::vector<double> saved =
        applied(plugin.execute, {matrix_argument(again), string_argument(file)});
    int m = trained_directions;
    if (m == 0 || saved.size() != static_cast<size_t>(IRIS_ROWS) * (m + 1))
        return INFINITY;
    std::vector<double> directions;  // the saved projection without its label column
    for (int i = 0; i < IRIS_ROWS; i++)
        directions.insert(directions.end(), saved.begin() + i * (m + 1),
                          saved.begin() + i * (m + 1) + m);
    return column_difference(directions, trained_projection, IRIS_ROWS, m, m);
}

const KernelPlugin warpfold = {
    {"WARPFOLD", "compute_warpfold", "compute_warpfold", "execute_warpfold", "V", "epsilon"},
    LabelRule::class_number,
    train_warpfold,
    execute_warpfold};
const KernelPlugin tessel = {{"TESSEL", "TESSEL", "compute_tessel", "Execute TESSEL", "V", nullptr},
                             LabelRule::finite,
                             train_tessel,
                             execute_tessel};
const KernelPlugin curvaxis = {
    {"CURVAXIS", "CURVAXIS", "compute_curvaxis", "Execute CURVAXIS", "V", nullptr},
    LabelRule::unused,
    train_curvaxis,
    execute_curvaxis};
const KernelPlugin unmixer = {
    {"UNMIXER", "UNMIXER", "compute_unmixer", "Execute UNMIXER", "VW", "maxiter"},
    LabelRule::unused,
    train_unmixer,
    execute_unmixer};

// --- The plug-ins loaded as built.

// flatdisc and groupfold store unit directions, the same at every scale:
// the saved model's projection at scale is the unit-scale one times scale.
double linear_transform_difference(const char* library, const char* compute, const char* execute,
                                   double scale)
{
    ScratchFolder folder;
    std::vector<double> projected[2];
    for (int s = 0; s < 2; s++) {
        std::string file = folder.path("model.xml");
        double factor = s ? scale : 1.0;
        TestDatabase train(IRIS_ROWS, IRIS_COLUMNS, iris(factor)),
            again(IRIS_ROWS, IRIS_COLUMNS, iris(factor));
        train_quietly(built(library, compute), train, file, nullptr);
        projected[s] =
            applied(built(library, execute), {matrix_argument(again), string_argument(file)});
    }
    if (projected[0].empty() || projected[0].size() != projected[1].size())
        return INFINITY;
    int stride = static_cast<int>(projected[0].size()) / IRIS_ROWS;
    for (double& v : projected[0])
        v *= scale;
    return column_difference(projected[1], projected[0], IRIS_ROWS, stride, stride - 1);
}

// squaremark solves (K + I/gamma) alpha = y, so its trained outputs on the
// training rows are K alpha = y - alpha/gamma (gamma 1, bias row 0): the
// largest difference of the saved model's outputs from that, |y| being 1.
double squaremark_difference(double scale, double shift = 0)
{
    ScratchFolder folder;
    std::string file = folder.path("model.xml");
    TestDatabase train(IRIS_ROWS, IRIS_COLUMNS, iris(scale, shift)),
        again(IRIS_ROWS, IRIS_COLUMNS, iris(scale, shift));
    train_quietly(built(SQUAREMARK_PLUGIN, "train_squaremark"), train, file, "kernel=lin");
    std::vector<double> out = applied(built(SQUAREMARK_PLUGIN, "test_squaremark"),
                                      {matrix_argument(again), string_argument(file)});
    std::vector<std::vector<double>> alpha = stored_rows(read_text(file), "V", IRIS_ROWS);
    const int classes = 3;
    if (out.size() != static_cast<size_t>(IRIS_ROWS) * (classes + 1))
        return INFINITY;
    double worst = 0;
    for (int i = 0; i < IRIS_ROWS; i++) {
        if (alpha[i].size() != classes)
            return INFINITY;
        for (int c = 0; c < classes; c++) {
            double y = out[i * (classes + 1) + classes] == c + 1 ? 1.0 : -1.0;
            worst = std::max(worst, std::fabs(out[i * (classes + 1) + c] - (y - alpha[i][c])));
        }
    }
    return worst;
}

// An init-file classifier (functions "<stem>MakeInit", learn and
// "<stem>Evaluate" of library) trained on iris at scale with options; *said
// gets what learn printed. The saved model's outputs on the training rows.
std::vector<double> learnt_outputs(const char* library, const std::string& stem, const char* learn,
                                   double scale, const char* options, std::string* said)
{
    ScratchFolder folder;
    std::string init = folder.path("init.xml"), file = folder.path("model.xml");
    TestDatabase train(IRIS_ROWS, IRIS_COLUMNS, iris(scale)),
        again(IRIS_ROWS, IRIS_COLUMNS, iris(scale));
    said_by(built(library, (stem + "MakeInit").c_str()),
            {matrix_argument(train), string_argument(init)});
    *said = said_by(built(library, learn),
                    {string_argument(init), string_argument(file), string_argument(options)});
    return applied(built(library, (stem + "Evaluate").c_str()),
                   {string_argument(file), matrix_argument(again)});
}

// glidemark prints, per class, the training rows its trained model puts on
// the right side ("hits: k/150" of the last iteration): the largest
// difference from what the saved model's signs give.
double glidemark_difference(double scale)
{
    std::string said;
    std::vector<double> out =
        learnt_outputs(GLIDEMARK_PLUGIN, "GLIDEMARK", "GLIDEMARKLearn", scale, "kernel=lin", &said);
    const int classes = 3;
    if (out.size() != static_cast<size_t>(IRIS_ROWS) * (classes + 1))
        return INFINITY;
    double worst = 0;
    for (int c = 0; c < classes; c++) {
        size_t from = said.find("TEACHING CLASS " + std::to_string(c + 1) + ".");
        if (from == std::string::npos)
            return INFINITY;
        size_t to = said.find("TEACHING CLASS", from + 1);
        std::string block = said.substr(from, to == std::string::npos ? to : to - from);
        size_t hits = block.rfind("hits: ");
        if (hits == std::string::npos)
            return INFINITY;
        int printed = std::stoi(block.substr(hits + 6));
        int saved = 0;
        for (int i = 0; i < IRIS_ROWS; i++)
            saved +=
                (out[i * (classes + 1) + c] > 0) == (out[i * (classes + 1) + classes] == c + 1);
        worst = std::max(worst, std::fabs(static_cast<double>(printed - saved)));
    }
    return worst;
}

// edgemark prints nothing of its trained classes on their rows; its test
// copy edgemark_memory keeps their signs from just before the save: the
// number of signs that the saved model gives otherwise.
double edgemark_difference(double scale, const char* options)
{
    std::string said;
    std::vector<double> saved = learnt_outputs(EDGEMARK_MEMORY_PLUGIN, "EDGEMARK",
                                               "EDGEMARKLearnRemembering", scale, options, &said);
    std::vector<double> trained =
        applied(built(EDGEMARK_MEMORY_PLUGIN, "EDGEMARKTrainedSigns"), {});
    if (trained.empty() || trained.size() != saved.size())
        return INFINITY;
    int stride = static_cast<int>(saved.size()) / IRIS_ROWS, differing = 0;
    for (int i = 0; i < IRIS_ROWS; i++)
        for (int c = 0; c + 1 < stride; c++)
            differing += trained[i * stride + c] != saved[i * stride + c];
    return differing;
}

// A network for features of scale 1e+5, so with input weights of about
// 1e-6, given in its init file and run through one race that cannot change
// it (back-propagation with a learning rate of 0): the saved network's
// outputs on the training rows against the outputs of the init file's.
double neurnet_difference(double scale)
{
    ScratchFolder folder;
    std::string init = folder.path("init.xml"), file = folder.path("model.xml");
    TestDatabase train(IRIS_ROWS, IRIS_COLUMNS, iris(scale));
    said_by(built(NEURNET_PLUGIN, "NEURNETMakeInit"),
            {matrix_argument(train), string_argument(init)});
    std::string text = read_text(init);
    text = std::regex_replace(text, std::regex("init_weights=\"yes\""), "init_weights=\"no\"");
    text =
        std::regex_replace(text, std::regex("<learning_set>[^]*</learning_set>"),
                           "<learning_set><learning max_iter_num=\"1\" error_function=\"tse\" "
                           "auto_test_after_learning=\"no\"><back_propagation learning_rate=\"0\" "
                           "momentum_factor=\"0\" error_level=\"0\"/></learning></learning_set>");
    TestRandom random(3);
    auto weights = [&](int count, double size) {
        std::string list;
        for (int i = 0; i < count; i++) {
            char item[40];
            snprintf(item, sizeof item, "%s%.17g", i ? " " : "", (random.next() - 0.5) * size);
            list += item;
        }
        return "out_weights=\"" + list + "\"";
    };
    text = std::regex_replace(text, std::regex("out_weights=\"0 0 0 0 0 0 0\""), "INPUT");
    text = std::regex_replace(text, std::regex("out_weights=\"0 0 0\""), "HIDDEN");
    for (size_t at; (at = text.find("INPUT")) != std::string::npos;)
        text.replace(at, 5, weights(7, 4 / scale));
    for (size_t at; (at = text.find("HIDDEN")) != std::string::npos;)
        text.replace(at, 6, weights(3, 8));
    write_text(init, text);
    TestDatabase learn(IRIS_ROWS, IRIS_COLUMNS, iris(scale)),
        a(IRIS_ROWS, IRIS_COLUMNS, iris(scale)), b(IRIS_ROWS, IRIS_COLUMNS, iris(scale));
    said_by(built(NEURNET_PLUGIN, "NEURNETLearn"),
            {matrix_argument(learn), string_argument(init), string_argument(file)});
    std::vector<double> given = applied(built(NEURNET_PLUGIN, "NEURNETEvaluate"),
                                        {string_argument(init), matrix_argument(a)});
    std::vector<double> saved = applied(built(NEURNET_PLUGIN, "NEURNETEvaluate"),
                                        {string_argument(file), matrix_argument(b)});
    if (given.empty() || given.size() != saved.size())
        return INFINITY;
    int stride = static_cast<int>(given.size()) / IRIS_ROWS;
    return column_difference(saved, given, IRIS_ROWS, stride, stride - 1);
}

struct PrecisionCase {
    const char* name;
    std::function<double()> difference;  // saved model against trained model
    double tolerance;
};

TEST(ModelFilePrecision, SavedModelsGiveWhatTheTrainedModelsGave)
{
    const PrecisionCase cases[] = {
        {"flatdisc, features x 1e-5",
         [] {
             return linear_transform_difference(FLATDISC_PLUGIN, "compute_flatdisc",
                                                "execute_flatdisc", 1e-5);
         },
         1e-8},
        {"groupfold, features x 1e-5",
         [] {
             return linear_transform_difference(GROUPFOLD_PLUGIN, "compute_groupfold",
                                                "execute_groupfold", 1e-5);
         },
         1e-8},
        {"warpfold, features x 1e-5, exponential kernel",
         [] {
             return kernel_transform_difference(warpfold, 1e-5,
                                                "kernel=exp sigma=1e-5 epsilon=1e-9");
         },
         1e-9},
        {"tessel, features x 1e-5, polynomial kernel",
         [] { return kernel_transform_difference(tessel, 1e-5, "kernel=poly delta=1e-10"); },
         1e-10},
        {"curvaxis, features x 1e-5, exponential kernel",
         [] { return kernel_transform_difference(curvaxis, 1e-5, "kernel=exp sigma=1e-5"); }, 1e-8},
        {"unmixer, features x 1e-5, exponential kernel",
         [] { return kernel_transform_difference(unmixer, 1e-5, "kernel=exp sigma=1e-5"); }, 1e-8},
        {"curvaxis, features and sigma of 17 digits (x pi + 1000), exponential kernel",
         [] {
             const char* options = "kernel=exp sigma=3.1415926535897931";
             return kernel_transform_difference(curvaxis, M_PI, options, 1000);
         },
         1e-8},
        {"squaremark, features x 1e+3, linear kernel", [] { return squaremark_difference(1e3); },
         1e-4},
        {"squaremark, features of 17 digits (x pi + 1000), linear kernel",
         [] { return squaremark_difference(M_PI, 1000); }, 1e-4},
        {"edgemark, features x 1e-5, polynomial kernel",
         [] { return edgemark_difference(1e-5, "kernel=poly delta=100"); }, 0},
        {"glidemark, features x 1e+5, linear kernel", [] { return glidemark_difference(1e5); }, 0},
        {"neurnet, features x 1e+5", [] { return neurnet_difference(1e5); }, 1e-12},
    };
    for (const PrecisionCase& c : cases)
        EXPECT_LE(c.difference(), c.tolerance) << c.name;
}

}  // namespace
