// Export speed against the floor each format has: a 16-bit RGB TIFF against writing the same
// bytes with plain write, and a JPEG against cjpeg at the same quality.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "exporters/host/export_call.h"

namespace fs = std::filesystem;

namespace {

using namespace pexora::exporters::host;

// The directory is made on the first call and shared by later calls, so the benchmarks and the
// clean-up in main see the same path. mkdtemp overwrites the X characters in place, which is why
// the name is a writable array and not a string literal.
fs::path scratch() {
    static const fs::path dir = [] {
        char name[] = "/tmp/pexora-exporters-bench-XXXXXX";
        return fs::path(::mkdtemp(name));
    }();
    return dir;
}

// The seed is fixed, so a given size and depth produces the same picture on every run and timings
// stay comparable.
Picture scene(int width, int height, int bits) {
    Picture p;
    p.width = width;
    p.height = height;
    p.channels = 3;
    p.bits = bits;
    p.samples.resize(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t seed = 1;
    const int full = bits == 16 ? 65535 : 255;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Unsigned arithmetic wraps by definition. The top four bits, taken by the shift
                // by 28 below, add noise of 0 to 15.
                seed = seed * 1664525u + 1013904223u;
                // Smooth ramps with a little noise, as a scan looks to a compressor.
                const int v = (x * (c + 1) * full / width + y * full / height) / 2 + static_cast<int>(seed >> 28);
                // The clamp is needed because the steeper ramps pass full scale: in the third
                // channel the sum nears (3 + 1) * full / 2, twice the maximum, towards the last
                // corner, and the cast would otherwise wrap it.
                p.samples[(static_cast<std::size_t>(y) * width + x) * 3 + c] = static_cast<std::uint16_t>(std::min(v, full));
            }
    return p;
}

// Built on first use and kept for the whole process. The benchmarks call this ahead of their
// timing loops, so generating the 72 million samples is not measured.
const StoredImage& tiffImage() {
    static const StoredImage image = *layOut(scene(4000, 6000, 16), 18, false);
    return image;
}

const StoredImage& jpegImage() {
    static const StoredImage image = *layOut(scene(4000, 6000, 8), 16, false);
    return image;
}

// The name is the file name without its suffix, so "TIFF" loads TIFF.gex from the configured
// directory. Callers load before the loop to keep this out of the timing.
std::unique_ptr<ExporterPlugin> plugin(const char* name) {
    return ExporterPlugin::load(fs::path(PEXORA_EXPORTER_DIR) / (std::string(name) + ".gex"));
}

void TiffExport16BitRgb(benchmark::State& state) {
    auto tiff = plugin("TIFF");
    const auto& image = tiffImage();
    const std::string out = (scratch() / "bench.tif").string();
    for (auto _ : state) {
        if (runExport(*tiff, EntryPoint::Map, SourceKind::Memory, image, out, {}) != 0) state.SkipWithError("export failed");
    }
    // The count is the stored image size, the same figure PlainWriteSameBytes reports, so the two
    // throughputs compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.bytes.size()));
}

void PlainWriteSameBytes(benchmark::State& state) {
    const auto& image = tiffImage();
    const std::string out = (scratch() / "plain.raw").string();
    for (auto _ : state) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::size_t done = 0;
        // write may accept fewer bytes than asked, so the loop continues from the count already
        // done.
        while (done < image.bytes.size()) {
            const ssize_t n = ::write(fd, image.bytes.data() + done, image.bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.bytes.size()));
}

void JpegExportQuality90(benchmark::State& state) {
    auto jpeg = plugin("JPEG");
    const auto& image = jpegImage();
    const std::string out = (scratch() / "bench.jpg").string();
    ExportOptions options;
    options.quality = 90;
    for (auto _ : state) {
        if (runExport(*jpeg, EntryPoint::Map, SourceKind::Memory, image, out, options) != 0) state.SkipWithError("export failed");
    }
}

// cjpeg reading the same picture from a PPM file, timed as a whole process.
void CjpegQuality90(benchmark::State& state) {
    const fs::path in = scratch() / "bench.ppm";
    // The PPM is written once, ahead of the timed loop, from the same stored image the JPEG export
    // reads.
    if (!fs::exists(in)) writePnm(in, appearance(jpegImage()));
    const std::string command = "cjpeg -quality 90 '" + in.string() + "' > '" + (scratch() / "cjpeg.jpg").string() + "'";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("cjpeg failed");
        // The work happens in a child process, so wall-clock time is handed over by hand. This
        // goes together with UseManualTime at the registration, and it includes starting the
        // shell.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

} // namespace

BENCHMARK(TiffExport16BitRgb)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PlainWriteSameBytes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(JpegExportQuality90)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CjpegQuality90)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // The error_code overload reports failure without throwing, so a failed clean-up does not
    // change the exit code.
    fs::remove_all(scratch(), ec); // the files are large
    return 0;
}
