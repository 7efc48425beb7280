// The writer: byte-exact model files built through the exported functions,
// escaping, and files that read back into the same tree.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/xml/xml_test_util.h"
#include "xml/lists.h"
#include "xml/variant.h"

namespace {

// A model in the shape every plug-in writes: history items with text,
// parameters with a "value" attribute.
void build_model(XMLParser** h)
{
    XMLcreateNewDoc(h, "WARPFOLD");
    XMLchangeElement(h, "/WARPFOLD");
    XMLaddChildElement(h, "history");
    XMLaddChildElement(h, "initial_settings");
    XMLaddChildElement(h, "parameters");
    XMLchangeElement(h, "/WARPFOLD/history");
    XMLaddChildElement(h, "item");
    XMLchangeElementWithNumber(h, "item", 1);
    XMLchangeOrAddText(h, "creation time: ");
    XMLappendText(h, "Mon Jan  1 00:00:00 2024");
    XMLchangeElement(h, "/WARPFOLD/parameters");
    XMLaddChildElement(h, "kernel_param0");
    XMLchangeElement(h, "kernel_param0");
    XMLchangeOrAddIntAttribute(h, "value", 1);
}

}  // namespace

TEST(Writer, ModelFileLayoutIsByteExact)
{
    Handle h;
    build_model(&h);
    std::string file = scratch("model.xml");
    ASSERT_EQ(XMLsave(&h, file.c_str()), 1);
    EXPECT_EQ(read_text(file),
              "<WARPFOLD>\n"
              "\t<history>\n"
              "\t\t<item>creation time: Mon Jan  1 00:00:00 2024</item>\n"
              "\t</history>\n"
              "\t<initial_settings/>\n"
              "\t<parameters>\n"
              "\t\t<kernel_param0\n"
              "\t\t   value=\"1\"/>\n"
              "\t</parameters>\n"
              "</WARPFOLD>");
}

TEST(Writer, AttributesEachOnALineOrSeparatedByBlanks)
{
    XMLDocument document("R");
    XMLNode* r = document.root->firstChild;
    r->appendChild(new_attribute("a", "1"));
    r->appendChild(new_attribute("b", "2"));
    std::string pretty, plain;
    document.toText(pretty, true);
    document.toText(plain, false);
    EXPECT_EQ(pretty, "<R\n   a=\"1\"\n   b=\"2\"/>");
    EXPECT_EQ(plain, "<R a=\"1\" b=\"2\"/>");

    std::string stray;
    testing::internal::CaptureStderr();
    XMLDocument::writeNode(stray, r->firstAttribute, true, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unrecognized node type = 0\n");
    EXPECT_EQ(stray, "");
}

TEST(Writer, SpecialCharactersAreEscapedAndRoundTrip)
{
    const char* value = "a<b>&c\"d";
    Handle h;
    XMLcreateNewDoc(&h, "R");
    XMLchangeElement(&h, "/R");
    XMLchangeOrAddAttribute(&h, "v", value);
    XMLchangeOrAddText(&h, "x<y>&z\"");
    std::string first = scratch("escaped.xml"), second = scratch("escaped2.xml");
    ASSERT_EQ(XMLsave(&h, first.c_str()), 1);
    EXPECT_EQ(read_text(first), "<R\n   v=\"a&lt;b&gt;&amp;c&quot;d\">x&lt;y>&amp;z\"</R>");

    Handle back;
    ASSERT_EQ(XMLopen(&back, first.c_str()), 1);
    ASSERT_EQ(XMLchangeElement(&back, "/R"), 1);
    char buffer[64];
    EXPECT_STREQ(XMLgetAttrValue(&back, "v", buffer), value);
    EXPECT_STREQ(XMLgetText(&back, buffer), "x<y>&z\"");
    ASSERT_EQ(XMLsave(&back, second.c_str()), 1);
    EXPECT_EQ(read_text(second), read_text(first));
}

TEST(Writer, ReadFileIsWrittenBackUnchanged)
{
    std::string in = scratch("declared.xml"), out = scratch("declared_out.xml");
    const std::string body = "<?xml version=\"1.0\"?>\n<!-- model -->\n<M>\n\t<a\n\t   x=\"1\"/>\n</M>";
    write_text(in, body + "\ntrailing text");
    Handle h;
    ASSERT_EQ(XMLopen(&h, in.c_str()), 1);
    ASSERT_EQ(XMLsave(&h, out.c_str()), 1);
    EXPECT_EQ(read_text(out), body);
    ASSERT_EQ(_XMLsave(&h), 1);
    EXPECT_EQ(read_text(in), body);
}

// A failed save says so, then names the file and the reason.
TEST(Writer, UnwritableFileReportsFailureAndWhy)
{
    std::string missing = scratch("no/such/folder/f.xml"), folder = scratch("a_folder");
    std::filesystem::create_directories(folder);
    const struct {
        std::string file;
        std::string said;  // the line after "Can't write the xml file"
    } cases[] = {
        {missing, missing + ": No such file or directory\n"},
        {"/dev/full", "/dev/full: not a regular file\n"},
        {folder, folder + ": Is a directory\n"},
        {"", "the file name is empty\n"},
    };
    for (const auto& c : cases) {
        Handle h;
        XMLcreateNewDoc(&h, "R");
        testing::internal::CaptureStderr();
        EXPECT_EQ(XMLsave(&h, c.file.c_str()), 0) << c.file;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't write the xml file\n" + c.said);
    }
}

// Control characters other than tab and line feed are written as character
// references, so a carriage return in a value or a text survives a save and
// an open.
TEST(Writer, ControlCharactersSurviveASaveAndAnOpen)
{
    const std::string texts[] = {
        "a\rb", "line\r\n", "\r", "\x01\x1f\x7f", "tab\tand\nline feed", "\r\r\n\n",
    };
    std::string file = scratch("controls.xml");
    for (const auto& text : texts) {
        Handle h;
        XMLcreateNewDoc(&h, "R");
        XMLchangeElement(&h, "/R");
        XMLchangeOrAddAttribute(&h, "v", text.c_str());
        XMLchangeOrAddText(&h, text.c_str());
        ASSERT_EQ(XMLsave(&h, file.c_str()), 1);
        EXPECT_EQ(read_text(file).find('\r'), std::string::npos) << read_text(file);
        Handle back;
        ASSERT_EQ(XMLopen(&back, file.c_str()), 1);
        XMLchangeElement(&back, "/R");
        char value[64] = {}, body[64] = {};
        EXPECT_STREQ(XMLgetAttrValue(&back, "v", value), text.c_str());
        EXPECT_STREQ(XMLgetText(&back, body), text.c_str());
    }
    Handle h;
    XMLcreateNewDoc(&h, "R");
    XMLchangeElement(&h, "/R");
    XMLchangeOrAddAttribute(&h, "v", "a\rb\t\x01");
    ASSERT_EQ(XMLsave(&h, file.c_str()), 1);
    EXPECT_EQ(read_text(file), "<R\n   v=\"a&#13;b\t&#1;\"/>");
}

// exact_real_text against printf's text and strtod's reading of it, the
// route it shortcuts: the same bytes for reals that need the full 17
// digits and those that do not, for all orders about the switches between
// fixed and exponent notation, where rounding carries into a new digit, for zeros of
// both signs, subnormal numbers, the largest real, values that are not
// finite, random bit patterns, and formats it passes to printf as before.
TEST(Writer, ExactRealTextIsPrintfsRoundTrip)
{
    std::vector<double> values = {0.0, -0.0, 0.1, 1.0 / 3, 2, 1e10, 9999999999.5, 9.9999999995,
                                  1e-4, 9.99999999996e-5, 1e-5, 123456789012, DBL_MAX,
                                  -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 3 * DBL_TRUE_MIN, 1e-310,
                                  HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan("")};
    std::mt19937_64 engine(5);
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = engine();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        values.push_back(static_cast<double>(static_cast<int64_t>(bits >> 40)) / 1024);
        // Across the switch between fixed and exponent notation.
        values.push_back(std::ldexp(static_cast<double>(bits >> 11), -53) * std::pow(10.0, i % 24 - 6));
    }
    for (const char* format : {kRealFormat, "%.20g", "%.3g", "%.17g", "%.12e"}) {
        std::string list;
        for (double value : values) {
            char text[400];
            snprintf(text, sizeof text, format, value);
            if (strtod(text, nullptr) != value)
                snprintf(text, sizeof text, "%.17g", value);
            ASSERT_EQ(exact_real_text(value, format), text) << format;
            list += (list.empty() ? "" : " ") + std::string(text);
        }
        // The list writes each real in the library's format.
        if (format == kRealFormat) {
            EXPECT_EQ(format_exact_double_list(values.data(), static_cast<int>(values.size()), " "),
                      list);
        }
    }
    // Plain lists in the library's format: printf's text, value by value.
    for (double value : values) {
        char text[400];
        snprintf(text, sizeof text, kRealFormat, value);
        ASSERT_EQ(format_double_list(&value, 1, ","), text) << value;
    }
}
