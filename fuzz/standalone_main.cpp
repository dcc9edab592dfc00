// Replays fuzz inputs without libFuzzer: every file of the folders or files
// given on the command line, then a fixed sequence of generated inputs (random
// bytes and mutations of the seeds), so a plain build still exercises the
// parser on hostile data in every test run.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// A target whose every input costs real time (a whole exchange over a
// pseudo-terminal) may ask for fewer generated inputs than the default.
extern "C" __attribute__((weak)) int VxFuzzGeneratedInputs();

int main(int argc, char **argv)
{
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(p)) {
            for (const auto &e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file())
                    files.push_back(e.path());
        } else if (std::filesystem::exists(p)) {
            files.push_back(p);
        }
        for (const auto &f : files) {
            std::ifstream in(f, std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    for (const auto &s : seeds)
        LLVMFuzzerTestOneInput(s.data(), s.size());

    std::mt19937 rng(12345);
    std::vector<uint8_t> buf;
    const int rounds = VxFuzzGeneratedInputs ? VxFuzzGeneratedInputs() : 3000;
    for (int round = 0; round < rounds; ++round) {
        if (!seeds.empty() && round % 2 == 0) {
            buf = seeds[rng() % seeds.size()];
            const int flips = 1 + int(rng() % 8);
            for (int k = 0; k < flips && !buf.empty(); ++k) {
                switch (rng() % 3) {
                case 0: buf[rng() % buf.size()] = uint8_t(rng()); break;
                case 1: buf.erase(buf.begin() + long(rng() % buf.size())); break;
                default: buf.insert(buf.begin() + long(rng() % (buf.size() + 1)), uint8_t(rng())); break;
                }
            }
            if (rng() % 5 == 0 && !buf.empty())
                buf.resize(rng() % buf.size());
        } else {
            buf.resize(rng() % 512);
            for (auto &b : buf)
                b = uint8_t(rng() % 4 == 0 ? "0123456789;:.,- \r\n\x1b\x02\x03"[rng() % 20] : rng());
        }
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    std::printf("replayed %zu seeds and %d generated inputs\n", seeds.size(), rounds);
    return 0;
}
