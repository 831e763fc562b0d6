// The converter program, run as the window program runs it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <cstdlib>
#include <vector>

#include "support/file_size_limit.h"

namespace {

// What one run of the converter left behind; the tests judge a run by this and by the files in its
// folder.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the converter; in the given working folder, and with its files
// limited to fileSizeLimit bytes, when these are given.
Outcome Nconvert(const QStringList& arguments, const QString& workingFolder = QString(),
                 rlim_t fileSizeLimit = RLIM_INFINITY) {
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    if (fileSizeLimit != RLIM_INFINITY) {
        orventa::testing::LimitFileSize(process, fileSizeLimit);
    }
    // The arguments go to the program as a list without a shell, so a path with a space, such as
    // "shot 1.bmp", arrives as one argument.
    process.start(QStringLiteral(ORVENTA_NCONVERT_PATH), arguments);
    process.waitForFinished(-1);
    Outcome run;
    // After a crash exitCode() has no meaning, so -1 is used and a crash cannot pass where 0 is
    // expected.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// 64 x 64 pixels, 4096 different colours.
QImage Gradient() {
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Red depends on x alone and green on y alone, so no two pixels share a colour. The
            // largest values are 63 x 4 = 252 and 126 x 2 = 252, within a channel's range.
            image.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
        }
    }
    return image;
}

// pixel() gives the colour itself even for an image with a palette, so this counts colours in use,
// not palette entries.
int ColourCount(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

// Mean difference per channel and pixel.
double MeanError(const QImage& a, const QImage& b) {
    // The loops follow the size of a, so b must be at least as large and a must not be empty; the
    // tests compare the sizes first. If one channel is off by 3 in every pixel, the result is 1.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

// Each test gets a fresh folder with the gradient saved as a bitmap, and the folder is removed
// with the fixture.
class NconvertTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(Gradient().save(bitmap, "BMP"));
    }
    // Must stay ahead of the two paths: members are initialised in order of declaration, and both
    // paths are made from this folder.
    QTemporaryDir dir;
    const QString bitmap = dir.filePath("shot 1.bmp");
    // Where the converter is expected to write: beside the source, with the ending replaced.
    const QString png = dir.filePath("shot 1.png");
};

TEST_F(NconvertTest, ReducesToAPngOfAtMostTheGivenColours) {
    struct Case {
        QStringList options;
        int colours;
        double maxError;
        bool bitmapDeleted;
        bool silent;
    };
    // The first two rows give the same options in a different order and expect the same result.
    // The third leaves out -quiet and -D, so the bitmap stays and something is printed.
    const std::vector<Case> cases = {
        {{"-out", "png", "-colors", "256", "-quiet", "-D"}, 256, 4.0, true, true},
        {{"-D", "-quiet", "-colors", "256", "-out", "png"}, 256, 4.0, true, true},
        {{"-out", "png", "-colors", "16"}, 16, 16.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        // An earlier row may have deleted the bitmap, and its PNG would hide a run that wrote
        // nothing, so both are reset for each row.
        ASSERT_TRUE(Gradient().save(bitmap, "BMP"));
        QFile::remove(png);

        const Outcome run = Nconvert(c.options + QStringList{bitmap});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty());
        EXPECT_EQ(run.out.isEmpty(), c.silent);
        EXPECT_EQ(QFile::exists(bitmap), !c.bitmapDeleted);

        const QImage result(png, "PNG");
        // An image that could not be loaded has size 0 x 0 and ends the test here, before its
        // pixels are compared.
        ASSERT_EQ(result.size(), QSize(64, 64));
        // The source has more colours than allowed, so all of them are used.
        EXPECT_EQ(ColourCount(result), c.colours);
        EXPECT_LT(MeanError(result, Gradient()), c.maxError);
    }
}

// Three colours fit into 256, so nothing has to be approximated. Integer differences that are all
// zero add up to exactly 0.0, which allows the strict comparison.
TEST_F(NconvertTest, KeepsAFewColoursExactly) {
    QImage image(30, 10, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    for (int x = 0; x < 30; ++x) {
        image.setPixel(x, 3, qRgb(250, 251, 252));
        image.setPixel(x, 7, qRgb(0, 128, 0));
    }
    ASSERT_TRUE(image.save(bitmap, "BMP"));
    ASSERT_EQ(Nconvert({"-out", "png", "-colors", "256", "-quiet", "-D", bitmap}).exitCode, 0);
    const QImage result(png, "PNG");
    ASSERT_EQ(result.size(), image.size());
    EXPECT_EQ(MeanError(result, image), 0.0);
}

TEST_F(NconvertTest, FailureKeepsTheSource) {
    struct Case {
        const char* what;
        QStringList options;
        QByteArray bitmapContent;  // empty: the gradient
    };
    // Every row passes -D, so the bitmap survives only if the converter holds back the deletion
    // after a failure.
    const std::vector<Case> cases = {
        {"not a picture", {"-out", "png", "-colors", "256", "-quiet", "-D"}, "not a bitmap"},
        {"unknown option", {"-out", "png", "-frobnicate", "-D"}, {}},
        {"too few colours", {"-out", "png", "-colors", "1", "-D"}, {}},
        {"unknown format", {"-out", "nosuchformat", "-D"}, {}},
        {"output not writable", {"-out", "png", "-quiet", "-D"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The path may hold a folder or a file; each of the two calls clears one kind.
        QDir(png).removeRecursively();
        QFile::remove(png);
        if (c.bitmapContent.isEmpty()) {
            ASSERT_TRUE(Gradient().save(bitmap, "BMP"));
        } else {
            // The file is closed, and its content written out, when this block ends, before the
            // converter starts.
            QFile file(bitmap);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bitmapContent);
        }
        // Wrapped in QByteArray to compare the text; two plain char pointers would be compared by
        // address.
        if (QByteArray(c.what) == "output not writable") {
            ASSERT_TRUE(QDir().mkpath(png));  // a folder where the picture goes
        }

        const Outcome run = Nconvert(c.options + QStringList{bitmap});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_TRUE(QFile::exists(bitmap));
        EXPECT_TRUE(QImage(png, "PNG").isNull());
    }
}

TEST_F(NconvertTest, ConvertsEveryInputAndReportsAMissingOne) {
    const QString second = dir.filePath("second.bmp");
    ASSERT_TRUE(Gradient().save(second, "BMP"));
    // The missing file stands between two good ones, which shows that the converter carries on
    // after an error and still ends with a non-zero code.
    const Outcome run = Nconvert({"-out", "png", "-colors", "256", "-quiet", "-D", bitmap,
                                  dir.filePath("gone.bmp"), second});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("gone.bmp"));
    EXPECT_FALSE(QFile::exists(bitmap));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_FALSE(QImage(png).isNull());
    EXPECT_FALSE(QImage(dir.filePath("second.png")).isNull());
}

// The disk fills while the picture is written: no picture, not even an empty
// one, is left, the bitmap stays, and standard error says why.
TEST_F(NconvertTest, FullDiskKeepsTheBitmapAndSaysWhy) {
    // 100 bytes cannot hold the picture: a palette of 256 colours alone takes 256 x 3 = 768.
    const Outcome run =
        Nconvert({"-out", "png", "-colors", "256", "-quiet", "-D", bitmap}, QString(), 100);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(QString::fromLocal8Bit(run.err).contains(orventa::testing::FileTooLargeText()))
        << run.err.toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(run.err).contains(png)) << run.err.toStdString();
    EXPECT_EQ(QImage(bitmap, "BMP"), Gradient());
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"shot 1.bmp"}));
}

// A file whose name begins with "-" is a file after "--" and an unknown
// option before it.
TEST_F(NconvertTest, DoubleDashEndsTheOptions) {
    struct Case {
        const char* what;
        QStringList arguments;
        bool converted;
    };
    // The file is named relative to the working folder, because a full path would not begin with a
    // dash.
    const std::vector<Case> cases = {
        {"after --", {"-out", "png", "-quiet", "-D", "--", "-shot.bmp"}, true},
        {"without --", {"-out", "png", "-quiet", "-D", "-shot.bmp"}, false},
    };
    const QString dashed = dir.filePath("-shot.bmp");
    const QString dashedPng = dir.filePath("-shot.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Gradient().save(dashed, "BMP"));
        QFile::remove(dashedPng);

        const Outcome run = Nconvert(c.arguments, dir.path());
        // One flag decides all the checks: a converted file means exit code 0, no error text, a
        // PNG and no bitmap; otherwise each is the opposite.
        EXPECT_EQ(run.exitCode == 0, c.converted) << run.err.toStdString();
        EXPECT_EQ(run.err.isEmpty(), c.converted) << run.err.toStdString();
        EXPECT_EQ(QImage(dashedPng, "PNG").isNull(), !c.converted);
        // Converted and deleted, or kept.
        EXPECT_EQ(QFile::exists(dashed), !c.converted);
    }
}

}  // namespace
