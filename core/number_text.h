#pragma once
// Numbers as text for machines and for fixed texts: always "." as the decimal point and
// no grouping, whatever locale the process runs under (std::to_chars never reads it;
// printf does, once Qt has set the locale from the environment).
#include <string>

namespace korvane {

// `value` with exactly `decimals` digits after the point, rounded as printf("%.Nf")
// rounds in the C locale. A value that is not finite gives "nan", "inf" or "-inf".
std::string FixedText(double value, int decimals);

// The shortest text that reads back as the same double ("0.1", "1e+20").
std::string ShortestText(double value);

}  // namespace korvane
