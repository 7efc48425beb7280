// The writer: byte-exact model files built through the exported functions,
// escaping, and files that read back into the same tree.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "tests/xml/xml_test_util.h"
#include "xml/lists.h"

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

namespace {

// The text of a real as first written: in the library's ten digits where
// that reads back as the very double, else in 17.
std::string printf_exact_text(double value)
{
    char text[400];
    snprintf(text, sizeof text, "%.10lg", value);
    if (strtod(text, nullptr) != value)
        snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The fast routes give printf's texts to the byte for reals of every kind:
// few digits, many, both signs, every exponent, subnormal, zero.
TEST(Writer, ExactRealTextIsThePrintfText)
{
    std::mt19937_64 random(7);
    std::vector<double> values = {0.0, -0.0, 1.0, 0.1, 1e-5, 2.25e-07, 1e300, 5e-324, 1.5e-310,
                                  123456789.0, 1234567890.0, 12345678901.0, 0.3333333333,
                                  DBL_MAX, DBL_MIN, 1.0 / 3.0, 9.9999999995, 9.99999999949};
    for (int i = 0; i < 20000; ++i) {
        double mantissa = std::uniform_real_distribution<double>(1.0, 10.0)(random);
        int exponent = static_cast<int>(random() % 630) - 320;
        double value = mantissa * std::pow(10.0, exponent);
        values.push_back(i % 2 ? value : -value);
        // Values with few digits, as data files give them.
        values.push_back(std::round(mantissa * 1000.0) / 1000.0 * std::pow(10.0, exponent % 20));
    }
    char ten[64];
    for (double value : values) {
        ASSERT_EQ(exact_real_text(value, "%.10lg"), printf_exact_text(value)) << value;
        snprintf(ten, sizeof ten, "%.10lg", value);
        ASSERT_EQ(format_double_list(&value, 1, ","), ten) << value;
    }
}

}  // namespace
