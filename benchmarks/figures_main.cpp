// Prints the measured figures of the bench program, each beside its
// reference and as a ratio to it, with the ratio allowed. Exit code 1 when
// any figure is beyond what is allowed.
#include "figures.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    // The program runs in a bench folder of its own: a relative path would
    // not reach it from there.
    std::string binary = std::filesystem::absolute(argc > 1 ? argv[1] : GASBENCH_BINARY).string();
    std::vector<Figure> figures;
    // GASBENCH_FIGURES=results (web, certificate, terminal, line): only those figures
    const char* only = std::getenv("GASBENCH_FIGURES");
    try {
        if (!only || std::string(only) == "line") lineFigures(figures);
        if (!only) sequenceFigures(figures);
        if (!only || std::string(only) == "results") resultsFigures(figures);
        if (!only || std::string(only) == "terminal") terminalFigures(figures, binary);
        if (!only || std::string(only) == "web") webFigures(figures);
        if (!only || std::string(only) == "certificate") certificateFigures(figures);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "figures: %s\n", e.what());
        return 2;
    }
    bool within = true;
    std::printf("%-62s %10s %10s %7s %7s\n", "figure", "measured", "reference", "ratio", "allowed");
    for (const Figure& f : figures) {
        double ratio = f.reference > 0 ? f.measured / f.reference : 0;
        within = within && ratio <= f.allowedRatio;
        std::printf("%-62s %10.3f %10.3f %7.3f %7.2f  %s; %s\n", f.name.c_str(), f.measured, f.reference, ratio,
                    f.allowedRatio, f.unit.c_str(), f.referenceIs.c_str());
    }
    return within ? 0 : 1;
}
