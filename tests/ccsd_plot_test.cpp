// ccsd plot: the picture's triangle, white and curves where the diagram draws them, its title
// as valid UTF-8, and what it refuses to draw.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "huereg.h"
#include "support/ccsd_run.h"
#include "support/flat_json.h"

namespace {

using huereg_test::Ccsd;
using huereg_test::isUtf8;
using huereg_test::kOddDescriptionInSvg;
using huereg_test::kSrgbBody;
using huereg_test::ProgramRun;
using huereg_test::runCcsd;
using huereg_test::setOddHeaderTexts;

// Bytes come back unchanged because of the binary mode. A file that cannot be opened gives "", the
// same as an empty one, which the refusal test at the end relies on.
std::string readWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// True when every tag of the XML text is closed in order and one root element holds all.
bool isWellFormedXml(const std::string &xml) {
    // Names of the elements still open, innermost last.
    std::vector<std::string> open;
    int roots = 0;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        // Declarations and comments open no element, so they leave the stack and the root count
        // alone.
        if (xml.compare(at, 2, "<?") == 0 || xml.compare(at, 2, "<!") == 0) continue;
        const size_t end = xml.find('>', at);
        if (end == std::string::npos) return false;
        std::string tag = xml.substr(at + 1, end - at - 1);
        if (!tag.empty() && tag[0] == '/') {
            // A closing tag must name the innermost open element: in <a><b></a> the stack ends in
            // "b", so the text is rejected.
            if (open.empty() || open.back() != tag.substr(1)) return false;
            open.pop_back();
            continue;
        }
        const bool selfClosing = !tag.empty() && tag.back() == '/';
        // The name stops at the first space, slash or newline, so attributes and the slash of a
        // self-closing tag stay out of it and it can match its closing tag.
        const std::string name = tag.substr(0, tag.find_first_of(" /\n"));
        if (name.empty()) return false;
        // Anything that starts while nothing is open is a root, self-closing or not: <a/><b/>
        // counts two and fails, and text without tags counts none and fails too.
        if (open.empty()) ++roots;
        if (!selfClosing) open.push_back(name);
    }
    return open.empty() && roots == 1;
}

// The value of `attribute` of the element with that id; "" when there is none.
std::string attributeOf(const std::string &xml, const std::string &id, const std::string &attribute) {
    const size_t idAt = xml.find("id=\"" + id + "\"");
    if (idAt == std::string::npos) return "";
    // Going back to the '<' takes in the whole tag, so the attribute is found whether it stands
    // before or after the id.
    const size_t start = xml.rfind('<', idAt), end = xml.find('>', idAt);
    const std::string element = xml.substr(start, end - start);
    // The leading space makes the whole name match: a search for x does not stop at cx.
    const size_t valueAt = element.find(" " + attribute + "=\"");
    if (valueAt == std::string::npos) return "";
    // The 3 covers the space, the equals sign and the opening quote; for cx the value starts 5
    // characters after the match.
    const size_t from = valueAt + attribute.size() + 3;
    return element.substr(from, element.find('"', from) - from);
}

// "x1,y1 x2,y2 ..." as pairs.
std::vector<std::pair<double, double>> pointsOf(const std::string &list) {
    std::vector<std::pair<double, double>> points;
    std::istringstream in(list);
    std::string pair;
    // An empty list gives no points, so a missing element shows up as a wrong count in the caller.
    while (in >> pair) {
        const size_t comma = pair.find(',');
        points.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
    }
    return points;
}

// Where the diagram draws chromaticity (x, y).
std::pair<double, double> diagramPixel(double x, double y) { return {70 + 500 * x, 490 - 500 * y}; }

TEST_F(Ccsd, PlotsTheTriangleTheWhiteAndTheCurves) {
    struct Case {
        std::vector<std::string> set;
        CSDChromaticities expected;
        size_t curvePoints;  // 101 drawn points for an exponent, else one per sample
    };
    const Case cases[] = {
        {{"set", "--preset", "rec2020", "--gamma", "1.8,2.2,2.6"}, {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290}, 101},
        {{"set", "--preset", "srgb", "--sampled", "16"}, {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290}, 16},
        {{"set", "--preset", "prophoto"}, {0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 0.3457, 0.3585}, 448},
    };
    huereg_test::ScratchDir dir;
    const std::string picture = dir.nativeFile("plot.svg");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set[2]);
        // This sets the current descriptor, which the plot below draws because it has no --from.
        ASSERT_EQ(runCcsd(c.set).status, 0);
        const ProgramRun run = runCcsd({"plot", "--output", picture});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        const std::string svg = readWholeFile(picture);
        // The lookups below are plain text searches, so there is no point going on with a broken
        // picture.
        ASSERT_TRUE(isWellFormedXml(svg)) << svg;
        EXPECT_EQ(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), svg.find("<svg"));

        const auto triangle = pointsOf(attributeOf(svg, "primaries", "points"));
        const std::pair<double, double> expected[] = {diagramPixel(c.expected.xr, c.expected.yr),
                                                      diagramPixel(c.expected.xg, c.expected.yg),
                                                      diagramPixel(c.expected.xb, c.expected.yb)};
        // The loop below indexes three vertices, so a wrong count has to end the test here.
        ASSERT_EQ(triangle.size(), 3u) << svg;
        for (int v = 0; v < 3; ++v) {
            // The tolerance leaves room for coordinates rounded to two decimals, which are off by
            // at most 0.005.
            EXPECT_NEAR(triangle[v].first, expected[v].first, 0.006) << "vertex " << v;
            EXPECT_NEAR(triangle[v].second, expected[v].second, 0.006) << "vertex " << v;
        }
        const auto white = diagramPixel(c.expected.xw, c.expected.yw);
        EXPECT_NEAR(std::stod(attributeOf(svg, "white-point", "cx")), white.first, 0.006);
        EXPECT_NEAR(std::stod(attributeOf(svg, "white-point", "cy")), white.second, 0.006);
        // Steps of 5 nm with both ends included: 320 / 5 + 1 = 65.
        EXPECT_EQ(pointsOf(attributeOf(svg, "spectral-locus", "points")).size(), 65u) << "380 to 700 nm";
        for (const char *curve : {"curve-red", "curve-green", "curve-blue"}) {
            const auto points = pointsOf(attributeOf(svg, curve, "points"));
            // Besides checking the count, this keeps front() and back() below from being called on
            // an empty list.
            ASSERT_EQ(points.size(), c.curvePoints) << curve;
            // Every curve runs from black (0, 0) to white (1, 1) of its square.
            EXPECT_NEAR(points.front().second - points.back().second, 340, 0.5) << curve;
        }
    }
}

// The title (the description) is UTF-8 in the picture: well-formed characters as they are,
// markup escaped, ill-formed pieces and characters XML does not allow as U+FFFD.
TEST_F(Ccsd, PlotsAnyTitleAsValidUtf8) {
    huereg_test::ScratchDir dir;
    setOddHeaderTexts(dir);
    // With "-" the picture goes to standard output, so the checks read run.out and no file.
    const ProgramRun run = runCcsd({"plot", "--output", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(isUtf8(run.out));
    EXPECT_TRUE(isWellFormedXml(run.out));
    // The end of the opening tag and the closing tag are part of the search, so the title must be
    // exactly this text with nothing before or after it.
    EXPECT_NE(run.out.find(std::string("font-size=\"16\">") + kOddDescriptionInSvg + "</text>"), std::string::npos)
        << run.out.substr(0, 600);
}

TEST_F(Ccsd, PlotRefusesWhatItCannotDraw) {
    huereg_test::ScratchDir dir;
    const std::string xyzBody = dir.nativeFile("xyz.txt");
    huereg_test::writeFile(xyzBody, "Cryptic CIEXYZ\n0.950456 1.000000 1.089058\n0.000000 0.000000 0.000000\n");
    // A body that can be drawn, so that in the last case only the missing folder is left to cause
    // the refusal.
    const std::string srgbBody = dir.nativeFile("srgb.txt");
    huereg_test::writeFile(srgbBody, kSrgbBody);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char *message;
    };
    // A missing --output is a usage error with status 2; the other refusals give 1. The second and
    // third cases name the same a.svg, which the check after the loop reads.
    const Case cases[] = {
        {{"plot"}, 2, "give the picture's file with --output FILE.svg"},
        {{"plot", "--output", dir.nativeFile("a.svg")}, 1, "(CSD_ERR_IO, -10)"},  // no current descriptor
        {{"plot", "--output", dir.nativeFile("a.svg"), "--from", xyzBody}, 1, "is not an RGB one (OneStage, or Cryptic with RGBExp) (CSD_ERR_NOTRGB, -34)"},
        {{"plot", "--output", dir.nativeFile("no/such/folder/a.svg"), "--from", srgbBody}, 1, "cannot write '"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = runCcsd(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.back() << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments.back() << "\n" << run.err;
    }
    // This holds whether a.svg was never created or was left empty, since both read as "".
    EXPECT_TRUE(readWholeFile(dir.nativeFile("a.svg")).empty()) << "a refused plot writes nothing";
}

}  // namespace
