// nconvert: the small image converter that the window program starts after a
// screenshot. It understands the options the program uses:
//
//   nconvert [-out FORMAT] [-colors N] [-quiet] [-D] [--] FILE...
//
// Each FILE is written beside itself with the same base name and the
// extension of FORMAT (png when not given). -colors reduces the picture to
// at most N colours (2 to 256) by median cut; -D deletes each source file
// after its conversion has succeeded; -quiet keeps the converter from
// reporting what it did (errors are always reported). "--" ends the options:
// every argument after it is a FILE, even one that begins with "-".

#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

struct Options {
    QString format = QStringLiteral("png");
    std::optional<int> colors;
    bool quiet = false;
    bool deleteSource = false;
    QStringList inputs;
};

QTextStream& Err() {
    static QTextStream stream(stderr);
    return stream;
}

QTextStream& Out() {
    static QTextStream stream(stdout);
    return stream;
}

void PrintUsage(QTextStream& stream) {
    stream << "Usage: nconvert [-out FORMAT] [-colors N] [-quiet] [-D] [--] FILE...\n"
              "  -out FORMAT  output format, by its usual extension (png, bmp, jpg, ...);\n"
              "               png when not given\n"
              "  -colors N    reduce to at most N colours, 2 <= N <= 256\n"
              "  -quiet       report nothing but errors\n"
              "  -D           delete each source file once it has been converted\n"
              "  -help        this text\n"
              "  --           the end of the options: FILEs follow, whatever they begin with\n"
              "Each FILE is written beside itself, with its extension replaced.\n";
    stream.flush();
}

// --- colour reduction -------------------------------------------------------

struct ColourCount {
    QRgb colour;
    qint64 count;
};

int Channel(QRgb c, int channel) {
    switch (channel) {
        case 0:
            return qRed(c);
        case 1:
            return qGreen(c);
        case 2:
            return qBlue(c);
        default:
            return qAlpha(c);
    }
}

// A box of the median cut: a range of the colour list.
struct Box {
    std::size_t begin;
    std::size_t end;
    int widestChannel = 0;
    int widestRange = 0;
};

void Measure(Box& box, const std::vector<ColourCount>& colours, int channels) {
    box.widestRange = -1;
    for (int ch = 0; ch < channels; ++ch) {
        int lo = 255;
        int hi = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            const int v = Channel(colours[i].colour, ch);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        if (hi - lo > box.widestRange) {
            box.widestRange = hi - lo;
            box.widestChannel = ch;
        }
    }
}

// Median cut: the box with the widest spread in one channel is split at the
// pixel-weighted median of that channel, until there are maxColours boxes
// or no box holds more than one colour. Each box gives the weighted mean of
// its colours.
QList<QRgb> MedianCutPalette(std::vector<ColourCount> colours, int maxColours, bool alpha) {
    const int channels = alpha ? 4 : 3;
    std::vector<Box> boxes{{0, colours.size()}};
    Measure(boxes.front(), colours, channels);
    while (static_cast<int>(boxes.size()) < maxColours) {
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return a.widestRange < b.widestRange;
        });
        if (widest->widestRange <= 0) {
            break;  // every box holds one colour
        }
        Box box = *widest;
        const int ch = box.widestChannel;
        std::sort(colours.begin() + static_cast<std::ptrdiff_t>(box.begin),
                  colours.begin() + static_cast<std::ptrdiff_t>(box.end),
                  [ch](const ColourCount& a, const ColourCount& b) {
                      return Channel(a.colour, ch) < Channel(b.colour, ch);
                  });
        qint64 total = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            total += colours[i].count;
        }
        // The first colour at which half the pixels are passed; both halves
        // keep at least one colour.
        std::size_t split = box.begin + 1;
        qint64 running = colours[box.begin].count;
        while (split < box.end - 1 && running * 2 < total) {
            running += colours[split].count;
            ++split;
        }
        Box low{box.begin, split};
        Box high{split, box.end};
        Measure(low, colours, channels);
        Measure(high, colours, channels);
        *widest = low;
        boxes.push_back(high);
    }

    QList<QRgb> palette;
    palette.reserve(static_cast<qsizetype>(boxes.size()));
    for (const Box& box : boxes) {
        std::array<qint64, 4> sum{};
        qint64 weight = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            const QRgb c = colours[i].colour;
            const qint64 n = colours[i].count;
            sum[0] += qRed(c) * n;
            sum[1] += qGreen(c) * n;
            sum[2] += qBlue(c) * n;
            sum[3] += qAlpha(c) * n;
            weight += n;
        }
        const auto mean = [&](int ch) { return static_cast<int>((sum[ch] + weight / 2) / weight); };
        palette.append(qRgba(mean(0), mean(1), mean(2), alpha ? mean(3) : 255));
    }
    return palette;
}

int NearestIndex(const QList<QRgb>& palette, QRgb c) {
    int best = 0;
    qint64 bestDistance = -1;
    for (int i = 0; i < palette.size(); ++i) {
        const QRgb p = palette[i];
        const qint64 dr = qRed(p) - qRed(c);
        const qint64 dg = qGreen(p) - qGreen(c);
        const qint64 db = qBlue(p) - qBlue(c);
        const qint64 da = qAlpha(p) - qAlpha(c);
        const qint64 distance = dr * dr + dg * dg + db * db + da * da;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The picture with at most maxColours colours, as an indexed image.
QImage ReduceColours(const QImage& source, int maxColours) {
    const bool alpha = source.hasAlphaChannel();
    const QImage image =
        source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);

    QHash<QRgb, qint64> histogram;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            ++histogram[alpha ? line[x] : (line[x] | 0xff000000u)];
        }
    }

    QList<QRgb> palette;
    if (histogram.size() <= maxColours) {
        for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) {
            palette.append(it.key());
        }
        std::sort(palette.begin(), palette.end());
    } else {
        std::vector<ColourCount> colours;
        colours.reserve(static_cast<std::size_t>(histogram.size()));
        for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) {
            colours.push_back({it.key(), it.value()});
        }
        palette = MedianCutPalette(std::move(colours), maxColours, alpha);
    }

    QImage indexed(image.size(), QImage::Format_Indexed8);
    indexed.setColorTable(palette);
    indexed.setDotsPerMeterX(image.dotsPerMeterX());
    indexed.setDotsPerMeterY(image.dotsPerMeterY());
    QHash<QRgb, uchar> mapped;
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = alpha ? in[x] : (in[x] | 0xff000000u);
            auto it = mapped.constFind(c);
            if (it == mapped.constEnd()) {
                it = mapped.insert(c, static_cast<uchar>(NearestIndex(palette, c)));
            }
            out[x] = *it;
        }
    }
    return indexed;
}

// --- conversion -------------------------------------------------------------

// The reason of the file's last failure, or the fallback when it gave none.
QString ReasonOf(const QFileDevice& file, const char* fallback) {
    return file.error() != QFileDevice::NoError ? file.errorString()
                                                : QString::fromLatin1(fallback);
}

// Writes the bytes to path through a temporary file beside it. Every write,
// the flush to the disk and the rename are checked, for a write may fail
// late (a full disk, a file size limit); the writes go straight to the
// system, and after a short one the rest is written on, so that the write
// that fails gives the reason. On failure the temporary file is removed and
// an earlier file of that name stays. Returns an empty text, or the reason.
QString WriteWholeFile(const QString& path, QByteArrayView bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return ReasonOf(file, "cannot create a temporary file");
    }
    QString reason;
    while (reason.isEmpty() && !bytes.isEmpty()) {
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0) {
            reason = ReasonOf(file, "nothing could be written");
        } else {
            bytes = bytes.sliced(written);
        }
    }
    if (reason.isEmpty() && !file.flush()) {
        reason = ReasonOf(file, "flush failed");
    }
    if (reason.isEmpty() && ::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!reason.isEmpty()) {
        // A cancelled commit removes the temporary file.
        file.cancelWriting();
        file.commit();
        return reason;
    }
    if (!file.commit()) {
        return ReasonOf(file, "the new file could not take the old one's place");
    }
    return {};
}

bool Convert(const QString& input, const Options& options) {
    const QFileInfo info(input);
    const QString output =
        info.dir().filePath(info.completeBaseName() + u'.' + options.format.toLower());

    QImageReader reader(input);
    QImage image = reader.read();
    if (image.isNull()) {
        Err() << "nconvert: " << input << ": " << reader.errorString() << "\n";
        return false;
    }
    if (options.colors) {
        image = ReduceColours(image, *options.colors);
    }

    // Encoded in memory, then written through a save file that takes the
    // picture's name only once all of it is on the disk: a failed write
    // leaves no half picture behind, and the source is then kept.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, options.format.toLatin1());
    if (!writer.write(image)) {
        Err() << "nconvert: " << output << ": " << writer.errorString() << "\n";
        return false;
    }
    if (const QString reason = WriteWholeFile(output, encoded); !reason.isEmpty()) {
        Err() << "nconvert: " << output << ": " << reason << "\n";
        return false;
    }
    if (!options.quiet) {
        Out() << "Conversion of " << input << " into " << output << " OK\n";
        Out().flush();
    }

    // A file converted into itself is the result, not a source to remove.
    if (options.deleteSource && info.absoluteFilePath() != QFileInfo(output).absoluteFilePath()) {
        if (!QFile::remove(input)) {
            Err() << "nconvert: " << input << ": could not be deleted\n";
            return false;
        }
        if (!options.quiet) {
            Out() << input << " deleted\n";
            Out().flush();
        }
    }
    return true;
}

// Reads the command line; an error message and no options when it is wrong.
std::optional<Options> ParseArguments(const QStringList& args, bool& helpWanted) {
    Options options;
    const auto fail = [](const QString& message) {
        Err() << "nconvert: " << message << "\n";
        return std::nullopt;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size()) {
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == u"-help" || arg == u"-h" || arg == u"--help" || arg == u"-?") {
            helpWanted = true;
            return options;
        } else if (arg == u"-out") {
            const auto format = value();
            if (!format) {
                return fail(QStringLiteral("-out needs a format"));
            }
            const QByteArray name = format->toLower().toLatin1();
            if (!QImageWriter::supportedImageFormats().contains(name)) {
                return fail(QStringLiteral("unknown output format \"%1\"").arg(*format));
            }
            options.format = format->toLower();
        } else if (arg == u"-colors") {
            const auto count = value();
            bool ok = false;
            const int n = count ? count->toInt(&ok) : 0;
            if (!ok || n < 2 || n > 256) {
                return fail(QStringLiteral("-colors needs a number from 2 to 256"));
            }
            options.colors = n;
        } else if (arg == u"-quiet") {
            options.quiet = true;
        } else if (arg == u"-D") {
            options.deleteSource = true;
        } else if (arg == u"--") {
            options.inputs += args.mid(i + 1);
            break;
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            return fail(QStringLiteral("unknown option \"%1\"").arg(arg));
        } else {
            options.inputs.append(arg);
        }
    }
    if (options.inputs.isEmpty()) {
        return fail(QStringLiteral("no input file"));
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        PrintUsage(Out());
        return 0;
    }
    bool helpWanted = false;
    const std::optional<Options> options = ParseArguments(args, helpWanted);
    if (helpWanted) {
        PrintUsage(Out());
        return 0;
    }
    if (!options) {
        Err() << "nconvert -help shows the usage\n";
        Err().flush();
        return kExitUsage;
    }

    bool allConverted = true;
    for (const QString& input : options->inputs) {
        allConverted = Convert(input, *options) && allConverted;
    }
    Err().flush();
    return allConverted ? 0 : kExitFailed;
}
