/*
 * Turns the command-line arguments into a RenderOptions value, or throws CommandLineFailure with a
 * message and an exit code. parse() walks the arguments once from left to right, starting from the
 * header's defaults: --in and --set add to a list, while any other option given twice keeps its
 * last value. Single values are checked as they are read. Rules that tie options together wait
 * until the walk is done, so the order of the arguments does not matter to them. Paths are stored
 * as text, without a look at the disk.
 */
#include "RenderOptions.h"

#include <cmath>

const char* const RenderOptions::usage =
    "usage: velmar-render [--plugin PATH|EDITION] [--set ID=VALUE]... [--block N] [--bits 16|24|32]\n"
    "                     [--no-dither] [--target-lufs L] [--in FILE] --out FILE\n"
    "       velmar-render ... --in FILE [--in FILE]... --out-dir DIR\n"
    "\n"
    "  --plugin       a .vst3 or .lv2 bundle, or an installed edition name\n"
    "                 (Mireth, Gorm, Vessa, Lumo, Krisp, Master), or none to pass the\n"
    "                 audio through unchanged; default Mireth\n"
    "  --set          a parameter by ID, in its own units (ignite=0.8, mireth_enabled=on)\n"
    "  --in           a mono or stereo WAV or FLAC file at 8000 to 384000 Hz;\n"
    "                 without it a 12-second demo groove at 48 kHz\n"
    "  --out          the file to write (.wav or .flac)\n"
    "  --out-dir      render every --in file with the same settings, all at once, into\n"
    "                 this folder under its own name; none is written unless all are\n"
    "  --block        host block size, 1 to 65536 (default 512)\n"
    "  --bits         output bit depth (default 24; 32 writes float WAV); 16 bits are\n"
    "                 rounded with TPDF dither\n"
    "  --no-dither    round a 16-bit output without dither\n"
    "  --target-lufs  full edition only: find the input gain (\"in\") at which the output's\n"
    "                 integrated loudness is L LUFS within 0.1 LU, with the limiter and its\n"
    "                 true-peak ceiling on (limiter_ceiling default -1.0 dB)\n"
    "  --version      print the version and exit\n";

namespace
{
    // Accepts 1 to 999999999 in plain digits. The nine-digit limit keeps the number within an int,
    // and the digit test turns away signs, spaces and decimals such as "+5" or "5.0". Empty text
    // needs its own test because containsOnly() finds nothing wrong in it.
    int parsePositiveInt (const juce::String& text, const juce::String& what)
    {
        if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9 || text.getIntValue() <= 0)
            throw CommandLineFailure { "invalid " + what + " '" + text + "'", 2 };
        return text.getIntValue();
    }

    // The character tests are needed because getDoubleValue() gives 0 for text it cannot read, and
    // 0 lies within the range: without them "abc" or a lone "-" would pass as 0 LUFS. They also
    // refuse exponents such as "1e1". Both ends of the range are accepted.
    double parseLoudness (const juce::String& text)
    {
        const auto trimmed = text.trim();
        const double value = trimmed.getDoubleValue();
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+") || ! trimmed.containsAnyOf ("0123456789")
            || ! std::isfinite (value) || value < -70.0 || value > 10.0)
            throw CommandLineFailure { "invalid loudness target '" + text + "' (LUFS, -70 to +10)", 2 };
        return value;
    }

    // Case does not matter, but any other spelling counts as off, so "limiter_enabled=yes" is
    // refused beside --target-lufs.
    bool isOn (const juce::String& text)
    {
        const auto lower = text.toLowerCase();
        return lower == "on" || lower == "true" || lower == "1";
    }
}

RenderOptions RenderOptions::parse (const juce::StringArray& args)
{
    RenderOptions options;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Captures i by reference and moves it onto the value, so that the loop's own ++i then
        // steps past it. The value is taken as it stands, even when it begins with "--".
        auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                throw CommandLineFailure { arg + " needs a value", 2 };
            return args[++i];
        };

        // Thrown as soon as it is reached, so an earlier mistake wins: "--bits 7 --help" ends with
        // code 2, "--help --bits 7" with code 0.
        if (arg == "--help" || arg == "-h")
            throw CommandLineFailure { {}, 0 };
        else if (arg == "--plugin")
            options.plugin = next();
        else if (arg == "--in")
            options.inputs.add (next());
        else if (arg == "--out")
            options.output = next();
        else if (arg == "--out-dir")
            options.outputFolder = next();
        else if (arg == "--block")
        {
            // Two stages: 70000 passes the nine-digit parse and is refused by the limit below.
            options.blockSize = parsePositiveInt (next(), "block size");
            if (options.blockSize > 65536)
                throw CommandLineFailure { "block size must be at most 65536", 2 };
        }
        else if (arg == "--bits")
        {
            options.bits = parsePositiveInt (next(), "bit depth");
            if (options.bits != 16 && options.bits != 24 && options.bits != 32)
                throw CommandLineFailure { "bit depth must be 16, 24 or 32", 2 };
        }
        else if (arg == "--no-dither")
            options.dither = false;
        else if (arg == "--target-lufs")
            options.targetLufs = parseLoudness (next());
        else if (arg == "--set")
            options.settings.add (next());
        else
            throw CommandLineFailure { "unknown argument '" + arg + "'", 2 };
    }

    // After these four checks exactly one of output and outputFolder is set, a single output file
    // has at most one input, and a folder has at least one. --out without --in passes and leaves
    // inputs empty. An empty value, as in --out "", counts as not given.
    if (options.output.isNotEmpty() && options.outputFolder.isNotEmpty())
        throw CommandLineFailure { "--out and --out-dir do not go together", 2 };
    if (options.output.isEmpty() && options.outputFolder.isEmpty())
        throw CommandLineFailure { "no output file given (--out FILE, or --out-dir DIR for --in files)", 2 };
    if (options.inputs.size() > 1 && options.output.isNotEmpty())
        throw CommandLineFailure { "several --in files need --out-dir DIR", 2 };
    if (options.inputs.isEmpty() && options.outputFolder.isNotEmpty())
        throw CommandLineFailure { "--out-dir renders --in files; give at least one", 2 };

    // A target renders with the true-peak ceiling on and chooses the input
    // gain itself: settings that say otherwise are refused, not overridden.
    if (options.targetLufs)
    {
        for (const auto& [id, value] : options.settings.list())
        {
            if (id == "in")
                throw CommandLineFailure { "--target-lufs chooses the input gain; drop --set in=" + value, 2 };
            if ((id == "limiter_enabled" || id == "limiter_true_peak") && ! isOn (value))
                throw CommandLineFailure { "--target-lufs renders with the limiter and its true-peak ceiling on; drop --set "
                                           + id + "=" + value, 2 };
        }
    }

    return options;
}
