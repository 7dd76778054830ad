// One measured figure of the bench program beside the figure it is judged
// against: the line time of an exchange (which no program can beat, so a
// ratio a little above 1 is allowed), a CPU budget, a wall-time budget.
#pragma once
#include <string>
#include <vector>

struct Figure {
    std::string name;
    double measured;
    double reference;       // the line time, the budget
    std::string unit;
    std::string referenceIs;  // what the reference stands for
    double allowedRatio = 1.0;  // measured / reference may reach this
};

void lineFigures(std::vector<Figure>& figures);
void sequenceFigures(std::vector<Figure>& figures);
void resultsFigures(std::vector<Figure>& figures);
void terminalFigures(std::vector<Figure>& figures, const std::string& binary);
void webFigures(std::vector<Figure>& figures);
void certificateFigures(std::vector<Figure>& figures);
