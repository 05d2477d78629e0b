/*
 * Builds both sides of a dialogue test's text: the answers to feed in, and the expected output
 * that pairs them with run::kQuestions.
 */
#include "support/dialogue_text.hpp"

#include <stdexcept>

#include "run/dialogue.hpp"

namespace drvlib::testkit {

std::string answerLines(const std::vector<std::string>& answers) {
  std::string input;
  for (const std::string& answer : answers) input += answer + "\r\n";
  return input;
}

std::string transcript(const std::vector<std::string>& answerLinesTyped) {
  // Each answer indexes its question, so a surplus answer would read past the end.
  if (answerLinesTyped.size() > run::kQuestions.size()) {
    throw std::invalid_argument("more answers than questions");
  }
  std::string text;
  for (std::size_t i = 0; i < answerLinesTyped.size(); ++i) {
    text += run::kQuestions[i];
    text += answerLinesTyped[i];
    text += "\r\n";
  }
  return text;
}

}  // namespace drvlib::testkit
