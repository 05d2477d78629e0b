// The dialogue's text as a test types and expects it, the same on every
// host: the answer lines of a redirected input and the questions with the
// answers as a redirected standard output holds them.
#pragma once

#include <string>
#include <vector>

namespace drvlib::testkit {

// The answers as redirected input, each line ended by CR LF.
std::string answerLines(const std::vector<std::string>& answers);

// What a redirected standard output holds after the questions have been
// answered with these lines: each question, then the answer line as typed,
// then CR LF. With fewer than seven lines only those questions appear.
std::string transcript(const std::vector<std::string>& answerLinesTyped);

}  // namespace drvlib::testkit
