// Text LUT files as the input side of a conversion: header keywords, device classes, data
// lines, white and black points, and the files that are refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "colour/core/signatures.h"
#include "colour/engine/text_lut.h"
#include "colour/qcmlpq.h"
#include "colour/tests/profile_builder.h"

using namespace pexora::colour;

namespace {

struct TextLut {
    std::string classLine = "Class,Input";
    int inChannels = 3;
    int outChannels = 3;
    std::string axisLine = "Axis,R,G,B,CIE_X,CIE_Y,CIE_Z";
    int grid = 3;
    std::string whiteLine = "WHITE_POINT,96.42,100,82.49";
    std::string blackLine = "BLACK_POINT,0.5,0.5,0.5";
    int dataLines = -1;   // g^3 unless set
    // X, Y, Z (or L, a, b for a printer) of data line i.
    std::function<std::string(int)> values = [](int i) {
        return i == 0 ? "96.42,100,82.49" : std::to_string(i % 50) + ",40,30";
    };

    std::string write(const std::string& name) const {
        std::ostringstream f;
        f << "CGATS-style measurement\nBEGIN_DATA_FORMAT\n" << classLine << "\nSomething,else\n"
          << "InputChannels\t" << inChannels << "\nOutputChannels," << outChannels << "\n"
          << axisLine << "\nDimData," << grid << "\n" << whiteLine << "\n" << blackLine << "\nBEGIN_DATA\n";
        const bool printer = classLine.find("Display") == std::string::npos && classLine.find("Input") == std::string::npos;
        const int lines = dataLines >= 0 ? dataLines : grid * grid * grid;
        for (int i = 0; i < lines; ++i) {
            f << "P" << i;
            const int inputs = printer ? 3 : inChannels;
            for (int c = 0; c < inputs; ++c) f << "," << c * 10;
            f << "," << values(i) << "\n";
        }
        f << "END_DATA\n";
        const std::string text = f.str();
        return colour_test::writeTemp(name, colour_test::Bytes(text.begin(), text.end())).string();
    }
};

ColourStatus read(const TextLut& lut, ConversionSide& side) { return readTextLut(lut.write("lut.txt").c_str(), side); }

} // namespace

TEST(TextLut, ScannerFile) {
    TextLut lut;
    lut.grid = 9;
    ConversionSide side;
    ASSERT_EQ(read(lut, side), COLOUR_OK);
    EXPECT_EQ(side.deviceClass, sig::scnr);
    EXPECT_EQ(side.pcs, static_cast<std::int32_t>(sig::Lab));
    EXPECT_EQ(side.channels, 3);
    EXPECT_EQ(side.pcsChannels, 3);
    EXPECT_EQ(side.lut.gridPoints, 9);
    EXPECT_EQ(side.lut.clut.size(), 729u * 3);
    // A data line equal to the white point is L 100, a = b = 0.
    EXPECT_EQ(side.lut.clut[0], 65280);
    EXPECT_EQ(side.lut.clut[1], 32768);
    EXPECT_EQ(side.lut.clut[2], 32768);
    // The white point ends relative to its Y; the black point too.
    EXPECT_NEAR(side.whitePoint[0], 0.9642, 1e-12);
    EXPECT_EQ(side.whitePoint[1], 1.0);
    EXPECT_NEAR(side.whitePoint[2], 0.8249, 1e-12);
    EXPECT_NEAR(side.blackPoint[1], 0.005, 1e-12);
    // Identity curves.
    ASSERT_EQ(side.lutInputCurves.size(), 3u);
    EXPECT_EQ(side.lutInputCurves[0].table[12345], 12345);
    EXPECT_EQ(side.lutOutputCurves[2].table[54321], 54321);
}

TEST(TextLut, ClassAndAxisWords) {
    struct Case {
        std::string classLine;
        std::uint32_t deviceClass;
    };
    for (const Case& c : {Case{"Class,Display", sig::mntr}, Case{"Class\tInput Display", sig::mntr},
                          Case{"Class,Input scanner", sig::scnr}, Case{"Class,Output", sig::prtr}}) {
        TextLut lut;
        lut.classLine = c.classLine;
        if (c.deviceClass == sig::prtr) lut.values = [](int) { return std::string("100,0,0"); };
        ConversionSide side;
        ASSERT_EQ(read(lut, side), COLOUR_OK) << c.classLine;
        EXPECT_EQ(side.deviceClass, c.deviceClass) << c.classLine;
    }

    // White and black given as Lab when the first output axis is not CIE_X.
    TextLut lab;
    lab.axisLine = "Axis,R,G,B,LAB_L,LAB_A,LAB_B";
    lab.whiteLine = "WHITE_POINT,100,0,0";
    lab.values = [](int) { return std::string("1,1,1"); };
    ConversionSide side;
    ASSERT_EQ(read(lab, side), COLOUR_OK);
    EXPECT_NEAR(side.whitePoint[0], 1.0, 1e-9);
    EXPECT_NEAR(side.whitePoint[2], 1.0, 1e-9);
    EXPECT_NEAR(side.blackPoint[1], 0.0005535, 1e-6);   // L 0.5 through the Lab formulas
}

TEST(TextLut, PrinterFileWithFourInputs) {
    TextLut lut;
    lut.classLine = "Class,Output";
    lut.inChannels = 4;
    lut.axisLine = "Axis,C,M,Y,K,LAB_L,LAB_A,LAB_B";
    lut.whiteLine = "WHITE_POINT,100,0,0";
    lut.grid = 9;
    lut.values = [](int i) { return i == 1 ? std::string("100,0,0") : std::string("50,10,-10"); };
    ConversionSide side;
    ASSERT_EQ(read(lut, side), COLOUR_OK);
    EXPECT_EQ(side.channels, 4);
    EXPECT_EQ(side.lut.clut.size(), 6561u * 3);
    // Data line 1 fills entries 9-17: the fourth channel, fastest, does not change the result.
    for (std::size_t e = 9; e < 18; ++e) EXPECT_EQ(side.lut.clut[e * 3], 65280) << e;
    EXPECT_NE(side.lut.clut[18 * 3], 65280);
}

TEST(TextLut, RefusedFiles) {
    struct Case {
        const char* name;
        std::function<void(TextLut&)> change;
        ColourStatus status;
    };
    const std::vector<Case> cases = {
        {"class value after a space", [](TextLut& l) { l.classLine = "Class Input"; }, COLOUR_READ_FAILED},
        {"no black point", [](TextLut& l) { l.blackLine = "NOTHING"; }, COLOUR_READ_FAILED},
        {"white point with two numbers", [](TextLut& l) { l.whiteLine = "WHITE_POINT,96,100"; }, COLOUR_READ_FAILED},
        {"too few data lines", [](TextLut& l) { l.dataLines = 26; }, COLOUR_READ_FAILED},
        {"data line with two numbers", [](TextLut& l) { l.values = [](int) { return std::string("1,2"); }; }, COLOUR_READ_FAILED},
        {"axis line too short", [](TextLut& l) { l.axisLine = "Axis,R,G,B"; }, COLOUR_READ_FAILED},
        // Channel counts the table of g^3 lines of three values cannot hold.
        {"two output channels", [](TextLut& l) { l.outChannels = 2; }, COLOUR_READ_FAILED},
        {"four output channels", [](TextLut& l) { l.outChannels = 4; }, COLOUR_READ_FAILED},
        {"scanner with four inputs", [](TextLut& l) { l.inChannels = 4; l.axisLine = "Axis,R,G,B,I,CIE_X"; }, COLOUR_READ_FAILED},
        {"one input", [](TextLut& l) { l.inChannels = 1; }, COLOUR_READ_FAILED},
        {"grid of one point", [](TextLut& l) { l.grid = 1; }, COLOUR_READ_FAILED},
        {"white point with a zero", [](TextLut& l) { l.whiteLine = "WHITE_POINT,96,0,82"; }, COLOUR_READ_FAILED},
        {"white point negative", [](TextLut& l) { l.whiteLine = "WHITE_POINT,-96,100,82"; }, COLOUR_READ_FAILED},
        {"data line beyond a mebibyte",
         [](TextLut& l) { l.values = [](int i) { return "1,2,3" + std::string(i == 1 ? (1 << 20) : 0, 'x'); }; },
         COLOUR_READ_FAILED},
    };
    for (const Case& c : cases) {
        TextLut lut;
        c.change(lut);
        ConversionSide side;
        EXPECT_EQ(read(lut, side), c.status) << c.name;
    }
    ConversionSide side;
    EXPECT_EQ(readTextLut("/nonexistent/lut.txt", side), COLOUR_OPEN_FAILED);
}

// A line longer than the 255 characters of a classic line buffer is read whole: its tail never
// becomes the next grid point.
TEST(TextLut, LongLinesAreReadWhole) {
    TextLut plain;
    plain.grid = 2;
    plain.values = [](int i) { return std::to_string(10 + i) + ",40,30"; };
    TextLut padded = plain;
    padded.values = [](int i) {
        std::string v = std::to_string(10 + i) + ",40,30";
        for (int k = 0; i == 2 && k < 200; ++k) v += ",7";   // more columns than the reader needs
        return v;
    };
    ConversionSide expected, side;
    ASSERT_EQ(readTextLut(plain.write("plain.txt").c_str(), expected), COLOUR_OK);
    ASSERT_EQ(readTextLut(padded.write("padded.txt").c_str(), side), COLOUR_OK);
    EXPECT_EQ(side.lut.clut, expected.lut.clut);

    // A line of NUL bytes is a line like any other, between the header's keywords.
    TextLut nuls = plain;
    nuls.classLine = std::string("Class,Input\n\0\0", 14);
    ConversionSide withNuls;
    ASSERT_EQ(readTextLut(nuls.write("nuls.txt").c_str(), withNuls), COLOUR_OK);
    EXPECT_EQ(withNuls.lut.clut, expected.lut.clut);
}

TEST(TextLut, ConvertsThroughTheLibrary) {
    TextLut lut;
    lut.grid = 2;
    lut.values = [](int) { return std::string("96.42,100,82.49"); };   // every corner is white
    const std::string path = lut.write("white.txt");
    ConversionInit init{};
    init.inKind = CONVERSION_KIND_TEXT_LUT;
    init.outKind = RGB_SPACE_SRGB;
    init.inPath = path.c_str();
    init.mode = PCS_MODE_LAB_MAPPING;
    init.bitsPerSample = 16;
    init.width = 1;
    ASSERT_EQ(QCMInit(&init), COLOUR_OK);
    EXPECT_EQ(QCMInputPCS(), static_cast<std::int32_t>(sig::Lab));
    std::uint16_t in[3] = {1000, 2000, 3000}, out[3] = {};
    ASSERT_EQ(QCMExec(in, out), COLOUR_OK);
    for (std::uint16_t v : out) EXPECT_GT(v, 60000);   // white on the output too
    QCMEnd();

    // A text LUT only describes an input.
    init.inKind = RGB_SPACE_SRGB;
    init.outKind = CONVERSION_KIND_TEXT_LUT;
    init.outPath = path.c_str();
    EXPECT_EQ(QCMInit(&init), COLOUR_BAD_STATE);
    EXPECT_EQ(QCMInputPCS(), 0);
}
