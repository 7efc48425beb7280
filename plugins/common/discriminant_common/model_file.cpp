// Writing the linear discriminant model file and extending its history.
#include "plugins/common/discriminant_common/model_file.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "xml/xml_functions.h"

// vsnprintf first runs with a null buffer to learn the length, and the copy is needed because a
// va_list cannot be reused once it has been read. The buffer gets one extra byte for the
// terminator and is then cut back, so "%d" with 42 gives length 2, a buffer of 3 and the text
// "42". A zero or negative length gives an empty text.
std::string format_text(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        vsnprintf(&text[0], text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return text;
}

// The C library's fixed layout, "Www Mmm dd hh:mm:ss yyyy", with English
// names whatever the locale.
std::string current_time_text()
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    struct tm t;
    if (localtime_r(&now, &t) == nullptr)
        return std::string();
    // The modulo keeps the table lookups in range. %3d pads the day to width three, so day 5 reads
    // "Jan  5", and the year is tm_year plus 1900.
    return format_text("%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[t.tm_wday % 7],
                       months[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                       1900 + t.tm_year);
}

namespace {

// Adds an "item" child to the element at path and gives it text (and the
// current time when stamped).
void add_item(XMLParser** handle, const std::string& path, const std::string& text,
              bool stamped)
{
    XMLchangeElement(handle, path.c_str());
    XMLaddChildElement(handle, "item");
    // The child numbered by the current child count is taken as the item just added, so the text
    // goes onto the newest item rather than an earlier one.
    XMLgotoChildElementWithNum(handle, XMLgetNumofChildElements(handle));
    XMLchangeOrAddText(handle, text.c_str());
    if (stamped)
        XMLappendText(handle, current_time_text().c_str());
}

void add_history(XMLParser** handle, const LinearModel& model, const std::string& top)
{
    std::string path = top + "/history";
    add_item(handle, path, "creation time: ", true);
    add_item(handle, path, format_text("XML output file: '%s'", model.file), false);
    add_item(handle, path, format_text("rows in original database: %d", model.rows), false);
    add_item(handle, path, format_text("columns in original database: %d", model.features),
             false);
}

void add_parameters(XMLParser** handle, const LinearModel& model, const std::string& top)
{
    std::string path = top + "/parameters";
    XMLchangeElement(handle, path.c_str());
    XMLaddChildElement(handle, "feature_number");
    XMLchangeElement(handle, "feature_number");
    XMLchangeOrAddIntAttribute(handle, "value", model.features);
    // The relative name moved into the new child, so returning to the parameters path before
    // adding transformation keeps the two children as siblings instead of nesting one in the
    // other.
    XMLchangeElement(handle, path.c_str());
    XMLaddChildElement(handle, "transformation");
    XMLchangeElement(handle, "transformation");
    const DataMatrix* t = model.transformation;
    // The list holds rows times cols values, row by row. read_shape divides its length by
    // feature_number, so 4 features and a 4 x 2 transformation store 8 values and read back as 2
    // outputs.
    XMLchangeOrAddDoubleArrayAttribute(handle, "value", t->data, t->rows * t->cols, ",");
}

}  // namespace

bool write_linear_model(const LinearModel& model)
{
    XMLParser* handle = nullptr;
    std::string top = std::string("/") + model.root;
    XMLcreateNewDoc(&handle, model.root);
    XMLchangeElement(&handle, top.c_str());
    // All three sections are created before any is filled, which fixes their order; the helpers
    // then reach each one by absolute path.
    XMLaddChildElement(&handle, "history");
    XMLaddChildElement(&handle, "initial_settings");
    XMLaddChildElement(&handle, "parameters");
    add_history(&handle, model, top);
    for (const std::string& setting : model.settings)
        add_item(&handle, top + "/initial_settings", setting, false);
    add_parameters(&handle, model, top);
    int saved = XMLsave(&handle, model.file);
    XMLclose(&handle);
    return saved != 0;
}

void append_execution_item(XMLParser** parser, const char* root, const char* file)
{
    std::string path = std::string("/") + root + "/history";
    // Without a history element nothing is added or saved; the parser stays open either way, for
    // the caller to close.
    if (!XMLchangeElement(parser, path.c_str()))
        return;
    add_item(parser, path, "executing at ", true);
    save_history_item(parser, file);
}
